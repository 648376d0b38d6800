// The DOS time of a member as the host's time, where a time zone changes its
// offset: the offset kept from the last member must never stand in for the
// right one.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "tests/brovale_archivers.h"
#include "tools/extract.h"

namespace {

uint16_t Date(int year, int month, int day) { return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day); }
uint16_t Time(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

time_t Mktime(uint16_t date, uint16_t time) {
  struct tm t {};
  t.tm_year = 80 + (date >> 9);
  t.tm_mon = ((date >> 5) & 15) - 1;
  t.tm_mday = date & 31;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 63;
  t.tm_sec = (time & 31) * 2;
  t.tm_isdst = -1;
  return mktime(&t);
}

TEST(DosTime, AgreesWithMktimeAcrossOffsetChanges) {
  const char* saved = getenv("TZ");
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  struct {
    uint16_t date, time;
  } cases[] = {
      {Date(2024, 3, 31), Time(1, 59, 58)},  // the last winter second before the change
      {Date(2024, 3, 31), Time(3, 0, 0)},    // summer time, an hour further from UTC
      {Date(2024, 3, 31), Time(2, 30, 0)},   // a time the change skipped
      {Date(2024, 1, 15), Time(12, 0, 0)},   // winter again
      {Date(2024, 7, 1), Time(12, 0, 0)},    // summer again
      {Date(2024, 10, 27), Time(3, 0, 0)},   // winter, after the hour that came twice
      {Date(2024, 2, 30), Time(8, 0, 0)},    // 30 February: carried into March
      {Date(2024, 6, 1), Time(23, 59, 62)},  // 62 seconds: carried into the next day
      {Date(1980, 1, 1), Time(0, 0, 0)},
      {Date(2107, 12, 31), Time(23, 59, 58)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DosTime(c.date, c.time), Mktime(c.date, c.time)) << std::hex << c.date << " " << c.time;
  // The hour that came twice has two right answers; either will do.
  time_t twice = DosTime(Date(2024, 10, 27), Time(2, 30, 0));
  time_t first = Mktime(Date(2024, 10, 27), Time(2, 30, 0));
  EXPECT_TRUE(twice == first || twice == first + 3600 || twice == first - 3600);
  // Not dates at all.
  EXPECT_EQ(DosTime(0, 0), -1);                         // month 0, day 0
  EXPECT_EQ(DosTime(Date(2024, 13, 1), 0), -1);         // month 13
  EXPECT_EQ(DosTime(Date(2024, 1, 0), 0), -1);          // day 0
  if (saved)
    setenv("TZ", saved, 1);
  else
    unsetenv("TZ");
  tzset();
}

std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Both ways of writing a member, unnamed and linked or under a temporary name
// and renamed (where the file system has no unnamed files), give the same
// file: its mode, its time, a file of its name replaced whole, nothing else
// left in the directory, and nothing at all for a file thrown away.
TEST(Output, UnnamedOrRenamedTheFileLandsWhole) {
  for (bool unnamed : {true, false}) {
    ScratchDir dir;
    Destination d;
    ASSERT_TRUE(OpenDestination(dir.path, d));
    d.unnamed = unnamed;
    WriteFile(dir / "OLD.TXT", "old");
    symlink("OLD.TXT", (dir / "LINK.TXT").c_str());
    for (const char* name : {"NEW.TXT", "OLD.TXT", "LINK.TXT"}) {
      size_t before = Names(dir.path).size();
      OutputFile f;
      ASSERT_TRUE(CreateOutput(d, 0444, f)) << name;
      // While it is written the file has no name, or its temporary one.
      EXPECT_EQ(Names(dir.path).size(), before + (unnamed ? 0 : 1)) << name;
      ASSERT_EQ(write(f.fd, "new", 3), 3);
      ASSERT_TRUE(FinishOutput(d, f, name, 1000000000, 3)) << name;
      struct stat st;
      ASSERT_EQ(lstat((dir / name).c_str(), &st), 0) << name;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
      EXPECT_EQ(st.st_mode & 0777, 0444u & ~static_cast<unsigned>(umask(umask(0)))) << name;
      EXPECT_EQ(st.st_mtime, 1000000000) << name;
      EXPECT_EQ(ReadFile(dir / name), "new") << name;
    }
    OutputFile dropped;
    ASSERT_TRUE(CreateOutput(d, 0644, dropped));
    DiscardOutput(d, dropped);
    EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"LINK.TXT", "NEW.TXT", "OLD.TXT"})) << unnamed;
    CloseDestination(d);
  }
}

}  // namespace
