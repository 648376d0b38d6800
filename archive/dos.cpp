// ARJ, ARC (and PAK) and ZOO, read by the project's own readers and decoders
// in tools/dos/: their walks mapped onto the frame's entries and statuses.
#include <unistd.h>

#include <cstring>
#include <new>
#include <vector>

#include "archive/readers.h"
#include "tools/dos/archive.h"

namespace {

// The archive's bytes, read with pread on the caller's descriptor.
struct FdSource : DosSource {
  int fd = -1;
  uint64_t size = 0;
  // Reads by absolute offset and leaves the descriptor's position alone. A short count passes
  // through as it is, and 0 means the end of the file.
  ptrdiff_t ReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    ssize_t got = pread(fd, buffer, n, static_cast<off_t>(offset));
    return got < 0 ? -1 : got;
  }
  uint64_t Size() override { return size; }
};

// Decoded bytes waiting to be handed out by read.
struct Pending : LegacyOutput {
  std::vector<uint8_t> bytes;
  // Bytes before this index have been handed out, so the buffer is spent when taken equals
  // bytes.size().
  size_t taken = 0;
  bool Write(const uint8_t* buffer, size_t n) override {
    bytes.insert(bytes.end(), buffer, buffer + n);
    return true;
  }
};

}  // namespace

struct ArchiveReader {
  DosFormat format;
  FdSource source;
  DosWalk walk;
  // Kept after DosFormatNext returns, because decoding and Refused both work from it.
  DosEntry entry;
  bool haveEntry = false;
  bool reading = false;  // the current entry's decoding has begun
  bool done = false;     // and has ended with its CRC checked
  Pending pending;
  DeclaredSizes declared;  // of the entries handed out
  const char* why = "damaged";
};

namespace {

// The size is set before DosStart and StartDeclaredSizes, which are given it. If lseek fails it is
// 0, and the declared sizes get only the fixed 64 MiB allowance.
ArchiveReader* Open(int fd, DosFormat format) {
  ArchiveReader* r = new (std::nothrow) ArchiveReader;
  if (!r) return nullptr;
  r->format = format;
  r->source.fd = fd;
  off_t end = lseek(fd, 0, SEEK_END);
  r->source.size = end > 0 ? static_cast<uint64_t>(end) : 0;
  DosStart(r->walk, format, r->source);
  StartDeclaredSizes(&r->declared, r->source.size);
  return r;
}

}  // namespace

ArchiveStatus DosFormatNext(ArchiveReader* r, ArchiveEntry* entry) {
  std::memset(entry, 0, sizeof *entry);
  // Cleared before the walk moves on, so bytes left from a half-read entry cannot show up as the
  // next one's data.
  r->haveEntry = r->reading = r->done = false;
  r->pending.bytes.clear();
  r->pending.taken = 0;
  switch (DosNext(r->source, r->walk, r->entry)) {
    case DosStatus::kEntry:
      break;
    case DosStatus::kEnd:
      return ArchiveStatus::kEnd;
    case DosStatus::kMultiVolume:
      r->why = "one volume of a multi-volume archive";
      return ArchiveStatus::kMultiVolume;
    case DosStatus::kNotArchive:
      r->why = "not an archive";
      return ArchiveStatus::kNotArchive;
    case DosStatus::kDamaged:
      r->why = "damaged headers";
      return ArchiveStatus::kDamaged;
  }
  const DosEntry& e = r->entry;
  // Counted before haveEntry is set, so an entry past the bound cannot be read. A 1,000-byte
  // archive may declare 67,108,864 bytes, since 1,032,000 is under the allowance; one 65 MiB
  // member (68,157,440) ends the walk.
  if (!AddDeclaredSize(&r->declared, e.size)) {
    r->why = kExpandsTooFar;
    return ArchiveStatus::kDamaged;
  }
  r->haveEntry = true;
  std::memcpy(entry->name, e.name, e.nameLength + 1);
  entry->nameLength = e.nameLength;
  entry->compressedSize = e.compressedSize;
  entry->uncompressedSize = e.size;
  // Copies at most 8 characters; the memset above has already put the NUL in the ninth.
  std::strncpy(entry->method, DosMethodName(r->format, e.method), sizeof entry->method - 1);
  // ReadEntryData computes only CRC-32, so for ARC and ZOO the CRC check rests on the decoder's
  // kCrcError.
  entry->crcKind = r->format == DosFormat::kArj ? CrcKind::kCrc32 : CrcKind::kCrc16;
  entry->crc = e.crc;
  entry->dosDate = e.date;
  entry->dosTime = e.time;
  entry->attributes = e.attributes;
  entry->encrypted = e.refusal == DosRefusal::kEncrypted;
  entry->text = e.text;
  return ArchiveStatus::kOk;
}

