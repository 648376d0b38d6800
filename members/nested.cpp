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

int NestDepth = 0;
uint64_t NestedLimit = 64ull << 20;
void (*ArchiveMenu)() = nullptr;

namespace {

// What the inner archives now open take in the work directory.
uint64_t NestedBytes = 0;

// The extension from the dot dotsBack dots from the end ("GZ", then "TAR.GZ").
bool EndsInFormat(const Text& name, int dotsBack) {
  int at = name.Length();
  for (int found = 0; found < dotsBack; found++) {
    do at--;
    while (at >= 0 && name[at] != '.');
    if (at < 0) return false;
  }
  Str<16> extension = UpperCase(name.Sub(at));
  return extension != ".EXE" && FormatOfExtension(extension.CStr(), ArchiveFormats) >= 0;
}

void SorryLine(const Text& text) {
  SendLine(AnsiRed + text);
  SendLine("");
}

}  // namespace

bool OffersView() {
  return ArchiveFormats != kZipOnly && ArchiveMenu && (EndsInFormat(MemberFile, 1) || EndsInFormat(MemberFile, 2));
}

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

  // The name said archive; the contents must say so too.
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
}
