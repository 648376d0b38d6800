#include "tools/dos/crc.h"

#include <zlib.h>

namespace {

// entry[k][b]: the CRC of byte b followed by k zero bytes, so that eight
// bytes are taken in one step.
struct Crc16Table {
  uint16_t entry[8][256];
  constexpr Crc16Table() : entry() {
    for (unsigned i = 0; i < 256; i++) {
      unsigned c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xa001 : c >> 1;
      entry[0][i] = static_cast<uint16_t>(c);
    }
    for (int k = 1; k < 8; k++) {
      for (unsigned i = 0; i < 256; i++) {
        unsigned c = entry[k - 1][i];
        entry[k][i] = static_cast<uint16_t>((c >> 8) ^ entry[0][c & 0xff]);
      }
    }
  }
};

constexpr Crc16Table kCrc16;

}  // namespace

uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t n) {
  const auto& t = kCrc16.entry;
  for (; n >= 8; n -= 8, data += 8) {
    unsigned low = (crc ^ data[0]) & 0xff, high = ((crc >> 8) ^ data[1]) & 0xff;
    crc = static_cast<uint16_t>(t[7][low] ^ t[6][high] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^
                                t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
  }
  for (size_t i = 0; i < n; i++) crc = static_cast<uint16_t>(t[0][(crc ^ data[i]) & 0xff] ^ (crc >> 8));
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
