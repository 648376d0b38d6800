// The shared body of the decoder fuzzers, ZIP's old methods and the DOS
// archivers' alike. An input is a 4-byte header, then the member's compressed
// data:
//   byte 0     picks the variant (implode's flag bits 1 and 2, reduce's factor;
//              squash rather than crunch, lh5 rather than ARJ's)
//   bytes 1-3  the declared uncompressed size, little-endian, taken below 1 MB
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/legacy/legacy.h"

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

// Decodes the input with decode(variant, compressed size, declared size, in,
// out) and checks the sizes.
template <typename Decode>
int Fuzz(Decode decode, const uint8_t* data, size_t size) {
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

// Decodes the input as a ZIP member of method and flags.
inline int Fuzz(uint16_t method, uint16_t flags, const uint8_t* data, size_t size) {
  return Fuzz([method, flags](uint8_t, uint64_t compressed, uint64_t declared, LegacyInput& in, LegacyOutput& out) {
    return LegacyDecode(method, flags, compressed, declared, in, out);
  }, data, size);
}

}  // namespace
