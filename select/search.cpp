#include "select/search.h"

#include "call/call.h"
#include "archive/archive.h"
#include "call/settings.h"
#include "call/textread.h"
#include "console/local.h"
#include "host/system.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "select/zipname.h"
#include "text/format.h"

TextFile CtlFile;
Text AreaDir;
int32_t AreaLevel = 0;
PathStr SearchSpec;
DosFindRecord FindRec;
uint8_t LastDosError = 0;
bool FirstFind = false, StopSearch = false, NothingShown = false;
bool AnyFormat = false;

namespace {

// Find-first attribute: ordinary and read-only files, nothing else.
constexpr uint8_t kArchiveAttribute = 0x20;
constexpr uint8_t kPathNotFound = 3;
constexpr uint8_t kNoMoreFiles = 18;

bool HasWildcard(const Text& name) { return name.Contains('*') || name.Contains('?'); }

// True when every character of the name is one the caller could have typed:
// no blank (the archivers' command tails are split at blanks), no control
// code (DEL included), and no "\\", "/" or ":" that the host would read as
// part of a path.
bool TypableName(const Text& name) {
  for (int i = 0; i < name.Length(); i++)
    if (!NameChars.Has(name[i]) || name[i] == 0x7F) return false;
  return true;
}

}  // namespace

// Searches the areas of FLSEARCH.CTL that the caller's level admits, with one
// progress dot per find.
void SearchFileAreas() {
  if (TextOpen((BbsDir + "FLSEARCH.CTL").CStr(), &CtlFile) != 0) HostHalt();
  SendLine("");
  SendText(AnsiCyan + "Searching");
  while (LastDosError != 0) {
    FirstFind = true;
    if (!NextArea()) break;
    AreaDir = AddBackslash(AreaDir);
    // The level is compared as the signed number written in the file.
    if (AreaLevel > static_cast<int32_t>(SecurityLevel)) continue;
    // One find for a plain name; for a pattern one more after each match the
    // caller chose to go on from.
    do {
      SendChar('.');
      SearchSpec = AreaDir + TypedName;
      FindNextZip();
    } while (!StopSearch && LastDosError != 0);
  }
  if (TextClose(&CtlFile) != 0) HostHalt();
}

// The next area line: its directory and level; false at the end of the file.
bool NextArea() {
  for (;;) {
    if (TextAtEnd(&CtlFile)) return false;
    AreaDir = ReadWord(&CtlFile);
    if (!AreaDir.Empty()) break;
    SkipLine(&CtlFile);
  }
  AreaLevel = ReadNumber(&CtlFile);
  return true;
}

void SearchCommandLineDir() {
  FirstFind = true;
  AreaDir = AddBackslash(UpperCase(CommandLineParam));
  SearchSpec = AreaDir + TypedName;
  do FindNextZip();
  while (!StopSearch && LastDosError != 0);
}

bool OfferedExtension(const Text& extension) {
  if (extension == ".ZIP" || extension == ".EXE") return true;
  return ArchiveFormats != kZipOnly && FormatOfExtension(extension.CStr(), ArchiveFormats) >= 0;
}

// The next match of SearchSpec whose extension is offered; a pattern's
// match is listed and the caller asked whether to go on.
void FindNextZip() {
  if (AnyFormat && FirstFind) {
    // BASE.ZIP comes first in each area.
    PathStr zipSpec = SearchSpec.Sub(0, SearchSpec.Length() - 2) + ".ZIP";
    int error = DosFindFirst(zipSpec.CStr(), kArchiveAttribute, &FindRec);
    Text name = FindRec.name;
    if (error == 0 && AreaDir.Length() + name.Length() <= PathStr::Capacity() && TypableName(name)) {
      LastDosError = 0;
      FirstFind = false;
      return;
    }
  }
  for (;;) {
    int error = FirstFind ? DosFindFirst(SearchSpec.CStr(), kArchiveAttribute, &FindRec)
                          : DosFindNext(&FindRec);
    LastDosError = static_cast<uint8_t>(error);
    FirstFind = false;
    if (LastDosError != 0) break;
    Text name = FindRec.name;
    int dot = name.Find('.');
    Text extension = dot < 0 ? Text() : name.Sub(dot);
    // A host name too long for the zipfile's path would be cut there and
    // open another file, or none; such a file is passed over. So is a name
    // that no typed name could be.
    bool fits = AreaDir.Length() + name.Length() <= PathStr::Capacity();
    if (OfferedExtension(extension) && fits && TypableName(name)) break;
  }
  if (LastDosError == kPathNotFound) {
    // For the sysop alone; the progress dots go on after it on the same line.
    LocalWriteLn(AnsiReset + AnsiWhite);
    LocalWrite("Sysop: Directory " + AreaDir + " is missing" + AnsiBold + AnsiCyan);
    if (CommandLineDir) LocalWriteLn("");
  }
  if (HasWildcard(TypedName) && !AnyFormat) AskSearchNext();
}

// Lists a pattern's match and asks whether to search on.
void AskSearchNext() {
  if (LastDosError != 0) {
    StopSearch = true;
    FirstFind = true;
    return;
  }
  NothingShown = false;
  StopSearch = false;
  ShowZip();
  SendText(AnsiBold + AnsiYellow + "Search for the next occurrence of " + TypedName + " <" + AnsiWhite +
           "Y" + AnsiYellow + "/" + AnsiWhite + "n" + AnsiYellow + ">? ");
  uint8_t key = GetKeyIn(CharSet().Add('\r').Add("NY"));
  if (key == '\r') key = 'Y';
  SendLine(AnsiWhite + Text(reinterpret_cast<const char*>(&key), 1));
  if (key == 'N') {
    StopSearch = true;
    return;
  }
  if (!CommandLineDir) {
    SendLine("");
    SendText(AnsiCyan + "Searching");
  }
  LastDosError = kNoMoreFiles;
}
