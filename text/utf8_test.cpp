#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string S(const Text& s) { return std::string(s.Data(), s.Length()); }

int Decode(const std::string& bytes, char32_t* u) {
  return Utf8Decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), u);
}

TEST(Utf8Test, DecodesOneCharacterAtTheFront) {
  struct Case {
    const char* bytes;
    int result;
    char32_t u;
  } cases[] = {
      {"A", 1, 'A'},
      {"\xC3\xA9x", 2, 0xE9},               // e acute, then the next character
      {"\xE2\x94\x80", 3, 0x2500},          // a box-drawing line
      {"\xF0\x9F\x98\x80", 4, 0x1F600},     // beyond the BMP
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},    // the last character
      {"\xC2\x80", 2, 0x80},                // a C1 control is well formed
      {"\xE2\x94", 0, 0},                   // valid so far: more bytes needed
      {"\xF0\x9F", 0, 0},
      {"\x80", -1, 0},                      // a lone continuation byte
      {"\xC0\xAF", -1, 0},                  // overlong lead C0/C1
      {"\xE0\x80\xAF", -1, 0},              // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", -1, 0},          // overlong four-byte form
      {"\xED\xA0\x80", -1, 0},              // a surrogate
      {"\xF4\x90\x80\x80", -1, 0},          // past U+10FFFF
      {"\xF5\x80", -1, 0},                  // no character starts with F5 to FF
      {"\xFF", -1, 0},
      {"\xE2\x94" "A", -2, 0},              // broken after two bytes: both dropped, A stays
      {"\xF0\x9F\x98" "A", -3, 0},
  };
  for (const Case& c : cases) {
    char32_t u = 0;
    EXPECT_EQ(Decode(c.bytes, &u), c.result) << c.bytes;
    if (c.result > 0) {
      EXPECT_EQ(static_cast<uint32_t>(u), static_cast<uint32_t>(c.u)) << c.bytes;
    }
  }
}

TEST(Utf8Test, EncodeIsTheInverseOfDecode) {
  for (char32_t u : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0x2591u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
    uint8_t out[4];
    int n = Utf8Encode(u, out);
    char32_t back = 0;
    EXPECT_EQ(Utf8Decode(out, n, &back), n) << std::hex << static_cast<uint32_t>(u);
    EXPECT_EQ(static_cast<uint32_t>(back), static_cast<uint32_t>(u));
  }
}

TEST(Utf8Test, PrintableNamesCarryNoControlAndNoMalformedByte) {
  struct Case {
    const char* name;
    const char* safe;
  } cases[] = {
      {"Caf\xC3\xA9.txt", "Caf\xC3\xA9.txt"},            // valid UTF-8 stays as it is
      {"a\x1B[2Jb", "a?[2Jb"},                           // ESC
      {"bell\x07" "del\x7F", "bell?del?"},               // BEL and DEL
      {"c1\xC2\x9B" "2J", "c1?2J"},                      // CSI as a C1 control
      {"nel\xC2\x85", "nel?"},                           // the last C1 range ends at 9F...
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},                  // ...and A0 is a character
      {"cp437 \x82t\x82", "cp437 ?t?"},                  // not UTF-8 at all
      {"broken\xE2\x94" "x", "broken?x"},                // a sequence broken off: one "?"
      {"cut\xE2\x94", "cut?"},                           // cut off at the end
      {"\xED\xA0\x80z", "???z"},                         // a surrogate: each byte malformed
      {"evil\xE2\x80\xAEtxt.exe", "evil?txt.exe"},      // RLO would show it as evilexe.txt
      {"\xD8\x9C" "a\xE2\x80\x8E" "b\xE2\x80\x8F", "?a?b?"},  // ALM, LRM, RLM
      {"\xE2\x80\xAA\xE2\x80\xAD\xE2\x80\xAEx", "???x"},  // LRE, LRO, RLO: the ends of 202A-202E
      {"\xE2\x81\xA6\xE2\x81\xA9x", "??x"},            // LRI and PDI: the ends of 2066-2069
      {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",  // neighbours outside the ranges stay
       "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(Utf8Printable(c.name)), c.safe) << c.name;
}

TEST(Utf8Test, CountsPadsAndCutsByCharacters) {
  const Text name = "Caf\xC3\xA9-\xE2\x94\x80.txt";  // 10 characters in 13 bytes
  EXPECT_EQ(Utf8Count(name), 10);
  EXPECT_EQ(S(Utf8PadRight(name, 14)), "Caf\xC3\xA9-\xE2\x94\x80.txt    ");
  EXPECT_EQ(S(Utf8PadRight(name, 5)), "Caf\xC3\xA9-");
  EXPECT_EQ(S(Utf8PadRight(name, 4)), "Caf\xC3\xA9");
  EXPECT_EQ(S(Utf8PadRight(name, 0)), "");
  EXPECT_EQ(S(Utf8Cut(name, 4)), "Caf");  // never half a character
  EXPECT_EQ(S(Utf8Cut(name, 5)), "Caf\xC3\xA9");
  EXPECT_EQ(S(Utf8Cut(name, 7)), "Caf\xC3\xA9-");
  EXPECT_EQ(S(Utf8Cut(name, 255)), S(name));
}

}  // namespace
