// The sysop's hot keys at any wait for a key: Alt-C chat, Alt-J DOS shell,
// Alt-H hang-up. Any other key is the caller's as if typed on the line.
#include "line/sysop.h"

#include "console/local.h"
#include "console/status.h"
#include "host/dos.h"
#include "host/system.h"
#include "host/line.h"
#include "line/callerio.h"
#include "line/prompts.h"

bool InChat;

namespace {

constexpr uint8_t kScanAltC = 0x2E;
constexpr uint8_t kScanAltH = 0x23;
constexpr uint8_t kScanAltJ = 0x24;

constexpr uint8_t kEsc = 27;
// The attribute each side's colour gives on the local screen, by which the
// chat knows which side typed last.
constexpr uint8_t kSysopSide = 14;   // bright yellow
constexpr uint8_t kCallerSide = 11;  // bright cyan
// A chat line wraps when it would reach this many characters.
constexpr int kChatWidth = 80;

// One typed character of the chat, from either side.
void ChatCharacter(Str<80>* line, uint8_t key, uint8_t side) {
  if (LocalAttr != side) SendText(side == kSysopSide ? AnsiYellow : AnsiCyan);
  *line += key;
  if (line->Length() < kChatWidth) {
    SendChar(key);
    return;
  }
  // The line is full and its last character was not sent: the word being
  // typed moves to the next line, or with no blank the character is lost.
  int p = kChatWidth;
  while (p > 1 && (*line)[p - 1] != ' ') p--;
  if ((*line)[p - 1] == ' ') {
    EraseBack(kChatWidth - p);
    *line = line->Sub(p);
  } else {
    *line = "";
  }
  SendLine("");
  SendText(*line);
}

}  // namespace

uint8_t SysopKey() {
  uint8_t key = LocalReadKey();
  if (key != 0) return key;
  switch (LocalReadKey()) {
    case kScanAltC:
      if (InChat) {
        LocalWriteLn("");
        LocalSetForeground(12);  // light red
        LocalWriteLn("You're already in chat!");
      } else {
        SysopChat();
      }
      break;
    case kScanAltH:
      HangUp();
    case kScanAltJ:
      DosShell();
      break;
    default:  // any other extended key is used up
      break;
  }
  return 0;
}

// The chat: both sides type on one shared line until the sysop presses Esc.
void SysopChat() {
  InChat = true;
  uint8_t savedAttr = LocalAttr;
  Str<80> line;
  SendLine("");
  LocalWriteLn("");
  LocalWriteLn(AnsiReset + AnsiWhite + "Sysop: Press <Esc> to end chat.");
  SendLine(AnsiBold + AnsiMagenta);
  SendLine("Entering chat mode with the sysop.");
  SendLine("");
  while (InChat) {
    WaitForKey();
    uint8_t key, side;
    if (LocalKeyReady()) {
      key = SysopKey();
      side = kSysopSide;
      if (key == kEsc) InChat = false;
    } else {
      key = ReadRemoteKey();
      side = kCallerSide;
    }
    switch (key) {
      case 13:  // Enter
        SendLine("");
        line = "";
        break;
      case 8:  // Backspace, sent even on an empty line
        EraseBack(1);
        line.Truncate(line.Length() - 1);
        break;
      case 0:  // NUL, and what a hot key leaves
      case 7:  // BEL
      case 9:  // TAB
      case 10:  // LF
      case kEsc:
        break;
      default:
        ChatCharacter(&line, key, side);
        break;
    }
  }
  SendLine(AnsiMagenta);
  SendLine("");
  SendLine("The sysop has ended chat mode.");
  LocalAttr = savedAttr;
  SendLine(AnsiCyan);
}

// The sysop's shell while the caller waits; the door's directory and the
// screen are put back afterwards and the caller's typed-ahead keys dropped.
void DosShell() {
  uint8_t savedAttr = LocalAttr;
  static char savedDir[kHostPathMax];
  if (HostGetCurrentDir(savedDir, sizeof savedDir) != 0) HostHalt();
  SendLine("");
  SendLine("");
  SendLine(AnsiBold + AnsiMagenta + "The sysop has shelled to DOS. Please wait ... ");
  ShowStatus(false);
  LocalClearWindow();
  LocalSetForeground(11);  // light cyan
  LocalWriteLn("Type EXIT to return to Brovale!");
  ExecResult result = HostInteractiveShell();
  LocalClearWindow();
  if (result.dosError != 0) {
    LocalSetForeground(7);
    if (result.dosError == 8)
      LocalWriteLn("Not enough memory to jump to DOS");
    else
      LocalWriteLn("Could not execute COMMAND.COM");
  }
  if (RemoteActive) FossilCall(kFossilPurgeInput, 0, ComPort);
  // The door cannot go on in another directory than its own.
  if (HostSetCurrentDir(savedDir) != 0) HostHalt();
  ShowStatus(true);
  SendLine(AnsiBold + AnsiMagenta);
  SendText("The sysop has returned");
  if (InChat) SendText(" to chat some more");
  SendLine("!");
  SendLine(AnsiCyan);
  LocalAttr = savedAttr;
}
