/*
 * Feeds fuzz data to one of five decoder variants, chosen by the variant byte modulo 5.
 */
#include "tools/dos/decoders.h"
#include "tools/legacy/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return Fuzz([](uint8_t variant, uint64_t compressed, uint64_t declared, LegacyInput& in, LegacyOutput& out) {
    // Variants 0 and 1: crunch and squash; 2 to 4: the old crunching, methods 5 to 7.
    switch (variant % 5) {
      case 0:
      case 1:
        return DecodeCrunch(variant % 5 == 1, compressed, declared, in, out);
      default:
        // Needs the three old methods to be consecutive in DosDecoder: variant 9 gives 4 - 2, two
        // past kOldCrunch5.
        return DosDecode(static_cast<DosDecoder>(static_cast<unsigned>(DosDecoder::kOldCrunch5) + variant % 5 - 2),
                         compressed, declared, in, out);
    }
  }, data, size);
}
