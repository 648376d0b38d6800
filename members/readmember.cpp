// Reading a member: extracted into the work directory, shown page by page, deleted.
#include "members/readmember.h"

#include "call/settings.h"
#include "call/workdir.h"
#include "host/system.h"
#include "host/dos.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "members/archiver.h"
#include "members/process.h"
#include "select/search.h"
#include "select/zipname.h"
#include "text/scan.h"
#include "zip/centraldir.h"
#include "zip/membername.h"

namespace {

constexpr int kPieceMax = 255;  // a long line goes out in pieces of this many characters
constexpr int kCtrlZ = 26;

bool AtLineEnd(int c) { return c == -1 || c == '\r' || c == kCtrlZ; }

// Sends the next piece of the current line straight from the read buffer: up
// to kPieceMax characters, ending before a carriage return or a Ctrl-Z, with
// bell and form feed dropped, in runs between them.
void SendPiece(TextFile* file) {
  int taken = 0;
  while (taken < kPieceMax) {
    const uint8_t* data = nullptr;
    int n = TextSpan(file, &data);
    if (n > kPieceMax - taken) n = kPieceMax - taken;
    int i = 0, run = 0;
    for (; (i += FirstBelow(data + i, n - i, kCtrlZ + 1)) < n; i++) {
      uint8_t c = data[i];
      if (c == '\r' || c == kCtrlZ) break;
      if (c == 7 || c == 12) {
        SendRun(data + run, i - run);
        run = i + 1;
      }
    }
    SendRun(data + run, i - run);
    TextSkip(file, i);
    taken += i;
    if (i < n || n == 0) return;  // the line ends here, or the text does
  }
}

// The length of the line at data[0, n) with its CR LF, when the buffer
// holds it whole and it can go out as it stands: at most kPieceMax
// characters, no bell or form feed to drop, a CR LF of its own as the line
// end the caller is sent. Otherwise 0, and the line goes out piece by piece.
int WholeLine(const uint8_t* data, int n) {
  int limit = n < kPieceMax + 2 ? n : kPieceMax + 2;
  int i = FirstBelow(data, limit, kCtrlZ + 1);
  if (i + 1 >= limit || data[i] != '\r' || data[i + 1] != '\n') return 0;
  return i + 2;
}

}  // namespace

void ReadMember() {
  SendLine(AnsiWhite + "Read");
  if ((DirEntry.internalAttributes & 1) == 0) {
    SendLine("");
    SendWithName(AnsiRed, MemberName,
                 " is probably not a text file. Read it anyway <" + AnsiWhite + "y" + AnsiRed + "/" + AnsiWhite +
                     "N" + AnsiRed + ">? " + AnsiWhite);
    uint8_t key = GetKeyIn(CharSet().Add(13).Add("NY"));
    if (key == 13) key = 'N';
    Text echo;
    echo += key;
    SendLine(echo);
    if (key == 'N') {
      SendLine("");
      return;
    }
  }
  if (!RoomToExtract(DirEntry.uncompressedSize, ReadLimit) || !UnzipToWork()) {
    SendLine("");
    return;
  }
  SendWithName("Displaying ", MemberName, ":");
  SendLine("");
  SendLine("");
  SendLine(AnsiGreen + "Press " + AnsiWhite + "S" + AnsiGreen + " to Stop, " + AnsiWhite + "P" + AnsiGreen +
           " to Pause.");
  SendLine("");
  ShowTextFile(WorkPath(MemberFile).text);
}

bool UnzipToWork() {
  if (!RoomToExtract(DirEntry.uncompressedSize, ~uint64_t{0})) return false;
  MakeCallWorkDir();
  CommandTail tail;
  tail += "-o -jhsr ";
  AppendMemberSpec(tail);
  tail += " ";
  tail += CallWorkDir();
  RunProgram(tail, "Extracting");
  PurgeDashExtras();
  if (LastExitCode != 0 || LastDosError != 0) {
    ReportUnzipFailure();
    return false;
  }
  return true;
}

// Sends the file as DOS text, bell and form feed dropped, then deletes it.
// Only a regular file is opened, never through a symbolic link.
void ShowTextFile(const char* path) {
  bool stopped = false;
  ResetPaging();
  static TextFile file;
  if (TextOpenRegular(path, &file) != 0) return;
  SendText(AnsiCyan);
  while (!stopped && TextPeek(&file) != -1 && TextPeek(&file) != kCtrlZ) {
    // Whole lines go out straight from the read buffer, a run each.
    const uint8_t* data = nullptr;
    int count = TextSpan(&file, &data), used = 0;
    for (int n; !stopped && (n = WholeLine(data + used, count - used)) > 0; used += n) {
      SendRun(data + used, n);
      stopped = PagedLineSent();
    }
    if (used > 0) {
      TextSkip(&file, used);
      continue;
    }
    SendPiece(&file);
    if (AtLineEnd(TextPeek(&file))) {
      if (TextPeek(&file) == '\r') {
        TextGet(&file);
        if (TextPeek(&file) == '\n') TextGet(&file);
      }
      stopped = PagedLine("");
    } else {
      stopped = CheckPause();
    }
  }
  SendLine(AnsiReset + AnsiBold);
  if (TextClose(&file) != 0 || DosDelete(path) != 0) HostHalt();
  if (!stopped) PressEnter();
}
