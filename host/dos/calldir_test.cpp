#include "host/dos/calldir.h"

#include <gtest/gtest.h>

// Only names a door gives its call directory are ever taken for one: the
// sweep at start-up removes nothing else from the work directory.
TEST(CallDirTest, OnlyCallDirectoryNamesAreTaken) {
  struct Case {
    const char* name;
    bool taken;
    long pid;
    unsigned long long start;
  } cases[] = {
      {".brovale-call-123-456", true, 123, 456},
      {".brovale-call-7-0", true, 7, 0},           // made where /proc gave no start time
      {".brovale-call-123", false, 0, 0},          // no start time
      {".brovale-call-123-", false, 0, 0},
      {".brovale-call-123-456x", false, 0, 0},     // something after the number
      {".brovale-call--1-456", false, 0, 0},
      {".brovale-call-0-456", false, 0, 0},        // no process has id 0
      {"brovale-call-123-456", false, 0, 0},       // not hidden: not ours
      {".BROVALE-CALL-123-456", false, 0, 0},      // the door's own spelling only
      {".brovale-unzip-123-0", false, 0, 0},
  };
  for (const Case& c : cases) {
    long pid = 0;
    unsigned long long start = 0;
    EXPECT_EQ(ParseCallDirName(c.name, &pid, &start), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(pid, c.pid) << c.name;
      EXPECT_EQ(start, c.start) << c.name;
    }
  }
}
