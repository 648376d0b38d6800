#include "members/process.h"

#include "members/member_fixture.h"

namespace {

TEST(MatchPattern, DosWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.TXT", "readme.txt", true},
      {"*.TXT", "docs/notes.TXT", true},  // "/" is an ordinary character
      {"*.TXT", "a.b.txt", false},        // "*" stops at the first dot
      {"*.TXT", "readme.txt2", false},
      {"*.TXT", "readme", false},
      {"README", "README", true},
      {"README", "readme", true},
      {"README", "README.TXT", false},  // no dot in the pattern: only undotted names
      {"READ?E.*", "README.TXT", true},
      {"READ?E.*", "readme.doc", true},
      {"READ?E.*", "READE.TXT", false},  // "?" is exactly one character
      {"FIL*", "FILE1.ZIP", true},       // taken as FIL*.*
      {"FIL*", "FILES", true},
      {"FIL*", "FIL", true},
      {"FIL*", "FIX.ZIP", false},
      {"FIL*", "FILE.TAR.GZ", false},
      {"DOCS/*.TXT", "docs/a.txt", true},
      {"DOCS/*.TXT", "doc/a.txt", false},
      {"*.*", "a.b.c", false},  // every entry is offered only for an empty answer
      {"*.*", "noext", true},
      {"*.*", "old.1/read.me", false},
      {"*", "noext", true},
      {"*", "a.b", true},
      {"A.B.C", "a.b.c", true},
      {"*.", "noext", true},
      {"*.", "a.txt", false},
      {"?", "x", true},
      {"?", "xy", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(BadMemberName, RefusedNames) {
  struct Case {
    const char* name;
    bool bad;
  } cases[] = {
      {"docs/read.me", false},
      {"README", false},
      {"../../x", false},  // usable: only its last part lands in the work directory
      {"\xE9t\xE9.txt", false},
      {"docs/", true},  // a directory entry
      {"/etc/passwd", true},
      {"a b.txt", true},
      {"a\\b.txt", true},
      {"a*.txt", true},
      {"a?.txt", true},
      {"a|b", true},
      {"a;b", true},
      {"a>b", true},
      {"tab\there", true},
      {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(BadMemberName(c.name), c.bad) << c.name;
}

TEST(StripDirs, KeepsThePartAfterTheLastSlash) {
  EXPECT_EQ(StripDirs("docs/readme.txt"), "readme.txt");
  EXPECT_EQ(StripDirs("a/b/c/d.txt"), "d.txt");
  EXPECT_EQ(StripDirs("../../x"), "x");
  EXPECT_EQ(StripDirs("plain"), "plain");
}

using ProcessTest = MemberTest;

TEST_F(ProcessTest, MemberLineFields) {
  MemberFile = "averyverylongname.txt";
  DirEntry.uncompressedSize = 123456789;
  DirEntry.date = 0x5A21;
  DirEntry.time = 0;
  ShowMemberLine();
  EXPECT_EQ(Sent(), "12345678  01-01-25  averyverylongn: ");
  MemberFile = "readme.txt";
  DirEntry.uncompressedSize = 10;
  ShowMemberLine();
  EXPECT_EQ(Sent(), "      10  01-01-25  readme.txt    : ");
  // DEL, which a name may hold, shows as "?"; CP437's letters stay.
  MemberFile = "r\x7F\x82.txt";
  ShowMemberLine();
  EXPECT_EQ(Sent(), "      10  01-01-25  r?\x82.txt       : ");
}

const char kHeader[] =
    "  Length    Date        Name       <R>ead, <E>xtract, <T>est, <N>ext, <S>top\r\n"
    " -------  --------  ------------  -------------------------------------------\r\n";

TEST_F(ProcessTest, WalkOffersEachMemberAndGoesOnBehindAnAction) {
  Write(area + "FILE.ZIP", ZipWithEntries({{"readme.txt", 10}, {"a.b.c", 20}, {"docs/"}, {"e\x1B[2J\x07"},
                                          {"old.1/read.me", 30}, {"last", 40}}));
  LocateNeeded = true;
  NotZip = false;
  Archiver("unzip", 0);
  // Enter for all; T on readme.txt, then N; Enter on a.b.c; an ignored key, then S.
  Keys("\rTn\rxs");
  ProcessMenu();
  std::string expected = std::string("\r\nSpecify a filename or press [Enter] for all: \r\n\r\n") + kHeader +
                         "      10  01-01-25  readme.txt    : \b\b  Test\r\n\r\n[ Testing ] " + Erase(12) +
                         "readme.txt passed the CRC test.\r\n\r\n" + kHeader +
                         "      10  01-01-25  readme.txt    : \b\b  Next\r\n"
                         "      20  01-01-25  a.b.c         : \b\b  Next\r\n"
                         "docs/ is not a valid filename!\r\n"
                         "e?[2J? is not a valid filename!\r\n"
                         "      30  01-01-25  read.me       : \b\b  Stop\r\n\r\n";
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(Read(root + "/ARGS.unzip"), "-t\n" + area + "FILE.ZIP\nreadme.txt\n");
  EXPECT_EQ(MemberFile, "read.me");
  EXPECT_LT(ZipFile.handle, 0);  // closed on the way out
}

TEST_F(ProcessTest, NoMatchNamesTheZipfileAndThePattern) {
  Write(area + "FILE.ZIP", ZipWithEntries({{"readme.txt", 10}}));
  LocateNeeded = true;
  NotZip = false;
  Keys("*.zzz\r");
  ProcessMenu();
  EXPECT_EQ(Sent(), "\r\nSpecify a filename or press [Enter] for all: *.ZZZ\r\n\r\n"
                    "Sorry, no files in FILE.ZIP match *.ZZZ\r\n\r\n");
  EXPECT_LT(ZipFile.handle, 0);

  Write(area + "FILE.ZIP", ZipWithEntries({}));
  LocateNeeded = true;
  Keys("\r");
  ProcessMenu();
  EXPECT_EQ(Sent(), "\r\nSpecify a filename or press [Enter] for all: \r\n\r\n"
                    "Sorry, no files in FILE.ZIP match *.*\r\n\r\n");
}

}  // namespace
