// The decoders of the DOS archivers' methods, each bounded by the member's
// compressed size (what it may read) and original size (what it may write).
// A damaged stream ends as a data error, in time bounded by the sizes.
//
// A decoder starts with DosBegin and then runs in steps of about
// kDosStepBytes of output (DosContinue), so that a reader can hand its
// output out as it comes with no more than a window held; the Decode
// functions below run one to its end.
#pragma once

#include <cstdint>

#include "tools/legacy/legacy.h"

enum class DosDecoder {
  kLzhArj,      // ARJ's methods 1 to 3: the lh family with a 26 KiB dictionary
  kLzh5,        // ZOO's method 2, LHA's -lh5-: 8 KiB
  kArjFastest,  // ARJ's method 4
  kRle90,       // ARC's packing (3)
  kSqueeze,     // ARC's squeeze (4)
  kCrunch,      // ARC's crunch (8)
  kSquash,      // ARC's squash (9)
  kZooLzw,      // ZOO's method 1
  kOldCrunch5,  // ARC's crunching before version 5: 12-bit codes placed by a hash
  kOldCrunch6,  // the same after packing runs
  kOldCrunch7,  // the same with the faster hash
};

enum class DosStep { kPending, kDone, kDataError, kOutputError };

constexpr uint64_t kDosStepBytes = 32768;

// One decoder runs at a time: beginning another abandons the one before.
void DosBegin(DosDecoder decoder, uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out);
DosStep DosContinue();

// Runs a decoder to its end.
LegacyResult DosDecode(DosDecoder decoder, uint64_t compressedSize, uint64_t size, LegacyInput& in,
                       LegacyOutput& out);

// The lh family: LZ77 with Huffman-coded literals, lengths and positions, in
// blocks that carry their own codes. positionCodes and positionBits differ by
// dictionary: ARJ's methods 1 to 3 use 17 and 5, lh5 uses 14 and 4.
LegacyResult DecodeLzh(unsigned positionCodes, unsigned positionBits, uint64_t compressedSize,
                       uint64_t size, LegacyInput& in, LegacyOutput& out);
// ARJ's method 4: LZ77 with lengths and positions in unary-prefixed widths.
LegacyResult DecodeArjFastest(uint64_t compressedSize, uint64_t size, LegacyInput& in,
                              LegacyOutput& out);
// ARC's packing: runs of one byte written as the byte, 90h and a count.
LegacyResult DecodeRle90(uint64_t compressedSize, uint64_t size, LegacyInput& in,
                         LegacyOutput& out);
// ARC's squeeze: a Huffman tree stored as nodes, then the packing above.
LegacyResult DecodeSqueeze(uint64_t compressedSize, uint64_t size, LegacyInput& in,
                           LegacyOutput& out);
// ARC's crunch (method 8: 9 to 12 bits, then unpacked) and squash (method 9:
// 9 to 13 bits), LZW with compress's code groups.
LegacyResult DecodeCrunch(bool squashed, uint64_t compressedSize, uint64_t size, LegacyInput& in,
                          LegacyOutput& out);
// ZOO's LZW (method 1): 9 to 13 bits, 256 clears, 257 ends.
LegacyResult DecodeZooLzw(uint64_t compressedSize, uint64_t size, LegacyInput& in,
                          LegacyOutput& out);
