#include "zip/otherformat.h"

#include "call/settings.h"
#include "host/system.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "zip/centraldir.h"
#include "zip/membername.h"

uint32_t OtherEntriesRead = 0;
bool OtherWalkOver = false;

namespace {

ArchiveReader* Reader = nullptr;
// The entry the walk stands on, as the reader described it; up to a
// kilobyte of name: kept here, not on the stack.
ArchiveEntry Current;
// The row whose open made Reader: by the time a reader is closed, the
// current zipfile may be another, of another format.
size_t ReaderFormat = 0;

const ArchiveFormat& Format() { return kArchiveFormats[ZipFormat]; }

void CloseReader() {
  if (Reader) kArchiveFormats[ReaderFormat].close(Reader);
  Reader = nullptr;
}

void ShowFault(ArchiveStatus status) {
  SendLine(AnsiRed);
  switch (status) {
    case ArchiveStatus::kEncrypted: SendLine(ZipName + " is encrypted and cannot be read!"); break;
    case ArchiveStatus::kMultiVolume: SendLine(ZipName + " is one volume of a multi-volume archive!"); break;
    default: SendLine("Error in " + ZipName + "!"); break;
  }
}

uint32_t Clamp32(uint64_t n) { return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n); }

void TakeEntry(const ArchiveEntry& e) {
  DirEntry = CentralEntry{};
  DirEntry.time = e.dosTime;
  DirEntry.date = e.dosDate;
  DirEntry.crc32 = e.crc;
  DirEntry.compressedSize = Clamp32(e.compressedSize);
  DirEntry.uncompressedSize = Clamp32(e.uncompressedSize);
  DirEntry.internalAttributes = e.text ? 1 : 0;
  DirEntry.externalAttributes = e.attributes;
  MemberName.Assign(e.name, e.nameLength > 255 ? 255 : static_cast<int>(e.nameLength));
  EntryMethod = Str<8>(e.method);
  EntryCrcKind = e.crcKind;
  if (e.utf8Name) DirEntry.flags |= kUtf8NameFlag;
}

// Reads entries up to the next member into entry; false (with RecordSig set
// at the end) when the walk is over.
bool ReadMember(ArchiveEntry* entry, bool quiet) {
  for (;;) {
    ArchiveStatus status = Format().next(Reader, entry);
    if (status == ArchiveStatus::kEnd) {
      RecordSig = kEndSignature;
      OtherWalkOver = true;
      return false;
    }
    if (status != ArchiveStatus::kOk) {
      OtherWalkOver = true;
      if (!quiet) ShowFault(status);
      return false;
    }
    OtherEntriesRead++;
    if (!entry->directory && !entry->link) return true;
  }
}

// Opens the zipfile and its reader; false after the fault's message.
bool OpenWalk() {
  CloseReader();
  if (DosOpen(ZipPath.CStr(), DosOpenMode::kRead, &ZipFile) != 0) HostHalt();
  Reader = Format().open(ZipFile.handle);
  ReaderFormat = ZipFormat;
  if (!Reader) {
    OtherWalkOver = true;
    ShowFault(ArchiveStatus::kNoMemory);
    return false;
  }
  return true;
}

}  // namespace

bool NextOtherEntry() {
  ArchiveEntry& entry = Current;
  if (FirstEntry) {
    CloseReader();
    FirstEntry = false;
    LocateNeeded = false;
    OtherWalkOver = false;
    OtherEntriesRead = 0;
    RecordSig = 0;
    if (!OpenWalk()) return false;
  }
  if (OtherWalkOver || !Reader) return false;
  if (!ReadMember(&entry, false)) return false;
  TakeEntry(entry);
  return true;
}

void SuspendOtherWalk() {
  CloseReader();
  if (DosClose(&ZipFile) != 0) HostHalt();
}

// The reader reads again up to where the walk stood; the current entry's
// globals are still those of the member the action was for.
void ResumeOtherWalk() {
  static ArchiveEntry entry;
  uint32_t wanted = OtherEntriesRead;
  OtherEntriesRead = 0;
  if (!OpenWalk()) return;
  while (OtherEntriesRead < wanted) {
    ArchiveStatus status = Format().next(Reader, &entry);
    if (status != ArchiveStatus::kOk) {
      // The file changed under the walk: it ends here, as at a fault already told.
      OtherWalkOver = true;
      return;
    }
    OtherEntriesRead++;
  }
}

bool ReadOtherMemberHead(uint8_t* head, size_t n, size_t* got) {
  *got = 0;
  if (!Reader || OtherWalkOver || Current.encrypted) return false;
  while (*got < n) {
    size_t piece = 0;
    if (Format().read(Reader, head + *got, n - *got, &piece) != ArchiveStatus::kOk) {
      // A reader may not go on from a fault in the data: it is opened again
      // and stands where the walk stood, on this entry.
      SuspendOtherWalk();
      ResumeOtherWalk();
      return false;
    }
    if (piece == 0) break;
    *got += piece;
  }
  // The next entry's header is found behind the data left unread.
  return true;
}

Str<8> OtherMethodName(const Str<8>& method) {
  Str<8> out;
  int pad = (8 - method.Length()) / 2;
  for (int i = 0; i < pad; i++) out += " ";
  out += method;
  while (out.Length() < 8) out += " ";
  return out;
}
