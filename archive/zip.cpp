// ZIP's row bids only: the door and the archivers read ZIP archives with
// their own readers.
#include "archive/readers.h"

Bid BidZip(const uint8_t* head, size_t n) {
  if (n >= 4 && head[0] == 'P' && head[1] == 'K' && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6)))
    return Bid::kSignature;
  return Bid::kNo;
}
