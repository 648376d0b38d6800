#include "select/zipname.h"

#include "archive/archive.h"
#include "call/call.h"
#include "call/settings.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "select/search.h"
#include "zip/centraldir.h"
#include "zip/listing.h"

PathStr TypedName;

// No blank, no control character, and none of the characters that DOS
// reserves in names, so a typed name can hold no drive or directory.
const CharSet NameChars = CharSet().AddRange(33, 255).Remove("\"+,/:;<=>[\\]|");

namespace {

constexpr int kNameInputMax = 12;
constexpr int kBaseMax = 8;
constexpr int kExtensionMax = 4;  // the dot and three characters

bool HasWildcard(const Text& name) { return name.Contains('*') || name.Contains('?'); }

}  // namespace

bool TooManyDots(const Text& name) {
  int dots = 0;
  for (int i = 0; i < name.Length(); i++)
    if (name[i] == '.') dots++;
  return dots >= 2;
}

void ShowExamples() {
  SendLine("");
  SendLine(AnsiGreen + "Some Correct Examples:");
  SendLine(AnsiCyan);
  SendLine("  FILE.ZIP    View contents of FILE.ZIP");
  SendLine("  FILE        Same as FILE.ZIP");
  SendLine("  FIL*        Same as FIL*.ZIP");
  SendLine("  F?LE        Same as F?LE.ZIP");
  SendLine("  FILE.EXE    View a self-extracting Zipfile");
  SendLine("  FILE.*      Search for FILE.ZIP and FILE.EXE");
  SendLine("");
}

// Asks for a name until one is acceptable, completes it to an 8.3 name with
// .ZIP as the default extension, and searches for it; at start-up it insists
// on finding a zipfile.
void EnterZipName() {
  StopSearch = true;
  SendLine("");
  for (;;) {
    SendText(AnsiYellow + "Enter the name of a Zipfile to view: ");
    TypedName = LineInput(kNameInputMax, NameChars);
    if (TypedName.Empty()) {
      if (NoZipYet) HostHalt();  // a normal end, through the exit handler
      SendLine("");
      return;
    }

    // The name split the DOS way; the directory part is always empty, since
    // neither "\" nor ":" can be typed.
    int start = TypedName.FindLast('\\');
    int colon = TypedName.FindLast(':');
    if (colon > start) start = colon;
    start++;
    Text rest = TypedName.Sub(start);
    int dot = rest.Find('.');
    Str<kBaseMax> base = dot < 0 ? rest : rest.Sub(0, dot);
    Str<kExtensionMax> extension = dot < 0 ? Text() : rest.Sub(dot);
    // Without an extension: BASE.ZIP, or BASE in any enabled format.
    bool anyFormat = ArchiveFormats != kZipOnly && (extension.Empty() || extension == ".");
    if (extension.Empty() || extension == ".") extension = anyFormat ? ".*" : ".ZIP";

    bool accepted = (OfferedExtension(extension) || HasWildcard(extension)) && !TooManyDots(TypedName);
    if (!accepted) {
      SendLine(AnsiRed);
      SendLine("Sorry, the file extension must be .ZIP or .EXE");
      ShowExamples();
      continue;
    }
    TypedName = base + extension;
    AnyFormat = anyFormat;

    LastDosError = 18;
    NothingShown = true;
    if (CommandLineDir)
      SearchCommandLineDir();
    else
      SearchFileAreas();
    if (NothingShown && LastDosError == 0)
      ShowZip();
    else
      ReportNoMatch();
    if (!(NoZipYet && LastDosError != 0)) return;
  }
}

// Makes the file just found the current zipfile and lists it.
void ShowZip() {
  LocateNeeded = true;
  NotZip = false;
  ZipName = FindRec.name;
  ZipPath = AreaDir + ZipName;
  NoZipYet = false;
  if (!CommandLineDir) SendLine("");
  ListContents();
}

void ReportNoMatch() {
  if (LastDosError != 0) {
    if (!CommandLineDir) SendLine("");
    SendLine(AnsiRed);
    if (!NothingShown)
      SendLine("No more files match " + TypedName);
    else if (HasWildcard(TypedName) && !AnyFormat)
      SendLine("No Zipfiles were found that match " + TypedName);
    else
      SendLine("No Zipfile was found as " + TypedName);
  }
  if (!NothingShown) {
    SendLine("");
    SendLine(AnsiMagenta + "Brovale is currently handling " + ZipName);
  }
  SendLine("");
}
