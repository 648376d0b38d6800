#include "zip/centraldir.h"

#include "call/settings.h"
#include "host/system.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "zip/otherformat.h"

PathStr ZipName;
PathStr ZipPath;
DosFile ZipFile;
bool LocateNeeded = false, NotZip = false, FirstEntry = false;
uint32_t CentralDirOffset = 0;
uint32_t RecordSig = 0;
CentralEntry DirEntry;
Text MemberName;
size_t ZipFormat = kZipFormat;
Str<8> EntryMethod;
CrcKind EntryCrcKind = CrcKind::kCrc32;
uint32_t EntryNumber = 0;

namespace {

// The end-record signature "PK", 05h, 06h as the backward scan meets it.
constexpr uint8_t kEndSigReversed[4] = {0x06, 0x05, 0x4B, 0x50};
// Where the walk stood when a member action closed the zipfile.
uint32_t SuspendedAt = 0;
// The backward scan reads the file in blocks of this size, from its end.
constexpr uint32_t kScanBlock = 2048;
// The fixed part of a central-directory entry, after its signature.
constexpr uint32_t kEntryFixedSize = 42;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A file operation that the reader does not test itself failed: the program
// ends as at any other run-time fault.
void CheckDos(int error) {
  if (error != 0) HostHalt();
}

// Reads count bytes of the directory; true when the read failed, whether the
// system reported an error or the data came up short. Either way the walk
// reports a damaged zipfile and ends; the program goes on.
bool ReadFailed(void* buffer, uint32_t count, uint32_t* got) {
  return DosRead(&ZipFile, buffer, count, got) != 0 || *got < count;
}

// Reads the 4-byte signature of the next record into RecordSig. A short read
// replaces only the bytes it delivered.
bool ReadSignature() {
  uint8_t bytes[4] = {static_cast<uint8_t>(RecordSig), static_cast<uint8_t>(RecordSig >> 8),
                      static_cast<uint8_t>(RecordSig >> 16), static_cast<uint8_t>(RecordSig >> 24)};
  uint32_t got = 0;
  bool failed = ReadFailed(bytes, 4, &got);
  RecordSig = Le32(bytes);
  return failed;
}

void DecodeEntry(const uint8_t* p) {
  DirEntry.versionMadeBy = Le16(p + 0);
  DirEntry.versionNeeded = Le16(p + 2);
  DirEntry.flags = Le16(p + 4);
  DirEntry.method = Le16(p + 6);
  DirEntry.time = Le16(p + 8);
  DirEntry.date = Le16(p + 10);
  DirEntry.crc32 = Le32(p + 12);
  DirEntry.compressedSize = Le32(p + 16);
  DirEntry.uncompressedSize = Le32(p + 20);
  DirEntry.nameLength = Le16(p + 24);
  DirEntry.extraLength = Le16(p + 26);
  DirEntry.commentLength = Le16(p + 28);
  DirEntry.diskStart = Le16(p + 30);
  DirEntry.internalAttributes = Le16(p + 32);
  DirEntry.externalAttributes = Le32(p + 34);
  DirEntry.localHeaderOffset = Le32(p + 38);
}

}  // namespace

bool NextEntry() {
  // The contents decide the format, once a zipfile; with ZIP alone enabled
  // nothing is looked at.
  if (FirstEntry && LocateNeeded) {
    ZipFormat = kZipFormat;
    if (ArchiveFormats != kZipOnly) {
      CheckDos(DosOpen(ZipPath.CStr(), DosOpenMode::kRead, &ZipFile));
      ZipFormat = DetectFormat(ZipFile.handle, ArchiveFormats);
      CheckDos(DosClose(&ZipFile));
    }
  }
  if (FirstEntry) EntryNumber = 0;
  if (ZipFormat != kZipFormat) {
    // Positions count every entry the reader has, directories and links too,
    // as the archiver counts them.
    bool more = NextOtherEntry();
    if (more) EntryNumber = OtherEntriesRead;
    return more;
  }
  if (FirstEntry) {
    CheckDos(DosOpen(ZipPath.CStr(), DosOpenMode::kRead, &ZipFile));
    if (!NotZip) LocateCentralDir();
    // A file once found invalid is not scanned again.
    LocateNeeded = false;
    if (NotZip) {
      SendLine(AnsiRed);
      SendLine(ZipName + " is not a valid Zipfile!");
      return false;
    }
    FirstEntry = false;
    if (CheckRead(ReadSignature())) return false;
  }
  if (RecordSig == kEndSignature) return false;

  uint8_t fixed[kEntryFixedSize];
  uint32_t got = 0;
  if (CheckRead(ReadFailed(fixed, kEntryFixedSize, &got))) return false;
  DecodeEntry(fixed);
  EntryNumber++;

  uint32_t kept = DirEntry.nameLength < 255 ? DirEntry.nameLength : 255;
  char name[255];
  bool failed = ReadFailed(name, kept, &got);
  MemberName.Assign(name, static_cast<int>(got));
  if (CheckRead(failed)) return false;

  // Skip the name bytes beyond those kept, the extra field and the comment;
  // positions are 32-bit and wrap as such.
  uint32_t position = 0;
  CheckDos(DosPosition(&ZipFile, &position));
  position += (DirEntry.nameLength - kept) + DirEntry.extraLength + DirEntry.commentLength;
  CheckDos(DosSeek(&ZipFile, position));

  return !CheckRead(ReadSignature());
}

