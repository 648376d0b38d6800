// Readers of the DOS archive formats that no common library reads (ARJ, ARC
// with PAK's additions, ZOO): a walk over an archive's headers that hands out
// one member at a time, and the decoding of a member's data with its check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/legacy/legacy.h"

enum class DosFormat { kArj, kArc, kZoo };

// Where a reader takes the archive's bytes from: a file, or memory in tests.
struct DosSource {
  // Reads up to n bytes at offset; the count read (short at the end), -1 on error.
  virtual ptrdiff_t ReadAt(uint64_t offset, uint8_t* buffer, size_t n) = 0;
  virtual uint64_t Size() = 0;
};

// Why a member cannot be decoded, though it is listed.
enum class DosRefusal {
  kNone,
  kEncrypted,  // ARJ's garbled members
  kSplit,      // an ARJ member continued in another volume
  kMethod,     // a method not decoded here (PAK's crush and distill, ARC's oldest crunch)
};

constexpr size_t kDosNameMax = 255;

struct DosEntry {
  char name[kDosNameMax + 1];  // as stored, NUL-ended, with "/" between path parts
  unsigned nameLength;
  uint8_t method;              // the format's own method number
  uint64_t dataOffset;         // where the compressed data starts
  uint32_t compressedSize;
  uint32_t size;
  uint32_t crc;                // CRC-32 (ARJ) or CRC-16 (ARC, ZOO) of the data
  uint16_t date, time;         // DOS packed
  uint8_t attributes;          // DOS attributes where stored, else 0
  bool text;                   // the archiver judged it text (ARJ)
  DosRefusal refusal;
};

enum class DosStatus {
  kEntry,        // entry holds the next member
  kEnd,          // the archive's end was reached
  kDamaged,      // a header is cut short, fails its check or points outside the file
  kMultiVolume,  // an ARJ archive that is one volume of several
  kNotArchive,   // the file does not start as the format does
};

// The state of one walk; start it with DosStart.
struct DosWalk {
  DosFormat format;
  uint64_t next;        // offset of the next header
  uint64_t end;         // the archive's size
  bool started;         // the archive's own header has been read
  unsigned guard;       // headers read, against directories that loop
  char comment[256];    // the archive's comment (ARJ), cut to 255 bytes
  unsigned commentLength;
};

void DosStart(DosWalk& walk, DosFormat format, DosSource& source);

// The next member; directories, labels and deleted entries are skipped.
DosStatus DosNext(DosSource& source, DosWalk& walk, DosEntry& entry);

// The format whose signature the first bytes show, if any: ARJ's header mark
// 60h EAh with a valid header, ZOO's tag, ARC's 1Ah and a method byte.
bool DosSniff(const uint8_t* data, size_t n, DosFormat& format);

// The 8-character method name for listings.
const char* DosMethodName(DosFormat format, uint8_t method);

enum class DosResult { kOk, kDataError, kCrcError, kOutputError, kRefused };

// Decodes the member's data into out and checks its CRC.
DosResult DosExtract(DosSource& source, DosFormat format, const DosEntry& entry,
                     LegacyOutput& out);

// The same in steps, for readers that hand the data out as it comes: begin,
// then continue until done is set or the result is not kOk; each step writes
// at most a few tens of KiB to out. One member is read at a time.
DosResult DosBeginMember(DosSource& source, DosFormat format, const DosEntry& entry, LegacyOutput& out);
DosResult DosContinueMember(bool& done);
