#include "text/utf8.h"

namespace {

constexpr char kReplacement = '?';

bool Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// A control character a terminal acts on rather than shows: C0, DEL and C1,
// and the bidirectional controls, which reorder what follows them on the
// screen (evil<RLO>txt.exe shows as evilexe.txt).
bool Control(char32_t u) {
  if (u < 0x20 || (u >= 0x7F && u < 0xA0)) return true;
  return u == 0x061C ||                   // ARABIC LETTER MARK
         u == 0x200E || u == 0x200F ||    // LEFT-TO-RIGHT and RIGHT-TO-LEFT MARK
         (u >= 0x202A && u <= 0x202E) ||  // the embeddings and overrides, LRE to RLO
         (u >= 0x2066 && u <= 0x2069);    // the isolates, LRI to PDI
}

}  // namespace

int Utf8Decode(const uint8_t* bytes, int length, char32_t* u) {
  uint8_t b = bytes[0];
  if (b < 0x80) {
    *u = b;
    return 1;
  }
  // The lead byte fixes the length and the range of the second byte, which
  // rules out overlong forms, surrogates and values past U+10FFFF.
  int n;
  uint8_t low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return -1;  // a continuation byte, C0, C1 or F5 to FF
  }
  char32_t value = b & (0x7F >> n);
  for (int i = 1; i < n; i++) {
    if (i >= length) return 0;
    uint8_t c = bytes[i];
    if (c < low || c > high) return -i;
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (c & 0x3F);
  }
  *u = value;
  return n;
}

Text Utf8Printable(const Text& name) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name.Data());
  Text safe;
  for (int i = 0; i < name.Length();) {
    char32_t u = 0;
    int n = Utf8Decode(bytes + i, name.Length() - i, &u);
    if (n > 0 && !Control(u)) {
      safe.Append(name.Data() + i, n);
    } else {
      safe += kReplacement;
      if (n == 0) break;  // cut off at the end
    }
    i += n > 0 ? n : -n;
  }
  return safe;
}

int Utf8Count(const Text& text) {
  int count = 0;
  for (int i = 0; i < text.Length(); i++)
    if (!Continuation(text[i])) count++;
  return count;
}

Text Utf8PadRight(const Text& text, int width) {
  Text result;
  int count = 0;
  for (int i = 0; i < text.Length() && count < width;) {
    int end = i + 1;
    while (end < text.Length() && Continuation(text[end])) end++;
    if (result.Length() + end - i > Text::Capacity()) break;  // never half a character
    result.Append(text.Data() + i, end - i);
    count++;
    i = end;
  }
  for (; count < width && result.Length() < Text::Capacity(); count++) result += ' ';
  return result;
}

Text Utf8Cut(const Text& text, int bytes) {
  if (bytes >= text.Length()) return text;
  if (bytes < 0) bytes = 0;
  while (bytes > 0 && Continuation(text[bytes])) bytes--;
  return text.Sub(0, bytes);
}
