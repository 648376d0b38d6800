// The file-area list (FLSEARCH.CTL) over any bytes: each area line gives a
// directory word and a level, and the walk ends at the end of the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_door.h"
#include "select/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = std::string(fuzzdoor::ScratchDir()) + "/FLSEARCH.CTL";
  fuzzdoor::WriteFile(path, data, size);
  fuzzdoor::NewFilesClosed closer;
  if (TextOpen(path.c_str(), &CtlFile) != 0) std::abort();
  // An area takes at least one byte of its own, so more areas than bytes
  // means the walk has stopped moving through the file.
  size_t areas = 0;
  bool ended = EndsProcess([&] {
    while (NextArea()) {
      if (AreaDir.Empty() || ++areas > size) std::abort();
    }
  });
  if (ended) std::abort();
  TextClose(&CtlFile);
  return 0;
}
