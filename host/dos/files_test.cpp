#include "host/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/dos/dospath.h"

namespace {

TEST(DosNameMatches, EightThreeWildcardRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "ANY.ZIP", true},
      {"*.*", "README", true},        // no extension matches "*"
      {"*.ZIP", "file.zip", true},    // case ignored
      {"*.ZIP", "FILE.EXE", false},
      {"*", "FILE.ZIP", false},       // "*" is the base name only
      {"*", "FILE", true},
      {"F?LE.ZIP", "FILE.ZIP", true},
      {"A?.ZIP", "A.ZIP", true},      // "?" past the end of the name matches nothing
      {"A?C.ZIP", "A.ZIP", false},
      {"FIL*.ZIP", "FILENAMELONG.ZIP", true},  // longer than 8.3, same rules
      {"FILE.ZIP", "FILE.ZIPX", false},
      {"FILE.ZI?", "FILE.ZI", true},
      {"*.*", "A.B.ZIP", true},
      {"*.ZIP", "A.B.ZIP", false},    // split at the first dot: extension B.ZIP
      {"FLSEARCH.CTL", "flsearch.ctl", true},
      {"AB", "ABC", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DosNameMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class HostFiles : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/brovale-files-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("BROVALE_DRIVE_Q", dir.c_str(), 1);
    HostPathReset();
  }
  void TearDown() override {
    std::string cmd = "chmod -R u+w " + dir + " && rm -rf " + dir;
    (void)!system(cmd.c_str());
    unsetenv("BROVALE_DRIVE_Q");
    HostPathReset();
  }
  void Make(const std::string& name, const std::string& content = "x") {
    int fd = open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), (ssize_t)content.size());
    close(fd);
  }
  std::vector<std::string> Find(const char* pattern, uint8_t attribute, int* firstError = nullptr) {
    std::vector<std::string> names;
    static DosFindRecord rec;
    int e = DosFindFirst(pattern, attribute, &rec);
    if (firstError) *firstError = e;
    for (; e == 0; e = DosFindNext(&rec)) names.push_back(rec.name);
    EXPECT_TRUE(e == 2 || e == 3 || e == 18) << e;
    return names;
  }
};

TEST_F(HostFiles, FindReportsOrdinaryFilesInByteOrderUpperCased) {
  Make("b.zip");
  Make("Z.txt");
  Make("A.ZIP");
  Make("c.ZiP");
  Make("readonly.zip");
  chmod((dir + "/readonly.zip").c_str(), 0444);
  Make(".hidden");
  Make("notes.txt");
  mkdir((dir + "/dir.zip").c_str(), 0755);
  mkfifo((dir + "/pipe.zip").c_str(), 0644);  // an upload area holding a named pipe
  std::vector<std::string> want = {"A.ZIP", "B.ZIP", "C.ZIP", "READONLY.ZIP"};
  EXPECT_EQ(Find("Q:\\*.ZIP", 0x20), want);
  EXPECT_EQ(Find("q:/*.zip", 0x20), want);
  // Directories and hidden names only when asked for.
  std::vector<std::string> all = {".HIDDEN", "A.ZIP", "B.ZIP", "C.ZIP", "DIR.ZIP", "NOTES.TXT", "PIPE.ZIP", "READONLY.ZIP", "Z.TXT"};
  EXPECT_EQ(Find("Q:\\*.*", 0x37), all);
  EXPECT_EQ(Find("Q:\\*.*", 0x20).size(), 6u);
}

TEST_F(HostFiles, FindRecordHoldsSizeDateAndAttribute) {
  Make("sized.zip", std::string(1234, 'z'));
  struct timespec times[2] = {};
  struct tm t = {};
  t.tm_year = 2001 - 1900;
  t.tm_mon = 6;  // July
  t.tm_mday = 15;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 30;
  t.tm_isdst = -1;
  times[0].tv_sec = times[1].tv_sec = mktime(&t);
  utimensat(AT_FDCWD, (dir + "/sized.zip").c_str(), times, 0);
  DosFindRecord rec;
  ASSERT_EQ(DosFindFirst("Q:\\SIZED.ZIP", 0x20, &rec), 0);
  EXPECT_EQ(rec.size, 1234);
  EXPECT_EQ(rec.attribute, 0x20);
  EXPECT_EQ(rec.date, ((2001 - 1980) << 9) | (7 << 5) | 15);
  EXPECT_EQ(rec.time, (13 << 11) | (45 << 5) | 15);
}

TEST_F(HostFiles, FindErrorNumbers) {
  int e = -1;
  EXPECT_TRUE(Find("Q:\\*.*", 0x20, &e).empty());
  EXPECT_EQ(e, 18);  // an empty directory
  Find("Q:\\NONE.ZIP", 0x20, &e);
  EXPECT_EQ(e, 2);   // a plain name that is not there
  Find("Q:\\NOWHERE\\*.*", 0x20, &e);
  EXPECT_EQ(e, 3);   // a directory that is not there
  Make("plain");
  Find("Q:\\PLAIN\\*.*", 0x20, &e);
  EXPECT_EQ(e, 3);   // a file is not a directory
  Find("Z:\\*.*", 0x20, &e);
  EXPECT_EQ(e, 3);   // an unmapped drive
}

