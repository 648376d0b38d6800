// The video BIOS over an in-memory screen of cells. Every change marks its
// row dirty; the terminal drawing (video_terminal.cpp) draws dirty rows lazily.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/console/video.h"
#include "host/console/video_screen.h"

// Each row in its own store at first (constant-initialised, so right before any constructor runs).
constexpr VideoScreen InitialScreen() {
  VideoScreen screen{};
  for (int r = 0; r < kScreenRows; r++) screen.order[r] = static_cast<uint8_t>(r);
  return screen;
}
constinit VideoScreen VideoCells = InitialScreen();
uint8_t BiosVideoMode = 3;
bool VideoRowDirty[kScreenRows];
bool VideoDirty;
uint8_t VideoCursorRow, VideoCursorColumn;

namespace {

constexpr uint8_t kBlankAttribute = 0x07;
void (*catchUpHook)() = nullptr;

// Columns of the current mode: 40 in modes 0 and 1, 80 otherwise.
int ModeColumns() { return BiosVideoMode <= 1 ? 40 : kScreenColumns; }

// Cells of n characters in one attribute, each character spread to its own
// cell: 16 cells to two stores with SSE2, else four cells to one 8-byte store
// where the byte order allows.
void FillCells(VideoCell* cells, const uint8_t* text, int n, uint8_t attribute) {
  static_assert(sizeof(VideoCell) == 2);
  int i = 0;
#if defined(__SSE2__)
  const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
  for (; i + 16 <= n; i += 16) {
    __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_unpacklo_epi8(chars, attributes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i + 8), _mm_unpackhi_epi8(chars, attributes));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t attributes = 0x0100010001000100ull * attribute;  // the attribute in every odd byte
    for (; i + 4 <= n; i += 4) {
      uint32_t four;
      std::memcpy(&four, text + i, 4);
      uint64_t spread = four;
      spread = (spread | (spread << 16)) & 0x0000FFFF0000FFFFull;
      spread = (spread | (spread << 8)) & 0x00FF00FF00FF00FFull;
      spread |= attributes;
      std::memcpy(cells + i, &spread, 8);
    }
  }
  for (; i < n; i++) cells[i] = {text[i], attribute};
}

// A row of blank cells in one attribute.
void BlankRow(VideoCell* cells, uint8_t attribute) {
  for (int i = 0; i < kScreenColumns; i++) cells[i] = {' ', attribute};
}

void MarkRows(int top, int bottom) {
  for (int r = top; r <= bottom; r++) VideoRowDirty[r] = true;
  VideoDirty = true;
}

// Blanks the whole screen in attribute 7, as a mode set does.
void ClearScreen() {
  for (int r = 0; r < kScreenRows; r++) {
    VideoCells.order[r] = static_cast<uint8_t>(r);
    for (auto& cell : VideoCells.store[r]) cell = {' ', kBlankAttribute};
  }
  MarkRows(0, kScreenRows - 1);
}

// Moves the rows top..bottom up by shift rows, full width: the rows' stores
// turn round the ring, and those that come out at the bottom are blanked.
void RotateRows(int top, int bottom, int shift, uint8_t attribute) {
  uint8_t gone[kScreenRows];
  std::memcpy(gone, &VideoCells.order[top], static_cast<size_t>(shift));
  std::memmove(&VideoCells.order[top], &VideoCells.order[top + shift], static_cast<size_t>(bottom - top + 1 - shift));
  std::memcpy(&VideoCells.order[bottom - shift + 1], gone, static_cast<size_t>(shift));
  for (int r = bottom - shift + 1; r <= bottom; r++)
    BlankRow(VideoCells.store[VideoCells.order[r]], attribute);
}

// Teletype's scroll: the whole screen up one line.
void ScrollScreen() { BiosScrollUp(1, kBlankAttribute, 0, 0, kScreenRows - 1, ModeColumns() - 1); }

struct Init {
  Init() { ClearScreen(); }
} init;

}  // namespace

