#include "host/line/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Filter(const std::string& in, TelnetFilter f = {}) {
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

TEST(TelnetFilter, TransferKeepsDataAfterCr) {
  TelnetFilter transfer;
  transfer.transfer = true;
  TelnetFilter binary = transfer;
  binary.clientBinary = true;
  struct Case {
    const char* what;
    TelnetFilter filter;
    std::string in, out;
  } cases[] = {
      {"CR LF is data in a transfer", transfer, "\r\nq", "\r\nq"},
      {"CR NUL from a client that has not gone binary is one CR", transfer, std::string("\r\0q", 3), "\rq"},
      {"CR NUL from a binary client is data", binary, std::string("\r\0q", 3), std::string("\r\0q", 3)},
      {"IAC IAC is still one 0xFF", binary, std::string("\x18\xff\xff\x18", 4), std::string("\x18\xff\x18", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Filter(c.in, c.filter), c.out) << c.what;
}

TEST(TelnetFilter, NotesTheClientsBinaryAnswers) {
  TelnetFilter f;
  f.transfer = true;
  // DO BINARY, then WILL BINARY: the client now sends binary, so CR NUL is data.
  for (unsigned char c : std::string("\xff\xfd\x00\xff\xfb\x00", 6)) TelnetInput(&f, c);
  EXPECT_EQ(f.binaryAnswers, kTelnetSaidWill | kTelnetSaidDo);
  EXPECT_TRUE(f.clientBinary);
  EXPECT_EQ(Filter(std::string("\r\0", 2), f), std::string("\r\0", 2));
  // WONT BINARY: back to the virtual terminal; another option changes nothing.
  for (unsigned char c : std::string("\xff\xfc\x00\xff\xfb\x01", 6)) TelnetInput(&f, c);
  EXPECT_FALSE(f.clientBinary);
}

}  // namespace
