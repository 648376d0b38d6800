#include "select/search.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "call/settings.h"
#include "console/screen_dump.h"
#include "select/select_fixture.h"
#include "zip/centraldir.h"

namespace {

std::string S(const auto& s) { return std::string(s.Data(), s.Length()); }

TEST_F(SelectTest, AreaLines) {
  AreaList(
      "  c:\\files\\one 10\r\n"  // leading blanks skipped, capitals
      "\r\n"                      // empty line skipped
      "   \r\n"                   // blanks only: skipped
      "D:\\TWO\r\n"               // no level: 0
      "E:\\THREE\t100\r\n"        // a tab belongs to the word: level 0
      "F:\\FOUR -1 remark\n"      // negative level, the rest ignored, a lone LF
      "G:\\FIVE junk\r\n"         // not a number: 0
      "H:\\SIX 99999");           // no line end at the end
  ASSERT_EQ(TextOpen((dir_ + "/FLSEARCH.CTL").c_str(), &CtlFile), 0);
  std::vector<std::pair<std::string, int32_t>> got;
  while (NextArea()) got.emplace_back(S(AreaDir), AreaLevel);
  TextClose(&CtlFile);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int32_t>>{{"C:\\FILES\\ONE", 10},
                                                                {"D:\\TWO", 0},
                                                                {"E:\\THREE\t100", 0},
                                                                {"F:\\FOUR", -1},
                                                                {"G:\\FIVE", 0},
                                                                {"H:\\SIX", 99999}}));
}

// A plain name: one dot per admitted area, the first area that holds it wins,
// areas above the caller's level are passed over without a dot, and a missing
// directory is told to the sysop alone.
TEST_F(SelectTest, PlainNameThroughTheAreas) {
  AddFile("HIGH", "FILE.ZIP", ziptest::Archive({ziptest::Member("HIGH")}));
  AddFile("AREA1", "file.zip", ziptest::Archive({ziptest::Member("FIRST")}));
  AddFile("AREA2", "FILE.ZIP", ziptest::Archive({ziptest::Member("SECOND")}));
  AreaList(AreaPath("HIGH") + " 100\r\n\r\n" + AreaPath("MISSING") + " -1\r\n" + AreaPath("AREA1") + "\r\n" +
           AreaPath("AREA2") + " 0\r\n");
  FreshConsole();

  EXPECT_FALSE(Prompt({{"view: ", "FILE\r"}}));
  EXPECT_EQ(SentLines(), Then({"", "Enter the name of a Zipfile to view: FILE", "", "Searching.."},
                              Listing("FILE.ZIP", {"FIRST"})));
  EXPECT_EQ(S(ZipPath), AreaDirOf("AREA1") + "FILE.ZIP");
  std::string screen = ScreenText();
  std::string missing = "Sysop:.Directory." + AreaDirOf("MISSING") + ".is.missing";
  EXPECT_NE(screen.find(missing), std::string::npos) << screen;

  // At level 100 the first area admits the caller.
  SecurityLevel = 100;
  EXPECT_FALSE(Prompt({{"view: ", "FILE\r"}}));
  EXPECT_EQ(SentLines(), Then({"", "Enter the name of a Zipfile to view: FILE", "", "Searching."},
                              Listing("FILE.ZIP", {"HIGH"})));
}

// FILE.* lists FILE.EXE and FILE.ZIP of the first area and FILE.ZIP of the
// second, passing over FILE.TXT, with the question after each.
TEST_F(SelectTest, PatternAsksAfterEachMatch) {
  AddFile("AREA1", "FILE.ZIP");
  AddFile("AREA1", "FILE.TXT", "text");
  AddFile("AREA1", "FILE.EXE");
  AddFile("AREA2", "FILE.ZIP");
  AreaList(AreaPath("AREA1") + "\r\n" + AreaPath("AREA2") + "\r\n");
  const std::string question = "Search for the next occurrence of FILE.* <Y/n>? ";

  EXPECT_FALSE(Prompt({{"view: ", "FILE.*\r"}, {question, "y"}, {question, "\r"}, {question, "Y"}}));
  std::vector<std::string> expected = {"", "Enter the name of a Zipfile to view: FILE.*", "", "Searching."};
  expected = Then(expected, Listing("FILE.EXE"));
  expected = Then(expected, {question + "Y", "", "Searching."});
  expected = Then(expected, Listing("FILE.ZIP"));
  // The first area has no more: its last find has the dot after "Searching",
  // the second area's first find the next one.
  expected = Then(expected, {question + "Y", "", "Searching.."});
  expected = Then(expected, Listing("FILE.ZIP"));
  expected = Then(expected, {question + "Y", "", "Searching.", "", "No more files match FILE.*", "",
                             "Brovale is currently handling FILE.ZIP", ""});
  EXPECT_EQ(SentLines(), expected);
  EXPECT_EQ(S(ZipPath), AreaDirOf("AREA2") + "FILE.ZIP");

  // N after the first match ends the search; that zipfile stays current.
  EXPECT_FALSE(Prompt({{"view: ", "FILE.*\r"}, {question, "n"}}));
  expected = Then({"", "Enter the name of a Zipfile to view: FILE.*", "", "Searching."}, Listing("FILE.EXE"));
  expected = Then(expected, {question + "N", "", "Brovale is currently handling FILE.EXE", ""});
  EXPECT_EQ(SentLines(), expected);
  EXPECT_EQ(S(ZipPath), AreaDirOf("AREA1") + "FILE.EXE");
}

