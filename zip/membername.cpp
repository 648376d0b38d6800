#include "zip/membername.h"

#include "host/line.h"
#include "line/callerio.h"
#include "line/utf8text.h"
#include "text/format.h"
#include "text/utf8.h"
#include "zip/centraldir.h"

namespace {

// A name as a CP437 terminal may be shown it: each control code (00h-1Fh and
// 7Fh: ESC, BEL and the rest, which a terminal acts on) becomes "?". The codes
// from 80h up are CP437's letters and lines and stay; the length stays, so
// every column and the cut of a line fall where they did.
Text Cp437Printable(const Text& name) {
  Text shown = name;
  for (int i = 0; i < shown.Length(); i++)
    if (shown[i] < 0x20 || shown[i] == 0x7F) shown.Set(i, '?');
  return shown;
}

}  // namespace

bool NameIsUtf8() { return LineUtf8 && (DirEntry.flags & kUtf8NameFlag) != 0; }

Text NameField(const Text& name, int width) {
  if (!NameIsUtf8()) return PadRight(Cp437Printable(name), width);
  return Utf8PadRight(Utf8Printable(name), width);
}

void SendWithName(const Text& before, const Text& name, const Text& after) {
  if (!NameIsUtf8()) {
    SendText(before + Cp437Printable(name) + after);
    return;
  }
  // The cut falls between two characters of the name, never inside one.
  Text shown = Utf8Cut(Utf8Printable(name), Text::Capacity() - before.Length());
  SendText(before);
  SendUtf8Text(shown);
  SendText(after.Sub(0, Text::Capacity() - before.Length() - shown.Length()));
}
