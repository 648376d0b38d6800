// The characters of CP437, the door's character set, as Unicode: one table for
// the sysop's screen and for a caller whose terminal speaks UTF-8.
#pragma once

#include <cstdint>

// The Unicode character each CP437 code shows as on a screen (0 shows as a blank).
extern const char32_t kCp437Unicode[256];
// The CP437 code of a Unicode character typed at a keyboard (below 80h itself);
// -1 when CP437 has none.
int Cp437FromUnicode(char32_t u);

// The caller's terminal speaks UTF-8 (BROVALE_CHARSET=utf8): a byte from 80h up
// that the door sends goes out as the UTF-8 form of its CP437 character, and a
// UTF-8 character typed comes in as its CP437 code. Set when the real line opens;
// false in a local call.
extern bool LineUtf8;
// While true, what is sent to a UTF-8 line goes out as it is: text that is
// already UTF-8 (a name an archive stores so). Set only around the sends.
extern bool LineVerbatim;

// BROVALE_CHARSET: true for utf8, false for cp437 (the default) or anything else.
bool CharsetSettingUtf8();

// What a UTF-8 line carries for each code the door sends: below 80h the code
// itself (one byte), from 80h up the UTF-8 form of its CP437 character (two or
// three bytes).
struct Utf8Forms {
  struct {
    uint8_t bytes[3];
    uint8_t length;  // after the bytes: the four go out as one word, and length says how many count
  } of[256];
};
extern const Utf8Forms kCp437Utf8;

// A UTF-8 character arriving from the caller a byte at a time.
struct Utf8Input {
  uint8_t bytes[4];  // the start of a character received so far
  uint8_t count = 0;
};
// One received byte: the CP437 code of the character it completes, or -1 while
// the character is incomplete, when it is malformed (dropped) and when CP437 has
// no such character (dropped). ASCII passes unchanged.
int Cp437FromUtf8(Utf8Input* input, uint8_t byte);
