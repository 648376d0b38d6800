#include "door/dropfile.h"

#include "call/call.h"
#include "call/textread.h"
#include "text/format.h"

namespace {

// Only this many characters of the directory part count, as with DOS's FSplit.
constexpr int kDirectoryMax = 67;

TextFile dropFile;

}  // namespace

void FindBbsDir() {
  int end = 0;  // length of the directory part
  for (int i = 0; i < DropFilePath.Length(); i++) {
    uint8_t c = DropFilePath[i];
    if (c == '\\' || c == '/' || c == ':') end = i + 1;
  }
  PathStr directory = DropFilePath.Sub(0, end < kDirectoryMax ? end : kDirectoryMax);
  BbsDir = directory.Empty() ? PathStr() : AddBackslash(directory);
}

void ReadDropFile() {
  if (TextOpen(DropFilePath.CStr(), &dropFile) != 0) Terminate(5);
  for (int i = 0; i < 3; i++) SkipLine(&dropFile);
  PortName = ReadLineText(&dropFile, PortName.Capacity());
  BaudRate = static_cast<uint16_t>(ReadNumber(&dropFile));
  SkipLine(&dropFile);
  UserFirstName = ReadLineText(&dropFile, UserFirstName.Capacity());
  UserLastName = ReadLineText(&dropFile, UserLastName.Capacity());
  UserCity = ReadLineText(&dropFile, UserCity.Capacity());
  Graphics = static_cast<uint16_t>(ReadNumber(&dropFile));
  SecurityLevel = static_cast<uint16_t>(ReadNumber(&dropFile));
  MinutesAllowed = ReadNumber(&dropFile);
  int readError = dropFile.error;
  CheckIoResult(TextClose(&dropFile));
  CheckIoResult(readError);
}
