#include "door/config.h"

#include "call/call.h"
#include "call/settings.h"
#include "text/format.h"

PathStr BadDirectory;

namespace {

TextFile configFile;

}  // namespace

Text ReadConfigWord(TextFile* file) {
  Text word = ReadWord(file);
  if (word.Empty()) ConfigError(2);
  SkipLine(file);
  return word;
}

void ReadConfig() {
  if (TextOpen("BROVALE.CFG", &configFile) != 0) ConfigError(4);
  DropFilePath = ReadConfigWord(&configFile);
  BoardName = TrimLeft(TrimRight(ReadLineText(&configFile, PathStr::Capacity())));
  PkzipPath = ReadConfigWord(&configFile);
  PkunzipPath = ReadConfigWord(&configFile);
  WorkDir = AddBackslash(ReadConfigWord(&configFile));
  ExtractDir = AddBackslash(ReadConfigWord(&configFile));
  ExtractLimitK = StrToInt(ReadConfigWord(&configFile));
  int readError = configFile.error;
  CheckIoResult(TextClose(&configFile));
  CheckIoResult(readError);
  CheckDirectory(WorkDir);
  CheckDirectory(ExtractDir);
}

void CheckDirectory(const PathStr& directory) {
  static DosFindRecord probe;
  Text pattern = directory + "*.*";
  if (DosFindFirst(pattern.CStr(), 0x37, &probe) == 3) {
    BadDirectory = directory;
    ConfigError(3);
  }
}

void CheckAreaList() {
  if (CommandLineDir) return;
  static DosFindRecord probe;
  Text pattern = BbsDir + "FLSEARCH.CTL";
  if (DosFindFirst(pattern.CStr(), 0x20, &probe) != 0) ConfigError(1);
}
