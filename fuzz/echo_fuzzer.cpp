// The echo held back while no sysop screen is attached against the echo
// written at once: for arbitrary caller output, written in runs as the door
// sends it, the screen's cells, both cursors, the attribute and the escape
// state must come out the same. The first four bytes choose the window; the
// rest, three times over so that lines scroll away, goes out a run a line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/ansi.h"
#include "console/local.h"
#include "host/console.h"
#include "host/system.h"

namespace {

// Everything the echo may have changed, as one string.
std::string State() {
  LocalCatchUp();
  std::string s;
  for (int r = 0; r < kScreenRows; r++)
    s.append(reinterpret_cast<const char*>(VideoCells[r]), kScreenColumns * sizeof(VideoCell));
  uint8_t row, column;
  BiosGetCursor(&row, &column);
  uint8_t fields[] = {row, column, LocalCursor.row, LocalCursor.column, LocalAttr, InEscape, SgrBold,
                      SavedColumn, SavedRow};
  s.append(reinterpret_cast<const char*>(fields), sizeof fields);
  s.append(EscapeBuffer.Data(), static_cast<size_t>(EscapeBuffer.Length()));
  return s;
}

std::string Echo(const uint8_t* data, size_t size, bool held) {
  HostSetVideoHeadlessForTest(held);
  BiosSetMode(3);
  LocalInit();
  SgrBold = false;
  SavedColumn = SavedRow = 0;
  LocalWindow(data[0] % 82, data[1] % 27, data[2] % 82, data[3] % 27);
  for (int pass = 0; pass < 3; pass++) {
    for (size_t at = 4; at < size;) {
      const void* lineFeed = std::memchr(data + at, '\n', size - at);
      size_t end = lineFeed ? static_cast<size_t>(static_cast<const uint8_t*>(lineFeed) - data) + 1 : size;
      LocalWriteRun(data + at, static_cast<int>(end - at));
      at = end;
    }
  }
  std::string state = State();
  HostSetVideoHeadlessForTest(false);
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A BEL waits on the clock; a fake one moves on at every idle.
  HostFakeTicks(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  if (Echo(data, size, false) != Echo(data, size, true)) {
    std::fprintf(stderr, "the held echo shows another screen than the echo at once\n");
    std::abort();
  }
  return 0;
}
