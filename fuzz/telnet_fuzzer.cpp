// The telnet filter: arbitrary received bytes never pass on more than came
// in; and any data, sent the way a client sends it (IAC doubled, a bare CR
// followed by NUL), comes out exactly as it went in, and so does a file
// transfer's, from a client in binary mode (IAC doubled only) or not.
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

  for (bool binary : {false, true}) {
    TelnetFilter transfer;
    transfer.transfer = true;
    transfer.clientBinary = binary;
    std::vector<uint8_t> answers;
    for (size_t i = 0; i < size; i++) {
      int c = TelnetInput(&transfer, data[i]);
      if (c >= 0) answers.push_back(static_cast<uint8_t>(c));
    }
    if (answers.size() > size) Fail("more bytes out than in during a transfer");
    std::vector<uint8_t> stuffed;
    for (size_t i = 0; i < size; i++) {
      stuffed.push_back(data[i]);
      if (data[i] == kIac) stuffed.push_back(kIac);
      if (data[i] == 13 && !binary) stuffed.push_back(0);
    }
    TelnetFilter again;
    again.transfer = true;
    again.clientBinary = binary;
    answers.clear();
    for (uint8_t b : stuffed) {
      int c = TelnetInput(&again, b);
      if (c >= 0) answers.push_back(static_cast<uint8_t>(c));
    }
    if (answers != std::vector<uint8_t>(data, data + size)) Fail("a transfer's data came out changed");
  }
  return 0;
}
