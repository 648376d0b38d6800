#include "members/nested.h"

#include "archive/archive.h"
#include "call/settings.h"
#include "call/workdir.h"
#include "host/dos.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "members/archiver.h"
#include "members/process.h"
#include "members/readmember.h"
#include "text/format.h"
#include "zip/centraldir.h"
#include "zip/listing.h"
#include "zip/memberhead.h"

int NestDepth = 0;
uint64_t NestedLimit = 64ull << 20;
void (*ArchiveMenu)() = nullptr;

namespace {

// What the inner archives now open take in the work directory.
uint64_t NestedBytes = 0;

// Whether V is offered for the current member, decided when it is offered.
bool ViewOffered = false;

// The format whose extension ends name, from the dot dotsBack dots from the
// end ("GZ", then "TAR.GZ"); -1 when none does.
int FormatNamed(const Text& name, int dotsBack) {
  int at = name.Length();
  for (int found = 0; found < dotsBack; found++) {
    do at--;
    while (at >= 0 && name[at] != '.');
    if (at < 0) return -1;
  }
  Str<16> extension = UpperCase(name.Sub(at));
  return extension == ".EXE" ? -1 : FormatOfExtension(extension.CStr(), ArchiveFormats);
}

void SorryLine(const Text& text) {
  SendLine(AnsiRed + text);
  SendLine("");
}

}  // namespace

namespace {

// Whether a member's first bytes read as text: no control codes but those a
// text file holds (tab, line ends, form feed, ANSI's escape, the DOS end
// mark). CP437's upper half is text: box drawing and accented letters.
bool LooksLikeText(const uint8_t* head, size_t n) {
  for (size_t i = 0; i < n; i++) {
    uint8_t c = head[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != 0x1A && c != 0x1B) return false;
  }
  return true;
}

}  // namespace

void DecideViewOffer() {
  ViewOffered = false;
  if (ArchiveFormats == kZipOnly || !ArchiveMenu) return;
  int named = FormatNamed(MemberFile, 2);
  if (named < 0) named = FormatNamed(MemberFile, 1);
  static uint8_t head[kMemberHeadBytes];
  size_t got = 0;
  // Where the contents cannot be seen before extracting, the name says.
  if (!ReadMemberHead(head, sizeof head, &got)) {
    ViewOffered = named >= 0;
    return;
  }
  // Formats other than ZIP mostly keep no text flag: the first bytes judge,
  // so that Read asks "probably not a text file" of binaries alone.
  if (ZipFormat != kZipFormat && !(DirEntry.internalAttributes & 1) && LooksLikeText(head, got))
    DirEntry.internalAttributes |= 1;
  switch (BidOnHead(head, got, ArchiveFormats)) {
    case HeadShows::kArchive:
      ViewOffered = true;
      break;
    // Compressed, it may be a tar or one file: a name of the format that
    // bids on it says which.
    case HeadShows::kCompression:
      ViewOffered = named >= 0 && kArchiveFormats[named].bid(head, got) == Bid::kSignature;
      break;
    case HeadShows::kNothing:
      break;
  }
}

bool OffersView() { return ViewOffered; }

void ViewMember() {
  SendLine(AnsiWhite + "View");
  if (NestDepth + 1 >= kMostLevels) {
    SorryLine("Sorry, archives open at most " + IntToStr(kMostLevels) + " deep");
    return;
  }
  uint64_t size = DirEntry.uncompressedSize, room = 0;
  bool fits = NestedBytes + size <= NestedLimit;
  if (fits && DosFreeSpace(WorkDir.CStr(), &room) == 0) fits = size <= room;
  if (!fits) {
    SorryLine("Sorry, there is no room to open " + MemberFile);
    return;
  }
  // The inner archive keeps its name (the archiver's reports show it) in a
  // hidden directory of its level, apart from the members extracted beside
  // it; no find-first lists it, and the call's directory goes with it. The
  // "=" is in no member name the door extracts, so no member can be refused
  // for landing on the directory.
  MakeCallWorkDir();
  Text level = CallWorkDir() + ".NESTED=" + IntToStr(NestDepth + 1);
  Text inner = level + "\\" + MemberFile;
  // It becomes the current zipfile, whose path must be held whole.
  if (inner.Length() > PathStr::Capacity()) {
    SorryLine("Sorry, " + MemberFile + " cannot be opened");
    return;
  }
  if (!UnzipToWork()) {
    SendLine("");
    return;
  }
  if (DosMakeDir(level.CStr()) != 0 || DosRename(WorkPath(MemberFile).text, inner.CStr()) != 0) {
    DosRemoveDir(level.CStr());
    SorryLine("Sorry, " + MemberFile + " cannot be opened");
    return;
  }

  // What was seen of the contents, or the name, said archive; the whole of
  // them must say so too.
  DosFile probe;
  if (DosOpen(inner.CStr(), DosOpenMode::kRead, &probe) != 0) HostHalt();
  bool archive = LooksLikeArchive(probe.handle, ArchiveFormats);
  if (DosClose(&probe) != 0) HostHalt();
  if (!archive) {
    DosDelete(inner.CStr());
    DosRemoveDir(level.CStr());
    SorryLine("Sorry, " + MemberFile + " is not an archive");
    return;
  }

  ZipState outer;
  SaveZipState(&outer);
  Text memberFile = MemberFile;
  bool offered = ViewOffered;
  ZipName = outer.name + " > " + MemberFile;
  ZipPath = inner;
  LocateNeeded = true;
  NotZip = false;
  NestDepth++;
  NestedBytes += size;
  ListContents();
  ArchiveMenu();
  NestDepth--;
  NestedBytes -= size;
  if (ZipFile.handle >= 0 && DosClose(&ZipFile) != 0) HostHalt();
  DosDelete(inner.CStr());
  DosRemoveDir(level.CStr());
  RestoreZipState(outer);
  MemberFile = memberFile;
  ViewOffered = offered;
}
