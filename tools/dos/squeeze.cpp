// ARC's packing (method 3) and squeeze (method 4). A squeezed member starts
// with its tree: a 16-bit node count, then per node the two children as
// signed 16-bit values, a node's index when not negative, else -(value + 1)
// for a leaf; leaf 256 ends the data. Bits are taken low bit first. Both
// methods' output then goes through the run-length unpacking.
#include <cstdint>

#include "tools/dos/msbits.h"
#include "tools/dos/rle90.h"
#include "tools/dos/steps.h"
#include "tools/legacy/bitreader.h"

namespace {

constexpr unsigned kMaxNodes = 256;  // a tree over 257 leaves
constexpr int kEndLeaf = 256;

struct State {
  BitReader bits;
  ByteReader bytes;
  Window<4096> out;
  Rle90 runs;
  bool squeezed;
  bool ended;       // the tree's end leaf was read
  bool broken;      // the tree itself is damaged
  unsigned nodes;
  int16_t child[kMaxNodes][2];
};

State S;

void Start(uint64_t size, LegacyOutput& out) {
  S.out.Start(out, size);
  S.runs.Start(S.out);
  S.ended = S.broken = false;
  S.nodes = 0;
}

// The next byte of the packed runs: -1 at the end of the data, -2 on damage.
int NextPacked() {
  if (!S.squeezed) return S.bytes.Next();
  if (S.ended || S.nodes == 0) return -1;  // no nodes: the data is empty
  int node = 0;
  do {
    node = S.child[node][S.bits.Bits(1)];
  } while (node >= 0 && !S.bits.Bad());
  if (S.bits.Bad()) return -2;
  int leaf = -(node + 1);
  if (leaf == kEndLeaf) {
    S.ended = true;
    return -1;
  }
  return leaf;
}

}  // namespace

void BeginRle90(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out) {
  S.bytes.Start(in, compressedSize);
  S.squeezed = false;
  Start(size, out);
}

void BeginSqueeze(uint64_t compressedSize, uint64_t size, LegacyInput& in, LegacyOutput& out) {
  S.bits.Start(in, compressedSize);
  S.squeezed = true;
  Start(size, out);
  S.nodes = S.bits.Bits(16);
  if (S.nodes > kMaxNodes) {
    S.broken = true;
    return;
  }
  for (unsigned n = 0; n < S.nodes; n++) {
    for (int side = 0; side < 2; side++) {
      int16_t value = static_cast<int16_t>(S.bits.Bits(16));
      // A child must be a leaf of a byte or the end, or a node that exists.
      if (value < -(kEndLeaf + 1) || value >= static_cast<int>(S.nodes)) S.broken = true;
      S.child[n][side] = value;
    }
  }
  if (S.bits.Bad()) S.broken = true;
}

DosStep StepPacked() {
  if (S.broken) return DosStep::kDataError;
  uint64_t pause = S.out.total + kDosStepBytes;
  while (!S.out.Full()) {
    if (S.out.total >= pause) return DosStep::kPending;
    int byte = NextPacked();
    if (byte == -1) break;
    if (byte < 0 || !S.runs.Put(static_cast<uint8_t>(byte))) return DosStep::kDataError;
    if (S.out.failed) return DosStep::kOutputError;
  }
  return FinishWindow(S.out);
}
