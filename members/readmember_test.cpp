#include "members/readmember.h"

#include "members/member_fixture.h"

namespace {

using ShowTextFileTest = MemberTest;

const char kPressEnter[] = "Press [Enter] to continue: ";
const char kMore[] = "More <Y/n/c>? ";

TEST_F(ShowTextFileTest, PagesWithTheMorePromptThenPressEnter) {
  std::string text;
  for (int i = 1; i <= 60; i++) text += "line " + std::to_string(i) + "\r\n";
  Write(work + "T.TXT", text);
  Keys("y\r\r");  // Y at the first More prompt; Enter at the second; Enter at Press [Enter]
  ShowTextFile((work + "T.TXT").c_str());
  std::string expected;
  for (int i = 1; i <= 60; i++) {
    expected += "line " + std::to_string(i) + "\r\n";
    if (i == 23 || i == 46) expected += std::string(kMore) + Erase(14);
  }
  expected += "\r\n" + std::string(kPressEnter) + Erase(27);
  EXPECT_EQ(Sent(), expected);
  EXPECT_FALSE(Exists(work + "T.TXT"));
}

TEST_F(ShowTextFileTest, DosTextRules) {
  struct Case {
    const char* what;
    std::string file, shown;
  } cases[] = {
      {"bell and form feed dropped, escapes and tabs kept", "a\a\fb\x1b[1m\tc\r\n", "ab\x1b[1m\tc\r\n"},
      {"Ctrl-Z ends the text", "one\r\ntwo\x1amore\r\n", "one\r\ntwo\r\n"},
      {"a last line without CR", "one\r\ntwo", "one\r\ntwo\r\n"},
      {"CR alone ends a line, LF after it belongs to it", "a\rb\r\n\r\nc\n", "a\r\nb\r\n\r\nc\n\r\n"},
      {"empty file", "", ""},
      {"lone line feeds: one long line in pieces", "x\ny\n", "x\ny\n\r\n"},
  };
  for (const Case& c : cases) {
    Write(work + "T.TXT", c.file);
    Keys("\r");
    ShowTextFile((work + "T.TXT").c_str());
    EXPECT_EQ(Sent(), c.shown + "\r\n" + kPressEnter + Erase(27)) << c.what;
    EXPECT_FALSE(Exists(work + "T.TXT")) << c.what;
  }
}

// Lines go out whole from the read buffer where they can; one cut by the
// buffer's end or longer than a piece goes out as before, byte for byte.
TEST_F(ShowTextFileTest, LinesAtThePieceLimitAndAcrossTheReadBuffer) {
  std::string text;
  for (int length : {254, 255, 256, 257}) text += std::string(static_cast<size_t>(length), 'p') + "\r\n";
  while (text.size() + 101 < 65536) text += std::string(99, 'f') + "\r\n";
  text += std::string(65535 - text.size(), 'c') + "\r\n";  // the CR is the buffer's last byte
  text += "a\rlone\r\n";
  Write(work + "T.TXT", text);
  LinesPerPage = 30000;
  Keys("\r");
  ShowTextFile((work + "T.TXT").c_str());
  EXPECT_EQ(Sent(), text.substr(0, text.size() - 8) + "a\r\nlone\r\n\r\n" + kPressEnter + Erase(27));
}

TEST_F(ShowTextFileTest, LongLineGoesOutInPiecesAndCountsAsOneLine) {
  std::string longLine(600, 'L');
  Write(work + "T.TXT", longLine + "\r\nend\r\n");
  LinesPerPage = 2;
  Keys("\r\r");  // More after the second line, then Press [Enter]
  ShowTextFile((work + "T.TXT").c_str());
  EXPECT_EQ(Sent(), longLine + "\r\nend\r\n" + kMore + Erase(14) + "\r\n" + kPressEnter + Erase(27));
}

TEST_F(ShowTextFileTest, StopBetweenPiecesDeletesTheFileWithoutPressEnter) {
  // S is typed ahead: CheckPause sees it after the first piece of 255 characters.
  std::string lfOnly;
  for (int i = 0; i < 100; i++) lfOnly += "0123456789\n";
  Write(work + "T.TXT", lfOnly);
  line.input = "S";  // typed ahead
  ShowTextFile((work + "T.TXT").c_str());
  EXPECT_EQ(Sent(), lfOnly.substr(0, 255) + "\r\n");
  EXPECT_FALSE(Exists(work + "T.TXT"));
}

TEST_F(ShowTextFileTest, StopAtTheMorePrompt) {
  std::string text;
  for (int i = 0; i < 30; i++) text += "x\r\n";
  Write(work + "T.TXT", text);
  Keys("n");
  ShowTextFile((work + "T.TXT").c_str());
  std::string expected;
  for (int i = 0; i < 23; i++) expected += "x\r\n";
  EXPECT_EQ(Sent(), expected + kMore + Erase(14) + "\r\n");
  EXPECT_FALSE(Exists(work + "T.TXT"));
}

TEST_F(ShowTextFileTest, OnlyARegularFileNotThroughALink) {
  Write(root + "/SECRET", "secret\r\n");
  ASSERT_EQ(symlink((root + "/SECRET").c_str(), (work + "LINK.TXT").c_str()), 0);
  mkdir((work + "DIR.TXT").c_str(), 0755);
  ShowTextFile((work + "LINK.TXT").c_str());
  ShowTextFile((work + "DIR.TXT").c_str());
  ShowTextFile((work + "MISSING.TXT").c_str());
  EXPECT_EQ(Sent(), "");
  EXPECT_TRUE(Exists(root + "/SECRET"));
}

using ReadMemberTest = MemberTest;

TEST_F(ReadMemberTest, QuestionForAMemberWithoutTheTextFlag) {
  Archiver("unzip", 0, "printf 'hello\\r\\n' > \"" + work + "readme.txt\"");
  MemberName = "docs/readme.txt";
  MemberFile = "readme.txt";
  DirEntry.internalAttributes = 0;
  const std::string question = "Read\r\n\r\ndocs/readme.txt is probably not a text file. Read it anyway <y/N>? ";

  for (const char* decline : {"\r", "n", "N"}) {
    Keys(decline);
    ReadMember();
    EXPECT_EQ(Sent(), question + "N\r\n\r\n") << decline;
    EXPECT_FALSE(Exists(root + "/ARGS.unzip"));
  }

  Keys("xy\r");  // x ignored; y reads; Enter at Press [Enter]
  ReadMember();
  EXPECT_EQ(Sent(), question + "Y\r\n" + "\r\n[ Extracting ] " + Erase(15) +
                        "Displaying docs/readme.txt:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n"
                        "hello\r\n\r\n" + kPressEnter + Erase(27));
  EXPECT_EQ(Read(root + "/ARGS.unzip"), "-o\n-jhsr\n" + area + "FILE.ZIP\ndocs/readme.txt\n" + work + "\n");
  EXPECT_FALSE(Exists(work + "readme.txt"));
}

TEST_F(ReadMemberTest, TextFlagSkipsTheQuestionAndAFailedExtractionShowsNothing) {
  Archiver("unzip", 3);
  MemberName = MemberFile = "a.txt";
  DirEntry.internalAttributes = 1;
  ReadMember();
  EXPECT_EQ(Sent(), "Read\r\n\r\n[ Extracting ] " + Erase(15) +
                        "Aborting Request - There is an error in FILE.ZIP\r\n\r\n");
}

// A member larger than the sysop's Read limit is not extracted for reading:
// the caller gets the disk-space ending and the archiver never runs. One of
// exactly the limit is read.
TEST_F(ReadMemberTest, ReadLimitBoundsWhatIsExtractedForReading) {
  Archiver("unzip", 0, "printf 'hello\\r\\n' > \"" + work + "a.txt\"");
  MemberName = MemberFile = "a.txt";
  DirEntry.internalAttributes = 1;
  uint64_t saved = ReadLimit;
  ReadLimit = 1000;
  DirEntry.uncompressedSize = 1001;
  ReadMember();
  EXPECT_EQ(Sent(), "Read\r\nAborting Request - Not enough disk space\r\n\r\n");
  EXPECT_FALSE(Exists(root + "/ARGS.unzip"));
  DirEntry.uncompressedSize = 1000;
  Keys("\r");
  ReadMember();
  EXPECT_NE(Sent().find("hello"), std::string::npos);
  EXPECT_TRUE(Exists(root + "/ARGS.unzip"));
  ReadLimit = saved;
}

}  // namespace
