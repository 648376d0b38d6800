#include "door/dropfile.h"

#include <cstring>

#include "call/call.h"
#include "call/textread.h"
#include "door/config.h"
#include "host/system.h"
#include "host/dos.h"
#include "host/line.h"
#include "text/format.h"

Str<12> DropFileName = "DORINFO1.DEF";
int32_t DropFileHandle = -1;

namespace {

// Only this many characters of the directory part count, as with DOS's FSplit.
constexpr int kDirectoryMax = 67;

// DOOR32.SYS comm types.
constexpr int32_t kCommLocal = 0;
constexpr int32_t kCommTelnet = 2;

enum DropFormat { kDorinfo, kDoor32, kDoorSys };

TextFile dropFile;
int lineNumber = 1;  // the line of the drop file that is read next, from 1
bool strict = false; // a missing line ends the call (DOOR32.SYS and DOOR.SYS)

// The length of the directory part of DropFilePath.
int DirectoryLength() {
  int end = 0;
  for (int i = 0; i < DropFilePath.Length(); i++) {
    uint8_t c = DropFilePath[i];
    if (c == '\\' || c == '/' || c == ':') end = i + 1;
  }
  return end;
}

// The format that the file's name says, whatever its case.
DropFormat FormatOf(const Text& name) {
  Text upper = UpperCase(name);
  if (upper == "DOOR32.SYS") return kDoor32;
  if (upper == "DOOR.SYS") return kDoorSys;
  return kDorinfo;  // DORINFO1.DEF, DORINFO3.DEF, and any name the sysop chose
}

// Moves to line n; in a strict format a line that is not there is a missing file.
void GoToLine(int n) {
  for (; lineNumber < n; lineNumber++) SkipLine(&dropFile);
  if (strict && TextAtEnd(&dropFile)) Terminate(5);
  lineNumber++;  // the reader below takes the line
}

Text TextAt(int n, int max) {
  GoToLine(n);
  return ReadLineText(&dropFile, max);
}

int32_t NumberAt(int n) {
  GoToLine(n);
  return ReadNumber(&dropFile);
}

// The speed on line n: its first word, as far as 4294967295 (115200 is
// common). A word that is not plain digits, or a larger number, is read as
// any other number is.
uint32_t SpeedAt(int n) {
  GoToLine(n);
  Text word = ReadWord(&dropFile);
  SkipLine(&dropFile);
  uint32_t speed = 0;
  for (int i = 0; i < word.Length(); i++) {
    uint32_t digit = static_cast<uint32_t>(word[i] - '0');
    if (digit > 9 || speed > (UINT32_MAX - digit) / 10) return static_cast<uint32_t>(StrToInt(word));
    speed = speed * 10 + digit;
  }
  return speed;
}

// A full name, split at its first blank into first and last name (each cut).
void SplitName(const Text& name) {
  int blank = 0;
  while (blank < name.Length() && name[blank] != ' ') blank++;
  UserFirstName = name.Sub(0, blank);
  UserLastName = blank < name.Length() ? name.Sub(blank + 1, name.Length() - blank - 1) : Text();
}

// DORINFO1.DEF: twelve lines; one that ends early leaves empty texts and zeros.
void ReadDorinfo() {
  PortName = TextAt(4, PortName.Capacity());
  BaudRate = SpeedAt(5);
  UserFirstName = TextAt(7, UserFirstName.Capacity());
  UserLastName = TextAt(8, UserLastName.Capacity());
  UserCity = TextAt(9, UserCity.Capacity());
  Graphics = static_cast<uint16_t>(NumberAt(10));
  SecurityLevel = static_cast<uint16_t>(NumberAt(11));
  MinutesAllowed = NumberAt(12);
}

// DOOR32.SYS: 1 comm type, 2 the comm or socket handle, 3 speed, 6 real name,
// 8 security level, 9 minutes left, 10 emulation. A telnet caller's socket
// handle becomes the line, unless BROVALE_LINE names another.
void ReadDoor32() {
  int32_t commType = NumberAt(1);
  GoToLine(2);
  Text handleWord = ReadWord(&dropFile);
  int32_t handle = StrToInt(handleWord);
  SkipLine(&dropFile);
  BaudRate = SpeedAt(3);
  SplitName(TextAt(6, Text::Capacity()));
  UserCity = "";
  SecurityLevel = static_cast<uint16_t>(NumberAt(8));
  MinutesAllowed = NumberAt(9);
  Graphics = NumberAt(10) >= 1 ? 1 : 0;
  PortName = commType == kCommLocal ? "COM0" : "COM1";
  bool hasHandle = handle > 0 || handleWord == "0";
  if (commType == kCommTelnet && hasHandle) DropFileHandle = handle;
}

// DOOR.SYS (52 lines, or the older 31): 1 port (COM0: local), 2 speed,
// 10 full name, 11 city, 15 security level, 19 minutes left, 20 graphics
// (GR colour, NG and 7E none).
void ReadDoorSys() {
  Text port = TextAt(1, Text::Capacity());
  int colon = 0;
  while (colon < port.Length() && port[colon] != ':') colon++;
  PortName = port.Sub(0, colon);
  BaudRate = SpeedAt(2);
  SplitName(TextAt(10, Text::Capacity()));
  UserCity = TextAt(11, UserCity.Capacity());
  SecurityLevel = static_cast<uint16_t>(NumberAt(15));
  MinutesAllowed = NumberAt(19);
  GoToLine(20);
  Graphics = ReadWord(&dropFile) == "GR" ? 1 : 0;
}

}  // namespace

void FindBbsDir() {
  // A host setting is a host path, taken whole: one too long to hold is a
  // fault of the set-up, never a cut that would name another directory.
  const char* setting = HostGetEnv("BROVALE_BBSDIR");
  if (setting && *setting) {
    size_t length = std::strlen(setting);
    bool backslash = setting[length - 1] == '\\';
    if (length + (backslash ? 0 : 1) > static_cast<size_t>(kBbsDirMax)) ConfigError(5);
    BbsDir = setting;
    if (!backslash) BbsDir += '\\';
    return;
  }
  int end = DirectoryLength();
  PathStr directory = DropFilePath.Sub(0, end < kDirectoryMax ? end : kDirectoryMax);
  BbsDir = directory.Empty() ? PathStr() : AddBackslash(directory);
}

void ReadDropFile() {
  int nameStart = DirectoryLength();
  DropFormat format = FormatOf(DropFilePath.Sub(nameStart, DropFilePath.Length() - nameStart));
  DropFileName = format == kDoor32 ? "DOOR32.SYS" : format == kDoorSys ? "DOOR.SYS" : "DORINFO1.DEF";
  if (TextOpen(DropFilePath.CStr(), &dropFile) != 0) Terminate(5);
  UseDropFileLineEnds(&dropFile);
  lineNumber = 1;
  strict = format != kDorinfo;
  DropFileHandle = -1;
  switch (format) {
    case kDoor32: ReadDoor32(); break;
    case kDoorSys: ReadDoorSys(); break;
    default: ReadDorinfo(); break;
  }
  HostSetDropFileLine(DropFileHandle);
  int readError = dropFile.error;
  CheckIoResult(TextClose(&dropFile));
  CheckIoResult(readError);
}
