#include "console/ansi.h"

#include <gtest/gtest.h>

#include "console/local.h"
#include "console/screen_dump.h"
#include "host/console.h"
#include "host/system.h"

namespace {

class AnsiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostFakeTicks(true);
    FreshConsole();
  }
  void TearDown() override { HostFakeTicks(false); }
};

// Sequences fed at a known place: the cursor and the attribute after them.
TEST_F(AnsiTest, CommandsActOnCursorAndAttribute) {
  struct Case {
    const char* what;
    std::string before;  // fed first, to place the cursor and colour
    std::string bytes;
    const char* cursor;
    uint8_t attr;
  } cases[] = {
      // Cursor moves, which stay where they are at a window edge.
      {"up", "\x1b[10;10H", "\x1b[3A", "10,7", 0x07},
      {"0 counts as 1", "\x1b[10;10H", "\x1b[0A", "10,9", 0x07},
      {"no parameter is 1", "\x1b[10;10H", "\x1b[B", "10,11", 0x07},
      {"up past row 1 stays", "\x1b[1;10H", "\x1b[2A", "10,1", 0x07},
      {"forward", "\x1b[10;10H", "\x1b[5C", "15,10", 0x07},
      {"only two digits count", "\x1b[10;10H", "\x1b[123C", "22,10", 0x07},
      {"forward past the edge stays", "\x1b[10;75H", "\x1b[99C", "75,10", 0x07},
      {"back", "\x1b[10;10H", "\x1b[4D", "6,10", 0x07},
      {"back past column 1 stays", "\x1b[10;3H", "\x1b[3D", "3,10", 0x07},
      {"position", "", "\x1b[5;20H", "20,5", 0x07},
      {"f is position too", "", "\x1b[7;2f", "2,7", 0x07},
      {"H alone is the top left", "\x1b[5;20H", "\x1b[H", "1,1", 0x07},
      {"empty row and column read as 1", "\x1b[5;20H", "\x1b[;H", "1,1", 0x07},
      {"row alone: column 1", "\x1b[9;20H", "\x1b[5H", "1,5", 0x07},
      {"0;0 is refused", "\x1b[5;20H", "\x1b[0;0H", "20,5", 0x07},
      {"past the screen is refused", "\x1b[5;20H", "\x1b[26;1H", "20,5", 0x07},
      {"restore before any save", "\x1b[5;20H", "\x1b[u", "20,5", 0x07},
      {"save and restore", "\x1b[5;20H\x1b[s\x1b[H", "\x1b[u", "20,5", 0x07},
      // Graphic rendition.
      {"bold red", "", "\x1b[1;31m", "1,1", 0x0C},
      {"reset", "\x1b[1;44;33m", "\x1b[0m", "1,1", 0x07},
      {"m alone changes nothing", "\x1b[1;44;33m", "\x1b[m", "1,1", 0x1E},
      {"an empty parameter is 1: bold", "", "\x1b[;31m", "1,1", 0x0C},
      {"blink, then colour clears it", "", "\x1b[5;31m", "1,1", 0x04},
      {"colour, then blink", "", "\x1b[31;5m", "1,1", 0x84},
      {"6 blinks too", "", "\x1b[6m", "1,1", 0x87},
      {"reverse", "", "\x1b[7m", "1,1", 0x70},
      {"reverse keeps blink, follows bold", "\x1b[1;32;5m", "\x1b[7m", "1,1", 0xFD},
      {"concealed: foreground from background", "\x1b[34;41m", "\x1b[8m", "1,1", 0x44},
      {"2 ends bold", "\x1b[1m", "\x1b[2m", "1,1", 0x07},
      {"bold lasts into the next sequence", "\x1b[1m", "\x1b[32m", "1,1", 0x0A},
      {"background map: 43 is brown", "", "\x1b[43m", "1,1", 0x67},
      {"foreground map: 36 is cyan", "", "\x1b[36m", "1,1", 0x03},
      {"unknown codes change nothing", "", "\x1b[4;39;49;99m", "1,1", 0x07},
      // Swallowed without a trace.
      {"J without 2", "\x1b[5;20H", "\x1b[J\x1b[0J\x1b[1J", "20,5", 0x07},
      {"K with a parameter", "\x1b[5;20H", "\x1b[0K", "20,5", 0x07},
      {"an unknown command", "\x1b[5;20H", "\x1b[5n", "20,5", 0x07},
      {"ESC ESC [ 1 m is ESC [ 1 m", "", "\x1b\x1b[1m", "1,1", 0x0F},
      {"an ESC inside a sequence starts a new one", "\x1b[1;31m", "\x1b[3\x1b[0m", "1,1", 0x07},
      {"BEL ends a sequence and does not ring", "\x1b[5;20H", "\x1b[2\a", "20,5", 0x07},
      {"CR ends a sequence and does not move", "\x1b[5;20H", "\x1b[\r", "20,5", 0x07},
      {"LF ends a sequence", "\x1b[5;20H", "\x1b[3\n", "20,5", 0x07},
      {"BS ends a sequence", "\x1b[5;20H", "\x1b[\b", "20,5", 0x07},
  };
  for (const Case& c : cases) {
    FreshConsole();
    Feed(c.before);
    int tones = SpeakerTonesStarted;
    Feed(c.bytes);
    EXPECT_EQ(CursorAt(), c.cursor) << c.what;
    EXPECT_EQ(LocalAttr, c.attr) << c.what;
    EXPECT_FALSE(InEscape) << c.what;
    EXPECT_EQ(SpeakerTonesStarted, tones) << c.what;
    EXPECT_EQ(ScreenText(), "") << c.what;
  }
}