TEST_F(HostFiles, OpenReadSeekDelete) {
  Make("data.bin", "0123456789");
  DosFile f;
  ASSERT_EQ(DosOpen("Q:\\DATA.BIN", DosOpenMode::kRead, &f), 0);
  uint32_t size = 0, got = 0, at = 0;
  EXPECT_EQ(DosFileSize(&f, &size), 0);
  EXPECT_EQ(size, 10u);
  char buf[8];
  EXPECT_EQ(DosSeek(&f, 7), 0);
  EXPECT_EQ(DosRead(&f, buf, 8, &got), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(DosPosition(&f, &at), 0);
  EXPECT_EQ(at, 10u);
  EXPECT_EQ(DosClose(&f), 0);
  EXPECT_EQ(DosOpen("Q:\\MISSING", DosOpenMode::kRead, &f), 2);
  EXPECT_EQ(DosOpen("Q:\\NO\\MISSING", DosOpenMode::kRead, &f), 3);
  mkdir((dir + "/sub").c_str(), 0755);
  EXPECT_EQ(DosOpen("Q:\\SUB", DosOpenMode::kRead, &f), 5);
  // A pipe is refused at once rather than blocking the door in open().
  mkfifo((dir + "/pipe").c_str(), 0644);
  EXPECT_EQ(DosOpen("Q:\\PIPE", DosOpenMode::kRead, &f), 5);
  EXPECT_EQ(DosDelete("Q:\\data.bin"), 0);
  EXPECT_EQ(DosDelete("Q:\\DATA.BIN"), 2);
  EXPECT_EQ(DosDelete("Q:\\SUB"), 5);
}

TEST_F(HostFiles, TextFilesReadThroughTheBuffer) {
  std::string big(5000, 'a');
  big[4999] = 'z';
  Make("big.txt", big);
  TextFile t;
  ASSERT_EQ(TextOpen("Q:\\BIG.TXT", &t), 0);
  int n = 0, last = -1;
  for (int c; (c = TextGet(&t)) >= 0; n++) last = c;
  EXPECT_EQ(n, 5000);
  EXPECT_EQ(last, 'z');
  EXPECT_EQ(TextPeek(&t), -1);
  EXPECT_EQ(TextClose(&t), 0);
  // Files shown to callers: regular files only, never through a link.
  symlink((dir + "/big.txt").c_str(), (dir + "/link.txt").c_str());
  EXPECT_NE(TextOpenRegular("Q:\\LINK.TXT", &t), 0);
  mkfifo((dir + "/fifo.txt").c_str(), 0644);
  EXPECT_NE(TextOpenRegular("Q:\\FIFO.TXT", &t), 0);
  ASSERT_EQ(TextOpenRegular("Q:\\BIG.TXT", &t), 0);
  TextClose(&t);
}

// The look two bytes ahead holds across the end of a buffer's read, and the
// search for a byte leaves the read position alone.
TEST_F(HostFiles, PeekSecondCrossesTheBufferEnd) {
  TextFile t;
  std::string text(sizeof t.buffer - 1, 'a');
  text += "\r\nb";  // the CR is the first buffer's last byte
  Make("edge.txt", text);
  ASSERT_EQ(TextOpen("Q:\\EDGE.TXT", &t), 0);
  EXPECT_EQ(TextContains(&t, '\n'), 1);
  EXPECT_EQ(TextContains(&t, 'z'), 0);
  for (size_t i = 0; i + 1 < sizeof t.buffer; i++) ASSERT_EQ(TextGet(&t), 'a');
  EXPECT_EQ(TextPeek(&t), '\r');
  EXPECT_EQ(TextPeekSecond(&t), '\n');
  EXPECT_EQ(TextGet(&t), '\r');
  EXPECT_EQ(TextGet(&t), '\n');
  EXPECT_EQ(TextPeekSecond(&t), -1);  // b is the last byte
  EXPECT_EQ(TextGet(&t), 'b');
  EXPECT_EQ(TextClose(&t), 0);
}

TEST_F(HostFiles, CurrentDirectory) {
  char before[4096];
  ASSERT_EQ(HostGetCurrentDir(before, sizeof before), 0);
  mkdir((dir + "/Work").c_str(), 0755);
  EXPECT_EQ(HostSetCurrentDir("Q:\\WORK"), 0);
  char now[4096];
  ASSERT_EQ(HostGetCurrentDir(now, sizeof now), 0);
  char real[4096];
  ASSERT_NE(realpath((dir + "/Work").c_str(), real), nullptr);
  EXPECT_EQ(std::string(now), std::string(real));
  EXPECT_EQ(HostSetCurrentDir("Q:\\NOPE"), 3);
  EXPECT_EQ(HostSetCurrentDir(before), 0);
}

}  // namespace
