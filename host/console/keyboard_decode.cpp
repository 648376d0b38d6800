// Terminal key sequences to DOS keys: ordinary bytes as they are, Backspace
// and DEL as 8, Esc followed by a letter (or a letter with the meta bit) as
// Alt and the letter's PC scan code, cursor and function keys as 0 and their
// scan code. UTF-8 characters typed by the sysop become their CP437 codes.
#include "host/console/keyboard_decode.h"

#include "host/line/charset.h"
#include "text/utf8.h"

namespace {

constexpr uint8_t kEsc = 27;

// PC scan codes of the letters A to Z: what Alt-letter delivers after its 0.
constexpr uint8_t kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
};
// Alt-0, then Alt-1 to Alt-9 (Alt-0 has the highest code, 81h).
constexpr uint8_t kDigitScan[10] = {0x81, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80};

// Sequences ending in a letter: ESC [ letter, ESC O letter, and with
// modifier parameters (ESC [ 1 ; 5 A); the modifiers are not told apart.
struct LetterKey {
  uint8_t final;
  uint8_t scan;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', 0x48},  // up
    {'B', 0x50},  // down
    {'C', 0x4D},  // right
    {'D', 0x4B},  // left
    {'H', 0x47},  // home
    {'F', 0x4F},  // end
    {'P', 0x3B},  // F1
    {'Q', 0x3C},  // F2
    {'R', 0x3D},  // F3
    {'S', 0x3E},  // F4
    {'Z', 0x0F},  // shift-tab: back-tab
};

// Sequences ESC [ number ~.
struct TildeKey {
  int number;
  uint8_t scan;
};
constexpr TildeKey kTildeKeys[] = {
    {1, 0x47},  {7, 0x47},  // home
    {4, 0x4F},  {8, 0x4F},  // end
    {2, 0x52},              // insert
    {3, 0x53},              // delete
    {5, 0x49},              // page up
    {6, 0x51},              // page down
    {11, 0x3B}, {12, 0x3C}, {13, 0x3D}, {14, 0x3E},  // F1-F4
    {15, 0x3F}, {17, 0x40}, {18, 0x41}, {19, 0x42},  // F5-F8
    {20, 0x43}, {21, 0x44}, {23, 0x85}, {24, 0x86},  // F9-F12
};

// The Linux console's F1 to F5: ESC [ [ A to E.
constexpr uint8_t kLinuxFunctionScan[5] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

KeyDecode Extended(uint8_t scan, uint8_t key[2], int* keyLength) {
  key[0] = 0;
  key[1] = scan;
  *keyLength = 2;
  return KeyDecode::kKey;
}

KeyDecode Plain(uint8_t c, uint8_t key[2], int* keyLength) {
  key[0] = c;
  *keyLength = 1;
  return KeyDecode::kKey;
}

// Alt and an ASCII character; false when the character has no Alt key.
bool AltOf(uint8_t c, uint8_t* scan) {
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
  if (c >= 'A' && c <= 'Z') {
    *scan = kLetterScan[c - 'A'];
    return true;
  }
  if (c >= '0' && c <= '9') {
    *scan = kDigitScan[c - '0'];
    return true;
  }
  return false;
}

// ESC [ ... or ESC O ...: a control sequence, from bytes[0] = ESC.
KeyDecode ControlSequence(const uint8_t* bytes, int length, bool final, uint8_t key[2],
                          int* keyLength, int* used) {
  // Linux console function keys.
  if (bytes[1] == '[' && length >= 3 && bytes[2] == '[') {
    if (length < 4) {
      *used = 3;
      return final ? KeyDecode::kDropped : KeyDecode::kNeedMore;
    }
    *used = 4;
    if (bytes[3] >= 'A' && bytes[3] <= 'E') return Extended(kLinuxFunctionScan[bytes[3] - 'A'], key, keyLength);
    return KeyDecode::kDropped;
  }
  // Parameters and intermediates run to a final byte from 40h to 7Eh.
  int first = 0;  // the first number of the parameters
  bool inFirst = true;
  for (int i = 2; i < length; i++) {
    uint8_t b = bytes[i];
    if (b >= 0x40 && b <= 0x7E) {
      *used = i + 1;
      if (b == '~') {
        for (const TildeKey& t : kTildeKeys)
          if (t.number == first) return Extended(t.scan, key, keyLength);
        return KeyDecode::kDropped;
      }
      for (const LetterKey& k : kLetterKeys)
        if (k.final == b) return Extended(k.scan, key, keyLength);
      return KeyDecode::kDropped;
    }
    if (b < 0x20 || b > 0x3F) {
      // Not a sequence after all: drop what came before this byte.
      *used = i;
      return KeyDecode::kDropped;
    }
    if (b >= '0' && b <= '9' && inFirst) {
      if (first < 1000) first = first * 10 + (b - '0');
    } else {
      inFirst = false;
    }
  }
  *used = length;
  return final ? KeyDecode::kDropped : KeyDecode::kNeedMore;
}

}  // namespace

KeyDecode DecodeKey(const uint8_t* bytes, int length, bool final, uint8_t key[2], int* keyLength,
                    int* used) {
  *keyLength = 0;
  *used = 1;
  if (length <= 0) return KeyDecode::kDropped;
  uint8_t b = bytes[0];
  if (b == kEsc) {
    if (length == 1) return final ? Plain(kEsc, key, keyLength) : KeyDecode::kNeedMore;
    uint8_t next = bytes[1];
    if (next == '[' || next == 'O') {
      if (length == 2) {
        // Esc then "[" typed alone: Alt-[ is no DOS key; an "O" is Alt-O.
        if (!final) return KeyDecode::kNeedMore;
        *used = 2;
        if (next == 'O') return Extended(kLetterScan['O' - 'A'], key, keyLength);
        return KeyDecode::kDropped;
      }
      return ControlSequence(bytes, length, final, key, keyLength, used);
    }
    uint8_t scan;
    if (AltOf(next, &scan)) {
      *used = 2;
      return Extended(scan, key, keyLength);
    }
    // Esc before anything else is a lone Esc; the next byte is a key of its own.
    return Plain(kEsc, key, keyLength);
  }
  if (b == 127) return Plain(8, key, keyLength);  // DEL from the Backspace key
  if (b < 0x80) return Plain(b, key, keyLength);
  char32_t u = 0;
  int n = Utf8Decode(bytes, length, &u);
  if (n == 0) {
    if (!final) return KeyDecode::kNeedMore;
    n = -1;
  }
  if (n > 0) {
    *used = n;
    int code = Cp437FromUnicode(u);
    if (code < 0) return KeyDecode::kDropped;
    return Plain(static_cast<uint8_t>(code), key, keyLength);
  }
  // Not UTF-8: a letter with the meta bit is Alt and the letter.
  uint8_t scan;
  if (AltOf(b & 0x7F, &scan)) return Extended(scan, key, keyLength);
  return KeyDecode::kDropped;
}
