// ARJ's headers. Each is the mark 60h EAh, a 16-bit size (0 ends the
// archive), that many bytes of basic header, its CRC-32, then extended
// headers, each a 16-bit size (0 ends them), its bytes and their CRC-32.
// The first header is the archive's own; a member's data follows its header.
#include <cstdint>
#include <ctime>

#include "tools/dos/crc.h"
#include "tools/dos/reader.h"

namespace {

constexpr uint8_t kMark0 = 0x60, kMark1 = 0xea;
constexpr unsigned kMaxBasicHeader = 2600;
constexpr unsigned kMinFirstPart = 30;  // the fixed fields every header has
// A self-extracting archive's stub comes first: so far is searched for the mark.
constexpr uint64_t kSearchLimit = 1u << 20;

// Basic header fields (offsets after the mark and size).
constexpr unsigned kFirstPartSize = 0;
constexpr unsigned kHostOs = 3;
constexpr unsigned kFlags = 4;
constexpr unsigned kMethod = 5;
constexpr unsigned kFileType = 6;
constexpr unsigned kTime = 8;  // DOS time, then DOS date
constexpr unsigned kCompressedSize = 12;
constexpr unsigned kOriginalSize = 16;
constexpr unsigned kCrc = 20;
constexpr unsigned kAccessMode = 26;

constexpr uint8_t kGarbled = 0x01;
constexpr uint8_t kVolume = 0x04;   // continued in the next volume
constexpr uint8_t kExtFile = 0x08;  // continued from the previous volume

enum FileType : uint8_t { kBinary = 0, kText = 1, kComment = 2, kDirectory = 3 };

// The host systems whose access mode holds DOS attributes.
bool DosAttributes(uint8_t host) { return host == 0 || host == 5 || host == 10 || host == 11; }

// The host systems (UNIX, NeXT) whose archivers store the time as seconds
// since 1970 rather than DOS's date and time.
bool UnixTime(uint8_t host) { return host == 2 || host == 8; }

// Seconds since 1970 as the local DOS date and time: none before 1980, and
// 2107 at the latest.
void DosStamp(uint32_t seconds, uint16_t& date, uint16_t& time) {
  date = time = 0;
  time_t when = static_cast<time_t>(seconds);
  struct tm t;
  if (!localtime_r(&when, &t) || t.tm_year < 80) return;
  int year = t.tm_year - 80 > 127 ? 127 : t.tm_year - 80;
  date = static_cast<uint16_t>(year << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  time = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

// A basic header read and checked: its bytes, and where what follows it starts.
struct Header {
  uint8_t bytes[kMaxBasicHeader];
  unsigned size;  // 0: the end header
  uint64_t after;
};

// Reads and checks the header at offset, skipping its extended headers.
DosStatus ReadHeader(DosSource& source, uint64_t offset, uint64_t end, Header& h) {
  uint8_t start[4];
  if (!ReadExact(source, offset, start, 4) || start[0] != kMark0 || start[1] != kMark1) {
    return DosStatus::kDamaged;
  }
  h.size = Le16(start + 2);
  h.after = offset + 4;
  if (h.size == 0) return DosStatus::kEntry;
  if (h.size > kMaxBasicHeader || h.size < kMinFirstPart) return DosStatus::kDamaged;
  uint8_t crc[4];
  if (!ReadExact(source, h.after, h.bytes, h.size) || !ReadExact(source, h.after + h.size, crc, 4) ||
      Crc32(0, h.bytes, h.size) != Le32(crc)) {
    return DosStatus::kDamaged;
  }
  h.after += h.size + 4;
  for (;;) {
    uint8_t size[2];
    if (!ReadExact(source, h.after, size, 2)) return DosStatus::kDamaged;
    h.after += 2;
    unsigned n = Le16(size);
    if (n == 0) break;
    h.after += n + 4u;
    if (h.after > end) return DosStatus::kDamaged;
  }
  return DosStatus::kEntry;
}

// The name and comment that follow the first part, each NUL-ended.
const uint8_t* Strings(const Header& h, size_t& nameLength) {
  unsigned first = h.bytes[kFirstPartSize];
  if (first > h.size) first = h.size;
  nameLength = h.size - first;
  return h.bytes + first;
}

// Finds the archive's own header: at the start, or after a stub.
DosStatus FindMainHeader(DosSource& source, DosWalk& walk, Header& h) {
  uint8_t window[4096];
  uint64_t limit = walk.end < kSearchLimit ? walk.end : kSearchLimit;
  for (uint64_t at = 0; at < limit; at += sizeof window - 1) {
    ptrdiff_t got = source.ReadAt(at, window, sizeof window);
    if (got < 2) break;
    for (ptrdiff_t i = 0; i + 1 < got; i++) {
      if (window[i] != kMark0 || window[i + 1] != kMark1) continue;
      if (ReadHeader(source, at + i, walk.end, h) == DosStatus::kEntry && h.size != 0 &&
          h.bytes[kFileType] == kComment) {
        walk.next = h.after;
        return DosStatus::kEntry;
      }
    }
  }
  return DosStatus::kNotArchive;
}

}  // namespace

bool ArjHeaderAt(const uint8_t* data, size_t n) {
  if (n < 4 + kMinFirstPart + 4 || data[0] != kMark0 || data[1] != kMark1) return false;
  unsigned size = Le16(data + 2);
  if (size < kMinFirstPart || size > kMaxBasicHeader || n < 4 + size + 4u) return false;
  return Crc32(0, data + 4, size) == Le32(data + 4 + size);
}

DosStatus ArjNext(DosSource& source, DosWalk& walk, DosEntry& entry) {
  static Header h;
  if (!walk.started) {
    DosStatus found = FindMainHeader(source, walk, h);
    if (found != DosStatus::kEntry) return found;
    walk.started = true;
    size_t length;
    const uint8_t* name = Strings(h, length);
    size_t nameEnd = 0;
    while (nameEnd < length && name[nameEnd] != 0) nameEnd++;
    const uint8_t* comment = name + nameEnd + (nameEnd < length ? 1 : 0);
    size_t left = length - (comment - name);
    walk.commentLength = 0;
    while (walk.commentLength < left && walk.commentLength < sizeof walk.comment - 1 &&
           comment[walk.commentLength] != 0) {
      walk.comment[walk.commentLength] = static_cast<char>(comment[walk.commentLength]);
      walk.commentLength++;
    }
    walk.comment[walk.commentLength] = 0;
    if (h.bytes[kFlags] & kVolume) return DosStatus::kMultiVolume;
  }
  for (;;) {
    if (++walk.guard > kDosMaxHeaders) return DosStatus::kDamaged;
    DosStatus status = ReadHeader(source, walk.next, walk.end, h);
    if (status != DosStatus::kEntry) return status;
    if (h.size == 0) return DosStatus::kEnd;
    uint32_t compressed = Le32(h.bytes + kCompressedSize);
    uint64_t data = h.after;
    if (data + compressed > walk.end) return DosStatus::kDamaged;
    walk.next = data + compressed;
    uint8_t type = h.bytes[kFileType];
    if (type != kBinary && type != kText) continue;  // directories, labels
    uint8_t flags = h.bytes[kFlags];
    size_t length;
    const uint8_t* name = Strings(h, length);
    SetName(entry, name, length);
    entry.method = h.bytes[kMethod];
    entry.dataOffset = data;
    entry.compressedSize = compressed;
    entry.size = Le32(h.bytes + kOriginalSize);
    entry.crc = Le32(h.bytes + kCrc);
    if (UnixTime(h.bytes[kHostOs])) {
      DosStamp(Le32(h.bytes + kTime), entry.date, entry.time);
    } else {
      entry.time = static_cast<uint16_t>(Le16(h.bytes + kTime));
      entry.date = static_cast<uint16_t>(Le16(h.bytes + kTime + 2));
    }
    // DOS attributes where the host has them; else a mode without the owner's write is read-only.
    uint32_t mode = Le16(h.bytes + kAccessMode);
    if (DosAttributes(h.bytes[kHostOs])) {
      entry.attributes = static_cast<uint8_t>(mode & 0x27);
    } else {
      entry.attributes = UnixTime(h.bytes[kHostOs]) && !(mode & 0200) ? 0x01 : 0;
    }
    entry.text = type == kText;
    entry.refusal = DosRefusal::kNone;
    if (flags & kGarbled) {
      entry.refusal = DosRefusal::kEncrypted;
    } else if (flags & (kVolume | kExtFile)) {
      entry.refusal = DosRefusal::kSplit;
    } else if (entry.method > 4) {
      entry.refusal = DosRefusal::kMethod;
    }
    return DosStatus::kEntry;
  }
}
