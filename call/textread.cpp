#include "call/textread.h"

#include "text/format.h"

namespace {

constexpr int kEndOfData = -1;
constexpr int kEndOfLine = -2;
constexpr int kCtrlZ = 26;

// The next character of the current line without taking it, or the end of
// the line or the data. A lone LF ends a line too: Unix hosts and editors
// write these files that way. A CR that no LF follows ends one unless the
// file takes it as text.
int PeekChar(TextFile* file) {
  int c = TextPeek(file);
  if (c < 0 || c == kCtrlZ) return kEndOfData;
  if (c == '\n') return kEndOfLine;
  if (c == '\r' && (file->loneCrEndsLine || TextPeekSecond(file) == '\n')) return kEndOfLine;
  return c;
}

uint8_t Upper(int c) { return static_cast<uint8_t>((c >= 'a' && c <= 'z') ? c - 32 : c); }

}  // namespace

Text ReadWord(TextFile* file) {
  Text word;
  int c;
  while ((c = PeekChar(file)) == ' ') TextGet(file);
  while (c >= 0 && c != ' ') {
    word += Upper(c);  // beyond 255 characters the rest is taken and dropped
    TextGet(file);
    c = PeekChar(file);
  }
  if (c == ' ') TextGet(file);
  return word;
}

int32_t ReadNumber(TextFile* file) {
  int32_t number = StrToInt(ReadWord(file));
  SkipLine(file);
  return number;
}

Text ReadLineText(TextFile* file, int max) {
  Text text;
  for (int c; (c = PeekChar(file)) >= 0; TextGet(file))
    if (text.Length() < max) text += static_cast<uint8_t>(c);
  SkipLine(file);
  return text;
}

void SkipLine(TextFile* file) {
  for (int c; (c = PeekChar(file)) != kEndOfData; TextGet(file)) {
    if (c != kEndOfLine) continue;
    if (TextGet(file) == '\r' && TextPeek(file) == '\n') TextGet(file);
    return;
  }
}

void UseDropFileLineEnds(TextFile* file) { file->loneCrEndsLine = TextContains(file, '\n') == 0; }

bool TextAtEnd(TextFile* file) { return PeekChar(file) == kEndOfData; }
