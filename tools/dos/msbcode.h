// Canonical prefix codes read most significant bit first, as ARJ and the lh
// methods send them: shorter codes first, and within one length in the order
// of the symbols.
#pragma once

#include <cstdint>

#include "tools/dos/msbits.h"

// Codes of up to this many bits decode with one table look-up.
constexpr unsigned kMsbFastBits = 10;
constexpr unsigned kMsbMaxBits = 16;
// Most symbols in one code: the literal and length alphabet (256 + 254).
constexpr unsigned kMsbMaxSymbols = 510;

struct MsbCode {
  // By the next kMsbFastBits bits: symbol << 5 | code length, or 0 when the
  // code is longer (or the bits start no code).
  uint16_t fast[1 << kMsbFastBits];
  // Per code length: the lowest code, how many there are, where their symbols start.
  uint32_t first[kMsbMaxBits + 1];
  uint32_t count[kMsbMaxBits + 1];
  uint32_t offset[kMsbMaxBits + 1];
  uint16_t symbols[kMsbMaxSymbols];
  int single;  // a code of one symbol sent in no bits, else -1
};

// From n symbols' code lengths (0: unused, at most 16). False when no symbol
// has a code or the lengths over-subscribe the code space; an incomplete set
// is accepted, and the codes it leaves unassigned fail in DecodeMsb.
bool BuildMsbCode(MsbCode& code, const uint8_t* lengths, unsigned n);

// The code of one symbol that takes no bits at all.
void SingleMsbCode(MsbCode& code, unsigned symbol);

// Reads one symbol; -1 if the input starts no code.
inline int DecodeMsb(const MsbCode& code, MsbReader& in) {
  if (code.single >= 0) return code.single;
  uint32_t next = in.Peek(kMsbMaxBits);
  uint16_t entry = code.fast[next >> (kMsbMaxBits - kMsbFastBits)];
  if (entry != 0) {
    in.Drop(entry & 31);
    return entry >> 5;
  }
  for (unsigned length = kMsbFastBits + 1; length <= kMsbMaxBits; length++) {
    uint32_t index = (next >> (kMsbMaxBits - length)) - code.first[length];
    if (index < code.count[length]) {
      in.Drop(length);
      return code.symbols[code.offset[length] + index];
    }
  }
  return -1;
}
