// The telnet filter: arbitrary received bytes never pass on more than came
// in; and any data, sent the way a client sends it (IAC doubled, a bare CR
// followed by NUL), comes out exactly as it went in.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/line.h"

namespace {

constexpr uint8_t kIac = 255;

void Fail(const char* what) {
  std::fprintf(stderr, "telnet filter: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TelnetFilter raw;
  size_t passed = 0;
  for (size_t i = 0; i < size; i++) {
    int c = TelnetInput(&raw, data[i]);
    if (c < -1 || c > 255) Fail("a value that is not a byte");
    if (c >= 0) passed++;
  }
  if (passed > size) Fail("more bytes out than in");

  std::vector<uint8_t> sent;
  for (size_t i = 0; i < size; i++) {
    sent.push_back(data[i]);
    if (data[i] == kIac) sent.push_back(kIac);
    if (data[i] == 13) sent.push_back(0);
  }
  TelnetFilter filter;
  std::vector<uint8_t> received;
  for (uint8_t b : sent) {
    int c = TelnetInput(&filter, b);
    if (c >= 0) received.push_back(static_cast<uint8_t>(c));
  }
  if (received != std::vector<uint8_t>(data, data + size)) Fail("data sent as a client does came out changed");
  return 0;
}
