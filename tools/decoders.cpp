// The decoders of bzip2, LZMA, xz, zstd and the legacy methods, each keeping
// its context or tables from one member to the next.
#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cstdlib>
#include <cstring>

#include "tools/decoding.h"
#include "tools/legacy/legacy.h"

namespace decoding {

namespace {

// The largest dictionary (or zstd window) a member may use: 64 MiB, what the
// strongest presets of xz and 7-Zip choose. A member that asks for more is
// refused as out of memory, so that no archive sets how much a run takes.
constexpr uint64_t kDictionaryMost = 64ull << 20;
constexpr int kZstdWindowLogMost = 26;  // 64 MiB
// What liblzma may take: the dictionary and the decoder's own state.
constexpr uint64_t kLzmaMemoryLimit = kDictionaryMost + (1ull << 20);

// bzip2 asks for its tables again for every stream; these hand the blocks of
// the last stream back while their sizes match.
struct BlockCache {
  static constexpr int kSlots = 4;
  void* block[kSlots] = {};
  size_t size[kSlots] = {};
  bool lent[kSlots] = {};

  ~BlockCache() {
    for (void* p : block) std::free(p);
  }
};

void* BzAlloc(void* opaque, int items, int each) {
  auto& c = *static_cast<BlockCache*>(opaque);
  size_t n = static_cast<size_t>(items) * static_cast<size_t>(each);
  for (int i = 0; i < BlockCache::kSlots; i++) {
    if (c.block[i] && !c.lent[i] && c.size[i] == n) {
      c.lent[i] = true;
      return c.block[i];
    }
  }
  void* p = std::malloc(n);
  for (int i = 0; p && i < BlockCache::kSlots; i++) {
    if (!c.lent[i]) {
      std::free(c.block[i]);
      c.block[i] = p;
      c.size[i] = n;
      c.lent[i] = true;
      break;
    }
  }
  return p;
}

void BzFree(void* opaque, void* p) {
  auto& c = *static_cast<BlockCache*>(opaque);
  for (int i = 0; i < BlockCache::kSlots; i++) {
    if (c.block[i] == p) {
      c.lent[i] = false;
      return;
    }
  }
  std::free(p);
}

// The run's liblzma decoder, which reuses its memory when it is set up again.
struct LzmaStream {
  lzma_stream stream = LZMA_STREAM_INIT;
  ~LzmaStream() { lzma_end(&stream); }
};

LzmaStream& Liblzma() {
  static LzmaStream s;
  return s;
}

// The run's zstd context, reset for every member.
struct ZstdContext {
  ZSTD_DCtx* d = nullptr;
  ~ZstdContext() { ZSTD_freeDCtx(d); }
};

// Runs the run's liblzma decoder, just set up, over the input; prefix is fed first.
Step Lzma(const uint8_t* prefix, size_t prefixLength, Input& in, Guard& out) {
  lzma_stream& s = Liblzma().stream;
  uint8_t* buffer = OutputChunk();
  for (;;) {
    const uint8_t* p = prefix;
    size_t n = prefixLength;
    if (prefixLength == 0 && !in.Fill(p, n)) return Step::kRead;
    s.next_in = p;
    s.avail_in = n;
    s.next_out = buffer;
    s.avail_out = kChunk;
    lzma_ret ret = lzma_code(&s, n == 0 ? LZMA_FINISH : LZMA_RUN);
    if (prefixLength) {
      prefix += n - s.avail_in;
      prefixLength = s.avail_in;
    } else {
      in.Consume(n - s.avail_in);
    }
    size_t made = kChunk - s.avail_out;
    if (made && !out.Put(buffer, made)) return Step::kStopped;
    if (ret == LZMA_STREAM_END) return Step::kEnd;
    if (ret == LZMA_MEM_ERROR || ret == LZMA_MEMLIMIT_ERROR) return Step::kMemory;
    if (ret != LZMA_OK || (n == 0 && made == 0)) return Step::kData;
  }
}

}  // namespace

// LZMA as ZIP stores it: a version, the length of the properties (5) and the
// properties, then the raw stream, with an end marker when flag bit 1 is set.
// It is decoded as the .lzma format, whose 13-byte header is built here.
Step LzmaZip(Input& in, Guard& out, uint16_t flags, uint64_t size) {
  uint8_t head[9];
  size_t got = 0;
  while (got < sizeof head) {
    const uint8_t* p;
    size_t n;
    if (!in.Fill(p, n)) return Step::kRead;
    if (n == 0) return Step::kData;
    size_t take = std::min(n, sizeof head - got);
    std::memcpy(head + got, p, take);
    in.Consume(take);
    got += take;
  }
  if (Get16(head + 2) != 5) return Step::kData;
  uint8_t header[13];
  std::memcpy(header, head + 4, 5);
  // A dictionary larger than the member is never reached into, so it shrinks
  // to the member's size: a small member that declares a huge one costs
  // only what it holds.
  uint64_t dictionary = Get32(header + 1);
  uint64_t needed = std::max<uint64_t>(size, 4096);
  if (dictionary > needed)
    for (int i = 0; i < 4; i++) header[1 + i] = static_cast<uint8_t>(needed >> (8 * i));
  uint64_t known = (flags & 0x0002) ? UINT64_MAX : size;
  for (int i = 0; i < 8; i++) header[5 + i] = static_cast<uint8_t>(known >> (8 * i));
  lzma_ret ret = lzma_alone_decoder(&Liblzma().stream, kLzmaMemoryLimit);
  if (ret != LZMA_OK) return ret == LZMA_MEM_ERROR ? Step::kMemory : Step::kData;
  return Lzma(header, sizeof header, in, out);
}

Step Xz(Input& in, Guard& out) {
  if (lzma_stream_decoder(&Liblzma().stream, kLzmaMemoryLimit, 0) != LZMA_OK) return Step::kMemory;
  return Lzma(nullptr, 0, in, out);
}

Step Bzip2(Input& in, Guard& out) {
  static BlockCache blocks;
  bz_stream b{};
  b.bzalloc = BzAlloc;
  b.bzfree = BzFree;
  b.opaque = &blocks;
  if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return Step::kMemory;
  uint8_t* buffer = OutputChunk();
  Step step = Step::kEnd;
  for (;;) {
    const uint8_t* p;
    size_t n;
    if (!in.Fill(p, n)) {
      step = Step::kRead;
      break;
    }
    b.next_in = const_cast<char*>(reinterpret_cast<const char*>(p));
    b.avail_in = static_cast<unsigned>(n);
    b.next_out = reinterpret_cast<char*>(buffer);
    b.avail_out = static_cast<unsigned>(kChunk);
    int ret = BZ2_bzDecompress(&b);
    in.Consume(n - b.avail_in);
    size_t made = kChunk - b.avail_out;
    if (made && !out.Put(buffer, made)) {
      step = Step::kStopped;
      break;
    }
    if (ret == BZ_STREAM_END) break;
    if (ret == BZ_MEM_ERROR) {
      step = Step::kMemory;
      break;
    }
    if (ret != BZ_OK || (n == 0 && made == 0)) {
      step = Step::kData;
      break;
    }
  }
  BZ2_bzDecompressEnd(&b);
  return step;
}

Step Zstd(Input& in, Guard& out) {
  static ZstdContext context;
  if (!context.d) {
    if (!(context.d = ZSTD_createDCtx())) return Step::kMemory;
    ZSTD_DCtx_setParameter(context.d, ZSTD_d_windowLogMax, kZstdWindowLogMost);
  }
  ZSTD_DCtx* d = context.d;
  ZSTD_DCtx_reset(d, ZSTD_reset_session_only);
  uint8_t* buffer = OutputChunk();
  size_t last = 1;  // 0 once a frame has ended
  for (;;) {
    const uint8_t* p;
    size_t n;
    if (!in.Fill(p, n)) return Step::kRead;
    // The input ended inside a frame, or after one.
    if (n == 0) return last != 0 ? Step::kData : Step::kEnd;
    ZSTD_inBuffer input{p, n, 0};
    ZSTD_outBuffer output{buffer, kChunk, 0};
    last = ZSTD_decompressStream(d, &output, &input);
    in.Consume(input.pos);
    if (ZSTD_isError(last)) {
      ZSTD_ErrorCode code = ZSTD_getErrorCode(last);
      bool memory = code == ZSTD_error_memory_allocation || code == ZSTD_error_frameParameter_windowTooLarge;
      return memory ? Step::kMemory : Step::kData;
    }
    if (output.pos && !out.Put(buffer, output.pos)) return Step::kStopped;
  }
}

namespace {

struct LegacyIn : LegacyInput {
  explicit LegacyIn(Input& in) : in_(in) {}
  ptrdiff_t Read(uint8_t* buffer, size_t n) override {
    const uint8_t* p;
    size_t have;
    if (!in_.Fill(p, have)) return -1;
    size_t take = std::min(have, n);
    std::memcpy(buffer, p, take);
    in_.Consume(take);
    return static_cast<ptrdiff_t>(take);
  }
  Input& in_;
};

struct LegacyOut : LegacyOutput {
  explicit LegacyOut(Guard& out) : out_(out) {}
  bool Write(const uint8_t* buffer, size_t n) override { return out_.Put(buffer, n); }
  Guard& out_;
};

}  // namespace

Step Legacy(const ZipEntry& e, Input& in, Guard& out) {
  LegacyIn legacyIn(in);
  LegacyOut legacyOut(out);
  switch (LegacyDecode(e.method, e.flags, e.compressedSize, e.uncompressedSize, legacyIn, legacyOut)) {
    case LegacyResult::kOk:
      return Step::kEnd;
    case LegacyResult::kOutputError:
      return Step::kStopped;
    default:
      return Step::kData;
  }
}

}  // namespace decoding
