// The local console: a window, a cursor and an attribute kept by the door,
// drawn only through the video BIOS. Escape sequences go to the interpreter.
#include "console/local.h"

#include <cstring>

#include "console/ansi.h"
#include "host/console.h"
#include "host/system.h"
#include "text/scan.h"

uint8_t LocalAttr = 7;
ScreenPos WindowTopLeft = {0, 0};
ScreenPos WindowBottomRight = {79, 24};
ScreenPos LocalCursor = {0, 0};
ScreenPos ScreenLimit = {79, 24};
uint16_t VideoMode = 3;
uint8_t SavedSpeakerBits;

namespace {

// The PIT's input clock; a divisor above 16 bits (below 19 Hz) cannot be loaded.
constexpr uint32_t kTimerClock = 1193180;
constexpr uint16_t kLowestTone = 19;

bool TextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

void PlaceCursor() { BiosSetCursor(LocalCursor.row, LocalCursor.column); }

// Scrolls the window up one line, the new line blank in LocalAttr.
void ScrollWindow() {
  BiosScrollUp(1, LocalAttr, WindowTopLeft.row, WindowTopLeft.column, WindowBottomRight.row,
               WindowBottomRight.column);
}

uint8_t Width() { return static_cast<uint8_t>(WindowBottomRight.column - WindowTopLeft.column + 1); }
uint8_t Height() { return static_cast<uint8_t>(WindowBottomRight.row - WindowTopLeft.row + 1); }

// Echo held back while nobody can see the screen (HostVideoHeadless): a long
// text read to the end costs a copy, and only the lines still on the screen
// when it is looked at are written.
constexpr int kHeldSize = 32768;
uint8_t held[kHeldSize];
int heldLength = 0;

void WriteRunNow(const uint8_t* data, int count);

// Whether data[0, count) starts with a plain line: printable characters,
// then CR LF. Written from the left of the window's last row, such a line
// scrolls the window at least once, changes nothing but the window's cells
// and leaves the cursor where it started. Gives its length with the line
// end, else 0.
int PlainLine(const uint8_t* data, int count) {
  int n = FirstBelow(data, count, ' ');
  if (n + 2 > count || data[n] != '\r' || data[n + 1] != '\n') return 0;
  return n + 2;
}

// Writes the held echo. From the left of the window's last row, a run of
// plain lines longer than the window is high leaves only its last lines on
// the screen, whatever was there before: the lines before them are skipped.
void CatchUp() {
  if (heldLength == 0) return;
  int count = heldLength;
  heldLength = 0;  // what writing the held bytes calls must not write them again
  const uint8_t* data = held;
  int height = Height();
  int plain = 0;  // bytes ahead already known to be plain lines
  while (count > 0) {
    if (plain == 0 && !InEscape && LocalCursor.row == WindowBottomRight.row &&
        LocalCursor.column == WindowTopLeft.column) {
      int starts[kScreenRows + 1];  // the last height + 1 plain lines' starts, a ring
      int lines = 0;
      for (int n; (n = PlainLine(data + plain, count - plain)) > 0; plain += n) starts[lines++ % (height + 1)] = plain;
      if (lines > height) {
        int keep = starts[(lines - height) % (height + 1)];
        data += keep;
        count -= keep;
        plain -= keep;
      }
    }
    const void* lineFeed = std::memchr(data, '\n', static_cast<size_t>(count));
    int n = lineFeed ? static_cast<int>(static_cast<const uint8_t*>(lineFeed) - data) + 1 : count;
    WriteRunNow(data, n);
    data += n;
    count -= n;
    plain = plain > n ? plain - n : 0;
  }
}

// The mode's screen size, the whole screen as window, the cursor where the
// hardware has it, attribute 7; the hardware cursor does not move.
void SetUpForMode() {
  ScreenLimit = {static_cast<uint8_t>(VideoMode <= 1 ? 39 : 79), 24};
  WindowTopLeft = {0, 0};
  WindowBottomRight = ScreenLimit;
  BiosGetCursor(&LocalCursor.row, &LocalCursor.column);
  LocalAttr = 7;
}

}  // namespace

