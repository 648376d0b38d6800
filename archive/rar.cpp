// RAR 4 and RAR 5, read by libarchive.
#include <archive.h>
#include <zlib.h>

#include "archive/readers.h"

namespace {

constexpr uint8_t kRar4Signature[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr uint8_t kRar5Signature[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};

int SupportRar(struct archive* a) {
  archive_read_support_format_rar(a);
  return archive_read_support_format_rar5(a);
}

// A RAR 5 variable-length number at p (at most 10 bytes before end); false when cut short.
bool Vint(const uint8_t*& p, const uint8_t* end, uint64_t* value) {
  *value = 0;
  for (int shift = 0; p < end && shift < 64; shift += 7) {
    uint8_t byte = *p++;
    *value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// The main header's volume flag, after the signature; only a main header
// whose CRC holds is believed.
bool MultiVolume(const uint8_t* head, size_t n) {
  long at = FindSignature(head, n, 0, kRar4Signature, sizeof kRar4Signature);
  if (at >= 0 && static_cast<size_t>(at) + 7 + 7 <= n) {
    const uint8_t* h = head + at + 7;  // CRC (2), type (1), flags (2), size (2)
    size_t size = Le16At(h + 5);
    if (h[2] != 0x73 || size < 7 || static_cast<size_t>(at) + 7 + size > n) return false;
    uint16_t crc = static_cast<uint16_t>(crc32(crc32(0, nullptr, 0), h + 2, static_cast<uInt>(size - 2)));
    return crc == Le16At(h) && (Le16At(h + 3) & 0x0001);
  }
  at = FindSignature(head, n, 0, kRar5Signature, sizeof kRar5Signature);
  if (at < 0 || static_cast<size_t>(at) + 12 > n) return false;
  const uint8_t* crcField = head + at + 8;
  const uint8_t* p = crcField + 4;
  const uint8_t* end = head + n;
  uint64_t size = 0, type = 0, flags = 0, skip = 0, archiveFlags = 0;
  if (!Vint(p, end, &size) || size == 0 || size > static_cast<uint64_t>(end - p)) return false;
  const uint8_t* headerEnd = p + size;
  uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), crcField + 4, static_cast<uInt>(headerEnd - crcField - 4)));
  if (crc != Le32At(crcField)) return false;
  if (!Vint(p, headerEnd, &type) || type != 1 || !Vint(p, headerEnd, &flags)) return false;
  if ((flags & 0x01) && !Vint(p, headerEnd, &skip)) return false;
  if ((flags & 0x02) && !Vint(p, headerEnd, &skip)) return false;
  return Vint(p, headerEnd, &archiveFlags) && (archiveFlags & 0x0001);
}

// A self-extractor's archive starts at its signature.
size_t Start(const uint8_t* head, size_t n) {
  if (n < 2 || head[0] != 'M' || head[1] != 'Z') return 0;
  long at = FindSignature(head, n, 0, kRar4Signature, 7);
  long at5 = FindSignature(head, n, 0, kRar5Signature, 8);
  if (at < 0 || (at5 >= 0 && at5 < at)) at = at5;
  return at < 0 ? 0 : static_cast<size_t>(at);
}

const LibarchiveFormat kRar = {SupportRar, false, "RAR", MultiVolume, Start, nullptr};

}  // namespace

Bid BidRar(const uint8_t* head, size_t n) {
  if (n >= 7 && FindSignature(head, 7, 0, kRar4Signature, 7) == 0) return Bid::kSignature;
  if (n >= 8 && FindSignature(head, 8, 0, kRar5Signature, 8) == 0) return Bid::kSignature;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z' &&
      (FindSignature(head, n, 0, kRar4Signature, 7) >= 0 || FindSignature(head, n, 0, kRar5Signature, 8) >= 0))
    return Bid::kSelfExtractor;
  return Bid::kNo;
}

ArchiveReader* OpenRar(int fd) { return LibarchiveOpen(fd, kRar); }