TEST_F(AnsiTest, EscapeBeforeAnyOtherCharacterShowsNeither) {
  Feed("a\x1bxb\x1b\x1b" "c");
  EXPECT_EQ(ScreenText(), "ab\n");
  EXPECT_FALSE(InEscape);
}

TEST_F(AnsiTest, ClearWindowAndClearEol) {
  Feed("line one\r\nline two\r\n\x1b[44m");
  Feed("\x1b[1;5H\x1b[K");
  EXPECT_EQ(ScreenText(), "line\nline.two\n");
  EXPECT_EQ(RowAttributes(1), "07*4 17*76");
  EXPECT_EQ(CursorAt(), "5,1");
  Feed("\x1b[2;3H\x1b[2J");
  EXPECT_EQ(ScreenText(), "");
  EXPECT_EQ(RowAttributes(25), "17*80");
  EXPECT_EQ(CursorAt(), "1,1");
}

TEST_F(AnsiTest, ColouredTextGoldenScreen) {
  Feed("\x1b[1;33mYellow\x1b[0m plain \x1b[31;47mred on grey\x1b[0m\r\n\x1b[7mrev\x1b[0m");
  EXPECT_EQ(ScreenText(), "Yellow.plain.red.on.grey\nrev\n");
  EXPECT_EQ(RowAttributes(1), "0E*6 07*7 74*11 07*56");
  EXPECT_EQ(RowAttributes(2), "70*3 07*77");
}

TEST_F(AnsiTest, CommandsWorkInsideTheWindow) {
  LocalWindow(1, 1, 80, 23);
  Feed("\x1b[23;1H\x1b[B");  // row 24 lies outside the window
  EXPECT_EQ(CursorAt(), "1,23");
  Feed("\x1b[24;1H");
  EXPECT_EQ(CursorAt(), "1,23");
  Feed("\x1b[2J");
  EXPECT_EQ(WindowBottomRight.row, 22);
}

TEST_F(AnsiTest, AnOverlongSequenceIsDroppedAndWhatFollowsIsText) {
  // "[" and 253 digits: still collecting.
  Feed("\x1b[" + std::string(253, '1'));
  EXPECT_TRUE(InEscape);
  EXPECT_EQ(EscapeBuffer.Length(), 254);
  // The 254th digit fills the buffer: dropped, and the rest is plain text.
  Feed("1");
  EXPECT_FALSE(InEscape);
  EXPECT_TRUE(EscapeBuffer.Empty());
  Feed("23m");
  EXPECT_EQ(ScreenText(), "23m\n");
  // 253 digits and a final character still make a command.
  FreshConsole();
  Feed("\x1b[" + std::string(251, '0') + "12C");
  EXPECT_EQ(CursorAt(), "2,1");  // the first two digits, "00", read as 0, which moves by 1
}

TEST_F(AnsiTest, NextParamTakesTwoDigitsAndItsSeparator) {
  struct Case {
    const char* buffer;
    uint8_t first, second;
    const char* rest;
  } cases[] = {
      {"12;34m", 12, 34, ""},
      {"5;31m", 5, 31, ""},
      {"123;4m", 12, 4, ""},  // the third digit is dropped
      {";7m", 1, 7, ""},      // empty reads as 1
      {"m", 1, 1, ""},        // the final is never a digit
      {"", 1, 1, ""},         // an empty buffer gives 1 again and again
      {"1;2;3m", 1, 2, "3m"},
      {"09H", 9, 1, ""},
  };
  for (const Case& c : cases) {
    EscapeBuffer = c.buffer;
    EXPECT_EQ(AnsiNextParam(), c.first) << c.buffer;
    EXPECT_EQ(AnsiNextParam(), c.second) << c.buffer;
    EXPECT_EQ(EscapeBuffer, c.rest) << c.buffer;
  }
}

TEST_F(AnsiTest, SequenceSplitAcrossWritesContinues) {
  Feed("\x1b[");
  Feed("1;3");
  EXPECT_TRUE(InEscape);
  Feed("2mG");
  EXPECT_EQ(VideoCells[0][0].attribute, 0x0A);
}

}  // namespace
