// ARJ's method 4: a bit-packed LZ77 with no Huffman codes. A length is a run
// of up to 7 one bits ended by a zero (none after the seventh), then as many
// bits more; 0 means a literal byte follows. A match's position is the same
// with widths from 9 to 13 bits.
#include <cstdint>

#include "tools/dos/msbits.h"
#include "tools/dos/steps.h"
#include "tools/legacy/bitreader.h"

namespace {

constexpr unsigned kMinMatch = 3;

struct State {
  MsbReader in;
  Window<32768> out;  // positions reach 15871 back
};

State S;

// A value whose width starts at first bits and grows by one for each leading
// one bit, up to last bits; the widths skipped add their ranges to it.
uint32_t ReadGrowing(unsigned first, unsigned last) {
  uint32_t skipped = 0;
  unsigned width = first;
  while (width < last && S.in.Bits(1) != 0) {
    skipped += 1u << width;
    width++;
  }
  return skipped + S.in.Bits(width);
}

}  // namespace

void BeginArjFastest(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out) {
  S.in.Start(in, compressedSize);
  S.out.Start(out, size);
}

DosStep StepArjFastest() {
  uint64_t pause = S.out.total + kDosStepBytes;
  while (!S.out.Full()) {
    if (S.out.total >= pause) return DosStep::kPending;
    uint32_t length = ReadGrowing(0, 7);
    if (length == 0) {
      uint8_t literal = static_cast<uint8_t>(S.in.Bits(8));
      if (S.in.Bad()) return DosStep::kDataError;
      S.out.Put(literal);
    } else {
      length += kMinMatch - 1;
      uint32_t distance = ReadGrowing(9, 13) + 1;
      if (S.in.Bad() || distance > S.out.total) return DosStep::kDataError;
      if (!S.out.Copy(distance, length)) return DosStep::kDataError;
    }
    if (S.out.failed) return DosStep::kOutputError;
  }
  return FinishWindow(S.out);
}
