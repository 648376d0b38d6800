#include "door/dropfile.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/config.h"
#include "line/line_testing.h"

namespace {

class DropFile : public CallerTest {
 protected:
  std::string path;
  void SetUp() override {
    CallerTest::SetUp();
    char tmpl[] = "/tmp/brovale-drop-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path = tmpl;
    DropFilePath = path.c_str();
  }
  void TearDown() override {
    unlink(path.c_str());
    CallerTest::TearDown();
  }
  void Write(const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  static std::string S(const Text& t) { return std::string(t.Data(), t.Length()); }
};

std::string Lines(std::initializer_list<const char*> lines, const char* end) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + end;
  return s;
}

TEST_F(DropFile, ReadsEveryFieldWithItsCut) {
  std::string first40(40, 'F');
  for (const char* end : {"\r\n", "\n"}) {
    Write(Lines({"THE BOARD", "SYSOP", "NAME", "COM2:38400", "300 BAUD,N,8,1", "0", first40.c_str(),
                 "Smith  ", "A city name longer than twenty-five", "1", "  20  ", "60", "thirteen"},
                end));
    ReadDropFile();
    EXPECT_EQ(S(PortName), "COM2:3");
    EXPECT_EQ(BaudRate, 300);
    EXPECT_EQ(S(UserFirstName), std::string(35, 'F'));
    EXPECT_EQ(S(UserLastName), "Smith  ");  // trailing blanks stay
    EXPECT_EQ(S(UserCity), "A city name longer than t");
    EXPECT_EQ(Graphics, 1);
    EXPECT_EQ(SecurityLevel, 20);
    EXPECT_EQ(MinutesAllowed, 60);
  }
}

TEST_F(DropFile, NumbersAndEarlyEnds) {
  struct Case {
    const char* what;
    std::string content;
    uint32_t baud;
    uint16_t graphics;
    int32_t minutes;
    const char* port;
  } cases[] = {
      {"ends after line 4", "a\nb\nc\nCOM1\n", 0, 0, 0, "COM1"},
      {"empty file", "", 0, 0, 0, ""},
      {"not numbers", "a\nb\nc\nCOM0\nLOCAL\nx\nf\nl\nc\nANSI\n10\nlots\n", 0, 0, 0, "COM0"},
      {"negative minutes", "a\nb\nc\nCOM0\n0\nx\nf\nl\nc\n0\n10\n-5\n", 0, 0, -5, "COM0"},
      {"graphics keep their low 16 bits", "a\nb\nc\nCOM1\n70000\nx\nf\nl\nc\n65537\n10\n20000\n", 70000, 1, 20000, "COM1"},
      // A speed is read as far as 32 bits go (Envy writes 115200 BAUD,N,8,1).
      {"Envy's speed", "a\nb\nc\nCOM1\n115200 BAUD,N,8,1\nx\nf\nl\nc\n1\n10\n60\n", 115200, 1, 60, "COM1"},
      {"the largest speed", "a\nb\nc\nCOM1\n4294967295\nx\nf\nl\nc\n1\n10\n60\n", 4294967295u, 1, 60, "COM1"},
      {"a speed past 32 bits", "a\nb\nc\nCOM1\n4294967296\nx\nf\nl\nc\n1\n10\n60\n", 0, 1, 60, "COM1"},
      {"Ctrl-Z ends the data", "a\nb\nc\nCOM1\n2400\x1a\nx\nf\nl\nc\n1\n10\n60\n", 2400, 0, 0, "COM1"},
  };
  for (const Case& c : cases) {
    Write(c.content);
    ReadDropFile();
    EXPECT_EQ(BaudRate, c.baud) << c.what;
    EXPECT_EQ(Graphics, c.graphics) << c.what;
    EXPECT_EQ(MinutesAllowed, c.minutes) << c.what;
    EXPECT_EQ(S(PortName), c.port) << c.what;
  }
}

TEST_F(DropFile, MissingFileEndsWithCodeFive) {
  DropFilePath = "/nonexistent/DORINFO1.DEF";
  ExpectEnd(5, [] { ReadDropFile(); });
  EXPECT_EQ(line.sent, "");
}

// A drop file under the name that tells its format, in a directory of its own.
class NamedDropFile : public DropFile {
 protected:
  std::string directory, named;
  void SetUp() override {
    DropFile::SetUp();
    char tmpl[] = "/tmp/brovale-named-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    directory = tmpl;
  }
  void TearDown() override {
    if (!named.empty()) unlink(named.c_str());
    rmdir(directory.c_str());
    DropFile::TearDown();
  }
  void WriteAs(const char* name, const std::string& content) {
    if (!named.empty()) unlink(named.c_str());
    named = directory + "/" + name;
    FILE* f = std::fopen(named.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    DropFilePath = named.c_str();
  }
};

std::string Joined(const std::vector<std::string>& lines, const char* end) {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

// DOOR32.SYS: comm type, handle, speed, board, user number, real name, alias,
// level, minutes, emulation, node.
std::vector<std::string> Door32(const char* comm, const char* handle, const char* name, const char* emulation,
                                const char* speed = "38400") {
  return {comm, handle, speed, "A Board", "7", name, "jq", "50", "45", emulation, "1"};
}

// DOOR.SYS in its 52 lines (or cut to the older 31) with the lines read set.
std::vector<std::string> DoorSys(const char* port, const char* name, const char* graphics, size_t lines = 52) {
  std::vector<std::string> l(lines, "0");
  l[0] = port;       // 1
  l[1] = "115200";   // 2: speed, beyond 16 bits
  l[9] = name;       // 10
  l[10] = "Springfield, IL";
  l[12] = "Joe Caller";  // 13: WWIV's real name where the phone number belongs
  l[14] = "30";      // 15: level
  l[17] = "1680";    // 18: seconds left
  l[18] = "28";      // 19: minutes left
  l[19] = graphics;  // 20
  return l;
}

TEST_F(NamedDropFile, Door32AndDoorSysFillTheSameParticulars) {
  const std::string longName(40, 'F'), cutName(35, 'F');
  struct Case {
    const char* what;
    const char* name;
    std::string content;
    const char* port;
    uint32_t baud;
    const char* first;
    const char* last;
    const char* city;
    uint16_t graphics, level;
    int32_t minutes, handle;
  } cases[] = {
      {"telnet with its socket", "DOOR32.SYS", Joined(Door32("2", "12", "Jane Q Caller", "1"), "\n"),
       "COM1", 38400, "Jane", "Q Caller", "", 1, 50, 45, 12},
      {"lower-case name, CR LF, ANSI as 2, handle 0", "door32.sys", Joined(Door32("2", "0", "Jane", "2"), "\r\n"),
       "COM1", 38400, "Jane", "", "", 1, 50, 45, 0},
      {"comm type 0 is local, whatever the handle", "DOOR32.SYS", Joined(Door32("0", "4", "Joe Caller", "1"), "\n"),
       "COM0", 38400, "Joe", "Caller", "", 1, 50, 45, -1},
      {"serial: the line is BROVALE_LINE's", "DOOR32.SYS", Joined(Door32("1", "3", "Joe Caller", "0"), "\n"),
       "COM1", 38400, "Joe", "Caller", "", 0, 50, 45, -1},
      {"ENiGMA's speed, past 16 bits", "DOOR32.SYS", Joined(Door32("2", "12", "Jane", "1", "115200"), "\r\n"),
       "COM1", 115200, "Jane", "", "", 1, 50, 45, 12},
      {"telnet without a handle", "DOOR32.SYS", Joined(Door32("2", "none", longName.c_str(), "-1"), "\n"),
       "COM1", 38400, cutName.c_str(), "", "", 0, 50, 45, -1},
      {"DOOR.SYS, 52 lines, LF", "DOOR.SYS", Joined(DoorSys("COM1:", "Joe Caller", "GR"), "\n"),
       "COM1", 115200, "Joe", "Caller", "Springfield, IL", 1, 30, 28, -1},
      {"lower-case, CR LF, local, no graphics", "door.sys", Joined(DoorSys("COM0:", "Sam Sysop", "NG"), "\r\n"),
       "COM0", 115200, "Sam", "Sysop", "Springfield, IL", 0, 30, 28, -1},
      {"the older 31 lines", "DOOR.SYS", Joined(DoorSys("COM2:", "Ann", "7E", 31), "\r\n"),
       "COM2", 115200, "Ann", "", "Springfield, IL", 0, 30, 28, -1},
      {"graphics in lower case", "DOOR.SYS", Joined(DoorSys("COM1", "Joe Caller", "gr"), "\n"),
       "COM1", 115200, "Joe", "Caller", "Springfield, IL", 1, 30, 28, -1},
  };
  for (const Case& c : cases) {
    WriteAs(c.name, c.content);
    ReadDropFile();
    EXPECT_EQ(S(PortName), c.port) << c.what;
    EXPECT_EQ(BaudRate, c.baud) << c.what;
    EXPECT_EQ(S(UserFirstName), c.first) << c.what;
    EXPECT_EQ(S(UserLastName), c.last) << c.what;
    EXPECT_EQ(S(UserCity), c.city) << c.what;
    EXPECT_EQ(Graphics, c.graphics) << c.what;
    EXPECT_EQ(SecurityLevel, c.level) << c.what;
    EXPECT_EQ(MinutesAllowed, c.minutes) << c.what;
    EXPECT_EQ(DropFileHandle, c.handle) << c.what;
  }
}

TEST_F(NamedDropFile, AMissingLineIsAMissingFileNamedByItsFormat) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    size_t needed;  // the last line read
  } cases[] = {
      {"DOOR32.SYS", Door32("2", "12", "Jane Caller", "1"), 10},
      {"DOOR.SYS", DoorSys("COM1:", "Joe Caller", "GR"), 20},
  };
  for (const Case& c : cases) {
    for (size_t kept = 0; kept <= c.needed; kept++) {
      std::vector<std::string> cut(c.lines.begin(), c.lines.begin() + static_cast<long>(kept));
      WriteAs(c.name, Joined(cut, "\n"));
      if (kept < c.needed) {
        ExpectEnd(5, [] { ReadDropFile(); });
      } else {
        ReadDropFile();
        EXPECT_EQ(SecurityLevel, c.lines[0] == "2" ? 50 : 30) << c.name;
      }
      EXPECT_EQ(S(DropFileName), c.name) << kept;
    }
  }
  // A DORINFO*.DEF of any number, or any other name, is read as DORINFO1.DEF.
  for (const char* name : {"DORINFO3.DEF", "dorinfo1.def", "CALLER.TXT"}) {
    WriteAs(name, Lines({"B", "S", "N", "COM1", "2400"}, "\n"));
    ReadDropFile();
    EXPECT_EQ(S(DropFileName), "DORINFO1.DEF") << name;
    EXPECT_EQ(BaudRate, 2400) << name;
  }
}

// Only LF and CR LF end a drop file's line: a CR the caller typed into a
// field is text, so the fields after it stay where the board wrote them and
// a level-10 caller stays at level 10. A file with no LF at all ends its
// lines with CR.
TEST_F(NamedDropFile, ALoneCrIsTextUnlessTheFileHasNoLf) {
  std::vector<std::string> doorSys = DoorSys("COM1:", "Joe Caller", "GR");
  doorSys[10] = "X\r\r\r\r200";  // 11: the city, four CRs ahead of the level an area needs
  doorSys[14] = "10";
  std::vector<std::string> door32 = Door32("2", "12", "Eve\r\r200\r45", "1");
  door32[7] = "10";
  struct Case {
    const char* what;
    const char* name;
    std::string content;
    const char* first;
    const char* city;
    uint16_t level;
    int32_t minutes;
  } cases[] = {
      {"DOOR.SYS, a city of CRs and a level", "DOOR.SYS", Joined(doorSys, "\n"), "Joe", "X\r\r\r\r200", 10, 28},
      {"DOOR.SYS, CR LF", "DOOR.SYS", Joined(doorSys, "\r\n"), "Joe", "X\r\r\r\r200", 10, 28},
      {"DOOR32.SYS, a name of CRs, a level and minutes", "DOOR32.SYS", Joined(door32, "\r\n"),
       "Eve\r\r200\r45", "", 10, 45},
      {"DORINFO1.DEF, a CR before the CR LF", "DORINFO1.DEF",
       Lines({"B", "S", "N", "COM1", "2400", "0", "Ann\r", "\r\r\r200", "City\r", "0", "10", "60"}, "\r\n"),
       "Ann\r", "City\r", 10, 60},
      {"DORINFO1.DEF without any LF: CR ends the lines", "DORINFO1.DEF",
       Lines({"B", "S", "N", "COM1", "2400", "0", "Ann", "Other", "City", "0", "20", "60"}, "\r"),
       "Ann", "City", 20, 60},
  };
  for (const Case& c : cases) {
    WriteAs(c.name, c.content);
    ReadDropFile();
    EXPECT_EQ(S(UserFirstName), c.first) << c.what;
    EXPECT_EQ(S(UserCity), c.city) << c.what;
    EXPECT_EQ(SecurityLevel, c.level) << c.what;
    EXPECT_EQ(MinutesAllowed, c.minutes) << c.what;
  }
}

TEST(FindBbsDir, DirectoryPartOfTheDropFilePath) {
  struct Case {
    const char* path;
    const char* bbsDir;
  } cases[] = {
      {"C:\\BBS\\DORINFO1.DEF", "C:\\BBS\\"},
      {"DORINFO1.DEF", ""},
      {"C:DORINFO1.DEF", "C:\\"},
      {"\\DORINFO1.DEF", "\\"},
      {"/SRV/BBS/DORINFO1.DEF", "/SRV/BBS/\\"},
  };
  for (const Case& c : cases) {
    DropFilePath = c.path;
    FindBbsDir();
    EXPECT_EQ(std::string(BbsDir.Data(), BbsDir.Length()), c.bbsDir) << c.path;
  }
  // Only the first 67 characters of the directory count.
  std::string deep = "C:\\" + std::string(70, 'D') + "\\X.DEF";
  DropFilePath = deep.c_str();
  FindBbsDir();
  EXPECT_EQ(BbsDir.Length(), 68);
  // The sysop's BROVALE_BBSDIR wins over the drop file's directory.
  setenv("BROVALE_BBSDIR", "/srv/bbs", 1);
  FindBbsDir();
  EXPECT_EQ(std::string(BbsDir.Data(), BbsDir.Length()), "/srv/bbs\\");
  unsetenv("BROVALE_BBSDIR");
}

// BROVALE_BBSDIR is a host path and is taken whole, past the 80 characters of
// a DOS path; one too long for the door to open FLSEARCH.CTL in is a set-up
// fault, never cut to name another directory.
TEST_F(DropFile, ALongBbsDirIsTakenWholeOrRefused) {
  std::string deep = "/srv/" + std::string(200, 'b') + "/areas";
  setenv("BROVALE_BBSDIR", deep.c_str(), 1);
  FindBbsDir();
  EXPECT_EQ(S(BbsDir), deep + "\\");
  std::string longest(kBbsDirMax - 1, 'd');  // with its backslash, just fits
  setenv("BROVALE_BBSDIR", longest.c_str(), 1);
  FindBbsDir();
  EXPECT_EQ(S(BbsDir), longest + "\\");
  EXPECT_EQ(S(BbsDir + "FLSEARCH.CTL"), longest + "\\FLSEARCH.CTL");
  for (std::string tooLong : {longest + "d", std::string(300, 'd')}) {
    setenv("BROVALE_BBSDIR", tooLong.c_str(), 1);
    FreshConsole();
    EXPECT_TRUE(EndsProcess([] { FindBbsDir(); })) << tooLong.size();
    EXPECT_TRUE(OnScreen("BROVALE_BBSDIR is longer than 242 characters")) << ScreenText();
  }
  unsetenv("BROVALE_BBSDIR");
}

}  // namespace
