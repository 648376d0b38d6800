#include "zip/membername.h"

#include "host/charset.h"
#include "line/callerio.h"
#include "line/utf8text.h"
#include "text/format.h"
#include "text/utf8.h"
#include "zip/centraldir.h"

bool NameIsUtf8() { return LineUtf8 && (DirEntry.flags & kUtf8NameFlag) != 0; }

Text NameField(const Text& name, int width) {
  if (!NameIsUtf8()) return PadRight(name, width);
  return Utf8PadRight(Utf8Printable(name), width);
}

void SendWithName(const Text& before, const Text& name, const Text& after) {
  if (!NameIsUtf8()) {
    SendText(before + name + after);
    return;
  }
  // The cut falls between two characters of the name, never inside one.
  Text shown = Utf8Cut(Utf8Printable(name), Text::Capacity() - before.Length());
  SendText(before);
  SendUtf8Text(shown);
  SendText(after.Sub(0, Text::Capacity() - before.Length() - shown.Length()));
}
