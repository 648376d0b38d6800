// UTF-8, one character at a time, and names held in UTF-8: made safe for a
// terminal, counted and cut by characters rather than bytes.
#pragma once

#include <cstdint>

#include "text/str.h"

// Decodes the character at the front of bytes[0..length), length >= 1. Returns
// its length (1 to 4) with *u set; 0 when the bytes are a valid start that needs
// more bytes; -k when the first k bytes (k >= 1) are malformed: the longest start
// that could have begun a character, to be dropped as one. Overlong forms,
// surrogates and values past U+10FFFF are malformed.
int Utf8Decode(const uint8_t* bytes, int length, char32_t* u);

// The UTF-8 form of u (a valid character, U+10FFFF at most): its length, 1 to 4.
constexpr int Utf8Encode(char32_t u, uint8_t out[4]) {
  if (u < 0x80) {
    out[0] = static_cast<uint8_t>(u);
    return 1;
  }
  constexpr uint8_t kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};  // by the length
  int n = u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
  for (int i = n - 1; i > 0; i--, u >>= 6) out[i] = static_cast<uint8_t>(0x80 | (u & 0x3F));
  out[0] = static_cast<uint8_t>(kLead[n] | u);
  return n;
}

// A name stored as UTF-8, made safe to send to a UTF-8 terminal: a malformed or
// cut-off sequence, a C0 control, DEL, a C1 control (U+0080 to U+009F, which
// such a terminal may act on) or a bidirectional control (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069, which reorder the text shown)
// each becomes "?". Never longer than the name.
Text Utf8Printable(const Text& name);

// The characters of valid UTF-8 text.
int Utf8Count(const Text& text);

// Valid UTF-8 text cut to at most width characters and padded with blanks to
// width (as far as 255 bytes hold whole characters).
Text Utf8PadRight(const Text& text, int width);

// The longest start of valid UTF-8 text that has at most bytes bytes and ends
// between two characters.
Text Utf8Cut(const Text& text, int bytes);
