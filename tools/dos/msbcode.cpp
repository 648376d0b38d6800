/*
 * Builds the tables DecodeMsb reads: a direct look-up for codes of up to 10 bits, and per-length
 * ranges into a sorted symbol list for longer ones.
 */
#include "tools/dos/msbcode.h"

#include <cstring>

bool BuildMsbCode(MsbCode& code, const uint8_t* lengths, unsigned n) {
  memset(code.fast, 0, sizeof code.fast);
  memset(code.count, 0, sizeof code.count);
  code.single = -1;
  if (n > kMsbMaxSymbols) return false;
  for (unsigned s = 0; s < n; s++) {
    if (lengths[s] > kMsbMaxBits) return false;
    code.count[lengths[s]]++;
  }
  code.count[0] = 0;
  // Shortest codes first, each length starting where the shorter ones end.
  uint32_t next[kMsbMaxBits + 1] = {};
  int64_t unused = 1;
  uint32_t value = 0, at = 0;
  for (unsigned length = 1; length <= kMsbMaxBits; length++) {
    // Codes of this length still free: three symbols of length 1 give 2 - 3 = -1, so the set is
    // refused.
    unused = unused * 2 - code.count[length];
    if (unused < 0) return false;
    next[length] = code.first[length] = value;
    code.offset[length] = at;
    at += code.count[length];
    value = (value + code.count[length]) << 1;
  }
  if (at == 0) return false;
  uint32_t placed[kMsbMaxBits + 1] = {};
  for (unsigned s = 0; s < n; s++) {
    unsigned length = lengths[s];
    if (length == 0) continue;
    code.symbols[code.offset[length] + placed[length]++] = static_cast<uint16_t>(s);
    uint32_t c = next[length]++;
    if (length <= kMsbFastBits) {
      unsigned spread = kMsbFastBits - length;
      uint16_t entry = static_cast<uint16_t>(s << 5 | length);
      // Each index that begins with the code gets its entry, so a 3-bit code fills 128 slots.
      for (uint32_t i = 0; i < (1u << spread); i++) code.fast[(c << spread) | i] = entry;
    }
  }
  return true;
}

void SingleMsbCode(MsbCode& code, unsigned symbol) {
  memset(code.count, 0, sizeof code.count);
  // DecodeMsb tests single first, so the other tables may keep old contents.
  code.single = static_cast<int>(symbol);
}
