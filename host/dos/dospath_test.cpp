/*
 * Checks HostPath against a small directory tree built afresh for every test, with drive C mapped
 * to its root and drive D left unmapped.
 */
#include "host/dos/dospath.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/dospathXXXXXX";
    root_ = mkdtemp(templ);
    mkdir((root_ + "/Files").c_str(), 0755);
    mkdir((root_ + "/Files/Area1").c_str(), 0755);
    // Two pairs of names that differ only in case, so that a lookup has to choose between them.
    std::ofstream(root_ + "/Files/Area1/demo.zip") << "x";
    std::ofstream(root_ + "/Files/Area1/DEMO.zip") << "x";
    std::ofstream(root_ + "/Files/Area1/Exact.ZIP") << "x";
    std::ofstream(root_ + "/Files/Area1/exact.zip") << "x";
    setenv("BROVALE_DRIVE_C", root_.c_str(), 1);
    unsetenv("BROVALE_DRIVE_D");
    // The drive map is cached at its first use; without this, a test would still see the root of
    // the one before.
    HostPathReset();
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    unsetenv("BROVALE_DRIVE_C");
    HostPathReset();
  }
  std::string Map(const char* dos, int expectError = 0) {
    char out[kHostPathMax];
    EXPECT_EQ(HostPath(dos, out), expectError) << dos;
    return out;
  }
  std::string root_;
};

TEST_F(DosPathTest, DrivesSeparatorsAndCase) {
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      // The first case-insensitive match in byte order: DEMO.zip before demo.zip.
      {"C:\\FILES\\AREA1\\DEMO.ZIP", "/Files/Area1/DEMO.zip"},
      {"c:/files/area1/dEmo.zip", "/Files/Area1/DEMO.zip"},
      // An exact match wins over the byte order.
      {"C:\\FILES\\AREA1\\exact.zip", "/Files/Area1/exact.zip"},
      {"C:\\FILES\\AREA1\\", "/Files/Area1/"},
      {"C:\\FILES\\AREA1\\NEW.ZIP", "/Files/Area1/NEW.ZIP"},  // does not exist yet
      {"C:\\NOWHERE\\X", "/NOWHERE/X"},
      {"C:", ""},
      {"C:\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Map(c.dos), root_ + c.host) << c.dos;
}

TEST_F(DosPathTest, PathsWithoutDriveAndUnmappedDrives) {
  // No exact match here: "Exact.ZIP" wins over "exact.zip" because 'E' (0x45) sorts before 'e'
  // (0x65).
  EXPECT_EQ(Map((root_ + "\\FILES\\AREA1\\EXACT.ZIP").c_str()), root_ + "/Files/Area1/Exact.ZIP");
  ASSERT_EQ(chdir(root_.c_str()), 0);
  EXPECT_EQ(Map("FILES\\AREA1"), "Files/Area1");
  // An unmapped drive returns 3 before anything is appended, so the output is still the empty
  // string HostPath starts with.
  EXPECT_EQ(Map("D:\\X", 3), "");
}

}  // namespace
