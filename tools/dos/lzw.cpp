// The LZW methods: ARC's crunch (8) and squash (9), which read their codes in
// groups as compress does, and ZOO's method 1, which reads them one after the
// other. Code 256 clears the table; ZOO's 257 ends the data.
#include <cstdint>
#include <cstring>

#include "tools/dos/msbits.h"
#include "tools/dos/rle90.h"
#include "tools/dos/steps.h"
#include "tools/legacy/bitreader.h"

namespace {

constexpr unsigned kFirstBits = 9;
constexpr unsigned kMaxBits = 13;
constexpr unsigned kCodes = 1 << kMaxBits;
constexpr unsigned kClear = 256;
constexpr unsigned kZooEnd = 257;
constexpr unsigned kCrunchBits = 12;   // the only width a crunched member may name
constexpr unsigned kSquashBits = 13;

struct State {
  ByteReader bytes;
  BitReader bits;
  Window<4096> out;
  Rle90 runs;
  bool packed;              // the decoded bytes are packed runs (crunch)
  uint16_t prefix[kCodes];  // a string's code without its last byte
  uint8_t suffix[kCodes];   // its last byte
  uint16_t length[kCodes];  // the string's length, 0 for no string
  uint8_t stack[kCodes];    // a string's bytes, while it is spelled out
  // The code groups of crunch and squash.
  uint8_t group[kMaxBits + 3];
  unsigned offset, size;    // bit offset of the next code; bits where a code may start
  unsigned width, maxBits;
  unsigned freeCode, maxCode;
  bool clearing;            // a clear was read: the next group starts at 9 bits
  bool zoo;                 // ZOO's codes, rather than ARC's groups
  bool started;             // the first code has been read
  bool broken;              // the header was wrong
  unsigned previous;        // the code read last (kClear: none since a clear)
  uint8_t first;            // the first byte of its string
  unsigned zooWidth;        // ZOO's code width
};

State S;

// Writes n decoded bytes; false when they go past the declared size.
bool Emit(const uint8_t* bytes, size_t n) {
  if (S.packed) return S.runs.PutMany(bytes, n);
  if (n > S.out.Room()) return false;
  for (size_t i = 0; i < n; i++) S.out.Put(bytes[i]);
  return true;
}

bool EmitByte(uint8_t byte) { return Emit(&byte, 1); }

// Writes the string of code: an entry of the table, or (when code is the one
// being defined) the previous string and its own first byte. first holds the
// previous string's first byte and receives this one's. The chain of
// prefixes must take exactly the string's recorded length, which also ends a
// chain that damaged data made loop; false on a data error.
bool Spell(unsigned code, unsigned previous, uint8_t& first) {
  unsigned length, i;
  if (code == S.freeCode) {
    length = S.length[previous] + 1u;
    if (length > kCodes || length < 2) return false;
    i = length - 1;
    S.stack[i] = first;
    code = previous;
  } else {
    length = S.length[code];
    if (length == 0) return false;
    i = length;
  }
  while (code > 255) {
    if (i <= 1) return false;
    S.stack[--i] = S.suffix[code];
    code = S.prefix[code];
  }
  if (i != 1) return false;
  first = static_cast<uint8_t>(code);
  S.stack[0] = first;
  return Emit(S.stack, length);
}

// The next code of a group-read stream, -1 at its end. A new group of width
// bytes is read when the last is used up, when the width grows and after a
// clear; what is left of the old group is dropped.
int GroupCode() {
  if (S.clearing || S.offset >= S.size || S.freeCode > S.maxCode) {
    if (S.freeCode > S.maxCode) {
      S.width++;
      S.maxCode = S.width == S.maxBits ? 1u << S.maxBits : (1u << S.width) - 1;
    }
    if (S.clearing) {
      S.width = kFirstBits;
      S.maxCode = (1u << kFirstBits) - 1;
      S.clearing = false;
    }
    unsigned n = 0;
    while (n < S.width) {
      int byte = S.bytes.Next();
      if (byte < 0) break;
      S.group[n++] = static_cast<uint8_t>(byte);
    }
    if (n * 8 < S.width) return -1;
    memset(S.group + n, 0, sizeof S.group - n);
    S.offset = 0;
    S.size = n * 8 - (S.width - 1);
  }
  const uint8_t* at = S.group + S.offset / 8;
  uint32_t word = at[0] | at[1] << 8 | at[2] << 16;
  unsigned code = (word >> (S.offset % 8)) & ((1u << S.width) - 1);
  S.offset += S.width;
  return static_cast<int>(code);
}

// One code of crunch or squash; false when the data ends or is damaged
// (result says which).
bool CrunchCode(DosStep& result) {
  result = DosStep::kDone;
  int code = GroupCode();
  if (code < 0) return false;
  if (!S.started) {
    S.started = true;
    if (code > 255 || !EmitByte(static_cast<uint8_t>(code))) {
      result = DosStep::kDataError;
      return false;
    }
    S.first = static_cast<uint8_t>(code);
    S.previous = static_cast<unsigned>(code);
    return true;
  }
  if (code == static_cast<int>(kClear)) {
    // The code after a clear fills slot 256, which is never read, so the
    // widths keep growing where the writer's do.
    S.clearing = true;
    S.freeCode = kClear;
    code = GroupCode();
    if (code < 0) return false;
  }
  unsigned current = static_cast<unsigned>(code);
  if (current > S.freeCode || !Spell(current, S.previous, S.first)) {
    result = DosStep::kDataError;
    return false;
  }
  if (S.freeCode < (1u << S.maxBits)) {
    S.prefix[S.freeCode] = static_cast<uint16_t>(S.previous);
    S.suffix[S.freeCode] = S.first;
    S.length[S.freeCode] = static_cast<uint16_t>(S.length[S.previous] + 1);
    S.freeCode++;
  }
  S.previous = current;
  return true;
}

// One code of ZOO's LZW.
bool ZooCode(DosStep& result) {
  result = DosStep::kDataError;
  unsigned code = S.bits.Bits(S.zooWidth);
  if (S.bits.Bad()) return false;
  if (code == kZooEnd) {
    result = DosStep::kDone;
    return false;
  }
  if (code == kClear) {
    S.zooWidth = kFirstBits;
    S.freeCode = kZooEnd + 1;
    S.previous = kClear;
    return true;
  }
  if (S.previous == kClear) {
    // The first code after a clear (or at the start) is a byte.
    if (code > 255 || !EmitByte(static_cast<uint8_t>(code))) return false;
    S.first = static_cast<uint8_t>(code);
    S.previous = code;
    return true;
  }
  if (code > S.freeCode || code == kClear || !Spell(code, S.previous, S.first)) return false;
  if (S.freeCode < kCodes) {
    S.prefix[S.freeCode] = static_cast<uint16_t>(S.previous);
    S.suffix[S.freeCode] = S.first;
    S.length[S.freeCode] = static_cast<uint16_t>(S.length[S.previous] + 1);
    S.freeCode++;
    if (S.freeCode >= (1u << S.zooWidth) && S.zooWidth < kMaxBits) S.zooWidth++;
  }
  S.previous = code;
  return true;
}

void Start(uint64_t size, LegacyOutput& out) {
  S.out.Start(out, size);
  S.runs.Start(S.out);
  for (unsigned c = 0; c < kCodes; c++) S.length[c] = c < 256 ? 1 : 0;
  for (unsigned c = 0; c < 256; c++) S.suffix[c] = static_cast<uint8_t>(c);
  S.started = S.broken = false;
  S.previous = kClear;
  S.first = 0;
}

}  // namespace