// Finds the end record by scanning backward from the end of the file and
// positions ZipFile at the central directory it names; sets NotZip when there
// is none.
void LocateCentralDir() {
  if (!LocateNeeded) {
    CheckDos(DosSeek(&ZipFile, CentralDirOffset));
    return;
  }
  uint8_t block[kScanBlock];
  int matched = 0;  // bytes of kEndSigReversed matched so far, carried across blocks
  uint32_t remaining = 0;
  int found = -1;  // index in block of the "P" that completed the match
  CheckDos(DosFileSize(&ZipFile, &remaining));
  do {
    uint32_t length = remaining > kScanBlock ? kScanBlock : remaining;
    remaining -= length;
    CheckDos(DosSeek(&ZipFile, remaining));
    uint32_t got = 0;
    CheckDos(DosRead(&ZipFile, block, length, &got));
    for (int i = static_cast<int>(got) - 1; i >= 0; i--) {
      // A byte that breaks a partial match is not retried as the start of a new one.
      matched = block[i] == kEndSigReversed[matched] ? matched + 1 : 0;
      if (matched == 4) {
        found = i;
        break;
      }
    }
  } while (found < 0 && remaining > 0);
  if (found < 0) {
    NotZip = true;
    return;
  }
  uint8_t offset[4];
  uint32_t got = 0;
  CheckDos(DosSeek(&ZipFile, remaining + static_cast<uint32_t>(found) + 16));
  CheckDos(DosRead(&ZipFile, offset, 4, &got));
  if (got < 4) {
    NotZip = true;
    return;
  }
  CentralDirOffset = Le32(offset);
  CheckDos(DosSeek(&ZipFile, CentralDirOffset));
}

int EntriesNamed(const Text& name) {
  if (ZipFormat != kZipFormat) return 0;
  static DosFile file;
  uint32_t size = 0;
  if (DosOpen(ZipPath.CStr(), DosOpenMode::kRead, &file) != 0) return 0;
  if (DosFileSize(&file, &size) != 0) size = 0;
  int count = 0;
  uint32_t at = CentralDirOffset;
  // Every entry takes its fixed bytes of the file: a walk past that many has
  // gone round, as positions wrap at 32 bits the way the listing's do.
  for (uint32_t entries = 0; entries <= size / (4 + kEntryFixedSize); entries++) {
    uint8_t fixed[4 + kEntryFixedSize];
    char stored[255];
    uint32_t got = 0;
    if (DosSeek(&file, at) != 0 || DosRead(&file, fixed, sizeof fixed, &got) != 0 || got < sizeof fixed ||
        Le32(fixed) != kEntrySignature)
      break;
    uint32_t length = Le16(fixed + 4 + 24);
    uint32_t kept = length < 255 ? length : 255;
    if (DosRead(&file, stored, kept, &got) != 0 || got < kept) break;
    bool same = static_cast<int>(kept) == name.Length();
    for (int i = 0; same && i < name.Length(); i++) {
      uint8_t a = static_cast<uint8_t>(stored[i]), b = name[i];
      if (a >= 'a' && a <= 'z') a = static_cast<uint8_t>(a - 32);
      if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
      same = a == b;
    }
    if (same) count++;
    at += static_cast<uint32_t>(sizeof fixed) + length + Le16(fixed + 4 + 26) + Le16(fixed + 4 + 28);
  }
  DosClose(&file);
  return count;
}

bool CheckRead(bool readFailed) {
  if (!readFailed && (RecordSig == kEntrySignature || RecordSig == kEndSignature)) return false;
  SendLine(AnsiRed);
  SendLine("Error in " + ZipName + "!");
  return true;
}

void SuspendWalk() {
  if (ZipFormat != kZipFormat) {
    SuspendOtherWalk();
    return;
  }
  if (DosPosition(&ZipFile, &SuspendedAt) != 0 || DosClose(&ZipFile) != 0) HostHalt();
}

void ResumeWalk() {
  if (ZipFormat != kZipFormat) {
    ResumeOtherWalk();
    return;
  }
  if (DosOpen(ZipPath.CStr(), DosOpenMode::kRead, &ZipFile) != 0 || DosSeek(&ZipFile, SuspendedAt) != 0) HostHalt();
}

void SaveZipState(ZipState* s) {
  *s = ZipState{ZipName, ZipPath, ZipFormat, LocateNeeded, NotZip, FirstEntry, CentralDirOffset, RecordSig,
                SuspendedAt, OtherEntriesRead, EntryNumber, OtherWalkOver, DirEntry, MemberName,
                EntryMethod, EntryCrcKind};
}

void RestoreZipState(const ZipState& s) {
  ZipName = s.name;
  ZipPath = s.path;
  ZipFormat = s.format;
  LocateNeeded = s.locateNeeded;
  NotZip = s.notZip;
  FirstEntry = s.firstEntry;
  CentralDirOffset = s.centralDirOffset;
  RecordSig = s.recordSig;
  SuspendedAt = s.suspendedAt;
  OtherEntriesRead = s.entriesRead;
  EntryNumber = s.entryNumber;
  OtherWalkOver = s.walkOver;
  DirEntry = s.entry;
  MemberName = s.memberName;
  EntryMethod = s.method;
  EntryCrcKind = s.crcKind;
}
