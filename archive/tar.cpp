// tar, plain or compressed as a whole, read by libarchive.
#include <archive.h>

#include <cstring>

#include "archive/readers.h"

namespace {

// The header checksum: the sum of the block's bytes with the checksum field as blanks.
bool ChecksumHolds(const uint8_t* block) {
  unsigned stored = 0;
  int digits = 0;
  // The field is octal text: blanks and NULs before the first digit are skipped, and the first
  // non-digit after one ends it. A blank, "1750" and a NUL give 1000.
  for (int i = 148; i < 156; i++) {
    if (block[i] >= '0' && block[i] <= '7') {
      stored = stored * 8 + (block[i] - '0');
      digits++;
    } else if (digits > 0 || (block[i] != ' ' && block[i] != 0)) {
      break;
    }
  }
  if (digits == 0) return false;
  unsigned sum = 0;
  for (int i = 0; i < 512; i++) sum += (i >= 148 && i < 156) ? ' ' : block[i];
  return sum == stored;
}

}  // namespace

bool WholeFileCompressed(const uint8_t* h, size_t n) {
  static const struct {
    uint8_t bytes[6];
    size_t length;
  } kMagic[] = {
      {{0x1F, 0x8B}, 2}, {{'B', 'Z', 'h'}, 3}, {{0xFD, '7', 'z', 'X', 'Z', 0}, 6},
      {{0x28, 0xB5, 0x2F, 0xFD}, 4}, {{0x1F, 0x9D}, 2}, {{'L', 'Z', 'I', 'P'}, 4},
  };
  // The length is tested first, so a short head is not compared past its end.
  for (const auto& m : kMagic)
    if (n >= m.length && std::memcmp(h, m.bytes, m.length) == 0) return true;
  return false;
}

namespace {

const LibarchiveFormat kTar = {archive_read_support_format_tar, true, "Stored", nullptr, nullptr, nullptr, nullptr};

}  // namespace

Bid BidTar(const uint8_t* head, size_t n) {
  // Both checks read within the first 512 bytes, hence the length test before them. The checksum
  // admits headers without the ustar mark.
  if (n >= 512 && (std::memcmp(head + 257, "ustar", 5) == 0 || ChecksumHolds(head))) return Bid::kSignature;
  // Only the compression is recognised here; what it wraps is not looked at.
  if (WholeFileCompressed(head, n)) return Bid::kSignature;
  return Bid::kNo;
}

ArchiveReader* OpenTar(int fd) { return LibarchiveOpen(fd, kTar); }
