#include "line/utf8text.h"

#include "console/local.h"
#include "host/line.h"
#include "line/callerio.h"
#include "text/utf8.h"

namespace {

// One character: its bytes to the caller, its glyph to the local screen.
void SendUtf8Char(const uint8_t* bytes, int length, char32_t u) {
  SendRemoteVerbatim(bytes, length);
  int glyph = Cp437FromUnicode(u);
  LocalWriteChar(glyph < 0 ? '?' : static_cast<uint8_t>(glyph));
  CheckTime();
}

}  // namespace

void SendUtf8Text(const Text& text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.Data());
  for (int i = 0; i < text.Length();) {
    char32_t u = '?';
    int n = Utf8Decode(bytes + i, text.Length() - i, &u);
    if (n > 0) {
      SendUtf8Char(bytes + i, n, u);
      i += n;
    } else {  // not valid after all: never sent as it is
      SendUtf8Char(reinterpret_cast<const uint8_t*>("?"), 1, '?');
      i += n < 0 ? -n : text.Length() - i;
    }
  }
}