void LocalInit() {
  CatchUp();
  HostVideoSetCatchUp(CatchUp);
  EscapeClear();
  VideoMode = BiosVideoMode;
  if (TextMode(BiosVideoMode))
    SetUpForMode();
  else
    LocalSetMode(3);
}

void LocalSetMode(uint8_t mode) {
  CatchUp();
  if (!TextMode(mode)) return;
  BiosSetMode(mode);
  VideoMode = mode;
  SetUpForMode();
}

void LocalWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  CatchUp();
  if (left > right || top > bottom || left < 1 || top < 1 || right > ScreenLimit.column + 1 ||
      bottom > ScreenLimit.row + 1)
    return;
  WindowTopLeft = {static_cast<uint8_t>(left - 1), static_cast<uint8_t>(top - 1)};
  WindowBottomRight = {static_cast<uint8_t>(right - 1), static_cast<uint8_t>(bottom - 1)};
  LocalCursor = WindowTopLeft;
  PlaceCursor();
}

void LocalGoto(uint8_t column, uint8_t row) {
  CatchUp();
  if (column == 0 || row == 0 || column > Width() || row > Height()) return;
  LocalCursor = {static_cast<uint8_t>(WindowTopLeft.column + column - 1),
                 static_cast<uint8_t>(WindowTopLeft.row + row - 1)};
  PlaceCursor();
}

uint8_t LocalColumn() {
  CatchUp();
  return static_cast<uint8_t>(LocalCursor.column - WindowTopLeft.column + 1); }
uint8_t LocalRow() {
  CatchUp();
  return static_cast<uint8_t>(LocalCursor.row - WindowTopLeft.row + 1); }

void LocalClearWindow() {
  CatchUp();
  BiosScrollUp(0, LocalAttr, WindowTopLeft.row, WindowTopLeft.column, WindowBottomRight.row,
               WindowBottomRight.column);
  LocalCursor = WindowTopLeft;
  PlaceCursor();
}

void LocalClearEol() {
  CatchUp();
  BiosWriteCharAttr(' ', LocalAttr, static_cast<uint16_t>(WindowBottomRight.column - LocalCursor.column + 1));
}

// Foreground, intensity and blink from the value; the background stays.
void LocalSetForeground(uint8_t colour) {
  CatchUp();
  if (colour & 0x70) return;
  LocalAttr = static_cast<uint8_t>((LocalAttr & 0x70) | colour);
}

// The background from the value; foreground, intensity and blink stay.
void LocalSetBackground(uint8_t colour) {
  CatchUp();
  if (colour >= 8) return;
  LocalAttr = static_cast<uint8_t>((colour << 4) | (LocalAttr & 0x8F));
}

void LocalWriteChar(uint8_t c) {
  CatchUp();
  if (InEscape) {
    EscapeFeed(c);
    return;
  }
  switch (c) {
    case 27:  // ESC: a sequence opens
      InEscape = true;
      break;
    case 7:  // BEL
      LocalTone(700);
      LocalWait(400);
      LocalToneOff();
      break;
    case 8:  // BS: one column left, nothing erased
      LocalGoto(static_cast<uint8_t>(LocalColumn() - 1), LocalRow());
      break;
    case 9:  // TAB: the next column that is a multiple of 8
      LocalGoto(static_cast<uint8_t>((LocalColumn() / 8 + 1) * 8), LocalRow());
      break;
    case 10:  // LF: down a row, or scroll on the last one; the column stays
      if (LocalCursor.row < WindowBottomRight.row) {
        LocalCursor.row++;
        PlaceCursor();
      } else {
        ScrollWindow();
      }
      break;
    case 13:  // CR
      LocalGoto(1, LocalRow());
      break;
    default:
      BiosWriteCharAttr(c, LocalAttr, 1);
      if (LocalCursor.column == WindowBottomRight.column) {
        LocalNewLine();
      } else {
        LocalCursor.column++;
        PlaceCursor();
      }
      break;
  }
}

