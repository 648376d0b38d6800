#include "zip/memberhead.h"

#include <zlib.h>

#include "host/dos.h"
#include "zip/centraldir.h"
#include "zip/otherformat.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kLocalFixedSize = 30;
constexpr uint16_t kEncrypted = 1;  // general-purpose flag bit 0
constexpr uint16_t kStored = 0, kDeflated = 8;
// Deflate reaches a few kilobytes of output from far less input than this;
// a stream that has not by then (empty stored blocks, say) is not followed.
constexpr uint32_t kMostInput = 64 * 1024;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// zlib's inflate state and its 32 KiB window, from a fixed arena emptied for
// each member: nothing is allocated.
alignas(16) uint8_t Arena[48 * 1024];
size_t ArenaUsed = 0;

voidpf ArenaAlloc(voidpf, uInt items, uInt size) {
  size_t want = (static_cast<size_t>(items) * size + 15) & ~static_cast<size_t>(15);
  if (want > sizeof Arena - ArenaUsed) return Z_NULL;
  void* p = Arena + ArenaUsed;
  ArenaUsed += want;
  return p;
}
void ArenaFree(voidpf, voidpf) {}

// Inflates the raw deflate data read from file into head until it is full or
// the stream ends; false when the data cannot be followed that far.
bool Inflate(DosFile* file, uint32_t stored, uint8_t* head, size_t n, size_t* got) {
  z_stream z{};
  z.zalloc = ArenaAlloc;
  z.zfree = ArenaFree;
  ArenaUsed = 0;
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  uint8_t input[4096];
  uint32_t left = stored < kMostInput ? stored : kMostInput;
  z.next_out = head;
  z.avail_out = static_cast<uInt>(n);
  int status = Z_OK;
  while (z.avail_out > 0 && status == Z_OK) {
    if (z.avail_in == 0) {
      uint32_t length = left < sizeof input ? left : static_cast<uint32_t>(sizeof input), read = 0;
      if (length == 0 || DosRead(file, input, length, &read) != 0 || read < length) break;
      left -= read;
      z.next_in = input;
      z.avail_in = read;
    }
    status = inflate(&z, Z_NO_FLUSH);
  }
  *got = n - z.avail_out;
  inflateEnd(&z);
  return z.avail_out == 0 || status == Z_STREAM_END;
}

// The member's data, from its local header in a file of its own, so that the
// walk's reading of the central directory is undisturbed.
bool ReadZipMemberHead(uint8_t* head, size_t n, size_t* got) {
  if ((DirEntry.flags & kEncrypted) || (DirEntry.method != kStored && DirEntry.method != kDeflated)) return false;
  static DosFile file;
  if (DosOpen(ZipPath.CStr(), DosOpenMode::kRead, &file) != 0) return false;
  uint8_t local[kLocalFixedSize];
  uint32_t read = 0;
  bool seen = DosSeek(&file, DirEntry.localHeaderOffset) == 0 && DosRead(&file, local, sizeof local, &read) == 0 &&
              read == sizeof local && Le32(local) == kLocalSignature;
  uint64_t data = static_cast<uint64_t>(DirEntry.localHeaderOffset) + kLocalFixedSize + Le16(local + 26) +
                  Le16(local + 28);
  seen = seen && data <= 0xFFFFFFFFu && DosSeek(&file, static_cast<uint32_t>(data)) == 0;
  if (seen && DirEntry.method == kStored) {
    uint32_t want = DirEntry.compressedSize < n ? DirEntry.compressedSize : static_cast<uint32_t>(n);
    seen = DosRead(&file, head, want, &read) == 0 && read == want;
    *got = read;
  } else if (seen) {
    seen = Inflate(&file, DirEntry.compressedSize, head, n, got);
  }
  DosClose(&file);
  return seen;
}

}  // namespace

bool ReadMemberHead(uint8_t* head, size_t n, size_t* got) {
  *got = 0;
  if (ZipFormat != kZipFormat) return ReadOtherMemberHead(head, n, got);
  return ReadZipMemberHead(head, n, got);
}
