// ZOO's directory. The archive starts with 20 bytes of text, the tag
// FDC4A7DCh and the offset of the first directory entry. Each entry holds
// the tag, its type, the method, the offset of the next entry and of its
// data, DOS date and time, CRC-16, the sizes, a deleted flag and an 8.3 name;
// entries of type 2 add a long name and a directory. The entry whose next
// offset is 0 only ends the chain.
#include <cstdint>

#include "tools/dos/reader.h"

namespace {

constexpr uint32_t kTag = 0xfdc4a7dc;
constexpr unsigned kArchiveHeader = 34;
constexpr unsigned kEntry = 51;     // the fields every entry has
constexpr unsigned kLongEntry = 56; // type 2's, before its variable part
constexpr unsigned kMaxVariable = 4 + 255 + 255 + 9;

// Archive header fields.
constexpr unsigned kArchiveTagAt = 20;
constexpr unsigned kFirstEntryAt = 24;

// Entry fields.
constexpr unsigned kTypeAt = 4;
constexpr unsigned kMethodAt = 5;
constexpr unsigned kNextAt = 6;
constexpr unsigned kDataAt = 10;
constexpr unsigned kDateAt = 14;
constexpr unsigned kTimeAt = 16;
constexpr unsigned kCrcAt = 18;
constexpr unsigned kSizeAt = 20;
constexpr unsigned kCompressedAt = 24;
constexpr unsigned kDeletedAt = 30;
constexpr unsigned kNameAt = 38;
constexpr unsigned kNameField = 13;
constexpr unsigned kVariableLengthAt = 51;
constexpr uint8_t kLastMethod = 2;

}  // namespace

DosStatus ZooNext(DosSource& source, DosWalk& walk, DosEntry& entry) {
  if (!walk.started) {
    uint8_t h[kArchiveHeader];
    if (!ReadExact(source, 0, h, kArchiveHeader) || Le32(h + kArchiveTagAt) != kTag) {
      return DosStatus::kNotArchive;
    }
    walk.next = Le32(h + kFirstEntryAt);
    walk.started = true;
  }
  for (;;) {
    if (++walk.guard > kDosMaxHeaders) return DosStatus::kDamaged;
    uint8_t h[kLongEntry + kMaxVariable];
    if (!ReadExact(source, walk.next, h, kEntry) || Le32(h) != kTag) return DosStatus::kDamaged;
    uint64_t next = Le32(h + kNextAt);
    if (next == 0) return DosStatus::kEnd;
    // The chain runs forward through the file, which also keeps it from looping.
    if (next <= walk.next || next > walk.end) return DosStatus::kDamaged;
    uint64_t at = walk.next;
    walk.next = next;
    uint32_t data = Le32(h + kDataAt);
    uint32_t compressed = Le32(h + kCompressedAt);
    if (uint64_t{data} + compressed > walk.end) return DosStatus::kDamaged;
    if (h[kDeletedAt] != 0) continue;
    SetName(entry, h + kNameAt, kNameField);
    if (h[kTypeAt] == 2 && ReadExact(source, at, h, kLongEntry)) {
      unsigned variable = Le16(h + kVariableLengthAt);
      if (variable > kMaxVariable) variable = kMaxVariable;
      if (variable >= 2 && ReadExact(source, at + kLongEntry, h + kLongEntry, variable)) {
        const uint8_t* v = h + kLongEntry;
        unsigned nameLength = v[0], dirLength = v[1];
        if (2u + nameLength + dirLength <= variable) {
          // The directory, "/", then the long name (or the short one).
          char full[kDosNameMax + 1];
          size_t n = 0;
          for (unsigned i = 0; i < dirLength && v[2 + nameLength + i] != 0 && n < kDosNameMax; i++) {
            full[n++] = static_cast<char>(v[2 + nameLength + i]);
          }
          if (n > 0 && n < kDosNameMax && full[n - 1] != '/' && full[n - 1] != '\\') full[n++] = '/';
          const char* base = entry.name;
          size_t baseLength = entry.nameLength;
          if (nameLength > 0 && v[2] != 0) {
            base = reinterpret_cast<const char*>(v + 2);
            baseLength = nameLength;
          }
          for (size_t i = 0; i < baseLength && base[i] != 0 && n < kDosNameMax; i++) full[n++] = base[i];
          SetName(entry, reinterpret_cast<const uint8_t*>(full), n);
        }
      }
    }
    entry.method = h[kMethodAt];
    entry.dataOffset = data;
    entry.compressedSize = compressed;
    entry.size = Le32(h + kSizeAt);
    entry.crc = Le16(h + kCrcAt);
    entry.date = static_cast<uint16_t>(Le16(h + kDateAt));
    entry.time = static_cast<uint16_t>(Le16(h + kTimeAt));
    entry.attributes = 0;
    entry.text = false;
    entry.refusal = entry.method <= kLastMethod ? DosRefusal::kNone : DosRefusal::kMethod;
    return DosStatus::kEntry;
  }
}
