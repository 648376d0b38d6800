#include "members/archiver.h"

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "members/member_fixture.h"

namespace {

TEST(MaskLeadingDash, OnlyALeadingMinusBecomesAQuestionMark) {
  EXPECT_EQ(MaskLeadingDash("-README.TXT"), "?README.TXT");
  EXPECT_EQ(MaskLeadingDash("-"), "?");
  EXPECT_EQ(MaskLeadingDash("docs/-a.txt"), "docs/-a.txt");
  EXPECT_EQ(MaskLeadingDash("a-b"), "a-b");
  EXPECT_EQ(MaskLeadingDash(""), "");
}

using RunProgramTest = MemberTest;

TEST_F(RunProgramTest, LabelErasedAndTailReachesTheChildWhole) {
  Archiver("unzip", 7);
  // Far beyond a DOS command line: the work directory at its end must still arrive.
  std::string longName(200, 'M');
  CommandTail tail;
  tail += "-o -jhsr ";
  tail += ZipPath;
  tail += " ";
  tail += longName.c_str();
  tail += " ";
  tail += WorkDir;
  RunProgram(tail, "Extracting");
  EXPECT_EQ(Sent(), "\r\n[ Extracting ] " + Erase(15));
  EXPECT_EQ(Read(root + "/ARGS.unzip"), "-o\n-jhsr\n" + area + "FILE.ZIP\n" + longName + "\n" + work + "\n");
  EXPECT_EQ(LastDosError, 0);
  EXPECT_EQ(LastExitCode, 7);

  RunProgram(tail, "Testing");
  EXPECT_EQ(Sent(), "\r\n[ Testing ] " + Erase(12));

  PkunzipPath = (root + "/nothing").c_str();
  RunProgram(tail, "Testing");
  EXPECT_EQ(LastDosError, 2);
}

using ReportTest = MemberTest;

TEST_F(ReportTest, UnzipTable) {
  struct Row {
    uint8_t dosError, exitCode;
    const char* rest;
  } rows[] = {
      {2, 0, "Could not execute Pkunzip"},
      {5, 1, "Could not execute Pkunzip"},  // a failed start wins over any exit code
      {8, 0, "Not enough memory"},
      {0, 1, "Probably an error in FILE.ZIP"},
      {0, 2, "There is an error in FILE.ZIP"},
      {0, 3, "There is an error in FILE.ZIP"},
      {0, 4, "Pkunzip needs more memory"},
      {0, 8, "Pkunzip needs more memory"},
      {0, 9, "Pkunzip was unsuccessful"},
      {0, 50, "Not enough disk space"},
      {0, 51, "Pkunzip was unsuccessful"},
      {0, 81, "Pkunzip was unsuccessful"},
  };
  for (const Row& r : rows) {
    LastDosError = r.dosError;
    LastExitCode = r.exitCode;
    ReportUnzipFailure();
    EXPECT_EQ(Sent(), std::string("Aborting Request - ") + r.rest + "\r\n") << int(r.dosError) << "/" << int(r.exitCode);
  }
}

TEST_F(ReportTest, ZipTableAndTheMemberFileRemoved) {
  struct Row {
    uint8_t dosError, exitCode;
    const char* rest;
  } rows[] = {
      {2, 0, "Could not execute Pkzip"},
      {8, 0, "Not enough memory"},
      {0, 1, "Pkzip was unsuccessful"},  // no zipfile rows in this table
      {0, 3, "Pkzip was unsuccessful"},
      {0, 4, "Pkzip needs more memory"},
      {0, 11, "Pkzip needs more memory"},
      {0, 12, "Pkzip was unsuccessful"},
      {0, 14, "Not enough disk space"},
      {0, 50, "Pkzip was unsuccessful"},
  };
  MemberFile = "read.me";
  for (const Row& r : rows) {
    Write(work + "read.me", "x");
    LastDosError = r.dosError;
    LastExitCode = r.exitCode;
    ReportZipFailure();
    EXPECT_EQ(Sent(), std::string("Aborting Request - ") + r.rest + "\r\n") << int(r.exitCode);
    EXPECT_FALSE(Exists(work + "read.me"));
  }
}

TEST_F(ReportTest, FailureLineIsRed) {
  AnsiRed = "\x1b[31m";
  LastExitCode = 3;
  ReportUnzipFailure();
  AnsiRed = "";
  EXPECT_EQ(Sent(), "\x1b[31mAborting Request - There is an error in FILE.ZIP\r\n");
}

using WorkFileTest = MemberTest;

TEST_F(WorkFileTest, DeleteWorkFileRemovesOnlyAFileOfTheWorkDirectory) {
  Write(work + "A.TXT", "a");
  Write(root + "/OUTSIDE", "o");
  DeleteWorkFile("a.txt");  // found without regard to case
  EXPECT_FALSE(Exists(work + "A.TXT"));
  DeleteWorkFile("");  // the directory itself
  DeleteWorkFile("missing");
  mkdir((work + "sub").c_str(), 0755);
  DeleteWorkFile("sub");
  EXPECT_TRUE(Exists(work));
  EXPECT_TRUE(Exists(root + "/OUTSIDE"));
  EXPECT_EQ(Sent(), "");
}

TEST_F(WorkFileTest, PurgeKeepsTheMemberAndRemovesWhatTheMaskAlsoMatched) {
  for (const char* name : {"-README.TXT", "XREADME.TXT", "AREADME.TXT", "README.TXT", "OTHER.TXT"})
    Write(work + name, name);
  MemberName = "-README.TXT";
  MemberFile = "-README.TXT";
  LastExitCode = 9;
  LastDosError = 0;
  PurgeDashExtras();
  EXPECT_TRUE(Exists(work + "-README.TXT"));
  EXPECT_FALSE(Exists(work + "XREADME.TXT"));
  EXPECT_FALSE(Exists(work + "AREADME.TXT"));
  EXPECT_TRUE(Exists(work + "README.TXT"));  // one character short: not matched
  EXPECT_TRUE(Exists(work + "OTHER.TXT"));
  EXPECT_EQ(LastExitCode, 9);  // the extraction's outcome is kept

  // Only the member's exact spelling stays: its case variants are other files.
  Write(work + "-readme.txt", "m");
  Write(work + "XREADME.TXT", "x");
  MemberName = MemberFile = "-readme.txt";
  PurgeDashExtras();
  EXPECT_TRUE(Exists(work + "-readme.txt"));
  EXPECT_FALSE(Exists(work + "-README.TXT"));
  EXPECT_FALSE(Exists(work + "XREADME.TXT"));

  // A minus after a directory was never masked.
  Write(work + "xa.txt", "x");
  MemberName = "docs/-a.txt";
  MemberFile = "-a.txt";
  PurgeDashExtras();
  EXPECT_TRUE(Exists(work + "xa.txt"));
}

// The names in a directory, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

using ActionTest = MemberTest;

// Whatever an action's archiver run leaves in the work directory is gone when
// the action ends, on success and failure alike: case variants that an
// archiver matching names the DOS way writes beside the member, and the
// lookalikes of a masked "-", which never reach EXTRACT.ZIP either. A work
// path longer than 80 characters is read like any other.
TEST_F(ActionTest, NothingOfAnActionStaysInTheWorkDirectory) {
  std::string longName = std::string(52, 'L') + ".TXT";  // the work path runs past 80 characters
  ASSERT_GT(work.size() + longName.size(), 80u);
  struct Case {
    const char* what;
    std::string member;
    std::vector<std::string> written;  // what the stand-in unzip writes into the work directory
    int unzipCode, zipCode;
    std::string keys;         // at the pattern prompt and the member's line
    std::string shown;        // a text the caller must see
    std::string zipSaw;       // the work directory as the stand-in zip found it
  } cases[] = {
      {"read", "README.TXT", {"README.TXT", "readme.txt", "ReadMe.Txt"}, 0, 0, "\rR\rS", "text of README.TXT", ""},
      {"failed read", "README.TXT", {"README.TXT", "readme.txt"}, 3, 0, "\rRS", "There is an error", ""},
      {"extract", "README.TXT", {"README.TXT", "ReadMe.Txt"}, 0, 0, "\rES", "placed in EXTRACT.ZIP",
       "README.TXT\n"},
      {"failed add", "README.TXT", {"README.TXT", "ReadMe.Txt"}, 0, 12, "\rES", "Pkzip was unsuccessful",
       "README.TXT\n"},
      {"dash extract", "-README.TXT", {"-README.TXT", "-readme.txt", "XREADME.TXT", ".README.TXT"}, 0, 0,
       "\rES", "placed in EXTRACT.ZIP", "-README.TXT\n"},
      {"dash read", "-", {"-", ".", "x", "X"}, 3, 0, "\rRS", "There is an error", ""},
      {"long work path", longName, {longName}, 0, 0, "\rR\rS", "text of " + longName, ""},
  };
  for (const Case& c : cases) {
    std::string writes;
    for (const std::string& name : c.written)
      if (name != ".") writes += "printf 'text of %s\\r\\n' '" + name + "' > '" + work + name + "'\n";
    Archiver("unzip", c.unzipCode, writes);
    Archiver("zip", c.zipCode, "ls -A '" + work + "' > '" + root + "/SEEN.zip'");
    std::remove((root + "/SEEN.zip").c_str());
    Write(area + "FILE.ZIP", ZipWithEntries({{c.member, 10, 1}}));
    LocateNeeded = true;
    NotZip = false;
    RebuildExtract = true;
    Keys(c.keys);
    ProcessMenu();
    EXPECT_NE(Sent().find(c.shown), std::string::npos) << c.what;
    EXPECT_EQ(Names(work), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(Read(root + "/SEEN.zip"), c.zipSaw) << c.what;
  }
}

// An archiver that a signal ends cannot take its temporary file away: the
// door removes it, by the name our archivers give it (their process id), in
// the work directory for brovale-unzip and beside EXTRACT.ZIP for
// brovale-zip. Another process's file of the same kind stays.
TEST_F(ActionTest, ArchiverEndedBySignalLeavesNoTemporaryFile) {
  Write(area + "FILE.ZIP", ZipWithEntries({{"README.TXT", 10, 1}}));
  Write(work + ".brovale-unzip-1-0", "not this call's");
  struct Case {
    const char* what;
    std::string keys;
    std::string unzip, zip;  // what the stand-ins do
    std::string dir;         // where the killed one wrote
    std::string shown;
  } cases[] = {
      {"read", "\rRS", "printf x > '" + work + ".brovale-unzip-'$$'-0'; kill -KILL $$", "exit 0", work,
       "Pkunzip was unsuccessful"},
      {"extract", "\rES", "printf x > '" + work + "README.TXT'",
       "printf x > '" + extract + ".brovale-zip-'$$'-Ab12Cd'; kill -KILL $$", extract, "Pkzip was unsuccessful"},
  };
  for (const Case& c : cases) {
    PkunzipPath = Script("unzip", c.unzip).c_str();
    PkzipPath = Script("zip", c.zip).c_str();
    LocateNeeded = true;
    NotZip = false;
    RebuildExtract = true;
    Keys(c.keys);
    ProcessMenu();
    EXPECT_NE(Sent().find(c.shown), std::string::npos) << c.what;
    EXPECT_EQ(Names(extract), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(Names(work), std::vector<std::string>{".brovale-unzip-1-0"}) << c.what;
  }
}

// Of two entries of one name, an action reaches the one the caller chose:
// brovale-unzip is given its place in the directory; another archiver, which
// could only be given the name, is not run and the caller is told so.
TEST_F(ActionTest, DuplicateNamesReachTheChosenEntryOrAreRefused) {
  Write(area + "FILE.ZIP", ZipWithEntries({{"README.TXT", 10, 1}, {"readme.txt", 10, 1}, {"OTHER.TXT", 10, 1}}));
  struct Case {
    const char* what;
    std::string program;  // the extracting archiver's file name
    std::string keys;     // Enter for every member, then at each member's line
    std::string args;     // what the archiver was given; empty: it never ran
    bool refused;
  } cases[] = {
      {"ours, the second", "brovale-unzip", "\rNT\rS", "-t\n-e2\n" + area + "FILE.ZIP\nreadme.txt\n", false},
      {"ours, any case", "BROVALE-UNZIP", "\rT\rS", "-t\n-e1\n" + area + "FILE.ZIP\nREADME.TXT\n", false},
      {"another, shared name", "pkunzip", "\rNT\rS", "", true},
      {"another, a name of its own", "pkunzip", "\rNNT\rS", "-t\n" + area + "FILE.ZIP\nOTHER.TXT\n", false},
  };
  for (const Case& c : cases) {
    std::remove((root + "/ARGS.unzip").c_str());
    Archiver("unzip", 0);
    std::string path = root + "/" + c.program;
    std::rename(PkunzipPath.CStr(), path.c_str());
    PkunzipPath = path.c_str();
    LocateNeeded = true;
    NotZip = false;
    Keys(c.keys);
    ProcessMenu();
    std::string sent = Sent();
    EXPECT_EQ(Exists(root + "/ARGS.unzip") ? Read(root + "/ARGS.unzip") : "", c.args) << c.what;
    EXPECT_EQ(sent.find("readme.txt is not a valid filename!") != std::string::npos, c.refused) << c.what << sent;
  }
}

// A line whose carrier a test drops from another thread.
struct DroppingLine : FossilDriver {
  std::atomic<bool> carrier{true};
  uint16_t Call(uint8_t function, uint8_t, uint16_t) override {
    return function == kFossilStatus || function == kFossilSend ? (carrier ? kFossilCarrier : 0) : 0;
  }
};

// An archiver that would run for long is stopped when the caller hangs up or
// the call's time runs out, and the call ends as it would at a prompt.
TEST_F(RunProgramTest, ArchiverStoppedWhenTheCallerHangsUpOrTheTimeRunsOut) {
  Archiver("unzip", 0, "exec sleep 30");
  CommandTail tail;
  tail += "-t x";
  struct Case {
    const char* what;
    bool hangUp;  // else the clock jumps past the end of the call
    uint8_t code;
  } cases[] = {{"hang-up", true, 1}, {"time up", false, 2}};
  for (const Case& c : cases) {
    DroppingLine dropping;
    HostSetFossilDriver(&dropping);
    RemoteActive = true;
    StartCallClock();
    std::thread meanwhile([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (c.hangUp)
        dropping.carrier = false;
      else
        HostSetTicks(HostTicks() + 61 * 1092);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(EndsProcess([&] { RunProgram(tail, "Testing"); })) << c.what;
    EXPECT_EQ(AbortCode, c.code) << c.what;
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    meanwhile.join();
    EXPECT_LT(took, 2.0) << c.what;
    HostSetFossilDriver(&caller);
  }
  AbortCode = 0;
  Terminating = false;
}

}  // namespace
