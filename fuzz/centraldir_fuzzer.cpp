// The central-directory reader over a file of arbitrary bytes: the walk from
// the first entry, as a listing makes it, must end (with a fault line, or at
// the end record) without reading outside what it holds; the count of each
// entry's namesakes finds the entry itself.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_door.h"
#include "zip/centraldir.h"

namespace {

ScriptedLine caller;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = std::string(fuzzdoor::ScratchDir()) + "/X.ZIP";
  fuzzdoor::WriteFile(path, data, size);
  fuzzdoor::NewFilesClosed closer;
  fuzzdoor::FreshCall(&caller);
  caller.hangUpWhenIdle = false;
  caller.sent.clear();

  ZipName = "X.ZIP";
  ZipPath = path.c_str();
  LocateNeeded = true;
  NotZip = false;
  RecordSig = 0;
  FirstEntry = true;
  // Every entry takes at least its 46 fixed bytes of the file, so a walk
  // with more entries than that allows has gone round in a loop.
  const size_t most = size / 46 + 1;
  size_t entries = 0;
  bool ended = EndsProcess([&] {
    while (NextEntry()) {
      if (++entries > most) std::abort();
      // The quiet count of an entry's namesakes reads the same directory on its own.
      if (EntriesNamed(MemberName) < 1) std::abort();
    }
  });
  // The file opens and is read, so no read may end the program.
  if (ended) std::abort();
  ZipFile.handle = -1;
  return 0;
}
