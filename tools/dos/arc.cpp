// ARC's headers (and PAK's, which are the same): 1Ah, a method byte (0 ends
// the archive), a 13-byte NUL-ended name, the compressed size, DOS date and
// time, CRC-16 and, for every method but 1, the original size; the data
// follows. Methods 20 and above are PAK's and ARC 6's information records.
#include <cstdint>

#include "tools/dos/reader.h"

namespace {

constexpr uint8_t kMark = 0x1a;
constexpr uint8_t kEnd = 0;
constexpr uint8_t kOldStored = 1;  // the header without an original size
constexpr uint8_t kLastMethod = 11;
constexpr uint8_t kFirstRecord = 20;
constexpr unsigned kNameField = 13;
constexpr unsigned kHeader = 29;
constexpr unsigned kOldHeader = 25;

// Header fields, from the mark.
constexpr unsigned kMethodAt = 1;
constexpr unsigned kNameAt = 2;
constexpr unsigned kCompressedAt = 15;
constexpr unsigned kDateAt = 19;
constexpr unsigned kTimeAt = 21;
constexpr unsigned kCrcAt = 23;
constexpr unsigned kSizeAt = 25;

// The methods decoded here: all of ARC's; PAK's crushing and distilling are not.
bool Decoded(uint8_t method) { return method <= 9; }

}  // namespace

DosStatus ArcNext(DosSource& source, DosWalk& walk, DosEntry& entry) {
  for (;;) {
    if (++walk.guard > kDosMaxHeaders) return DosStatus::kDamaged;
    uint8_t h[kHeader];
    if (!ReadExact(source, walk.next, h, 2)) return walk.started ? DosStatus::kDamaged : DosStatus::kNotArchive;
    if (h[0] != kMark) return walk.started ? DosStatus::kDamaged : DosStatus::kNotArchive;
    uint8_t method = h[kMethodAt];
    if (method == kEnd) return DosStatus::kEnd;
    if (method > kLastMethod && method < kFirstRecord) {
      return walk.started ? DosStatus::kDamaged : DosStatus::kNotArchive;
    }
    unsigned length = method == kOldStored ? kOldHeader : kHeader;
    if (!ReadExact(source, walk.next, h, length)) return DosStatus::kDamaged;
    walk.started = true;
    uint32_t compressed = Le32(h + kCompressedAt);
    uint64_t data = walk.next + length;
    if (data + compressed > walk.end) return DosStatus::kDamaged;
    walk.next = data + compressed;
    if (method >= kFirstRecord) continue;
    SetName(entry, h + kNameAt, kNameField);
    entry.method = method;
    entry.dataOffset = data;
    entry.compressedSize = compressed;
    entry.size = method == kOldStored ? compressed : Le32(h + kSizeAt);
    entry.crc = Le16(h + kCrcAt);
    entry.date = static_cast<uint16_t>(Le16(h + kDateAt));
    entry.time = static_cast<uint16_t>(Le16(h + kTimeAt));
    entry.attributes = 0;
    entry.text = false;
    entry.refusal = Decoded(method) ? DosRefusal::kNone : DosRefusal::kMethod;
    return DosStatus::kEntry;
  }
}