void BiosSetMode(uint8_t mode) {
  BiosVideoMode = mode;
  ClearScreen();
  VideoCursorRow = VideoCursorColumn = 0;
  VideoChanged();
}

void BiosSetCursor(uint8_t row, uint8_t column) {
  // The BIOS keeps any position; one off the screen is simply not shown.
  VideoCursorRow = row;
  VideoCursorColumn = column;
  VideoDirty = true;
  VideoChanged();
}

void HostVideoSetCatchUp(void (*catchUp)()) { catchUpHook = catchUp; }

void HostVideoCatchUp() {
  if (catchUpHook) catchUpHook();
}

void BiosGetCursor(uint8_t* row, uint8_t* column) {
  HostVideoCatchUp();
  *row = VideoCursorRow;
  *column = VideoCursorColumn;
}

void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right) {
  if (bottom >= kScreenRows) bottom = kScreenRows - 1;
  if (right >= kScreenColumns) right = kScreenColumns - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // 0 lines, or as many as the window holds, blank the whole window.
  int shift = (lines == 0 || lines >= height) ? height : lines;
  if (left == 0 && right == kScreenColumns - 1) {
    RotateRows(top, bottom, shift, attribute);
  } else {
    size_t width = static_cast<size_t>(right - left + 1);
    for (int r = top; r + shift <= bottom; r++)
      std::memcpy(&VideoCells[r][left], &VideoCells[r + shift][left], width * sizeof(VideoCell));
    for (int r = bottom - shift + 1; r <= bottom; r++)
      for (int c = left; c <= right; c++) VideoCells[r][c] = {' ', attribute};
  }
  MarkRows(top, bottom);
  VideoChanged();
}

void BiosWriteCharAttr(uint8_t character, uint8_t attribute, uint16_t count) {
  int row = VideoCursorRow, column = VideoCursorColumn;
  if (row >= kScreenRows) return;
  // The cells run on into the following rows, as in video memory; the screen's end stops them.
  for (; count > 0 && row < kScreenRows; count--) {
    VideoCells[row][column] = {character, attribute};
    VideoRowDirty[row] = true;
    if (++column >= ModeColumns()) {
      column = 0;
      row++;
    }
  }
  VideoDirty = true;
  VideoChanged();
}

void BiosWriteString(uint8_t row, uint8_t column, const uint8_t* text, uint16_t count, uint8_t attribute) {
  int columns = ModeColumns();
  if (column >= columns) return;
  for (int r = row; count > 0 && r < kScreenRows; r++, column = 0) {
    int n = columns - column < count ? columns - column : count;
    FillCells(VideoCells[r] + column, text, n, attribute);
    VideoRowDirty[r] = true;
    text += n;
    count = static_cast<uint16_t>(count - n);
  }
  VideoDirty = true;
  VideoChanged();
}

void BiosTeletype(uint8_t character) {
  HostVideoCatchUp();
  int columns = ModeColumns();
  int row = VideoCursorRow < kScreenRows ? VideoCursorRow : kScreenRows - 1;
  int column = VideoCursorColumn < columns ? VideoCursorColumn : columns - 1;
  switch (character) {
    case 7:  // BEL
      HostTerminalBell();
      return;
    case 8:  // BS
      if (column > 0) column--;
      break;
    case 9:  // TAB, expanded by DOS to the next multiple of 8
      do BiosTeletype(' ');
      while (VideoCursorColumn % 8 != 0);
      return;
    case 10:  // LF
      if (row == kScreenRows - 1)
        ScrollScreen();
      else
        row++;
      break;
    case 13:  // CR
      column = 0;
      break;
    default:
      // The character takes the attribute already in its cell.
      VideoCells[row][column].character = character;
      VideoRowDirty[row] = true;
      if (++column >= columns) {
        column = 0;
        if (row == kScreenRows - 1)
          ScrollScreen();
        else
          row++;
      }
      break;
  }
  BiosSetCursor(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}
