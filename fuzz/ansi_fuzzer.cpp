// The escape interpreter and the console under arbitrary caller output: after
// every byte the cursor must be inside the window and the window on the screen.
// The first four bytes choose the window (left, top, right, bottom), as the
// door narrows it for the status bar; the rest is written a byte at a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/ansi.h"
#include "console/local.h"
#include "host/system.h"
#include "host/console.h"

namespace {

bool Between(uint8_t low, uint8_t value, uint8_t high) { return low <= value && value <= high; }

void CheckCursor(size_t at) {
  bool windowOnScreen = WindowTopLeft.column <= WindowBottomRight.column &&
                        WindowTopLeft.row <= WindowBottomRight.row &&
                        WindowBottomRight.column <= ScreenLimit.column && WindowBottomRight.row <= ScreenLimit.row;
  bool cursorInWindow = Between(WindowTopLeft.column, LocalCursor.column, WindowBottomRight.column) &&
                        Between(WindowTopLeft.row, LocalCursor.row, WindowBottomRight.row);
  if (windowOnScreen && cursorInWindow && EscapeBuffer.Length() < EscapeBuffer.Capacity()) return;
  std::fprintf(stderr, "after byte %zu: window %d,%d-%d,%d cursor %d,%d escape length %d\n", at,
               WindowTopLeft.column, WindowTopLeft.row, WindowBottomRight.column, WindowBottomRight.row,
               LocalCursor.column, LocalCursor.row, EscapeBuffer.Length());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A BEL waits on the clock; a fake one moves on at every idle.
  HostFakeTicks(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BiosSetMode(3);
  LocalInit();
  SgrBold = false;
  SavedColumn = SavedRow = 0;
  if (size < 4) return 0;
  LocalWindow(data[0] % 82, data[1] % 27, data[2] % 82, data[3] % 27);
  CheckCursor(3);
  for (size_t i = 4; i < size; i++) {
    LocalWriteChar(data[i]);
    CheckCursor(i);
  }
  return 0;
}
