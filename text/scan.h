// Scanning text for the characters that stop a run: 16 bytes at a time with
// SSE2, else a word of 8, since long texts go out in runs between such characters.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The position of the first byte below limit (at most 128) in data[0, count),
// or count when there is none.
inline int FirstBelow(const uint8_t* data, int count, uint8_t limit) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  int i = 0;
#if defined(__SSE2__)
  // A byte is below limit exactly when the larger of it and limit is not the byte itself.
  const __m128i limits = _mm_set1_epi8(static_cast<char>(limit));
  for (; i + 16 <= count; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    unsigned below = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, limits), bytes))) ^ 0xFFFFu;
    if (below != 0) return i + __builtin_ctz(below);
  }
#endif
  // A word holds a byte below limit exactly when this leaves a high bit set.
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    if ((word - kOnes * limit) & ~word & kHighs) break;
  }
  while (i < count && data[i] >= limit) i++;
  return i;
}
