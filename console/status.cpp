// The sysop's status bar on rows 24 and 25, under the main window of rows 1 to 23.
#include "console/status.h"

#include "call/settings.h"
#include "console/local.h"
#include "host/console.h"
#include "text/format.h"

void ShowStatus(bool show) {
  uint8_t column = LocalColumn(), row = LocalRow(), attr = LocalAttr;
  LocalWindow(1, 24, 80, 25);
  if (show) {
    // Black on light grey, whatever the attribute was.
    LocalSetBackground(7);
    LocalSetForeground(0);
    LocalClearWindow();
    // Each field at its column; a long one runs on until the next overwrites it.
    LocalWriteRaw(UserFirstName + " " + UserLastName);
    LocalGoto(37, 1);
    LocalWriteRaw(UserCity);
    LocalGoto(64, 1);
    if (BaudRate == 0)
      LocalWriteRaw("Local");
    else
      LocalWriteRaw("B=" + UnsignedToStr(BaudRate));
    LocalWriteRaw("  S=" + IntToStr(SecurityLevel));
    LocalGoto(1, 2);
    LocalWriteRaw("Alt --> C=Chat  J=Jump  H=HangUp");
    LocalGoto(64, 2);
    LocalWriteRaw("(Graphics ");
    LocalWriteRaw(Graphics != 0 ? "On)" : "Off)");
  } else {
    LocalSetBackground(0);
    LocalClearWindow();
  }
  LocalWindow(1, 1, 80, 23);
  LocalAttr = attr;
  // Refused when the cursor was not inside rows 1 to 23; it then stays at the top left.
  LocalGoto(column, row);
}

// After a child program: when its cursor ended below the main window, the
// screen is scrolled so that its last line stands on row 22 and the bar is drawn again.
void StatusRestore() {
  if (LocalSyncCursor()) return;
  uint8_t row, column;
  BiosGetCursor(&row, &column);
  uint8_t c = static_cast<uint8_t>(column + 1), r = static_cast<uint8_t>(row + 1);
  LocalWindow(1, 1, 80, r);
  LocalGoto(c, r);
  for (int i = 23; i <= r; i++) LocalWriteLn("");
  LocalGoto(1, 23);
  ShowStatus(true);
}

void ShowTransferStatus(const Text& text) {
  constexpr int kFirst = 35, kWidth = 28;  // columns 35 to 62 of row 25 are free
  uint8_t column = LocalColumn(), row = LocalRow(), attr = LocalAttr;
  LocalWindow(1, 24, 80, 25);
  LocalSetBackground(7);
  LocalSetForeground(0);
  LocalGoto(kFirst, 2);
  Text field = text.Sub(0, kWidth);
  while (field.Length() < kWidth) field += " ";
  LocalWriteRaw(field);
  LocalWindow(1, 1, 80, 23);
  LocalAttr = attr;
  LocalGoto(column, row);
  HostVideoFlush();
}
