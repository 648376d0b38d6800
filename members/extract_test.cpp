#include "members/extract.h"

#include <climits>

#include "door/door.h"
#include "members/member_fixture.h"

namespace {

class ExtractTest : public MemberTest {
 protected:
  std::string zipPath;
  void SetUp() override {
    MemberTest::SetUp();
    zipPath = extract + "EXTRACT.ZIP";
    ExtractLimitK = 100;
    RebuildExtract = false;
  }
  void Extract(size_t size) { Write(zipPath, std::string(size, 'z')); }
};

const char kChoices[] =
    "\r\n"
    "<R>eturn to the previous menu\r\n"
    "<D>elete EXTRACT.ZIP and start a new one\r\n"
    "<Q>uit and go download EXTRACT.ZIP\r\n"
    "\r\n"
    "Command: ";

TEST_F(ExtractTest, LimitMenuAtOneByteOverTheLimit) {
  Extract(102400);  // exactly the limit: accepted
  EXPECT_FALSE(CheckExtractSize());
  EXPECT_EQ(Sent(), "");

  Extract(102401);
  Keys("x\rr");  // x ignored, Enter shows the choices again, r returns
  EXPECT_TRUE(CheckExtractSize());
  EXPECT_EQ(Sent(), std::string("\r\nSorry, EXTRACT.ZIP is above the 100K limit.\r\n\r\nYou now have three choices:\r\n") +
                        kChoices + "\r\r\n" + kChoices + "R\r\n");
  EXPECT_TRUE(Exists(zipPath));
}

TEST_F(ExtractTest, DeleteStartsANewExtractFile) {
  Extract(200000);
  Keys("d");
  EXPECT_FALSE(CheckExtractSize());
  EXPECT_FALSE(Exists(zipPath));
  EXPECT_TRUE(RebuildExtract);
}

TEST_F(ExtractTest, QuitEndsTheCallWithTheDownloadNotice) {
  Extract(200000);
  Keys("q\r");
  HostExitProc = ExitHandler;  // as start-up installs it: the notice is the exit handler's
  EXPECT_TRUE(EndsProcess([] { CheckExtractSize(); }));
  EXPECT_NE(Sent().find("EXTRACT.ZIP will be re-built next time an extraction is\r\n"
                        "made. So, download it before extracting any more files."),
            std::string::npos);
  EXPECT_TRUE(Exists(zipPath));
}

TEST_F(ExtractTest, FirstExtractionOfACallDeletesAnOldFileWithoutTheMenu) {
  Extract(5000000);
  RebuildExtract = true;
  EXPECT_FALSE(CheckExtractSize());
  EXPECT_EQ(Sent(), "");
  EXPECT_FALSE(Exists(zipPath));
  EXPECT_TRUE(RebuildExtract);  // cleared only once a member is in
}

TEST_F(ExtractTest, LimitsComputedWithoutOverflow) {
  struct Case {
    int32_t limitK;
    long size;  // -1: no EXTRACT.ZIP
    bool menu;
  } cases[] = {
      {0, -1, false},
      {0, 0, false},
      {0, 1, true},
      {-5, -1, false},  // a negative limit counts as 0
      {-5, 1, true},
      {2097152, 10, false},  // 2 GiB: 1024 times this no longer fits 32 bits
      {4194304, 10, false},
      {INT32_MAX, 10, false},
  };
  for (const Case& c : cases) {
    unlink(zipPath.c_str());
    if (c.size >= 0) Extract(static_cast<size_t>(c.size));
    ExtractLimitK = c.limitK;
    Keys("R");
    EXPECT_EQ(CheckExtractSize(), c.menu) << c.limitK << "/" << c.size;
    EXPECT_EQ(!Sent().empty(), c.menu) << c.limitK << "/" << c.size;
    Keys("");
  }
}

TEST_F(ExtractTest, NoExtractFileFromExtractZip) {
  ZipName = "EXTRACT.ZIP";
  Archiver("unzip", 0);
  AddToExtractFile();
  EXPECT_EQ(Sent(), "Extract\r\n\r\nSorry, an extract file cannot be made from EXTRACT.ZIP\r\n\r\n");
  EXPECT_FALSE(Exists(root + "/ARGS.unzip"));
}

TEST_F(ExtractTest, MemberMovedInByTheArchiver) {
  RebuildExtract = true;
  MemberName = MemberFile = "-README.TXT";
  Archiver("unzip", 0, "echo text > \"" + work + "-README.TXT\"; echo x > \"" + work + "XREADME.TXT\"");
  Archiver("zip", 0);
  AddToExtractFile();
  EXPECT_EQ(Sent(), "Extract\r\n\r\n[ Extracting ] " + Erase(15) + "[ Adding ] " + Erase(11) +
                        "-README.TXT has been placed in EXTRACT.ZIP\r\n\r\n");
  EXPECT_EQ(Read(root + "/ARGS.unzip"), "-o\n-jhsr\n" + area + "FILE.ZIP\n?README.TXT\n" + work + "\n");
  EXPECT_EQ(Read(root + "/ARGS.zip"), "-m\n" + zipPath + "\n" + work + "?README.TXT\n");
  EXPECT_FALSE(RebuildExtract);
  EXPECT_FALSE(Exists(work + "-README.TXT"));
  EXPECT_FALSE(Exists(work + "XREADME.TXT"));
}

TEST_F(ExtractTest, ArchiverFailureLeavesTheFlagAndRemovesTheMemberFile) {
  RebuildExtract = true;
  MemberName = "docs/a.txt";
  MemberFile = "a.txt";
  Archiver("unzip", 0, "echo text > \"" + work + "a.txt\"");
  Archiver("zip", 14);
  AddToExtractFile();
  EXPECT_EQ(Sent(), "Extract\r\n\r\n[ Extracting ] " + Erase(15) + "[ Adding ] " + Erase(11) +
                        "Aborting Request - Not enough disk space\r\n\r\n");
  EXPECT_TRUE(RebuildExtract);
  EXPECT_FALSE(Exists(work + "a.txt"));
}

}  // namespace
