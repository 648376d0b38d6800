// Microsoft cabinets, read by libarchive.
#include <archive.h>

#include "archive/readers.h"

namespace {

constexpr uint8_t kSignature[8] = {'M', 'S', 'C', 'F', 0, 0, 0, 0};

// The cabinet's flags: one that continues another or is continued in the next.
bool MultiVolume(const uint8_t* head, size_t n) {
  long at = FindSignature(head, n, 0, kSignature, sizeof kSignature);
  return at >= 0 && static_cast<size_t>(at) + 32 <= n && (Le16At(head + at + 30) & 0x0003);
}

// A self-extractor's archive starts at its signature.
size_t Start(const uint8_t* head, size_t n) {
  if (n < 2 || head[0] != 'M' || head[1] != 'Z') return 0;
  long at = FindSignature(head, n, 0, kSignature, sizeof kSignature);
  return at < 0 ? 0 : static_cast<size_t>(at);
}

const LibarchiveFormat kCab = {archive_read_support_format_cab, false, "CAB", MultiVolume, Start, nullptr};

}  // namespace

Bid BidCab(const uint8_t* head, size_t n) {
  if (n >= 8 && FindSignature(head, 8, 0, kSignature, 8) == 0) return Bid::kSignature;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z' && FindSignature(head, n, 0, kSignature, 8) >= 0)
    return Bid::kSelfExtractor;
  return Bid::kNo;
}

ArchiveReader* OpenCab(int fd) { return LibarchiveOpen(fd, kCab); }
