#include "console/local.h"

#include <gtest/gtest.h>

#include "console/ansi.h"
#include "console/screen_dump.h"
#include "host/console.h"
#include "host/system.h"

namespace {

class LocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostFakeTicks(true);
    HostSetTicks(1000);
    FreshConsole();
  }
  void TearDown() override { HostFakeTicks(false); }
};

TEST_F(LocalTest, WindowRefusesCornersOutsideTheScreenOrCrossed) {
  struct Case {
    uint8_t left, top, right, bottom;
    bool accepted;
  } cases[] = {
      {1, 24, 80, 25, true},   // the status bar's rows
      {1, 1, 80, 23, true},    // the main window
      {1, 1, 81, 25, false},   // one column past the screen
      {1, 1, 80, 26, false},   // one row past the screen
      {5, 1, 4, 25, false},    // left right of right
      {1, 5, 80, 4, false},    // top below bottom
      {0, 1, 80, 25, false},   // columns count from 1
      {1, 0, 80, 25, false},   // rows count from 1
      {40, 12, 40, 12, true},  // a single cell
  };
  for (const Case& c : cases) {
    FreshConsole();
    LocalWindow(10, 5, 70, 20);
    LocalGoto(3, 4);
    LocalWindow(c.left, c.top, c.right, c.bottom);
    if (c.accepted) {
      EXPECT_EQ(WindowTopLeft.column, c.left - 1);
      EXPECT_EQ(WindowTopLeft.row, c.top - 1);
      EXPECT_EQ(WindowBottomRight.column, c.right - 1);
      EXPECT_EQ(WindowBottomRight.row, c.bottom - 1);
      EXPECT_EQ(CursorAt(), "1,1");
    } else {
      EXPECT_EQ(WindowTopLeft.column, 9) << int(c.left) << " " << int(c.right);
      EXPECT_EQ(WindowBottomRight.row, 19);
      EXPECT_EQ(CursorAt(), "3,4");
    }
  }
}

TEST_F(LocalTest, GotoIsRelativeToTheWindowAndRefusesOutside) {
  LocalWindow(11, 6, 20, 10);  // 10 wide, 5 high
  LocalGoto(10, 5);
  EXPECT_EQ(CursorAt(), "10,5");
  EXPECT_EQ(LocalCursor.column, 19);
  EXPECT_EQ(LocalCursor.row, 9);
  uint8_t row, column;
  BiosGetCursor(&row, &column);
  EXPECT_EQ(row, 9);
  EXPECT_EQ(column, 19);
  for (auto [c, r] : {std::pair{0, 1}, {1, 0}, {11, 1}, {1, 6}}) {
    LocalGoto(static_cast<uint8_t>(c), static_cast<uint8_t>(r));
    EXPECT_EQ(CursorAt(), "10,5");
  }
}

TEST_F(LocalTest, ForegroundAndBackgroundKeepTheOtherHalf) {
  struct Case {
    const char* what;
    uint8_t before;
    bool foreground;
    uint8_t value, after;
  } cases[] = {
      {"colour and intensity, background kept", 0x47, true, 14, 0x4E},
      {"blink comes from the value", 0x17, true, 0x84, 0x94},
      {"blink cleared by a value without it", 0x97, true, 2, 0x12},
      {"16 has a background bit: refused", 0x17, true, 16, 0x17},
      {"background, foreground and blink kept", 0x8E, false, 3, 0xBE},
      {"8 is no background: refused", 0x07, false, 8, 0x07},
  };
  for (const Case& c : cases) {
    LocalAttr = c.before;
    if (c.foreground)
      LocalSetForeground(c.value);
    else
      LocalSetBackground(c.value);
    EXPECT_EQ(LocalAttr, c.after) << c.what;
  }
}

TEST_F(LocalTest, ControlCharactersMoveTheCursor) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* cursor;
  } cases[] = {
      {"BS in column 1 does nothing", "\b", "1,1"},
      {"BS moves left without erasing", "abc\b", "3,1"},
      {"TAB from column 1 goes to 8", "\t", "8,1"},
      {"TAB from column 8 goes to 16", "\t\t", "16,1"},
      {"TAB from 7 goes to 8", "abcdef\t", "8,1"},
      {"TAB from column 80 does nothing", "\r" + std::string(79, 'x') + "\t", "80,1"},
      {"LF keeps the column", "abc\n", "4,2"},
      {"CR goes to column 1", "abc\r", "1,1"},
  };
  for (const Case& c : cases) {
    FreshConsole();
    Feed(c.bytes);
    EXPECT_EQ(CursorAt(), c.cursor) << c.what;
  }
  FreshConsole();
  Feed("abc\b");
  EXPECT_EQ(ScreenText(), "abc\n");
}

