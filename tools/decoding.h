// What the decoders share: the member's input read a chunk at a time, the
// guard on their output, and the chunks themselves, made once a run.
#pragma once

#include <errno.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tools/buffer.h"
#include "tools/decode.h"
#include "tools/zipfile.h"

namespace decoding {

constexpr size_t kChunk = 1 << 20;  // what a streaming decoder reads or makes at a time

// The run's chunks of kChunk bytes: the input read from the archive and a
// streaming decoder's output.
uint8_t* InputChunk();
uint8_t* OutputChunk();

// The member's compressed bytes, read from the archive a chunk at a time.
class Input {
 public:
  Input(int fd, uint64_t offset, uint64_t length) : fd_(fd), offset_(offset), left_(length) {}

  // The bytes at hand, reading more when none are; n is 0 at the end. False on a read error.
  bool Fill(const uint8_t*& p, size_t& n) {
    if (at_ == have_ && left_ > 0) {
      if (!buffer_) buffer_ = InputChunk();
      size_t want = static_cast<size_t>(std::min<uint64_t>(left_, kChunk));
      if (!ReadAt(fd_, offset_, buffer_, want)) return false;
      offset_ += want;
      left_ -= want;
      at_ = 0;
      have_ = want;
    }
    p = buffer_ + at_;
    n = have_ - at_;
    return true;
  }
  void Consume(size_t n) { at_ += n; }

 private:
  int fd_;
  uint64_t offset_, left_;
  uint8_t* buffer_ = nullptr;
  size_t at_ = 0, have_ = 0;
};

// Counts and checksums what the decoder produces, and passes on no more than
// the declared size: a member that would grow past it is stopped there.
class Guard {
 public:
  Guard(MemberSink& sink, uint64_t limit) : sink_(sink), limit_(limit) {}

  // False once the output must stop (too long, or the sink failed).
  bool Put(const uint8_t* p, size_t n) {
    if (overflow_ || failed_) return false;
    if (n > limit_ - count_) {
      n = static_cast<size_t>(limit_ - count_);
      overflow_ = true;
    }
    crc_ = libdeflate_crc32(crc_, p, n);
    count_ += n;
    if (n && !sink_.Write(p, n)) {
      failed_ = true;
      errno_ = errno;
    }
    return !overflow_ && !failed_;
  }
  // The decoder found more data than declared without handing it over.
  void Overflowed() { overflow_ = true; }

  MemberSink& sink_;
  uint64_t limit_, count_ = 0;
  uint32_t crc_ = 0;
  bool overflow_ = false, failed_ = false;
  int errno_ = 0;
};

// A decoder's own outcome; kStopped means the guard refused more output.
enum class Step { kEnd, kStopped, kData, kMemory, kRead };

// The decoders of the methods other than stored and deflate.
Step Bzip2(Input& in, Guard& out);
Step LzmaZip(Input& in, Guard& out, uint16_t flags, uint64_t size);
Step Xz(Input& in, Guard& out);
Step Zstd(Input& in, Guard& out);
Step Legacy(const ZipEntry& e, Input& in, Guard& out);

}  // namespace decoding
