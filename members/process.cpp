// The Process menu: a walk of the central directory, one matching member at a time.
#include "members/process.h"

#include "call/workdir.h"
#include "host/system.h"
#include "host/dos.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "members/archiver.h"
#include "members/crctest.h"
#include "members/download.h"
#include "members/extract.h"
#include "members/nested.h"
#include "members/readmember.h"
#include "select/zipname.h"
#include "text/format.h"
#include "zip/centraldir.h"
#include "zip/membername.h"

Text MemberFile;

namespace {

constexpr CharSet MakePatternChars() {
  CharSet set;
  set.AddRange(33, 255);
  set.Remove("\"+,:;<=>[\\]|");
  return set;
}

constexpr CharSet MakeMemberNameChars() {
  CharSet set = MakePatternChars();
  set.Remove("*?");
  return set;
}

// The caller pressed Enter at the pattern prompt: every entry is offered.
bool MatchEveryEntry = false;

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// Whether the extracting archiver can be asked for the current entry alone:
// by its place in the directory, or by a name no other entry shares.
bool ArchiverFindsTheEntry() { return UnzipTakesEntryNumbers() || EntriesNamed(MemberName) <= 1; }

void CloseZip() {
  if (ZipFile.handle >= 0 && DosClose(&ZipFile) != 0) HostHalt();
}

// Opens the member as an archive; the inner archive's own Process menu
// leaves this walk's selection as it found it.
void ViewWithin() {
  bool every = MatchEveryEntry;
  ViewMember();
  MatchEveryEntry = every;
}

}  // namespace

const CharSet PatternChars = MakePatternChars();
const CharSet MemberNameChars = MakeMemberNameChars();

void ProcessMenu() {
  FirstEntry = true;
  SendLine(AnsiYellow);
  SendText("Specify a filename or press [" + AnsiWhite + "Enter" + AnsiYellow + "] for all: ");
  Str<80> pattern = LineInput(34, PatternChars);
  MatchEveryEntry = pattern.Empty();
  if (MatchEveryEntry) pattern = "*.*";
  SendLine("");

  if (!NextMatch(pattern)) {
    SendLine(AnsiRed + "Sorry, no files in " + ZipName + " match " + pattern);
    SendLine("");
    CloseZip();
    return;
  }
  ShowProcessHeader();
  const CharSet keys = CharSet().Add(13).Add(DownloadOffered() ? "DENRST" : "ENRST");
  const CharSet archiveKeys = CharSet().Add(13).Add(DownloadOffered() ? "DENRSTV" : "ENRSTV");
  for (;;) {
    uint8_t key = 'N';
    // A name longer than the door holds is known only by its start, which
    // may be another entry's whole name: no archiver could be given it.
    if (BadMemberName(MemberName) || DirEntry.nameLength > MemberName.Length()) {
      SendWithName(AnsiRed, MemberName, " is not a valid filename!");
      SendLine("");
    } else {
      MemberFile = StripDirs(MemberName);
      DecideViewOffer();
      ShowMemberLine();
      for (;;) {
        const bool view = OffersView();
        key = GetKeyIn(view ? archiveKeys : keys);
        // The prompt goes, and the action's word stands where it does on every member's line.
        if (view) EraseBack(8);
        SendText(view ? "  " : "\b\b  ");
        if (key != 'R' && key != 'E' && key != 'T' && key != 'V' && key != 'D') break;
        // The zipfile is closed while the archivers run, then the walk goes on behind this entry.
        SuspendWalk();
        if (!ArchiverFindsTheEntry()) {
          SendLine("");
          SendWithName(AnsiRed, MemberName, " is not a valid filename!");
          SendLine("");
        } else if (key == 'R') {
          ReadMember();
        } else if (key == 'E') {
          AddToExtractFile();
        } else if (key == 'D') {
          DownloadMember();
        } else if (key == 'T') {
          TestMember();
        } else {
          ViewWithin();
        }
        // Nothing of the action stays in the work directory, whatever its outcome.
        ClearWorkFiles();
        TidyCallWorkDir();
        ResumeWalk();
        ShowProcessHeader();
        ShowMemberLine();
      }
      SendLine(AnsiWhite + (key == 'S' ? "Stop" : "Next"));
    }
    if (key == 'S' || !NextMatch(pattern)) break;
  }
  CloseZip();
  SendLine("");
}

