// LHA/LZH, read by libarchive.
#include <archive.h>

#include "archive/readers.h"

namespace {

// A header's method field "-lh5-", "-lzs-" at p.
bool MethodAt(const uint8_t* p) {
  return p[0] == '-' && p[1] == 'l' && (p[2] == 'h' || p[2] == 'z') && p[4] == '-';
}

// A plausible header at p: its method, and a level of 0 to 3.
bool HeaderAt(const uint8_t* p, size_t room) { return room >= 22 && MethodAt(p + 2) && p[20] <= 3; }

// A self-extractor's archive starts at its first header.
size_t Start(const uint8_t* head, size_t n) {
  if (n < 2 || head[0] != 'M' || head[1] != 'Z') return 0;
  for (size_t i = 2; i + 22 <= n; i++)
    if (head[i + 2] == '-' && HeaderAt(head + i, n - i)) return i;
  return 0;
}

const LibarchiveFormat kLha = {archive_read_support_format_lha, false, "LHA", nullptr, Start, nullptr};

}  // namespace

Bid BidLha(const uint8_t* head, size_t n) {
  if (HeaderAt(head, n)) return Bid::kSignature;
  return Start(head, n) > 0 ? Bid::kSelfExtractor : Bid::kNo;
}

ArchiveReader* OpenLha(int fd) { return LibarchiveOpen(fd, kLha); }
