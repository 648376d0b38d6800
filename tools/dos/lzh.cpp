// The lh family of LZ77 + Huffman methods (ARJ 1 to 3, lh5). Each block
// starts with its symbol count and three codes: one for the code lengths of
// the literal code, the literal code itself (bytes, and match lengths 3 to
// 256), and one for the bit widths of the match positions.
#include <cstdint>

#include "tools/dos/msbcode.h"
#include "tools/dos/msbits.h"
#include "tools/dos/steps.h"
#include "tools/legacy/bitreader.h"

namespace {

constexpr unsigned kLiteralCodes = 510;  // 256 bytes and 254 lengths
constexpr unsigned kLiteralCountBits = 9;
constexpr unsigned kLengthCodes = 19;    // the code lengths 0 to 16, and three run codes
constexpr unsigned kLengthCountBits = 5;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxPositionCodes = 20;
constexpr unsigned kLongestCode = 16;

struct State {
  MsbReader in;
  Window<65536> out;
  MsbCode literals;
  MsbCode lengths;    // the code the literal code's lengths are sent in
  MsbCode positions;
  unsigned positionCodes, positionBits;
  uint32_t blockLeft;  // symbols left in the current block
};

State S;

// Reads the lengths of a small code (the lengths code or the positions code).
// After the special-th length a 2-bit count of zero lengths follows.
bool ReadSmallCode(MsbCode& code, unsigned symbols, unsigned countBits, unsigned special) {
  unsigned n = S.in.Bits(countBits);
  if (n == 0) {
    unsigned only = S.in.Bits(countBits);
    if (only >= symbols) return false;
    SingleMsbCode(code, only);
    return !S.in.Bad();
  }
  if (n > symbols) return false;
  uint8_t lengths[kMaxPositionCodes] = {};
  unsigned i = 0;
  while (i < n) {
    // Three bits give 0 to 6; 7 is followed by one 1 bit for each length more, then a 0.
    unsigned length = S.in.Peek(3);
    if (length == 7) {
      uint32_t look = S.in.Peek(20);
      for (uint32_t mask = 1u << 16; look & mask; mask >>= 1) {
        if (++length > kLongestCode) return false;
      }
      S.in.Drop(length - 3);
    } else {
      S.in.Drop(3);
    }
    lengths[i++] = static_cast<uint8_t>(length);
    if (i == special) {
      unsigned zeros = S.in.Bits(2);
      if (zeros > symbols - i) return false;
      while (zeros-- > 0) lengths[i++] = 0;
    }
  }
  return !S.in.Bad() && BuildMsbCode(code, lengths, symbols);
}

// Reads the literal code's lengths, sent in the lengths code: 0 is one zero
// length, 1 is 3 to 18 zeros, 2 is 20 to 531 zeros, and n is a length of n - 2.
bool ReadLiteralCode() {
  unsigned n = S.in.Bits(kLiteralCountBits);
  if (n == 0) {
    unsigned only = S.in.Bits(kLiteralCountBits);
    if (only >= kLiteralCodes) return false;
    SingleMsbCode(S.literals, only);
    return !S.in.Bad();
  }
  if (n > kLiteralCodes) return false;
  uint8_t lengths[kLiteralCodes] = {};
  unsigned i = 0;
  while (i < n) {
    int symbol = DecodeMsb(S.lengths, S.in);
    if (symbol < 0 || S.in.Bad()) return false;
    if (symbol > 2) {
      lengths[i++] = static_cast<uint8_t>(symbol - 2);
      continue;
    }
    unsigned zeros = symbol == 0 ? 1 : symbol == 1 ? S.in.Bits(4) + 3 : S.in.Bits(9) + 20;
    if (zeros > kLiteralCodes - i) return false;
    i += zeros;
  }
  return !S.in.Bad() && BuildMsbCode(S.literals, lengths, kLiteralCodes);
}

}  // namespace

void BeginLzh(unsigned positionCodes, unsigned positionBits, uint64_t compressedSize, uint64_t size,
              LegacyInput& in, LegacyOutput& out) {
  S.in.Start(in, compressedSize);
  S.out.Start(out, size);
  S.positionCodes = positionCodes < kMaxPositionCodes ? positionCodes : kMaxPositionCodes;
  S.positionBits = positionBits;
  S.blockLeft = 0;
}

DosStep StepLzh() {
  uint64_t pause = S.out.total + kDosStepBytes;
  while (!S.out.Full()) {
    if (S.out.total >= pause) return DosStep::kPending;
    if (S.blockLeft == 0) {
      S.blockLeft = S.in.Bits(16);
      if (S.blockLeft == 0 || !ReadSmallCode(S.lengths, kLengthCodes, kLengthCountBits, 3) ||
          !ReadLiteralCode() || !ReadSmallCode(S.positions, S.positionCodes, S.positionBits, 0)) {
        return DosStep::kDataError;
      }
    }
    S.blockLeft--;
    int symbol = DecodeMsb(S.literals, S.in);
    if (symbol < 0) return DosStep::kDataError;
    if (symbol < 256) {
      S.out.Put(static_cast<uint8_t>(symbol));
    } else {
      uint32_t length = static_cast<uint32_t>(symbol) - 256 + kMinMatch;
      int width = DecodeMsb(S.positions, S.in);
      if (width < 0) return DosStep::kDataError;
      // Width 0 is position 0; width w is 2^(w-1) and w-1 bits more.
      uint32_t position = width == 0 ? 0 : (1u << (width - 1)) + S.in.Bits(width - 1);
      uint32_t distance = position + 1;
      if (S.in.Bad() || distance > S.out.total) return DosStep::kDataError;
      if (!S.out.Copy(distance, length)) return DosStep::kDataError;
    }
    if (S.in.Bad()) return DosStep::kDataError;
    if (S.out.failed) return DosStep::kOutputError;
  }
  return FinishWindow(S.out);
}