// A directory named on the command line is searched alone: no "Searching",
// no dots, no levels; when it does not exist the sysop line ends with a line end.
TEST_F(SelectTest, CommandLineDirectory) {
  AddFile("DIR", "FILE.ZIP", ziptest::Archive({ziptest::Member("ONE")}));
  CommandLineDir = true;
  CommandLineParam = AreaPath("dir").c_str();
  EXPECT_FALSE(Prompt({{"view: ", "FILE\r"}}));
  EXPECT_EQ(SentLines(), Then({"", "Enter the name of a Zipfile to view: FILE"}, Listing("FILE.ZIP", {"ONE"})));

  CommandLineParam = AreaPath("nowhere").c_str();
  FreshConsole();
  EXPECT_FALSE(Prompt({{"view: ", "FILE\r"}}));
  EXPECT_EQ(SentLines(), (std::vector<std::string>{"", "Enter the name of a Zipfile to view: FILE", "",
                                                   "No Zipfile was found as FILE.ZIP", ""}));
  EXPECT_NE(ScreenText().find("Sysop:.Directory." + AreaDirOf("NOWHERE") + ".is.missing\n"), std::string::npos)
      << ScreenText();
}

// A host name too long for the zipfile's 80-character path is passed over
// rather than cut into the name of some other file.
TEST_F(SelectTest, NameTooLongForThePathIsPassedOver) {
  std::string area = "AREA";
  int room = 80 - static_cast<int>(AreaDirOf(area).size());
  std::string fits = std::string(room - 4, 'F') + ".ZIP";
  std::string tooLong = std::string(room - 3, 'G') + ".ZIP";
  AddFile(area, fits);
  AddFile(area, tooLong);
  AreaList(AreaPath(area) + "\r\n");
  EXPECT_FALSE(Prompt({{"view: ", "G*\r"}}));
  std::vector<std::string> lines = SentLines();
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 2], "No Zipfiles were found that match G*.ZIP");
  EXPECT_FALSE(Prompt({{"view: ", "F*\r"}, {"<Y/n>? ", "N"}}));
  EXPECT_EQ(S(ZipPath), AreaDirOf(area) + fits);
}

// A name with a blank would reach the archivers as two words of their command
// tail ("A -T.ZIP" as an archive A and an option), so it is never offered.
TEST_F(SelectTest, NameWithABlankIsPassedOver) {
  AddFile("AREA", "A -T.ZIP");
  AddFile("AREA", "AB.ZIP");
  AreaList(AreaPath("AREA") + "\r\n");
  EXPECT_FALSE(Prompt({{"view: ", "A*\r"}, {"<Y/n>? ", "Y"}}));
  std::vector<std::string> lines = SentLines();
  for (const std::string& line : lines) EXPECT_EQ(line.find("A -T.ZIP"), std::string::npos) << line;
  EXPECT_EQ(S(ZipName), "AB.ZIP");
  EXPECT_EQ(lines[lines.size() - 4], "No more files match A*.ZIP");
}

// A name holding a character that no typed name can hold is passed over as
// one with a blank is: a backslash would read as a separator and open a file
// in another (perhaps higher) area, or none at all, and control codes would
// reach the caller's terminal.
TEST_F(SelectTest, NameNoTypedNameCanHoldIsPassedOver) {
  AddFile("AREA/PRIVATE", "SECRET.ZIP", ziptest::Archive({ziptest::Member("SECRET.TXT")}));
  AddFile("AREA", "PRIVATE\\SECRET.ZIP");  // one name, a backslash in it
  AddFile("AREA", "PX\\Y.ZIP");             // a backslash into nowhere
  AddFile("AREA", "P\x1B[2J.ZIP");
  AddFile("AREA", "P\x7F.ZIP");
  AddFile("AREA", "P+Q.ZIP");
  AddFile("AREA", "PLAIN.ZIP");
  AreaList(AreaPath("AREA") + " 0\r\n" + AreaPath("AREA/PRIVATE") + " 200\r\n");
  EXPECT_FALSE(Prompt({{"view: ", "P*\r"}, {"<Y/n>? ", "Y"}}));
  std::vector<std::string> lines = SentLines();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_EQ(line.find("\x1B"), std::string::npos) << line;
  }
  EXPECT_EQ(S(ZipName), "PLAIN.ZIP");
  EXPECT_EQ(lines[lines.size() - 4], "No more files match P*.ZIP");
}

}  // namespace
