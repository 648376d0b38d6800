// ARC's crunching before version 5 (methods 5 to 7): LZW with fixed 12-bit
// codes, packed two to three bytes high bits first, where a string's code is
// the slot of a 4096-slot table that a hash of its prefix's code and its last
// byte picks. A taken slot sends the string to the end of that slot's chain
// of links, and from there to the first free slot 101 further on. The table
// starts with the 256 bytes, each placed the same way with no prefix, and
// takes no more strings once full; there is no clear code. Method 5 hashes
// by squaring, 6 does too and packs runs first, 7 packs runs and multiplies.
#include <cstdint>

#include "tools/dos/msbits.h"
#include "tools/dos/rle90.h"
#include "tools/dos/steps.h"
#include "tools/legacy/bitreader.h"

namespace {

constexpr unsigned kSlots = 4096;
constexpr uint16_t kNoPrefix = 0xffff;
constexpr unsigned kProbeStart = 101;

struct State {
  ByteReader bytes;
  Window<4096> out;
  Rle90 runs;
  bool packed;       // runs were packed before crunching (6, 7)
  bool multiply;     // the hash of method 7
  bool used[kSlots];
  uint16_t link[kSlots];    // the next slot of this slot's chain, 0 at its end
  uint16_t prefix[kSlots];  // the prefix's code, kNoPrefix for a byte
  uint8_t last[kSlots];     // the string's last byte
  unsigned entries;
  uint8_t stack[kSlots];    // a string's bytes, last first, while it is spelled out
  int held;                 // a pair's middle four bits, the second code's top, or -1
  bool started;
  unsigned previous;        // the code read last
  uint8_t first;            // the first byte of its string
};

State S;

// The home slot of a string: DOS ARC's 16-bit sums, squared for methods 5
// and 6 (the middle 12 bits), multiplied for 7.
unsigned Hash(unsigned prefix, unsigned byte) {
  uint32_t sum = (prefix + byte) & 0xffff;
  if (S.multiply) return (sum * 15073u) & (kSlots - 1);
  uint32_t x = sum | 0x0800;
  return ((x * x) >> 6) & (kSlots - 1);
}

// Enters a string; the caller checks that the table has room.
void Add(unsigned prefix, uint8_t byte) {
  unsigned slot = Hash(prefix, byte);
  if (S.used[slot]) {
    for (unsigned steps = 0; S.link[slot] != 0 && steps < kSlots; steps++) slot = S.link[slot];
    unsigned free = (slot + kProbeStart) & (kSlots - 1);
    while (S.used[free]) free = (free + 1) & (kSlots - 1);
    S.link[slot] = static_cast<uint16_t>(free);
    slot = free;
  }
  S.used[slot] = true;
  S.link[slot] = 0;
  S.prefix[slot] = static_cast<uint16_t>(prefix);
  S.last[slot] = byte;
  S.entries++;
}

// The next 12-bit code, -1 at the end of the data.
int NextCode() {
  if (S.held < 0) {
    int high = S.bytes.Next();
    int low = S.bytes.Next();
    if (high < 0 || low < 0) return -1;
    S.held = low & 0x0f;
    return high << 4 | low >> 4;
  }
  int low = S.bytes.Next();
  int code = low < 0 ? -1 : S.held << 8 | low;
  S.held = -1;
  return code;
}

bool Emit(const uint8_t* bytes, size_t n) {
  if (S.packed) return S.runs.PutMany(bytes, n);
  if (n > S.out.Room()) return false;
  for (size_t i = 0; i < n; i++) S.out.Put(bytes[i]);
  return true;
}

// Writes the string of code, or, for a code not yet in the table, the
// previous string and its own first byte; false on a data error.
bool Spell(unsigned code) {
  unsigned length = 0;
  bool repeat = !S.used[code];
  if (repeat) {
    if (!S.started) return false;
    code = S.previous;
  }
  while (S.prefix[code] != kNoPrefix) {
    if (length == kSlots - 1 || !S.used[code]) return false;
    S.stack[length++] = S.last[code];
    code = S.prefix[code];
  }
  if (!S.used[code]) return false;
  uint8_t tail = S.first;
  S.first = S.last[code];
  S.stack[length++] = S.first;
  // The stack holds the string last byte first.
  for (unsigned i = 0; i < length / 2; i++) {
    uint8_t t = S.stack[i];
    S.stack[i] = S.stack[length - 1 - i];
    S.stack[length - 1 - i] = t;
  }
  if (repeat) S.stack[length++] = tail;
  return Emit(S.stack, length);
}

}  // namespace

void BeginOldCrunch(unsigned method, uint64_t compressedSize, uint64_t size, LegacyInput& in,
                    LegacyOutput& out) {
  S.bytes.Start(in, compressedSize);
  S.out.Start(out, size);
  S.runs.Start(S.out);
  S.packed = method != 5;
  S.multiply = method == 7;
  for (unsigned s = 0; s < kSlots; s++) S.used[s] = false;
  S.entries = 0;
  for (unsigned byte = 0; byte < 256; byte++) Add(kNoPrefix, static_cast<uint8_t>(byte));
  S.held = -1;
  S.started = false;
  S.previous = 0;
  S.first = 0;
}

DosStep StepOldCrunch() {
  uint64_t pause = S.out.total + kDosStepBytes;
  while (!S.out.Full()) {
    if (S.out.total >= pause) return DosStep::kPending;
    int code = NextCode();
    if (code < 0) break;
    if (!Spell(static_cast<unsigned>(code))) return DosStep::kDataError;
    if (S.started && S.entries < kSlots) Add(S.previous, S.first);
    S.started = true;
    S.previous = static_cast<unsigned>(code);
    if (S.out.failed) return DosStep::kOutputError;
  }
  return FinishWindow(S.out);
}
