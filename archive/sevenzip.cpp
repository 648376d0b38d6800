// 7-Zip, read by libarchive.
#include <archive.h>

#include "archive/readers.h"

namespace {

constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

// A self-extractor's archive starts at its signature.
size_t Start(const uint8_t* head, size_t n) {
  if (n < 2 || head[0] != 'M' || head[1] != 'Z') return 0;
  long at = FindSignature(head, n, 0, kSignature, sizeof kSignature);
  return at < 0 ? 0 : static_cast<size_t>(at);
}

const LibarchiveFormat k7z = {archive_read_support_format_7zip, false, "7z", nullptr, Start, nullptr};

}  // namespace

Bid Bid7z(const uint8_t* head, size_t n) {
  if (n >= 6 && FindSignature(head, 6, 0, kSignature, 6) == 0) return Bid::kSignature;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z' && FindSignature(head, n, 0, kSignature, 6) >= 0)
    return Bid::kSelfExtractor;
  return Bid::kNo;
}

ArchiveReader* Open7z(int fd) { return LibarchiveOpen(fd, k7z); }
