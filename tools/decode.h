// Decoding one member's data and checking it against its CRC and size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/zipfile.h"

// Where decoded bytes go: a file being extracted, or nowhere for a test.
struct MemberSink {
  // Takes n bytes; false stops the decoding (errno says why).
  virtual bool Write(const uint8_t* data, size_t n) = 0;
};

enum class MemberStatus {
  kOk,
  kCrcError,     // the data does not match its CRC
  kSizeError,    // the data is longer or shorter than declared
  kDataError,    // the compressed data is corrupt
  kUnsupported,  // a method this program cannot decode
  kEncrypted,
  kNoMemory,
  kReadError,   // the archive could not be read
  kWriteError,  // the sink failed; writeErrno tells why
};

struct MemberResult {
  MemberStatus status = MemberStatus::kOk;
  int writeErrno = 0;
};

// Deflate members whose packed and unpacked sizes are both at most this are
// read and inflated whole, in one call each, which saves a small member the
// streaming decoder's set-up; the two buffers cost at most twice this much.
// Larger members stream, so that what an archive declares never sets how
// much memory a run takes.
constexpr uint64_t kWholeDeflateMost = 2ull << 20;

// True for the methods DecodeMember can decode now.
bool MethodSupported(uint16_t method);

// Decodes the member from the archive on fd into sink, which never receives
// more than the declared uncompressed size, and checks CRC and size.
MemberResult DecodeMember(int fd, const ZipEntry& entry, MemberSink& sink);
