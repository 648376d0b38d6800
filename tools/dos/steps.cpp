/*
 * Runs one DOS decoder at a time, either in steps or to its end. DosBegin sets up the chosen
 * decoder and stores its step function in Current, and DosContinue calls that function once. The
 * Decode functions do both and loop until the step is no longer pending. Current is shared by both
 * ways in, so beginning a decode replaces one still in progress.
 */
#include "tools/dos/steps.h"

namespace {

constexpr unsigned kArjPositionCodes = 17, kArjPositionBits = 5;
constexpr unsigned kLh5PositionCodes = 14, kLh5PositionBits = 4;

// Null until the first begin, which DosContinue reports as a data error.
DosStep (*Current)() = nullptr;

// Takes the place of a step function that has ended, so a further DosContinue gives kDataError
// even after kDone: the caller must keep the first final result.
DosStep Finished() { return DosStep::kDataError; }

LegacyResult RunToEnd() {
  DosStep step;
  while ((step = DosContinue()) == DosStep::kPending) {
  }
  switch (step) {
    case DosStep::kDone:
      return LegacyResult::kOk;
    case DosStep::kOutputError:
      return LegacyResult::kOutputError;
    default:
      return LegacyResult::kDataError;
  }
}

}  // namespace

// The step functions take no arguments, so in and out must outlive the last step, not just this
// call.
void DosBegin(DosDecoder decoder, uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out) {
  switch (decoder) {
    case DosDecoder::kLzhArj:
      BeginLzh(kArjPositionCodes, kArjPositionBits, compressedSize, size, in, out);
      Current = StepLzh;
      return;
    case DosDecoder::kLzh5:
      BeginLzh(kLh5PositionCodes, kLh5PositionBits, compressedSize, size, in, out);
      Current = StepLzh;
      return;
    case DosDecoder::kArjFastest:
      BeginArjFastest(compressedSize, size, in, out);
      Current = StepArjFastest;
      return;
    case DosDecoder::kRle90:
      BeginRle90(compressedSize, size, in, out);
      Current = StepPacked;
      return;
    case DosDecoder::kSqueeze:
      BeginSqueeze(compressedSize, size, in, out);
      Current = StepPacked;
      return;
    case DosDecoder::kCrunch:
    case DosDecoder::kSquash:
      BeginCrunch(decoder == DosDecoder::kSquash, compressedSize, size, in, out);
      Current = StepLzw;
      return;
    case DosDecoder::kZooLzw:
      BeginZooLzw(compressedSize, size, in, out);
      Current = StepLzw;
      return;
    case DosDecoder::kOldCrunch5:
    case DosDecoder::kOldCrunch6:
    case DosDecoder::kOldCrunch7:
      // Turns the enumerator into a method number by its distance from kOldCrunch5: kOldCrunch6
      // gives 5 + 1 = 6. The three enumerators must therefore stay consecutive and in this order.
      BeginOldCrunch(5 + static_cast<unsigned>(decoder) - static_cast<unsigned>(DosDecoder::kOldCrunch5),
                     compressedSize, size, in, out);
      Current = StepOldCrunch;
      return;
  }
  // A decoder value with no case begins nothing, and the next DosContinue fails.
  Current = Finished;
}

DosStep DosContinue() {
  DosStep step = Current ? Current() : DosStep::kDataError;
  // A decoder that has ended stays ended.
  if (step != DosStep::kPending) Current = Finished;
  return step;
}

LegacyResult DosDecode(DosDecoder decoder, uint64_t compressedSize, uint64_t size, LegacyInput& in,
                       LegacyOutput& out) {
  DosBegin(decoder, compressedSize, size, in, out);
  return RunToEnd();
}

// Takes the position code sizes from the caller, which no DosDecoder value can carry, so it sets
// Current itself before RunToEnd steps through it.
LegacyResult DecodeLzh(unsigned positionCodes, unsigned positionBits, uint64_t compressedSize, uint64_t size,
                       LegacyInput& in, LegacyOutput& out) {
  BeginLzh(positionCodes, positionBits, compressedSize, size, in, out);
  Current = StepLzh;
  return RunToEnd();
}

LegacyResult DecodeArjFastest(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out) {
  return DosDecode(DosDecoder::kArjFastest, compressedSize, size, in, out);
}

LegacyResult DecodeRle90(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out) {
  return DosDecode(DosDecoder::kRle90, compressedSize, size, in, out);
}

LegacyResult DecodeSqueeze(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out) {
  return DosDecode(DosDecoder::kSqueeze, compressedSize, size, in, out);
}

LegacyResult DecodeCrunch(bool squashed, uint64_t compressedSize, uint64_t size, LegacyInput& in,
                          LegacyOutput& out) {
  return DosDecode(squashed ? DosDecoder::kSquash : DosDecoder::kCrunch, compressedSize, size, in, out);
}

LegacyResult DecodeZooLzw(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out) {
  return DosDecode(DosDecoder::kZooLzw, compressedSize, size, in, out);
}