namespace {

ArchiveStatus Refused(ArchiveReader* r) {
  switch (r->entry.refusal) {
    case DosRefusal::kEncrypted:
      r->why = "garbled with a password";
      return ArchiveStatus::kEncrypted;
    case DosRefusal::kSplit:
      r->why = "continued in another volume";
      return ArchiveStatus::kMultiVolume;
    default:
      r->why = "a method not supported";
      return ArchiveStatus::kUnsupported;
  }
}

}  // namespace

// Decodes on demand: the first call for an entry begins the member, and later calls drain pending
// before asking for more. With 100,000 bytes waiting and n of 65,536, one call gives 65,536 and
// the next 34,464.
ArchiveStatus DosFormatRead(ArchiveReader* r, void* buffer, size_t n, size_t* got) {
  *got = 0;
  if (!r->haveEntry) return ArchiveStatus::kDataError;
  Pending& p = r->pending;
  if (!r->reading) {
    r->reading = true;
    DosResult begun = DosBeginMember(r->source, r->format, r->entry, p);
    if (begun == DosResult::kRefused) return Refused(r);
    if (begun != DosResult::kOk) {
      r->why = "damaged data";
      return ArchiveStatus::kDataError;
    }
  }
  // Loops because a step may produce no output. The last step may set done and still leave bytes,
  // which go out before a count of 0 marks the end.
  while (p.taken == p.bytes.size() && !r->done) {
    p.bytes.clear();
    p.taken = 0;
    // Takes neither reader nor output: it carries on the member that DosBeginMember started,
    // writing into the Pending given there.
    DosResult result = DosContinueMember(r->done);
    if (result == DosResult::kCrcError) {
      r->why = "a CRC error";
      return ArchiveStatus::kDataError;
    }
    if (result != DosResult::kOk) {
      r->why = "damaged data";
      return ArchiveStatus::kDataError;
    }
  }
  size_t take = p.bytes.size() - p.taken;
  if (take > n) take = n;
  // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
  if (take > 0) std::memcpy(buffer, p.bytes.data() + p.taken, take);
  p.taken += take;
  *got = take;
  return ArchiveStatus::kOk;
}

// Points at constant text, so the caller has nothing to free.
const char* DosFormatWhy(ArchiveReader* r) { return r->why; }

void DosFormatClose(ArchiveReader* r) { delete r; }

namespace {

// The format's signature at the start; for ARJ also a self-extracting
// program with the archive's main header inside it.
Bid BidDos(const uint8_t* head, size_t n, DosFormat wanted) {
  DosFormat format;
  if (DosSniff(head, n, format)) return format == wanted ? Bid::kSignature : Bid::kNo;
  if (wanted != DosFormat::kArj || n < 2 || head[0] != 'M' || head[1] != 'Z') return Bid::kNo;
  // The two bytes can occur by chance in program code, so DosSniff must confirm the header. With
  // "MZ" and 20,000 filler bytes in front, the match is at 20,002; a header beyond the n bytes
  // given is not found.
  for (size_t i = 2; i + 1 < n; i++) {
    if (head[i] == 0x60 && head[i + 1] == 0xea && DosSniff(head + i, n - i, format) && format == DosFormat::kArj)
      return Bid::kSelfExtractor;
  }
  return Bid::kNo;
}

}  // namespace

Bid BidArj(const uint8_t* head, size_t n) { return BidDos(head, n, DosFormat::kArj); }
Bid BidArc(const uint8_t* head, size_t n) { return BidDos(head, n, DosFormat::kArc); }
Bid BidZoo(const uint8_t* head, size_t n) { return BidDos(head, n, DosFormat::kZoo); }
ArchiveReader* OpenArj(int fd) { return Open(fd, DosFormat::kArj); }
ArchiveReader* OpenArc(int fd) { return Open(fd, DosFormat::kArc); }
ArchiveReader* OpenZoo(int fd) { return Open(fd, DosFormat::kZoo); }
