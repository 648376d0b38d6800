// The video BIOS: an in-memory screen of character cells on display page 0,
// drawn lazily on the sysop's terminal when there is one.
#pragma once

#include <cstdint>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

// A character cell: the character and its attribute (bits 0-2 foreground,
// bit 3 intensity, bits 4-6 background, bit 7 blink).
struct VideoCell {
  uint8_t character;
  uint8_t attribute;
};

// The screen, row by row (a 40-column mode uses the left half): VideoCells[r]
// is row r and VideoCells[r][c] its cell in column c. The rows are a ring of
// row stores, so that scrolling a full-width window renumbers rows instead of
// moving their cells.
struct VideoScreen {
  VideoCell store[kScreenRows][kScreenColumns];
  uint8_t order[kScreenRows];  // the store that holds each screen row
  VideoCell* operator[](int row) { return store[order[row]]; }
  const VideoCell* operator[](int row) const { return store[order[row]]; }
};
extern VideoScreen VideoCells;
// The BIOS data-area byte at 0040:0049: the current video mode.
extern uint8_t BiosVideoMode;

// INT 10h function 00h: set the mode (0, 1: 40 columns; 2, 3, 7: 80 columns).
void BiosSetMode(uint8_t mode);
// Function 02h: place the hardware cursor.
void BiosSetCursor(uint8_t row, uint8_t column);
// Function 03h: read the hardware cursor.
void BiosGetCursor(uint8_t* row, uint8_t* column);
// Function 06h: scroll the window up by lines (0 blanks it), new lines in attribute.
void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right);
// Function 09h: write character and attribute count times at the cursor; the cursor stays.
void BiosWriteCharAttr(uint8_t character, uint8_t attribute, uint16_t count);
// Function 13h, write string: count characters from text at row and column
// in one attribute, shown as glyphs; the cells run on into the following rows
// and the cursor stays. The console hands it runs without control characters.
void BiosWriteString(uint8_t row, uint8_t column, const uint8_t* text, uint16_t count, uint8_t attribute);
// Teletype output, as a child program's text reaches the screen: at the
// hardware cursor, wrapping and scrolling the whole screen (CR, LF, BS, BEL acted on).
void BiosTeletype(uint8_t character);

// True once HostConsoleStart has found no sysop terminal for a remote call:
// nothing is drawn before the process ends and no local key can come, so the
// console may hold its echo back until the screen is looked at.
bool HostVideoHeadless();
// Tests: as if HostConsoleStart had found no terminal for a remote call, or not.
void HostSetVideoHeadlessForTest(bool on);
// The console's routine that writes the echo it held back. The video BIOS
// runs it before anything reads the screen: the cursor, a child's teletype
// output, the screen's text at the end of the process.
void HostVideoSetCatchUp(void (*catchUp)());
void HostVideoCatchUp();

// Draws what changed on the sysop's terminal now. Called before every wait
// for a key and before a child program runs; otherwise drawing is lazy.
void HostVideoFlush();
// Hands the sysop's terminal to a child (an interactive shell) and takes it
// back, redrawing it in full.
void HostVideoSuspend();
void HostVideoResume();

// Attaches the sysop's terminal as BROVALE_CONSOLE says, once the door knows
// whether the call is local or remote (lineFd: the caller's descriptor, -1
// when local). Until then, and with no terminal, the screen lives in memory
// only; a process that ends before a terminal was attached writes the screen's
// text to standard error (unless that is the caller's line), so set-up faults
// reach the sysop.
void HostConsoleStart(bool remote, int lineFd);
