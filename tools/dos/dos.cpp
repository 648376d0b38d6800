/*
 * Names and decodes the members of ARJ, ARC and ZOO archives through one set of calls. DosSniff or
 * the caller picks a format, DosStart readies a walk, and DosNext hands it to that format's header
 * reader, which fills an entry. DosBeginMember looks the entry's method up in a table and sets up
 * the one static member. DosContinueMember then moves it on a step at a time, stored bytes and
 * decoder output alike passing through a running CRC that is compared at the end.
 */
#include <cstring>

#include "tools/dos/archive.h"
#include "tools/dos/crc.h"
#include "tools/dos/decoders.h"
#include "tools/dos/reader.h"

namespace {

// The methods of each format: its number, its listing name, its decoder.
enum class Kind { kStored, kDecoded, kRefused };

struct Method {
  DosFormat format;
  uint8_t number;
  const char* name;  // 8 characters
  Kind kind;
  // Stored and refused rows leave this as {}, which equals the first decoder, kLzhArj, so kind has
  // to be checked before it is used.
  DosDecoder decoder;
};

constexpr Method kMethods[] = {
    {DosFormat::kArj, 0, " Stored ", Kind::kStored, {}},
    {DosFormat::kArj, 1, "ARJ -m1 ", Kind::kDecoded, DosDecoder::kLzhArj},
    {DosFormat::kArj, 2, "ARJ -m2 ", Kind::kDecoded, DosDecoder::kLzhArj},
    {DosFormat::kArj, 3, "ARJ -m3 ", Kind::kDecoded, DosDecoder::kLzhArj},
    {DosFormat::kArj, 4, "ARJ -m4 ", Kind::kDecoded, DosDecoder::kArjFastest},
    {DosFormat::kArc, 1, " Stored ", Kind::kStored, {}},
    {DosFormat::kArc, 2, " Stored ", Kind::kStored, {}},
    {DosFormat::kArc, 3, " Packed ", Kind::kDecoded, DosDecoder::kRle90},
    {DosFormat::kArc, 4, "Squeezed", Kind::kDecoded, DosDecoder::kSqueeze},
    // ARC 4's crunching with a hashed table, before 8 replaced it.
    {DosFormat::kArc, 5, "Crunched", Kind::kDecoded, DosDecoder::kOldCrunch5},
    {DosFormat::kArc, 6, "Crunched", Kind::kDecoded, DosDecoder::kOldCrunch6},
    {DosFormat::kArc, 7, "Crunched", Kind::kDecoded, DosDecoder::kOldCrunch7},
    {DosFormat::kArc, 8, "Crunched", Kind::kDecoded, DosDecoder::kCrunch},
    {DosFormat::kArc, 9, "Squashed", Kind::kDecoded, DosDecoder::kSquash},
    // PAK's own methods, whose layout no published description gives.
    {DosFormat::kArc, 10, "Crushed ", Kind::kRefused, {}},
    {DosFormat::kArc, 11, "Distill ", Kind::kRefused, {}},
    {DosFormat::kZoo, 0, " Stored ", Kind::kStored, {}},
    {DosFormat::kZoo, 1, "  LZW   ", Kind::kDecoded, DosDecoder::kZooLzw},
    {DosFormat::kZoo, 2, " -lh5-  ", Kind::kDecoded, DosDecoder::kLzh5},
};

// A null result means an unknown method: it is listed as "New Type" and refused by DosBeginMember.
const Method* FindMethod(DosFormat format, uint8_t number) {
  for (const Method& m : kMethods) {
    if (m.format == format && m.number == number) return &m;
  }
  return nullptr;
}

// The member's compressed bytes, read from the source.
struct MemberInput : LegacyInput {
  DosSource* source;
  uint64_t at, left;
  // Clamping to left keeps a decoder from running into the next member's header. A short read
  // moves at and left by what came, so the next call resumes there; 0 means the compressed bytes
  // are used up.
  ptrdiff_t Read(uint8_t* buffer, size_t n) override {
    if (n > left) n = static_cast<size_t>(left);
    if (n == 0) return 0;
    ptrdiff_t got = source->ReadAt(at, buffer, n);
    if (got > 0) {
      at += static_cast<size_t>(got);
      left -= static_cast<size_t>(got);
    }
    return got;
  }
};

// Passes the decoded bytes on, summing their CRC.
struct CheckedOutput : LegacyOutput {
  LegacyOutput* out;
  bool crc16;
  // Holds either width; a CRC-16 sits in the low 16 bits, and both kinds start from 0.
  uint32_t crc;
  bool Write(const uint8_t* buffer, size_t n) override {
    if (crc16) {
      crc = Crc16(static_cast<uint16_t>(crc), buffer, n);
    } else {
      crc = Crc32(crc, buffer, n);
    }
    return out->Write(buffer, n);
  }
};

// The member being read.
struct Member {
  // DosContinue takes no arguments, so the decoder goes on using the in and out given to DosBegin;
  // they must stay in place between steps.
  MemberInput in;
  CheckedOutput out;
  bool stored;
  uint64_t storedLeft;
  uint32_t crc;
  bool active;
};

Member M;

// Copies up to a step of a stored member through.
DosResult StepStored(bool& done) {
  static uint8_t buffer[kDosStepBytes];
  done = false;
  // Done is reported by a call of its own: with full reads, 70000 bytes go as 32768, 32768 and
  // 4464, and a fourth call finds nothing left. An empty member is done at the first.
  if (M.storedLeft == 0) {
    done = true;
    return DosResult::kOk;
  }
  size_t want = M.storedLeft < sizeof buffer ? static_cast<size_t>(M.storedLeft) : sizeof buffer;
  ptrdiff_t got = M.in.Read(buffer, want);
  // Bytes are still owed here, so an end of input is as much an error as a failed read.
  if (got <= 0) return DosResult::kDataError;
  M.storedLeft -= static_cast<size_t>(got);
  if (!M.out.Write(buffer, static_cast<size_t>(got))) return DosResult::kOutputError;
  return DosResult::kOk;
}

}  // namespace

