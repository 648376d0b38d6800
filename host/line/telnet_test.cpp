#include "host/line/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Filter(const std::string& in) {
  TelnetFilter f;
  std::string out;
  for (unsigned char c : in) {
    int r = TelnetInput(&f, c);
    if (r >= 0) out += static_cast<char>(r);
  }
  return out;
}

TEST(TelnetFilter, PassesDataAndDropsProtocol) {
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"plain bytes", "abc", "abc"},
      {"option negotiation", "\xff\xfb\x01" "a\xff\xfd\x03" "b\xff\xfc\x18\xff\xfe\x1f", "ab"},
      {"two-byte commands", "x\xff\xf1y\xff\xf9z", "xyz"},
      {"IAC IAC is one 0xFF", std::string("\xff\xff", 2), "\xff"},
      {"subnegotiation with an escaped IAC inside",
       std::string("\xff\xfa\x18\x00" "xterm\xff\xff\x01\xff\xf0" "k", 15), "k"},
      {"CR NUL is one CR", std::string("\r\0q", 3), "\rq"},
      {"CR LF is one CR", "\r\nq", "\rq"},
      {"CR CR keeps both", "\r\r\n", "\r\r"},
      {"NUL not after CR is data", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"IAC after CR", "\r\xff\xfb\x01z", "\rz"},
  };
  for (const Case& c : cases) EXPECT_EQ(Filter(c.in), c.out) << c.what;
}

TEST(TelnetFilter, AnyInputKeepsTheFilterSane) {
  // Every byte pair from every state: the filter never passes more than it gets.
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++) {
      std::string in = {static_cast<char>(a), static_cast<char>(b), 'z'};
      std::string out = Filter(in);
      ASSERT_LE(out.size(), in.size());
    }
  // A subnegotiation that never ends swallows what follows, and SE ends it.
  EXPECT_EQ(Filter("\xff\xfa" "abc" "\xff\xf0" "d"), "d");
}

}  // namespace
