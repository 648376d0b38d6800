// The step functions behind DosBegin and DosContinue, one pair a decoder.
#pragma once

#include <cstdint>

#include "tools/dos/decoders.h"
#include "tools/legacy/bitreader.h"

void BeginLzh(unsigned positionCodes, unsigned positionBits, uint64_t compressedSize, uint64_t size,
              LegacyInput& in, LegacyOutput& out);
DosStep StepLzh();
void BeginArjFastest(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out);
DosStep StepArjFastest();
void BeginRle90(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out);
void BeginSqueeze(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out);
DosStep StepPacked();  // both of the above
void BeginCrunch(bool squashed, uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out);
void BeginZooLzw(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out);
DosStep StepLzw();  // both of the above
void BeginOldCrunch(unsigned method, uint64_t compressedSize, uint64_t size, LegacyInput& in,
                    LegacyOutput& out);
DosStep StepOldCrunch();

// The end of a decoder whose output is all in window: what is left goes out,
// and the output must have reached its declared size.
template <size_t N>
DosStep FinishWindow(Window<N>& window) {
  window.Flush();
  if (window.failed) return DosStep::kOutputError;
  return window.Full() ? DosStep::kDone : DosStep::kDataError;
}
