// A bit reader for the methods that pack their bits most significant first
// (ARJ, and the lh5 of ZOO), and a byte reader for those that go a byte at a
// time. Both are bounded by the member's compressed size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/legacy/bitreader.h"
#include "tools/legacy/legacy.h"

// The member's compressed bytes, taken from the input a chunk at a time and
// never past the member's size: what both readers below read from.
struct ChunkInput {
  LegacyInput* in;
  uint64_t left;      // compressed bytes the input has not yet delivered
  uint8_t chunk[kInputChunk];
  size_t pos, end;    // unread part of chunk
  bool failed;        // the input reported an error

  void Start(LegacyInput& input, uint64_t size) {
    in = &input;
    left = size;
    pos = end = 0;
    failed = false;
  }

  // The next chunk into chunk; false at the end of the member or on an error,
  // and from then on.
  bool Fetch() {
    if (left == 0 || failed) return false;
    size_t want = left < kInputChunk ? static_cast<size_t>(left) : kInputChunk;
    ptrdiff_t got = in->Read(chunk, want);
    if (got < 0) failed = true;
    if (got <= 0) {
      left = 0;
      return false;
    }
    pos = 0;
    end = static_cast<size_t>(got);
    left -= end;
    return true;
  }
};

// Past the end of the data it supplies zero bits, so a decoder may look ahead;
// consuming one of them sets overrun, which the decoders test once a symbol.
struct MsbReader : ChunkInput {
  uint64_t bits;      // buffered bits, the next one in bit 63
  unsigned count;     // bits in the buffer
  unsigned padding;   // of those, the zero bits added past the end (the last ones)
  bool overrun;       // a bit past the end of the data was consumed

  void Start(LegacyInput& input, uint64_t size) {
    ChunkInput::Start(input, size);
    bits = 0;
    count = padding = 0;
    overrun = false;
  }

  bool Bad() const { return overrun || failed; }

  // Tops the buffer up to at least 57 bits.
  void Refill() {
    while (count <= 56) {
      if (pos == end && !Fetch()) {
        count += 8;
        padding += 8;
        continue;
      }
      bits |= uint64_t{chunk[pos++]} << (56 - count);
      count += 8;
    }
  }

  // The next n bits (n at most 32) without consuming them.
  uint32_t Peek(unsigned n) {
    if (count < n) Refill();
    return n == 0 ? 0 : static_cast<uint32_t>(bits >> (64 - n));
  }

  void Drop(unsigned n) {
    if (n + padding > count) overrun = true;
    if (n >= count) {
      bits = 0;
      count = 0;
    } else {
      bits <<= n;
      count -= n;
    }
    if (padding > count) padding = count;
  }

  uint32_t Bits(unsigned n) {
    uint32_t value = Peek(n);
    Drop(n);
    return value;
  }
};

// The compressed bytes one at a time; -1 at the end or on an error.
struct ByteReader : ChunkInput {
  int Next() {
    if (pos == end && !Fetch()) return -1;
    return chunk[pos++];
  }
};
