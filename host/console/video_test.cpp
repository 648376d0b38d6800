#include "host/console/video.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Row(int row, int columns = 80) {
  std::string s;
  for (int c = 0; c < columns; c++) s += static_cast<char>(VideoCells[row][c].character);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

void Teletype(const std::string& text) {
  for (char c : text) BiosTeletype(static_cast<uint8_t>(c));
}

TEST(VideoTest, ModeSetBlanksTheScreenAndHomesTheCursor) {
  BiosSetCursor(5, 5);
  BiosWriteCharAttr('x', 0x1F, 3);
  BiosSetMode(3);
  EXPECT_EQ(BiosVideoMode, 3);
  uint8_t row, column;
  BiosGetCursor(&row, &column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(VideoCells[5][5].character, ' ');
  EXPECT_EQ(VideoCells[5][5].attribute, 0x07);
}

TEST(VideoTest, WriteCharAttrRepeatsWithoutMovingTheCursor) {
  BiosSetMode(3);
  BiosSetCursor(2, 78);
  BiosWriteCharAttr('z', 0x4E, 4);  // runs on into the next row, as in video memory
  EXPECT_EQ(Row(2), std::string(78, ' ') + "zz");
  EXPECT_EQ(Row(3), "zz");
  EXPECT_EQ(VideoCells[3][1].attribute, 0x4E);
  uint8_t row, column;
  BiosGetCursor(&row, &column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 78);
  BiosSetCursor(24, 79);
  BiosWriteCharAttr('e', 0x07, 100);  // stops at the screen's end
  EXPECT_EQ(VideoCells[24][79].character, 'e');
}

TEST(VideoTest, ScrollUpMovesTheWindowOnlyAndZeroBlanksIt) {
  BiosSetMode(3);
  for (int r = 0; r < 6; r++)
    for (int c = 0; c < 10; c++) VideoCells[r][c] = {static_cast<uint8_t>('A' + r), 0x07};
  BiosScrollUp(2, 0x30, 1, 2, 4, 5);  // rows 1-4, columns 2-5, two lines
  EXPECT_EQ(Row(0), "AAAAAAAAAA");
  EXPECT_EQ(Row(1), "BBDDDDBBBB");
  EXPECT_EQ(Row(2), "CCEEEECCCC");
  EXPECT_EQ(Row(3), "DD    DDDD");
  EXPECT_EQ(Row(4), "EE    EEEE");
  EXPECT_EQ(Row(5), "FFFFFFFFFF");
  EXPECT_EQ(VideoCells[3][2].attribute, 0x30);
  EXPECT_EQ(VideoCells[3][6].attribute, 0x07);
  BiosScrollUp(9, 0x07, 1, 0, 4, 79);  // more lines than the window holds: blanked
  EXPECT_EQ(Row(4), "");
  BiosScrollUp(0, 0x07, 0, 0, 24, 79);
  for (int r = 0; r < 25; r++) EXPECT_EQ(Row(r), "");
}

// A full-width window scrolls by turning its rows round the ring: many
// scrolls later every row still holds its own line, the rows outside the
// window stay, and each new line is blank in the scroll's attribute.
TEST(VideoTest, FullWidthScrollsKeepEveryRowInPlace) {
  BiosSetMode(3);
  VideoCells[23][0] = {'S', 0x70};  // outside the window: stays
  for (int line = 0; line < 60; line++) {
    BiosScrollUp(1, static_cast<uint8_t>(line & 0x7F), 0, 0, 22, 79);
    std::string text = "line " + std::to_string(line);
    BiosWriteString(22, 0, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()), 0x07);
  }
  for (int r = 0; r <= 22; r++) EXPECT_EQ(Row(r), "line " + std::to_string(37 + r)) << r;
  EXPECT_EQ(VideoCells[22][79].attribute, 59);  // the last scroll's blank
  EXPECT_EQ(Row(23), "S");
  BiosScrollUp(2, 0x07, 20, 0, 22, 79);  // part of the window, two lines
  EXPECT_EQ(Row(19), "line 56");
  EXPECT_EQ(Row(20), "line 59");
  EXPECT_EQ(Row(21), "");
  EXPECT_EQ(Row(22), "");
}

TEST(VideoTest, WriteStringRunsOnIntoTheNextRowAndLeavesTheCursor) {
  BiosSetMode(3);
  BiosSetCursor(0, 0);
  const uint8_t text[] = {'a', 'b', 'c', 1, 'e'};  // shown as glyphs, none acted on
  BiosWriteString(4, 77, text, sizeof text, 0x1E);
  EXPECT_EQ(Row(4), std::string(77, ' ') + "abc");
  EXPECT_EQ(VideoCells[5][0].character, 1);
  EXPECT_EQ(VideoCells[5][1].character, 'e');
  EXPECT_EQ(VideoCells[5][1].attribute, 0x1E);
  uint8_t row, column;
  BiosGetCursor(&row, &column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  BiosWriteString(24, 78, text, sizeof text, 0x07);  // stops at the screen's end
  EXPECT_EQ(Row(24), std::string(78, ' ') + "ab");
  // Long enough for every way the cells are filled: 16 at a time, 4 at a time, one by one.
  std::string alphabet;
  for (int i = 0; i < 37; i++) alphabet += static_cast<char>(i % 2 ? 'A' + i % 26 : 0xB0 + i % 16);
  BiosWriteString(7, 3, reinterpret_cast<const uint8_t*>(alphabet.data()), 37, 0x9C);
  for (int i = 0; i < 37; i++) {
    EXPECT_EQ(VideoCells[7][3 + i].character, static_cast<uint8_t>(alphabet[static_cast<size_t>(i)])) << i;
    EXPECT_EQ(VideoCells[7][3 + i].attribute, 0x9C) << i;
  }
  EXPECT_EQ(VideoCells[7][40].attribute, 0x07);
}

TEST(VideoTest, TeletypeWrapsAndScrollsTheWholeScreen) {
  BiosSetMode(3);
  BiosSetCursor(24, 75);
  Teletype("abcdefg");  // five fit on row 25, then the screen scrolls
  EXPECT_EQ(Row(23), std::string(75, ' ') + "abcde");
  EXPECT_EQ(Row(24), "fg");
  Teletype("\rX\n\tY\bZ");  // the LF on the last row scrolls; TAB goes to column 9
  EXPECT_EQ(Row(22), std::string(75, ' ') + "abcde");
  EXPECT_EQ(Row(23), "Xg");
  EXPECT_EQ(Row(24), "        Z");
  uint8_t row, column;
  BiosGetCursor(&row, &column);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(column, 9);
}

TEST(VideoTest, FortyColumnModesWrapAtColumn40) {
  BiosSetMode(1);
  Teletype(std::string(41, 'w'));
  EXPECT_EQ(Row(0), std::string(40, 'w'));
  EXPECT_EQ(Row(1), "w");
  BiosSetMode(3);
}

}  // namespace
