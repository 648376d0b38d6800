#include "door/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "door/dropfile.h"
#include "host/dos.h"
#include "line/line_testing.h"

namespace {

// A board in a temporary directory that is also drive C: and the current directory.
class Board : public CallerTest {
 protected:
  std::string dir;
  char previous[4096] = {};

  void SetUp() override {
    CallerTest::SetUp();
    char tmpl[] = "/tmp/brovale-board-XXXXXX";
    dir = mkdtemp(tmpl);
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("BROVALE_DRIVE_C", dir.c_str(), 1);
    HostPathReset();
    mkdir("work", 0755);
    mkdir("extract", 0755);
    CommandLineDir = false;
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous), 0);
    std::string cmd = "rm -rf " + dir;
    (void)!system(cmd.c_str());
    unsetenv("BROVALE_DRIVE_C");
    HostPathReset();
    CallerTest::TearDown();
  }
  static void Write(const char* name, const std::string& content) {
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  static std::string S(const PathStr& p) { return std::string(p.Data(), p.Length()); }
};

using Config = Board;

const std::string kGoodLines[] = {
    "C:\\BBS\\DORINFO1.DEF   the drop file", "   My Board   ", "c:\\pk\\pkzip.exe", "C:\\PK\\PKUNZIP.EXE",
    "c:\\work", "C:\\EXTRACT\\", "500",
};

std::string Join(const std::string* lines, int count, const char* end) {
  std::string s;
  for (int i = 0; i < count; i++) s += lines[i] + end;
  return s;
}

TEST_F(Config, ReadsTheSevenLinesWithAnyLineEnd) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    Write("BROVALE.CFG", Join(kGoodLines, 7, end) + "an eighth line is never read\r\n");
    EXPECT_FALSE(EndsProcess([] { ReadConfig(); })) << "line end " << (int)end[0];
    EXPECT_EQ(S(DropFilePath), "C:\\BBS\\DORINFO1.DEF");
    EXPECT_EQ(S(BoardName), "My Board");
    EXPECT_EQ(S(PkzipPath), "C:\\PK\\PKZIP.EXE");
    EXPECT_EQ(S(PkunzipPath), "C:\\PK\\PKUNZIP.EXE");
    EXPECT_EQ(S(WorkDir), "C:\\WORK\\");
    EXPECT_EQ(S(ExtractDir), "C:\\EXTRACT\\");
    EXPECT_EQ(ExtractLimitK, 500);
  }
}

TEST_F(Config, Faults) {
  struct Case {
    const char* what;
    std::string content;  // "" for no file at all
    const char* message;
  } cases[] = {
      {"no file", "", "Aborting - Could not find BROVALE.CFG"},
      {"six lines", Join(kGoodLines, 6, "\r\n"), "Aborting - Incorrect format in BROVALE.CFG"},
      {"blank line 3", "A\r\nB\r\n   \r\nD\r\nC:\\WORK\r\nC:\\EXTRACT\r\n1\r\n", "Aborting - Incorrect format in BROVALE.CFG"},
      {"Ctrl-Z ends the data", Join(kGoodLines, 6, "\n") + "\x1a" "500\n", "Aborting - Incorrect format in BROVALE.CFG"},
      {"missing work directory first", "A\nB\nC\nD\nC:\\NOWHERE\nC:\\NEITHER\n1\n", "Aborting - C:\\NOWHERE\\ is not a directory"},
      {"missing extract directory", "A\nB\nC\nD\nC:\\WORK\nC:\\NEITHER\n1\n", "Aborting - C:\\NEITHER\\ is not a directory"},
      {"unmapped drive", "A\nB\nC\nD\nQ:\\WORK\nC:\\EXTRACT\n1\n", "Aborting - Q:\\WORK\\ is not a directory"},
  };
  for (const Case& c : cases) {
    unlink("BROVALE.CFG");
    if (!c.content.empty()) Write("BROVALE.CFG", c.content);
    FreshConsole();
    line.sent.clear();
    EXPECT_TRUE(EndsProcess([] { ReadConfig(); })) << c.what;
    EXPECT_TRUE(OnScreen(c.message)) << c.what << "\n" << ScreenText();
    EXPECT_EQ(line.sent, "") << c.what;
  }
}

TEST_F(Config, ValuesThatAreNoFault) {
  Write("BROVALE.CFG", "X\n\nZ\nU\nC:\\WORK\\\nC:\\EXTRACT\n500K\n");
  EXPECT_FALSE(EndsProcess([] { ReadConfig(); }));
  EXPECT_EQ(S(BoardName), "");
  EXPECT_EQ(S(WorkDir), "C:\\WORK\\");  // a final backslash is not doubled
  EXPECT_EQ(ExtractLimitK, 0);           // not a number
}

TEST_F(Config, HostileFilesAreReadByTheRulesWithoutHarm) {
  // Lines thousands of characters long: words cut, then stored cut to 80.
  std::string longWord(5000, 'w');
  Write("BROVALE.CFG", longWord + "\n" + std::string(3000, 'b') + "\n" + longWord + "\n" + longWord +
                           "\nC:\\WORK\nC:\\EXTRACT\n" + std::string(4000, '9') + "\n");
  EXPECT_FALSE(EndsProcess([] { ReadConfig(); }));
  EXPECT_EQ(DropFilePath.Length(), 80);
  EXPECT_EQ(BoardName.Length(), 80);
  EXPECT_EQ(ExtractLimitK, 0);
  // Binary bytes: whatever it reads, it ends by one of its own paths.
  std::string binary;
  for (int round = 0; round < 8; round++)
    for (int c = 0; c < 256; c++) binary += static_cast<char>((c * 7 + round) & 0xFF);
  for (size_t cut = 0; cut < binary.size(); cut += 97) {
    Write("BROVALE.CFG", binary.substr(cut));
    EndsProcess([] { ReadConfig(); });
  }
}

TEST_F(Config, ReadWordTakesOneWordAtATime) {
  Write("words.txt", "  abc def\r\nnext\tword x\n\n");
  TextFile f;
  ASSERT_EQ(TextOpen("words.txt", &f), 0);
  EXPECT_EQ(ReadWord(&f), "ABC");
  EXPECT_EQ(TextPeek(&f), 'd');  // the blank after the word is taken
  EXPECT_EQ(ReadWord(&f), "DEF");
  EXPECT_EQ(ReadWord(&f), "");
  EXPECT_EQ(TextPeek(&f), '\r');  // the line end stays unread
  SkipLine(&f);
  EXPECT_EQ(ReadWord(&f), "NEXT\tWORD");  // a tab is an ordinary character
  EXPECT_EQ(ReadNumber(&f), 0);
  EXPECT_EQ(ReadWord(&f), "");
  SkipLine(&f);
  EXPECT_TRUE(TextAtEnd(&f));
  EXPECT_EQ(ReadWord(&f), "");
  TextClose(&f);
}

TEST_F(Config, CheckAreaList) {
  FindBbsDir();
  BbsDir = "C:\\BBS\\";
  mkdir("bbs", 0755);
  EXPECT_TRUE(EndsProcess([] { CheckAreaList(); }));
  EXPECT_TRUE(OnScreen("Aborting - FLSEARCH.CTL was not found in the BBS directory!"));
  CommandLineDir = true;  // a directory to search: the list is not needed
  EXPECT_FALSE(EndsProcess([] { CheckAreaList(); }));
  CommandLineDir = false;
  Write("bbs/flsearch.ctl", "C:\\FILES 10\n");
  EXPECT_FALSE(EndsProcess([] { CheckAreaList(); }));
}

}  // namespace