void DosStart(DosWalk& walk, DosFormat format, DosSource& source) {
  // The header readers rely on the zeros: ArjNext looks for the main header while started is
  // false, and counts headers in guard.
  memset(&walk, 0, sizeof walk);
  walk.format = format;
  walk.end = source.Size();
}

DosStatus DosNext(DosSource& source, DosWalk& walk, DosEntry& entry) {
  switch (walk.format) {
    case DosFormat::kArj:
      return ArjNext(source, walk, entry);
    case DosFormat::kArc:
      return ArcNext(source, walk, entry);
    case DosFormat::kZoo:
      return ZooNext(source, walk, entry);
  }
  return DosStatus::kNotArchive;
}

bool DosSniff(const uint8_t* data, size_t n, DosFormat& format) {
  // The strictest test goes first: ARJ needs a matching CRC-32, ZOO four fixed bytes, ARC just a
  // plausible header. format is left alone when nothing fits.
  if (ArjHeaderAt(data, n)) {
    format = DosFormat::kArj;
    return true;
  }
  if (n >= 24 && Le32(data + 20) == 0xfdc4a7dc) {
    format = DosFormat::kZoo;
    return true;
  }
  // ARC has no signature beyond the mark: a method byte, then a name of
  // printable characters ended by a NUL within its 13 bytes (or the end mark
  // of an empty archive).
  if (n >= 2 && data[0] == 0x1a && data[1] == 0 && n == 2) {
    format = DosFormat::kArc;
    return true;
  }
  if (n < 29 || data[0] != 0x1a || data[1] == 0 || data[1] > 11) return false;
  unsigned i = 2;
  while (i < 15 && data[i] > 0x20 && data[i] < 0x7f) i++;
  // The name fills data[2] to data[14], so "A.TXT" stops at i = 7, where the NUL must be. Stopping
  // at 2 means an empty name, reaching 15 one with no NUL.
  if (i == 2 || i == 15 || data[i] != 0) return false;
  format = DosFormat::kArc;
  return true;
}

const char* DosMethodName(DosFormat format, uint8_t method) {
  const Method* m = FindMethod(format, method);
  return m ? m->name : "New Type";
}

DosResult DosBeginMember(DosSource& source, DosFormat format, const DosEntry& entry, LegacyOutput& out) {
  // Cleared first, so that after a refusal DosContinueMember fails instead of resuming the
  // previous member.
  M.active = false;
  const Method* m = FindMethod(format, entry.method);
  if (entry.refusal != DosRefusal::kNone || !m || m->kind == Kind::kRefused) return DosResult::kRefused;
  M.in.source = &source;
  M.in.at = entry.dataOffset;
  M.in.left = entry.compressedSize;
  M.out.out = &out;
  M.out.crc16 = format != DosFormat::kArj;
  M.out.crc = 0;
  M.crc = entry.crc;
  M.stored = m->kind == Kind::kStored;
  M.storedLeft = entry.size;
  // A stored member's two sizes are one.
  if (M.stored && entry.size != entry.compressedSize) return DosResult::kDataError;
  if (!M.stored) DosBegin(m->decoder, entry.compressedSize, entry.size, M.in, M.out);
  M.active = true;
  return DosResult::kOk;
}

DosResult DosContinueMember(bool& done) {
  done = false;
  if (!M.active) return DosResult::kDataError;
  DosResult result = DosResult::kOk;
  if (M.stored) {
    result = StepStored(done);
  } else {
    switch (DosContinue()) {
      case DosStep::kPending:
        break;
      case DosStep::kDone:
        done = true;
        break;
      case DosStep::kDataError:
        result = DosResult::kDataError;
        break;
      case DosStep::kOutputError:
        result = DosResult::kOutputError;
        break;
    }
  }
  // The CRC is known only at the end, when the output has already been written, so a caller must
  // not rely on the bytes before done comes with kOk.
  if (result == DosResult::kOk && done && M.out.crc != M.crc) result = DosResult::kCrcError;
  // After any ending, a further call returns kDataError until another member is begun.
  if (result != DosResult::kOk || done) M.active = false;
  return result;
}

// An empty member still takes one pass through the loop, which checks its CRC.
DosResult DosExtract(DosSource& source, DosFormat format, const DosEntry& entry, LegacyOutput& out) {
  DosResult result = DosBeginMember(source, format, entry, out);
  bool done = false;
  while (result == DosResult::kOk && !done) result = DosContinueMember(done);
  return result;
}