TEST_F(LocalTest, OtherControlCharactersShowAsGlyphs) {
  Feed(std::string("\x01\x0c\x00\x7f", 4));
  EXPECT_EQ(VideoCells[0][0].character, 1);
  EXPECT_EQ(VideoCells[0][1].character, 12);
  EXPECT_EQ(VideoCells[0][2].character, 0);
  EXPECT_EQ(VideoCells[0][3].character, 127);
  EXPECT_EQ(CursorAt(), "5,1");
}

TEST_F(LocalTest, TextWrapsAtTheWindowEdgeAndScrollsTheWindowOnly) {
  // The main window over rows 1-3 of columns 1-10, with text beside and below it.
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 20; c++) VideoCells[r][c] = {'#', 0x07};
  LocalAttr = 0x1F;
  LocalWindow(1, 1, 10, 3);
  LocalClearWindow();
  Feed("0123456789abcdefghijKLMNOPQRSTuv");
  EXPECT_EQ(ScreenText(),
            "abcdefghij##########\n"
            "KLMNOPQRST##########\n"
            "uv........##########\n"
            "####################\n"
            "####################\n");
  EXPECT_EQ(CursorAt(), "3,3");
  EXPECT_EQ(RowAttributes(3), "1F*10 07*70");
  // LF on the last row scrolls and keeps the column; CR then goes to column 1 of that row.
  Feed("\n");
  EXPECT_EQ(RowText(2), "uv........##########" + std::string(60, '.'));
  EXPECT_EQ(CursorAt(), "3,3");
  Feed("\rz");
  EXPECT_EQ(RowText(3).substr(0, 10), "z.........");
}

TEST_F(LocalTest, ALineThatFillsTheWidthThenANewLineLeavesAnEmptyLine) {
  LocalWriteLn(Text(std::string(80, 'x').c_str()));
  EXPECT_EQ(CursorAt(), "1,3");
  LocalWriteLn("next");
  EXPECT_EQ(ScreenText(), std::string(80, 'x') + "\n\nnext\n");
}

TEST_F(LocalTest, WriteLnEndsTheLineEvenInsideAnEscapeSequence) {
  LocalWriteLn("ab\x1b[3");
  EXPECT_TRUE(InEscape);
  EXPECT_EQ(CursorAt(), "1,2");
  Feed("1mX");  // the sequence goes on: red
  EXPECT_EQ(VideoCells[1][0].character, 'X');
  EXPECT_EQ(VideoCells[1][0].attribute, 0x04);
}

TEST_F(LocalTest, NewLineOnTheLastRowScrollsAndGoesToTheFirstColumn) {
  LocalWindow(1, 1, 80, 23);
  LocalGoto(40, 23);
  Feed("end");
  VideoCells[23][0] = {'S', 0x70};  // the status bar's row stays
  LocalNewLine();
  EXPECT_EQ(CursorAt(), "1,23");
  EXPECT_EQ(RowText(22).substr(39, 3), "end");
  EXPECT_EQ(VideoCells[23][0].character, 'S');
}

TEST_F(LocalTest, WriteRawStopsAtTheLastColumnWithoutScrolling) {
  LocalWindow(1, 24, 80, 25);
  LocalGoto(75, 2);
  LocalWriteRaw("\x1b\a0123456789");
  EXPECT_EQ(RowText(25).substr(74), "\x1b\a0123");
  EXPECT_EQ(CursorAt(), "80,2");
  EXPECT_EQ(RowText(24), std::string(80, '.'));
}

TEST_F(LocalTest, ClearEolBlanksToTheWindowEdgeAndKeepsTheCursor) {
  Feed(std::string(80, 'x'));
  LocalWindow(1, 1, 60, 25);
  LocalGoto(50, 1);
  LocalAttr = 0x20;
  LocalClearEol();
  EXPECT_EQ(RowText(1), std::string(49, 'x') + std::string(11, '.') + std::string(20, 'x'));
  EXPECT_EQ(RowAttributes(1), "07*49 20*11 07*20");
  EXPECT_EQ(CursorAt(), "50,1");
}

