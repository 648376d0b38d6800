#include "console/status.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "call/settings.h"
#include "console/local.h"
#include "console/screen_dump.h"
#include "host/console.h"

namespace {

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshConsole();
    UserFirstName = "JANE";
    UserLastName = "DOE";
    UserCity = "SPRINGFIELD, IL";
    BaudRate = 0;
    SecurityLevel = 100;
    Graphics = 1;
  }
};

// An 80-column row (blanks as '.') with each text written from its column, in order.
std::string Row(std::initializer_list<std::pair<int, std::string>> fields) {
  std::string row(80, '.');
  for (const auto& [column, text] : fields)
    for (size_t i = 0; i < text.size() && column - 1 + i < 80; i++)
      row[column - 1 + i] = text[i] == ' ' ? '.' : text[i];
  return row;
}

TEST_F(StatusTest, BarForLocalAndRemoteCallersWithGraphicsOnAndOff) {
  const std::string keys = Row({{1, "Alt --> C=Chat  J=Jump  H=HangUp"}, {64, "(Graphics On)"}});
  const std::string keysOff = Row({{1, "Alt --> C=Chat  J=Jump  H=HangUp"}, {64, "(Graphics Off)"}});
  struct Case {
    uint32_t baud;
    uint16_t security, graphics;
    std::string row24, row25;
  } cases[] = {
      {0, 100, 1, Row({{1, "JANE DOE"}, {37, "SPRINGFIELD, IL"}, {64, "Local  S=100"}}), keys},
      {38400, 10, 0, Row({{1, "JANE DOE"}, {37, "SPRINGFIELD, IL"}, {64, "B=38400  S=10"}}), keysOff},
      // 16-bit numbers are unsigned; a field reaching column 80 is cut there.
      {57600, 65535, 2, Row({{1, "JANE DOE"}, {37, "SPRINGFIELD, IL"}, {64, "B=57600  S=65535"}}), keys},
      // Speeds take 32 bits.
      {115200, 10, 0, Row({{1, "JANE DOE"}, {37, "SPRINGFIELD, IL"}, {64, "B=115200  S=10"}}), keysOff},
      {4294967295u, 10, 0, Row({{1, "JANE DOE"}, {37, "SPRINGFIELD, IL"}, {64, "B=4294967295  S=1"}}), keysOff},
  };
  for (const Case& c : cases) {
    FreshConsole();
    BaudRate = c.baud;
    SecurityLevel = c.security;
    Graphics = c.graphics;
    LocalAttr = 0x9C;  // whatever is in force, the bar is black on light grey
    ShowStatus(true);
    EXPECT_EQ(RowText(24), c.row24);
    EXPECT_EQ(RowText(25), c.row25);
    EXPECT_EQ(RowAttributes(24), "70*80");
    EXPECT_EQ(RowAttributes(25), "70*80");
    EXPECT_EQ(ScreenText().substr(0, 24), std::string(23, '\n') + "J");  // rows 1-23 untouched
    EXPECT_EQ(LocalAttr, 0x9C);
  }
}

