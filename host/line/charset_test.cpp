#include "host/line/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "text/utf8.h"

namespace {

std::string FromUtf8(const std::string& in) {
  Utf8Input input;
  std::string out;
  for (unsigned char c : in) {
    int r = Cp437FromUtf8(&input, c);
    if (r >= 0) out += static_cast<char>(r);
  }
  return out;
}

TEST(Charset, EveryCodeHasOneUtf8FormThatComesBackAsIt) {
  for (int c = 0; c < 256; c++) {
    const auto& form = kCp437Utf8.of[c];
    char32_t u = 0;
    ASSERT_EQ(Utf8Decode(form.bytes, form.length, &u), form.length) << c;
    if (c < 0x80) {
      EXPECT_EQ(static_cast<uint32_t>(u), static_cast<uint32_t>(c)) << c;  // ASCII and controls as they are
      continue;
    }
    EXPECT_EQ(static_cast<uint32_t>(u), static_cast<uint32_t>(kCp437Unicode[c])) << c;
    EXPECT_GE(u, 0xA0u) << c;  // never a C1 control
    EXPECT_EQ(FromUtf8(std::string(reinterpret_cast<const char*>(form.bytes), form.length)),
              std::string(1, static_cast<char>(c)));
  }
  // A few by name: a box line, a shade, e acute, and FFh (never an IAC byte on the wire).
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kCp437Utf8.of[0xC4].bytes), 3), "\u2500");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kCp437Utf8.of[0xB0].bytes), 3), "\u2591");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kCp437Utf8.of[0x82].bytes), 2), "\u00e9");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kCp437Utf8.of[0xFF].bytes), 2), "\u00a0");
}

TEST(Charset, TypedUtf8BecomesCp437OneCharacterAtATime) {
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"ASCII and control keys as they are", std::string("ab\r\b\x1b\0", 6), std::string("ab\r\b\x1b\0", 6)},
      {"letters CP437 has", "caf\u00e9 \u00dcber \u00f1", "caf\x82 \x9a" "ber \xa4"},
      {"a box line and a shade", "\u2500\u2592", "\xc4\xb1"},
      {"none in CP437: dropped", "a\u20ac\U0001F600b", "ab"},
      {"C1 controls: dropped", "a\u0085\u009bb", "ab"},
      {"malformed: dropped, the byte that broke it kept", "\xe2\x94" "A\x80\xc0\xaf" "B\xff", "AB"},
      {"a lead byte breaking another", "\xc3\xc3\xa9", "\x82"},
      {"a surrogate", "\xed\xa0\x80z", "z"},
  };
  for (const Case& c : cases) EXPECT_EQ(FromUtf8(c.in), c.out) << c.what;
}

TEST(Charset, TheSettingSaysUtf8OrNot) {
  struct Case {
    const char* value;  // null: unset
    bool utf8;
  } cases[] = {
      {nullptr, false}, {"cp437", false}, {"", false}, {"latin1", false},
      {"utf8", true},   {"UTF-8", true},  {"Utf8", true},
  };
  for (const Case& c : cases) {
    if (c.value)
      setenv("BROVALE_CHARSET", c.value, 1);
    else
      unsetenv("BROVALE_CHARSET");
    EXPECT_EQ(CharsetSettingUtf8(), c.utf8) << (c.value ? c.value : "unset");
  }
  unsetenv("BROVALE_CHARSET");
}

}  // namespace
