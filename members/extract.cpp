// EXTRACT.ZIP: members moved in by the archiver, the size limit and its menu.
#include "members/extract.h"

#include "call/call.h"
#include "call/settings.h"
#include "call/workdir.h"
#include "console/local.h"
#include "console/status.h"
#include "host/dos.h"
#include "host/system.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "members/archiver.h"
#include "members/download.h"
#include "members/process.h"
#include "members/readmember.h"
#include "select/search.h"
#include "select/zipname.h"
#include "text/format.h"
#include "zip/centraldir.h"
#include "zip/membername.h"

namespace {

// The limit in bytes, in 64 bits so that every limit in kilobytes is exact;
// a negative setting means no room at all.
int64_t ExtractLimitBytes() { return ExtractLimitK < 0 ? 0 : int64_t{ExtractLimitK} * 1024; }

Text ExtractPath() { return ExtractDir + "EXTRACT.ZIP"; }

// Deletes EXTRACT.ZIP; a file that is there but cannot be deleted ends the program.
void DeleteExtract() {
  int error = DosDelete(ExtractPath().CStr());
  if (error != 0 && error != 2) HostHalt();
}

}  // namespace

void AddToExtractFile() {
  SendLine(AnsiWhite + "Extract");
  if (ZipName == "EXTRACT.ZIP") {
    SendLine(AnsiRed);
    SendLine("Sorry, an extract file cannot be made from EXTRACT.ZIP");
  } else if (!CheckExtractSize() && UnzipToWork()) {
    LocalClearWindow();
    LocalWriteLn("");
    SendText(Highlight("Adding"));
    LocalWriteLn("");
    CommandTail tail;
    tail += "-m ";
    tail += ExtractPath();
    tail += " ";
    tail += CallWorkDir();
    tail += MaskLeadingDash(MemberFile);
    ExecResult result = DosExec(PkzipPath.CStr(), tail.text, ArchiverWatch());
    StatusRestore();
    RemoveArchiverLeftovers(result, ExtractDir, "zip");
    CheckArchiverStopped(result);
    LocalWriteLn("");
    LastExitCode = result.exitCode;
    LastDosError = result.dosError;
    EraseBack(11);
    if (LastDosError != 0 || LastExitCode != 0) {
      ReportZipFailure();
    } else {
      RebuildExtract = false;
      SendWithName(AnsiMagenta, MemberName, " has been placed in EXTRACT.ZIP");
      SendLine("");
    }
    DeleteWorkFile(MemberFile);
  }
  SendLine("");
}

bool CheckExtractSize() {
  bool result = false;
  LastDosError = static_cast<uint8_t>(DosFindFirst(ExtractPath().CStr(), 0x20, &FindRec));
  int64_t size = LastDosError == 0 ? FindRec.size : 0;
  if (RebuildExtract && LastDosError == 0) {
    DeleteExtract();
    size = 0;
  }
  if (size > ExtractLimitBytes()) {
    SendLine("");
    SendLine(AnsiRed + "Sorry, EXTRACT.ZIP is above the " + IntToStr(ExtractLimitK) + "K limit.");
    // With downloads offered, a fourth choice sends EXTRACT.ZIP now; the
    // choices come again after it, so that the caller can then delete it.
    const bool offered = DownloadOffered();
    SendLine(AnsiYellow);
    SendLine(offered ? "You now have four choices:" : "You now have three choices:");
    uint8_t key;
    do {
      SendLine(AnsiGreen);
      SendLine("<" + AnsiWhite + "R" + AnsiGreen + ">eturn to the previous menu");
      if (offered) SendLine("<" + AnsiWhite + "S" + AnsiGreen + ">end EXTRACT.ZIP to you now");
      SendLine("<" + AnsiWhite + "D" + AnsiGreen + ">elete EXTRACT.ZIP and start a new one");
      SendLine("<" + AnsiWhite + "Q" + AnsiGreen + ">uit and go download EXTRACT.ZIP");
      SendLine(AnsiYellow);
      SendText("Command: " + AnsiWhite);
      key = GetKeyIn(CharSet().Add(13).Add(offered ? "DQRS" : "DQR"));
      Text echo;
      echo += key;
      SendLine(echo);
      if (key == 'R') {
        result = true;
      } else if (key == 'D') {
        DeleteExtract();
        RebuildExtract = true;
      } else if (key == 'Q') {
        HostHalt();  // a normal end, through the exit handler
      } else if (key == 'S') {
        SendExtract();
      }
    } while (key == 13 || key == 'S');
  }
  return result;
}
