#include "tools/decode.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <new>

#include "tools/decoding.h"
#include "tools/legacy/legacy.h"

using namespace decoding;

namespace {

// What the deflate decoders and the chunks keep from one member to the next:
// made once a run, on first use, so that a member costs no allocation and no
// clearing.
struct Deflaters {
  Buffer input, output;      // the streaming decoders' chunks
  Buffer wholeIn, wholeOut;  // a deflate member read and inflated whole
  libdeflate_decompressor* whole = nullptr;
  inflate_state stream;      // ISA-L's streaming inflater: its window and tables, no allocation

  ~Deflaters() { libdeflate_free_decompressor(whole); }
};

Deflaters& Run() {
  static Deflaters d;
  return d;
}

Step Stored(Input& in, Guard& out) {
  for (;;) {
    const uint8_t* p;
    size_t n;
    if (!in.Fill(p, n)) return Step::kRead;
    if (n == 0) return Step::kEnd;
    if (!out.Put(p, n)) return Step::kStopped;
    in.Consume(n);
  }
}

// A deflate member that fits the bound: read in one call and inflated by
// libdeflate in one call, into a buffer of exactly its declared size.
Step InflateWhole(int fd, const ZipEntry& e, Guard& out) {
  Deflaters& d = Run();
  if (!d.whole && !(d.whole = libdeflate_alloc_decompressor())) return Step::kMemory;
  size_t packed = static_cast<size_t>(e.compressedSize), size = static_cast<size_t>(e.uncompressedSize);
  uint8_t *in, *data;
  try {
    in = d.wholeIn.Get(packed);
    data = d.wholeOut.Get(size);
  } catch (const std::bad_alloc&) {
    return Step::kMemory;
  }
  if (!ReadAt(fd, e.dataOffset, in, packed)) return Step::kRead;
  size_t made = 0;
  switch (libdeflate_deflate_decompress(d.whole, in, packed, data, size, &made)) {
    case LIBDEFLATE_SUCCESS:
      // A shorter result is put through as it is and found short.
      return out.Put(data, made) ? Step::kEnd : Step::kStopped;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      out.Overflowed();
      return Step::kStopped;
    default:
      return Step::kData;
  }
}

// Any other deflate member, streamed by ISA-L, which inflates about as fast
// as libdeflate does whole, through a chunk: memory stays the same however
// large the member says it is.
Step Inflate(Input& in, Guard& out) {
  inflate_state& z = Run().stream;
  isal_inflate_init(&z);
  uint8_t* buffer = OutputChunk();
  for (;;) {
    const uint8_t* p;
    size_t n;
    if (!in.Fill(p, n)) return Step::kRead;
    z.next_in = const_cast<uint8_t*>(p);
    z.avail_in = static_cast<uint32_t>(n);
    z.next_out = buffer;
    z.avail_out = static_cast<uint32_t>(kChunk);
    int ret = isal_inflate(&z);
    in.Consume(n - z.avail_in);
    size_t made = kChunk - z.avail_out;
    if (made && !out.Put(buffer, made)) return Step::kStopped;
    if (z.block_state == ISAL_BLOCK_FINISH) return Step::kEnd;
    if (ret < 0) return Step::kData;
    // Out of input before the end of the stream.
    if (n == 0 && made == 0) return Step::kData;
  }
}

}  // namespace

uint8_t* decoding::InputChunk() { return Run().input.Get(kChunk); }
uint8_t* decoding::OutputChunk() { return Run().output.Get(kChunk); }

bool MethodSupported(uint16_t method) {
  switch (method) {
    case 0:   // stored
    case 8:   // deflate
    case 12:  // bzip2
    case 14:  // LZMA
    case 93:  // zstd
    case 95:  // xz
      return true;
    default:
      return LegacyMethodSupported(method);
  }
}

MemberResult DecodeMember(int fd, const ZipEntry& e, MemberSink& sink) {
  MemberResult result;
  // Method 99 is AES; its data is encrypted whatever the flags say.
  if ((e.flags & (kFlagEncrypted | kFlagStrongEncryption)) || e.method == 99) {
    result.status = MemberStatus::kEncrypted;
    return result;
  }
  if (!MethodSupported(e.method)) {
    result.status = MemberStatus::kUnsupported;
    return result;
  }
  Step step;
  Guard out(sink, e.uncompressedSize);
  try {
    Input in(fd, e.dataOffset, e.compressedSize);
    switch (e.method) {
      case 0: step = Stored(in, out); break;
      case 8:
        // The sizes come from the central directory, which always holds them.
        step = Step::kMemory;
        if (e.compressedSize <= kWholeDeflateMost && e.uncompressedSize <= kWholeDeflateMost)
          step = InflateWhole(fd, e, out);
        // A larger member, or one there is not the memory to hold whole, streams.
        if (step == Step::kMemory && out.count_ == 0) step = Inflate(in, out);
        break;
      case 12: step = Bzip2(in, out); break;
      case 14: step = LzmaZip(in, out, e.flags, e.uncompressedSize); break;
      case 93: step = Zstd(in, out); break;
      case 95: step = Xz(in, out); break;
      default: step = Legacy(e, in, out); break;
    }
  } catch (const std::bad_alloc&) {
    step = Step::kMemory;
  }
  if (out.failed_) {
    result.status = MemberStatus::kWriteError;
    result.writeErrno = out.errno_;
  } else if (out.overflow_) {
    result.status = MemberStatus::kSizeError;
  } else if (step == Step::kMemory) {
    result.status = MemberStatus::kNoMemory;
  } else if (step == Step::kRead) {
    result.status = MemberStatus::kReadError;
  } else if (step != Step::kEnd) {
    result.status = MemberStatus::kDataError;
  } else if (out.count_ != e.uncompressedSize) {
    result.status = MemberStatus::kSizeError;
  } else if (out.crc_ != e.crc || (e.localCrcDiffers && out.crc_ != e.localCrc)) {
    result.status = MemberStatus::kCrcError;
  }
  return result;
}