void BeginCrunch(bool squashed, uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out) {
  S.bytes.Start(in, compressedSize);
  Start(size, out);
  S.zoo = false;
  S.packed = !squashed;
  S.width = kFirstBits;
  S.maxCode = (1u << kFirstBits) - 1;
  S.offset = S.size = 0;
  S.clearing = false;
  S.freeCode = kClear + 1;
  S.maxBits = squashed ? kSquashBits : kCrunchBits;
  // A crunched member names its widest code first; an empty one may hold nothing.
  if (!squashed) {
    int bits = S.bytes.Next();
    if (bits != static_cast<int>(kCrunchBits) && !(bits < 0 && size == 0)) S.broken = true;
  }
}

void BeginZooLzw(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out) {
  S.bits.Start(in, compressedSize);
  Start(size, out);
  S.zoo = true;
  S.packed = false;
  S.zooWidth = kFirstBits;
  S.freeCode = kZooEnd + 1;
}

DosStep StepLzw() {
  if (S.broken) return DosStep::kDataError;
  uint64_t pause = S.out.total + kDosStepBytes;
  while (!S.out.Full()) {
    if (S.out.total >= pause) return DosStep::kPending;
    DosStep result;
    if (!(S.zoo ? ZooCode(result) : CrunchCode(result))) {
      if (result != DosStep::kDone) return result;
      break;
    }
    if (S.out.failed) return DosStep::kOutputError;
  }
  return FinishWindow(S.out);
}
