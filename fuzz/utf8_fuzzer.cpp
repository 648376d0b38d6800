// UTF-8 from outside: keys typed on a UTF-8 line and names stored in archives.
// Received bytes never give more keys than came in, nor a value that is not a
// byte; every CP437 text sent as UTF-8 comes back as itself; a name made safe
// is valid UTF-8 without a control character, and stays so when padded or cut.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "host/line.h"
#include "text/utf8.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "utf8: %s\n", what);
  std::abort();
}

// Valid UTF-8 holding no C0, DEL or C1 control.
bool Safe(const Text& text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.Data());
  for (int i = 0; i < text.Length();) {
    char32_t u = 0;
    int n = Utf8Decode(bytes + i, text.Length() - i, &u);
    if (n <= 0 || u < 0x20 || (u >= 0x7F && u < 0xA0)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Utf8Input typed;
  size_t keys = 0;
  for (size_t i = 0; i < size; i++) {
    int c = Cp437FromUtf8(&typed, data[i]);
    if (c < -1 || c > 255) Fail("a key that is not a byte");
    if (c >= 0 && c < 0x80 && c != data[i]) Fail("an ASCII key that was not typed");
    if (c >= 0) keys++;
  }
  if (keys > size) Fail("more keys than bytes");

  Utf8Input back;
  for (size_t i = 0; i < size; i++) {
    const auto& form = kCp437Utf8.of[data[i]];
    int c = -1;
    for (int k = 0; k < form.length; k++) c = Cp437FromUtf8(&back, form.bytes[k]);
    if (c != data[i]) Fail("a CP437 byte sent as UTF-8 came back changed");
  }

  Text name(reinterpret_cast<const char*>(data), static_cast<int>(size));
  Text safe = Utf8Printable(name);
  if (safe.Length() > name.Length()) Fail("a name made safe grew");
  if (!Safe(safe)) Fail("a name made safe is not safe");
  for (int width : {0, 1, 14, 60})
    if (!Safe(Utf8PadRight(safe, width)) || Utf8Count(Utf8PadRight(safe, width)) != width)
      Fail("a padded name is not safe or not its width");
  if (!Safe(Utf8PadRight(safe, 255))) Fail("a name padded to the most is not safe");
  for (int cut = 0; cut <= safe.Length(); cut += 7)
    if (!Safe(Utf8Cut(safe, cut)) || Utf8Cut(safe, cut).Length() > cut) Fail("a cut name is not safe or too long");
  return 0;
}