void LocalWriteRun(const uint8_t* data, int count) {
  if (count <= 0) return;
  // A bell sounds and waits when it comes, so it is never held back.
  if (HostVideoHeadless() && std::memchr(data, 7, static_cast<size_t>(count)) == nullptr) {
    if (count > kHeldSize - heldLength) CatchUp();
    if (count <= kHeldSize) {
      std::memcpy(held + heldLength, data, static_cast<size_t>(count));
      heldLength += count;
      return;
    }
  }
  CatchUp();
  WriteRunNow(data, count);
}

void LocalCatchUp() { CatchUp(); }

namespace {

void WriteRunNow(const uint8_t* data, int count) {
  int i = 0;
  while (i < count) {
    if (InEscape || data[i] < ' ') {
      LocalWriteChar(data[i++]);
      continue;
    }
    // Up to the next control character, and no further than the window's right edge.
    int room = WindowBottomRight.column - LocalCursor.column + 1;
    int n = FirstBelow(data + i, count - i < room ? count - i : room, ' ');
    BiosWriteString(LocalCursor.row, LocalCursor.column, data + i, static_cast<uint16_t>(n), LocalAttr);
    i += n;
    if (n == room) {
      LocalNewLine();
    } else {
      LocalCursor.column = static_cast<uint8_t>(LocalCursor.column + n);
      PlaceCursor();
    }
  }
}

}  // namespace

void LocalWrite(const Text& text) {
  for (int i = 0; i < text.Length(); i++) LocalWriteChar(text[i]);
}

void LocalWriteLn(const Text& text) {
  LocalWrite(text);
  LocalNewLine();
}

void LocalNewLine() {
  CatchUp();
  if (LocalCursor.row < WindowBottomRight.row)
    LocalCursor.row++;
  else
    ScrollWindow();
  LocalCursor.column = WindowTopLeft.column;
  PlaceCursor();
}

// Writes the characters as glyphs, none interpreted, ending at the window's last column.
void LocalWriteRaw(const Text& text) {
  CatchUp();
  for (int i = 0; i < text.Length(); i++) {
    BiosWriteCharAttr(text[i], LocalAttr, 1);
    if (LocalCursor.column == WindowBottomRight.column) return;
    LocalCursor.column++;
    PlaceCursor();
  }
}

// Takes the hardware cursor as the console's when it lies inside the window.
bool LocalSyncCursor() {
  CatchUp();
  ScreenPos hardware;
  BiosGetCursor(&hardware.row, &hardware.column);
  if (hardware.column < WindowTopLeft.column || hardware.column > WindowBottomRight.column ||
      hardware.row < WindowTopLeft.row || hardware.row > WindowBottomRight.row)
    return false;
  LocalCursor = hardware;
  return true;
}

bool LocalKeyReady() { return DosKeyReady(); }
uint8_t LocalReadKey() { return DosReadKey(); }

void LocalTone(uint16_t frequency) {
  if (frequency < kLowestTone) return;
  uint32_t divisor = kTimerClock / frequency;
  HostPortOut(0x43, 0xB6);  // channel 2, low byte then high byte, square wave
  HostPortOut(0x42, static_cast<uint8_t>(divisor & 0xFF));
  HostPortOut(0x42, static_cast<uint8_t>((divisor >> 8) & 0xFF));
  SavedSpeakerBits = HostPortIn(0x61);
  HostPortOut(0x61, SavedSpeakerBits | 0x03);
}

void LocalToneOff() { HostPortOut(0x61, SavedSpeakerBits); }

// Waits the milliseconds on the tick count; when the count goes back to 0 at
// midnight the target moves with it, so the full number of ticks is waited.
void LocalWait(int32_t milliseconds) {
  // Signed 32-bit arithmetic that may wrap, done unsigned.
  int32_t ticks = static_cast<int32_t>(static_cast<uint32_t>(milliseconds) * 182u) / 10000;
  int32_t start = HostTicks();
  int32_t target = static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(ticks));
  int32_t previous = start;
  for (;;) {
    int32_t now = HostTicks();
    if (now < previous)
      target = static_cast<int32_t>(static_cast<uint32_t>(target) - static_cast<uint32_t>(previous) +
                                    static_cast<uint32_t>(now));
    previous = now;
    if (previous >= target) return;
    HostSleepUntil(target, HostWake::kDeadline);
  }
}
