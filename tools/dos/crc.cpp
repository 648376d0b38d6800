#include "tools/dos/crc.h"

#include <zlib.h>

namespace {

struct Crc16Table {
  uint16_t entry[256];
  constexpr Crc16Table() : entry() {
    for (unsigned i = 0; i < 256; i++) {
      unsigned c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xa001 : c >> 1;
      entry[i] = static_cast<uint16_t>(c);
    }
  }
};

constexpr Crc16Table kCrc16;

}  // namespace

uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; i++) crc = static_cast<uint16_t>(kCrc16.entry[(crc ^ data[i]) & 0xff] ^ (crc >> 8));
  return crc;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n) {
  // zlib takes at most 4 GiB a call; members are smaller than that.
  while (n > 0) {
    uInt piece = n > (1u << 30) ? (1u << 30) : static_cast<uInt>(n);
    crc = static_cast<uint32_t>(crc32(crc, data, piece));
    data += piece;
    n -= piece;
  }
  return crc;
}
