// The shared body of the DOS decoder fuzzers. An input is a 4-byte header,
// then the member's compressed data:
//   byte 0     picks the variant (squash rather than crunch, lh5 rather than ARJ's)
//   bytes 1-3  the declared original size, little-endian, taken below 1 MB
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/dos/decoders.h"

namespace {

constexpr size_t kHeader = 4;
constexpr uint32_t kSizeMask = (1u << 20) - 1;  // keeps each run quick

struct FuzzInput : LegacyInput {
  const uint8_t* data;
  size_t left;
  ptrdiff_t Read(uint8_t* buffer, size_t n) override {
    // Odd piece sizes, so refills land at every offset.
    size_t take = n < left ? n : left;
    if (take > 1 && (left & 1)) take = take / 2 + 1;
    memcpy(buffer, data, take);
    data += take;
    left -= take;
    return static_cast<ptrdiff_t>(take);
  }
};

struct FuzzOutput : LegacyOutput {
  uint64_t total = 0;
  bool Write(const uint8_t*, size_t n) override {
    total += n;
    return true;
  }
};

using Decoder = LegacyResult (*)(uint8_t variant, uint64_t compressedSize, uint64_t size, LegacyInput& in,
                                 LegacyOutput& out);

// Decodes the input and checks the sizes.
int Fuzz(Decoder decode, const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  uint32_t declared = (data[1] | data[2] << 8 | data[3] << 16) & kSizeMask;
  FuzzInput in;
  in.data = data + kHeader;
  in.left = size - kHeader;
  FuzzOutput out;
  LegacyResult result = decode(data[0], in.left, declared, in, out);
  // Never more than declared; a success is exactly the declared size.
  if (out.total > declared) abort();
  if (result == LegacyResult::kOk && out.total != declared) abort();
  if (result != LegacyResult::kOk && result != LegacyResult::kDataError) abort();
  return 0;
}

}  // namespace
