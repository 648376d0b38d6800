/*
 * Runs ZOO's LZW decoder on fuzz data; with a single variant, the variant byte changes nothing.
 */
#include "tools/dos/decoders.h"
#include "tools/legacy/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return Fuzz([](uint8_t variant, uint64_t compressed, uint64_t declared, LegacyInput& in, LegacyOutput& out) {
    (void)variant;
    return DecodeZooLzw(compressed, declared, in, out);
  }, data, size);
}