bool NextMatch(const Str<80>& pattern) {
  for (;;) {
    if (!NextEntry()) return false;
    if (MatchEveryEntry || MatchPattern(pattern, MemberName)) return true;
  }
}

// DOS wildcards: "*" runs to the next dot only, "?" is any one character.
// Positions i and j count the characters of P and N used so far.
bool MatchPattern(const Text& pattern, const Text& name) {
  Text p = pattern, n = name;
  if (!p.Contains('.')) p += (!p.Empty() && p.Last() == '*') ? ".*" : ".";
  if (!n.Contains('.')) n += ".";
  int i = 0, j = 0;
  const int lp = p.Length(), ln = n.Length();
  while (i < lp && j < ln) {
    i++;
    j++;
    if (p[i - 1] == '*') {
      // Both stop at their next dot; the two dots are stepped over together.
      while (p[i - 1] != '.' && i < lp) i++;
      while (n[j - 1] != '.' && j < ln) j++;
    } else if (p[i - 1] != '?' && Upper(p[i - 1]) != Upper(n[j - 1])) {
      return false;
    }
  }
  if (i < lp) return p[i] == '*';
  return j == ln;
}

// Not usable: empty, rooted, a directory entry, or holding a character no file name may have.
bool BadMemberName(const Text& name) {
  if (name.Empty() || name[0] == '/' || name.Last() == '/') return true;
  for (int i = 0; i < name.Length(); i++)
    if (!MemberNameChars.Has(name[i])) return true;
  return false;
}

Text StripDirs(const Text& name) { return name.Sub(name.FindLast('/') + 1); }

void ShowProcessHeader() {
  if (DownloadOffered()) {
    // One more action: the list closes up to stay within the line.
    SendLine(AnsiBold + AnsiYellow + "  Length    Date        Name" + AnsiGreen + "  <" + AnsiWhite + "R" + AnsiGreen +
             ">ead <" + AnsiWhite + "E" + AnsiGreen + ">xtract <" + AnsiWhite + "T" + AnsiGreen + ">est <" +
             AnsiWhite + "D" + AnsiGreen + ">ownload <" + AnsiWhite + "N" + AnsiGreen + ">ext <" + AnsiWhite +
             "S" + AnsiGreen + ">top");
  } else {
    SendLine(AnsiBold + AnsiYellow + "  Length    Date        Name" + AnsiGreen + "       <" + AnsiWhite + "R" +
             AnsiGreen + ">ead, <" + AnsiWhite + "E" + AnsiGreen + ">xtract, <" + AnsiWhite + "T" + AnsiGreen +
             ">est, <" + AnsiWhite + "N" + AnsiGreen + ">ext, <" + AnsiWhite + "S" + AnsiGreen + ">top");
  }
  SendLine(AnsiMagenta + " -------  --------  ------------  -------------------------------------------" +
           AnsiCyan);
}

void ShowMemberLine() {
  uint32_t stamp = (static_cast<uint32_t>(DirEntry.date) << 16) | DirEntry.time;
  SendWithName(AnsiCyan + PadLeft(IntToStr(static_cast<int32_t>(DirEntry.uncompressedSize)), 8) + "  " +
                   PackedDateText(stamp) + "  ",
               NameField(MemberFile, 14),
               OffersView() ? AnsiGreen + "<" + AnsiWhite + "V" + AnsiGreen + ">iew: " : AnsiGreen + ": ");
}