TEST_F(StatusTest, LongFieldsRunOnAndAreOverwrittenInOrder) {
  UserFirstName = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHI";  // 35
  UserLastName = "LASTNAME";
  UserCity = "A CITY WITH A VERY LONG NAME";  // cut to 25
  ShowStatus(true);
  EXPECT_EQ(RowText(24), Row({{1, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHI LASTNAME"},
                              {37, "A CITY WITH A VERY LONG N"},
                              {64, "Local  S=100"}}));
  BaudRate = 9600;
  SecurityLevel = 12345;
  UserCity = "";
  UserFirstName = std::string(35, 'N').c_str();
  UserLastName = std::string(35, 'L').c_str();
  ShowStatus(true);
  // The name runs on to column 71 and is covered from column 64 by the speed.
  EXPECT_EQ(RowText(24), Row({{1, std::string(35, 'N') + " " + std::string(35, 'L')},
                              {64, "B=9600  S=12345"}}));
}

TEST_F(StatusTest, CursorAndAttributeComeBackInTheMainWindow) {
  LocalWindow(1, 1, 80, 23);
  LocalGoto(17, 12);
  LocalAttr = 0x1E;
  ShowStatus(true);
  EXPECT_EQ(CursorAt(), "17,12");
  EXPECT_EQ(LocalAttr, 0x1E);
  EXPECT_EQ(WindowTopLeft.row, 0);
  EXPECT_EQ(WindowBottomRight.row, 22);
  EXPECT_EQ(WindowBottomRight.column, 79);

  // Clearing: both rows blank on black, the foreground of the attribute in force kept.
  ShowStatus(false);
  EXPECT_EQ(RowText(24), std::string(80, '.'));
  EXPECT_EQ(RowText(25), std::string(80, '.'));
  EXPECT_EQ(RowAttributes(24), "0E*80");
  EXPECT_EQ(CursorAt(), "17,12");
  EXPECT_EQ(LocalAttr, 0x1E);
}

TEST_F(StatusTest, ACursorOutsideTheMainWindowEndsAtItsTopLeft) {
  LocalGoto(10, 24);  // the whole screen is the window at first
  ShowStatus(true);
  EXPECT_EQ(CursorAt(), "1,1");
}

// A child program's output, written as teletype text from the cursor.
void ChildWrites(const std::string& text) {
  for (char c : text) BiosTeletype(static_cast<uint8_t>(c));
}

TEST_F(StatusTest, RestoreAfterAChildThatEndedOnTheLastRow) {
  LocalWindow(1, 1, 80, 23);
  ShowStatus(true);
  for (int i = 1; i <= 23; i++) LocalWriteLn(Text(("line " + std::to_string(i)).c_str()));
  // The child writes below the window, over the bar, and scrolls the screen once.
  BiosSetCursor(22, 0);
  ChildWrites("child 1\r\nchild 2\r\nchild 3\r\nlast");
  uint8_t row, column;
  BiosGetCursor(&row, &column);
  ASSERT_EQ(row, 24);
  StatusRestore();
  // The last line the child wrote is on row 22; rows 23 and below are clean.
  EXPECT_EQ(RowText(22).substr(0, 4), "last");
  EXPECT_EQ(RowText(21).substr(0, 7), "child.3");
  EXPECT_EQ(RowText(23), std::string(80, '.'));
  EXPECT_EQ(RowText(25).substr(0, 7), "Alt.-->");
  EXPECT_EQ(RowAttributes(24), "70*80");
  EXPECT_EQ(CursorAt(), "1,23");
  EXPECT_EQ(WindowBottomRight.row, 22);
}

TEST_F(StatusTest, RestoreAfterAChildThatEndedOnRow24) {
  LocalWindow(1, 1, 80, 23);
  ShowStatus(true);
  BiosSetCursor(22, 0);
  ChildWrites("out 1\r\nout 2");
  StatusRestore();
  EXPECT_EQ(RowText(22).substr(0, 5), "out.2");
  EXPECT_EQ(RowText(21).substr(0, 5), "out.1");
  EXPECT_EQ(RowText(23), std::string(80, '.'));
  EXPECT_EQ(RowText(24).substr(0, 8), "JANE.DOE");
  EXPECT_EQ(CursorAt(), "1,23");
}

TEST_F(StatusTest, RestoreLeavesTheScreenAloneWhenTheChildStayedInTheWindow) {
  LocalWindow(1, 1, 80, 23);
  ShowStatus(true);
  BiosSetCursor(4, 0);
  ChildWrites("short output");
  std::string before = ScreenText();
  StatusRestore();
  EXPECT_EQ(ScreenText(), before);
  EXPECT_EQ(CursorAt(), "13,5");
}

}  // namespace