TEST_F(LocalTest, SyncCursorTakesTheHardwareCursorOnlyInsideTheWindow) {
  LocalWindow(1, 1, 80, 23);
  BiosSetCursor(10, 5);
  EXPECT_TRUE(LocalSyncCursor());
  EXPECT_EQ(CursorAt(), "6,11");
  BiosSetCursor(24, 0);
  EXPECT_FALSE(LocalSyncCursor());
  EXPECT_EQ(CursorAt(), "6,11");
}

TEST_F(LocalTest, InitTakesTheModeAndTheHardwareCursor) {
  BiosSetMode(1);
  BiosSetCursor(4, 30);
  LocalAttr = 0x1E;
  LocalInit();
  EXPECT_EQ(VideoMode, 1);
  EXPECT_EQ(ScreenLimit.column, 39);
  EXPECT_EQ(WindowBottomRight.column, 39);
  EXPECT_EQ(CursorAt(), "31,5");
  EXPECT_EQ(LocalAttr, 7);
  LocalWindow(1, 1, 41, 25);  // past a 40-column screen
  EXPECT_EQ(WindowBottomRight.column, 39);

  BiosSetMode(0x13);  // a graphics mode: the console switches to mode 3
  LocalInit();
  EXPECT_EQ(BiosVideoMode, 3);
  EXPECT_EQ(VideoMode, 3);
  EXPECT_EQ(ScreenLimit.column, 79);
  LocalSetMode(0x13);
  EXPECT_EQ(VideoMode, 3);
}

TEST_F(LocalTest, ToneLoadsTheDivisorAndOpensTheGate) {
  int tones = SpeakerTonesStarted;
  LocalTone(18);  // its divisor would not fit in 16 bits
  EXPECT_EQ(SpeakerTonesStarted, tones);
  LocalTone(700);
  EXPECT_EQ(SpeakerDivisor, 1193180 / 700);
  EXPECT_EQ(HostPortIn(0x61) & 3, 3);
  EXPECT_EQ(SpeakerTonesStarted, tones + 1);
  LocalToneOff();
  EXPECT_EQ(HostPortIn(0x61) & 3, 0);
  LocalTone(19);
  EXPECT_EQ(SpeakerDivisor, 62798);
  LocalToneOff();
}

TEST_F(LocalTest, WaitCountsTicks) {
  struct Case {
    const char* what;
    int32_t milliseconds, ticks;
  } cases[] = {
      {"under 55 ms is no tick", 50, 0},
      {"the bell's 400 ms are 7 ticks", 400, 7},
      {"a second is 18 ticks", 1000, 18},
      {"a negative wait returns at once", -500, 0},
  };
  for (const Case& c : cases) {
    HostSetTicks(1000);
    LocalWait(c.milliseconds);  // each idle pass advances the fake clock one tick
    EXPECT_EQ(HostTicks() - 1000, c.ticks) << c.what;
  }
}

TEST_F(LocalTest, BellSoundsAndWaitsWithoutShowingAnything) {
  int tones = SpeakerTonesStarted;
  Feed("a\ab");
  EXPECT_EQ(SpeakerTonesStarted, tones + 1);
  EXPECT_EQ(HostPortIn(0x61) & 3, 0);
  EXPECT_EQ(HostTicks(), 1007);
  EXPECT_EQ(ScreenText(), "ab\n");
}

}  // namespace

