// Scanning text for the characters that stop a run: a word of 8 bytes at a
// time, since long texts go out in runs between such characters.
#pragma once

#include <cstdint>
#include <cstring>

// The position of the first byte below limit (at most 128) in data[0, count),
// or count when there is none.
inline int FirstBelow(const uint8_t* data, int count, uint8_t limit) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  int i = 0;
  // A word holds a byte below limit exactly when this leaves a high bit set.
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    if ((word - kOnes * limit) & ~word & kHighs) break;
  }
  while (i < count && data[i] >= limit) i++;
  return i;
}
