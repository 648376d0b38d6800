// CRC tests by the archiver: one member, or the whole zipfile with its report shown.
#include "members/crctest.h"

#include "call/settings.h"
#include "call/workdir.h"
#include "console/status.h"
#include "host/dos.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "members/archiver.h"
#include "members/readmember.h"
#include "select/search.h"
#include "select/zipname.h"
#include "zip/centraldir.h"
#include "zip/membername.h"

void TestMember() {
  SendLine(AnsiWhite + "Test");
  CommandTail tail;
  tail += "-t ";
  AppendMemberSpec(tail);
  RunProgram(tail, "Testing");
  if (LastDosError == 0 && LastExitCode == 0) {
    SendWithName(AnsiMagenta, MemberName, " passed the CRC test.");
    SendLine("");
  } else if (LastDosError == 0 && LastExitCode == 1) {
    SendWithName(AnsiRed, MemberName, " failed the CRC test!");
    SendLine("");
  } else {
    ReportUnzipFailure();
  }
  SendLine("");
}

// The archiver's report goes to ZIPTEST.LOG through the host's "/C"
// interpreter, which runs the program itself: no shell ever sees the
// zipfile's name.
void TestArchive() {
  SendLine("");
  SendText(Highlight("Testing"));
  MakeCallWorkDir();
  CommandTail tail;
  tail += "/C";
  tail += PkunzipPath;
  tail += " -t ";
  tail += ZipPath;
  tail += " > ";
  tail += CallWorkDir();
  tail += "ZIPTEST.LOG";
  ExecResult result = DosExecShell(tail.text, ArchiverWatch());
  StatusRestore();
  CheckArchiverStopped(result);
  LastDosError = result.dosError;
  EraseBack(12);
  if (LastDosError == 0) {
    SendLine("Results from Pkunzip:");
    ShowTextFile(WorkPath("ZIPTEST.LOG").text);
  } else {
    SendText(AnsiRed + "Aborting Request - ");
    ReportExecFailure(PkunzipPath);
  }
  TidyCallWorkDir();
}