// A run written at once shows exactly what the same bytes one by one show:
// wraps at the window's edge, scrolls, escape sequences (also one cut between
// runs), the control characters acted on and those shown as glyphs.
TEST_F(LocalTest, ARunShowsWhatItsCharactersOneByOneShow) {
  struct Case {
    const char* what;
    std::string bytes;
    bool smallWindow;  // columns 11-30, rows 5-10
  } cases[] = {
      {"plain text", "Hello, sysop", false},
      {"exactly the width, then more", std::string(80, 'w') + "next", false},
      {"wraps in a small window", std::string(45, 'x') + "\r\nline", true},
      {"scrolls at the bottom", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh", true},
      {"colours and moves", "\x1b[1;31mred\x1b[0m \x1b[5Cgap\x1b[2Aup\x1b[s\ttab\x1b[u!", false},
      {"a sequence cut between runs", "ab\x1b[3|2mcd", false},
      {"glyphs and acted-on controls", std::string("\x01\x02x\by\x0c\x7f\xb0\xdb\x1a", 10) + "\t|", false},
      {"a doubled escape and a dropped one", "\x1b\x1b[32mgreen\x1bXgone", false},
  };
  for (const Case& c : cases) {
    std::string screens[2], cursors[2], attributes[2];
    for (int way = 0; way < 2; way++) {
      FreshConsole();
      if (c.smallWindow) LocalWindow(11, 5, 30, 10);
      if (way == 0) {
        Feed(c.bytes);
      } else {
        size_t cut = c.bytes.find('|');  // a second run starts there
        const uint8_t* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        size_t first = cut == std::string::npos ? c.bytes.size() : cut;
        LocalWriteRun(data, static_cast<int>(first));
        LocalWriteRun(data + first, static_cast<int>(c.bytes.size() - first));
      }
      screens[way] = ScreenText();
      cursors[way] = CursorAt();
      for (int row = 1; row <= 25; row++) attributes[way] += RowAttributes(row) + "\n";
    }
    EXPECT_EQ(screens[1], screens[0]) << c.what;
    EXPECT_EQ(cursors[1], cursors[0]) << c.what;
    EXPECT_EQ(attributes[1], attributes[0]) << c.what;
  }
}

namespace {

// With no sysop screen the echo is held back and written when the screen is
// looked at, skipping the plain lines that have scrolled away by then: the
// screen, the cursor and the attribute must come out as written at once.
TEST_F(LocalTest, HeldEchoShowsWhatTheEchoAtOnceShows) {
  auto lines = [](int count, int length, int every = 0, const std::string& odd = "") {
    std::string text;
    for (int i = 0; i < count; i++) {
      std::string line = std::to_string(i) + std::string(static_cast<size_t>(length), static_cast<char>('a' + i % 26));
      text += (every && i % every == 0 ? odd : "") + line.substr(0, static_cast<size_t>(length)) + "\r\n";
    }
    return text;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool smallWindow;  // columns 11-30, rows 5-10
    bool colourAtCut;  // LocalSetForeground(14) where '|' stands
  } cases[] = {
      {"plain lines from the top, more than the held store", lines(600, 70), false, false},
      {"plain lines in a small window", lines(100, 15), true, false},
      {"lines of the width and longer among plain ones",
       lines(60, 40, 7, std::string(20, 'w') + "\r\n") + lines(40, 19, 5, std::string(25, 'z')), true, false},
      {"lines of the screen's width among plain ones", lines(100, 60, 3, std::string(80, 'W') + "\r\n"), false,
       false},
      {"colours among plain lines", lines(200, 60, 50, "\x1b[1;33m") + "\x1b[0mend", false, false},
      {"lone line ends, tabs, a sequence cut across lines",
       lines(50, 30) + "a\nb\rc\td\r\n\x1b[" + lines(50, 30) + "31m" + lines(50, 30), false, false},
      {"an attribute set between held runs", lines(100, 50) + "|" + lines(100, 50), false, true},
      // The 25 lines the screen keeps begin right behind a line ended by LF alone.
      {"lines ended by LF alone among plain ones", lines(60, 20) + "one\ntwo\n" + lines(24, 20), false, false},
      {"the cursor moved up, then plain lines", lines(40, 10) + "\x1b[5A" + lines(40, 10), false, false},
  };
  for (const Case& c : cases) {
    std::string screens[2], cursors[2], attributes[2];
    uint8_t finalAttr[2];
    for (int way = 0; way < 2; way++) {
      HostSetVideoHeadlessForTest(way == 1);
      FreshConsole();
      if (c.smallWindow) LocalWindow(11, 5, 30, 10);
      // One run a line, as a text member goes out.
      for (size_t at = 0; at < c.bytes.size();) {
        size_t end = c.bytes.find_first_of("\n|", at);
        end = end == std::string::npos ? c.bytes.size() : end + 1;
        size_t length = end - at;
        if (c.bytes[end - 1] == '|') {
          length--;
          if (c.colourAtCut) LocalSetForeground(14);
        }
        LocalWriteRun(reinterpret_cast<const uint8_t*>(c.bytes.data() + at), static_cast<int>(length));
        at = end;
      }
      screens[way] = ScreenText();
      cursors[way] = CursorAt();
      for (int row = 1; row <= 25; row++) attributes[way] += RowAttributes(row) + "\n";
      finalAttr[way] = LocalAttr;
    }
    HostSetVideoHeadlessForTest(false);
    EXPECT_EQ(screens[1], screens[0]) << c.what;
    EXPECT_EQ(cursors[1], cursors[0]) << c.what;
    EXPECT_EQ(attributes[1], attributes[0]) << c.what;
    EXPECT_EQ(finalAttr[1], finalAttr[0]) << c.what;
  }
}

}  // namespace
