#include "line/utf8text.h"

#include "call/call.h"
#include "console/local.h"
#include "host/line.h"
#include "line/callerio.h"
#include "text/utf8.h"

namespace {

// One character: its bytes to the caller, its glyph to the local screen.
void SendUtf8Char(const uint8_t* bytes, int length, char32_t u) {
  if (RemoteActive) {
    uint16_t status = kFossilCarrier;
    // Set only around the sends themselves, so that nothing the door sends
    // after a lost carrier goes out untranslated.
    LineVerbatim = true;
    for (int i = 0; i < length && (status & kFossilCarrier); i++)
      status = FossilCall(kFossilSend, bytes[i], ComPort);
    LineVerbatim = false;
    if (!(status & kFossilCarrier)) Terminate(1);
  }
  int glyph = Cp437FromUnicode(u);
  LocalWriteChar(glyph < 0 ? '?' : static_cast<uint8_t>(glyph));
  CheckTime();
  if (RemoteActive) FossilCall(kFossilFlush, 0, ComPort);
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
