#include "text/format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string S(const auto& s) { return std::string(s.Data(), s.Length()); }

TEST(FormatTest, PadLeftAndPadRight) {
  struct Case {
    const char* text;
    int width;
    const char* left;
    const char* right;
  } cases[] = {
      {"42", 8, "      42", "42      "},
      {"123456789", 8, "12345678", "12345678"},  // too long: loses its end
      {"", 3, "   ", "   "},
      {"abc", 0, "", ""},
      {"abc", 3, "abc", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(PadLeft(c.text, c.width)), c.left) << c.text << " " << c.width;
    EXPECT_EQ(S(PadRight(c.text, c.width)), c.right) << c.text << " " << c.width;
  }
}

TEST(FormatTest, ZeroPadAndIntToStr) {
  EXPECT_EQ(S(ZeroPad(7, 2)), "07");
  EXPECT_EQ(S(ZeroPad(0, 2)), "00");
  EXPECT_EQ(S(ZeroPad(123, 2)), "12");  // keeps the first digits
  EXPECT_EQ(S(IntToStr(0)), "0");
  EXPECT_EQ(S(IntToStr(-45)), "-45");
  EXPECT_EQ(S(IntToStr(2147483647)), "2147483647");
  EXPECT_EQ(S(IntToStr(-2147483647 - 1)), "-2147483648");
}

TEST(FormatTest, StrToInt) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},
      {"  12  ", 12},           // blanks before and after
      {"12x", 0},               // the rest must belong to the number
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"+7", 7},
      {"-5", -5},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"2147483648", 0},        // out of range
      {"-2147483648", 0},
      {"99999999999999999999", 0},
      {"4294967297", 0},        // 2^32 + 1: out of range, not 1
      {"$10", 16},
      {"$ff", 255},
      {"$FFFFFFFF", -1},        // a 32-bit pattern
      {"$123456789", 0},        // nine hexadecimal digits
      {"$", 0},
      {"$G", 0},
      {"500K", 0},
      {"\t5", 0},               // a tab is not a blank
      {"1 2", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(FormatTest, HexWordTrimAndUpperCase) {
  EXPECT_EQ(S(HexWord(0)), "0000");
  EXPECT_EQ(S(HexWord(255)), "00FF");
  EXPECT_EQ(S(HexWord(0xBEEF)), "BEEF");
  EXPECT_EQ(S(TrimLeft("   My Board   ")), "My Board   ");
  EXPECT_EQ(S(TrimRight("   My Board   ")), "   My Board");
  EXPECT_EQ(S(TrimLeft("\t x")), "\t x");
  EXPECT_EQ(S(TrimRight("x \t")), "x \t");
  EXPECT_EQ(S(TrimRight("    ")), "");
  EXPECT_EQ(S(UpperCase("abc-XYZ-\xe4z")), "ABC-XYZ-\xe4Z");
}

TEST(FormatTest, DatesAndTimes) {
  struct Case {
    uint32_t packed;
    const char* date;
    const char* time;
  } cases[] = {
      {0, "00-00-80", "00:00"},
      // 1999-12-31 23:59:58
      {(uint32_t{(19u << 9) | (12u << 5) | 31u} << 16) | (23u << 11) | (59u << 5) | 29u, "12-31-99", "23:59"},
      {uint32_t{20u << 9} << 16, "00-00-00", "00:00"},   // year 2000
      {uint32_t{127u << 9} << 16, "00-00-07", "00:00"},  // year 2107
      // Fields out of range show the values they hold.
      {(uint32_t{(15u << 5) | 31u} << 16) | (31u << 11) | (63u << 5), "15-31-80", "31:63"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(PackedDateText(c.packed)), c.date) << std::hex << c.packed;
    EXPECT_EQ(S(PackedTimeText(c.packed)), c.time) << std::hex << c.packed;
  }
  EXPECT_EQ(S(TimeText(7, 5)), "07:05");
  EXPECT_EQ(S(DateText(2026, 12, 22)), "12-22-26");
}

TEST(FormatTest, AddBackslash) {
  EXPECT_EQ(S(AddBackslash("C:")), "C:\\");
  EXPECT_EQ(S(AddBackslash("C:\\")), "C:\\");
  EXPECT_EQ(S(AddBackslash("")), "\\");
  EXPECT_EQ(S(AddBackslash("C:\\DOOR\\WORK")), "C:\\DOOR\\WORK\\");
  std::string full(80, 'x');
  EXPECT_EQ(S(AddBackslash(full.c_str())), full);  // no room: unchanged
}

}  // namespace
