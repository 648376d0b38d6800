#include "host/dos/exec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/dos/dospath.h"
#include "host/line/fossil.h"
#include "host/console/video.h"

namespace {

class ExecTest : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    char templ[] = "/tmp/brovale-exec-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    unsetenv("COMSPEC");
    unsetenv("BROVALE_DRIVE_Q");
    HostPathReset();
  }

  // A shell script in the temp dir, made executable.
  std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), mode);
    return path;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) { return access((dir + "/" + name).c_str(), F_OK) == 0; }
};

// The text of a screen row.
std::string Row(int row) {
  std::string s;
  for (int c = 0; c < kScreenColumns; c++) s += static_cast<char>(VideoCells[row][c].character);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST_F(ExecTest, TailSplitAtBlanksAndPassedWhole) {
  std::string prog = Script("args", "for a in \"$@\"; do echo \"[$a]\"; done > \"" + dir + "/out\"");
  // A tail well past the 126 characters of a DOS command line, runs of blanks
  // between its words, and shell metacharacters that must stay plain text.
  std::string longWord(200, 'W');
  std::string tail = "-o  -jhsr " + longWord + " a$(touch${IFS}x)`touch${IFS}y`;>z  end ";
  ExecResult r = DosExec(prog.c_str(), tail.c_str());
  EXPECT_EQ(r.dosError, 0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Read("out"), "[-o]\n[-jhsr]\n[" + longWord + "]\n[a$(touch${IFS}x)`touch${IFS}y`;>z]\n[end]\n");
  EXPECT_FALSE(Exists("x"));
  EXPECT_FALSE(Exists("y"));
  EXPECT_FALSE(Exists("z"));
}

TEST_F(ExecTest, StartOutcomesAndExitCodes) {
  Script("exit3", "exit 3");
  Script("exit300", "exit 300");  // the shell keeps the low byte: 44
  Script("killed", "kill -KILL $$");
  Script("noexec", "exit 0", 0644);
  mkdir((dir + "/subdir").c_str(), 0755);
  struct Case {
    const char* program;
    uint8_t dosError, exitCode;
  } cases[] = {
      {"exit3", 0, 3},
      {"EXIT3", 0, 3},  // found without regard to case
      {"exit300", 0, 44},
      {"killed", 0, 255},
      {"missing", 2, 0},
      {"nodir/exit3", 2, 0},
      {"noexec", 5, 0},
      {"subdir", 5, 0},
  };
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.program;
    ExecResult r = DosExec(path.c_str(), "");
    EXPECT_EQ(r.dosError, c.dosError) << c.program;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.program;
  }
}

TEST_F(ExecTest, DosPathWithDriveAndBackslashes) {
  Script("exit3", "exit 3");
  setenv("BROVALE_DRIVE_Q", dir.c_str(), 1);
  HostPathReset();
  EXPECT_EQ(DosExec("Q:\\EXIT3", "").exitCode, 3);
  EXPECT_EQ(DosExec("R:\\EXIT3", "").dosError, 2);  // unmapped drive
}

TEST_F(ExecTest, StdinEmptyAndOutputOnConsoleAsTeletype) {
  std::string prog = Script("talk", "cat > \"" + dir + "/in\"; echo first; echo second >&2; printf 'dos\\r\\n'");
  BiosSetMode(3);
  BiosSetCursor(5, 0);
  ExecResult r = DosExec(prog.c_str(), "");
  EXPECT_EQ(r.dosError, 0);
  EXPECT_EQ(Read("in"), "");
  // Unix line ends come out as DOS ones: each line starts in column 0.
  EXPECT_EQ(Row(5), "first");
  EXPECT_EQ(Row(6), "second");
  EXPECT_EQ(Row(7), "dos");
  uint8_t row, column;
  BiosGetCursor(&row, &column);
  EXPECT_EQ(row, 8);
  EXPECT_EQ(column, 0);
}

TEST_F(ExecTest, ChildGetsDefaultSignalsAndNoDoorDescriptors) {
  struct sigaction ignore {}, savedTerm {}, savedChld {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTERM, &ignore, &savedTerm);
  sigaction(SIGCHLD, &ignore, &savedChld);
  int doorFd = open("/dev/null", O_RDONLY);  // no close-on-exec, as a careless open would leave it
  ASSERT_GE(doorFd, 3);

  // An ignored SIGTERM would let the child go on to exit 0.
  std::string prog = Script("term", "kill -TERM $$; exit 0");
  EXPECT_EQ(DosExec(prog.c_str(), "").exitCode, 255);
  std::string fdCheck = Script("fd", "[ -e /proc/$$/fd/" + std::to_string(doorFd) + " ] && exit 1; exit 0");
  EXPECT_EQ(DosExec(fdCheck.c_str(), "").exitCode, 0);

  // The door's own dispositions are back afterwards.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGCHLD, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  close(doorFd);
  sigaction(SIGTERM, &savedTerm, nullptr);
  sigaction(SIGCHLD, &savedChld, nullptr);
}

TEST(ExecComspec, VariableThenShellThenBinSh) {
  const char* savedShell = std::getenv("SHELL");
  std::string shell = savedShell ? savedShell : "";
  setenv("COMSPEC", "/x/command", 1);
  EXPECT_STREQ(HostComspec(), "/x/command");
  unsetenv("COMSPEC");
  setenv("SHELL", "/bin/othersh", 1);
  EXPECT_STREQ(HostComspec(), "/bin/othersh");
  unsetenv("SHELL");
  EXPECT_STREQ(HostComspec(), "/bin/sh");
  if (savedShell) setenv("SHELL", shell.c_str(), 1);
}

TEST_F(ExecTest, SlashCRunsProgramWithRedirectionAndNoShell) {
  std::string prog = Script("report", "for a in \"$@\"; do echo \"[$a]\"; done; echo err >&2; exit 7");
  setenv("COMSPEC", "/bin/sh", 1);
  // The program's output lands in the file named after the final ">"; every
  // other ">" and every metacharacter is a plain part of an argument.
  std::string tail = "/C" + prog + " -t a$(touch${IFS}x).zip `touch${IFS}y` b>c ; > d > " + dir + "/LOG";
  ExecResult r = DosExecShell(tail.c_str());
  EXPECT_EQ(r.dosError, 0);
  EXPECT_EQ(r.exitCode, 7);
  // Lines get DOS line ends on their way into the file.
  EXPECT_EQ(Read("LOG"), "[-t]\r\n[a$(touch${IFS}x).zip]\r\n[`touch${IFS}y`]\r\n[b>c]\r\n[;]\r\n[>]\r\n[d]\r\n");
  for (const char* name : {"x", "y", "c", "d"}) EXPECT_FALSE(Exists(name)) << name;

  // An earlier file is replaced.
  std::string quiet = Script("quiet", "echo new; printf 'dos\\r\\n'");
  r = DosExecShell(("/c" + quiet + " > " + dir + "/LOG").c_str());
  EXPECT_EQ(Read("LOG"), "new\r\ndos\r\n");
}

TEST_F(ExecTest, SlashCOutcomes) {
  // The interpreter itself cannot start: the start fails.
  setenv("COMSPEC", (dir + "/nocommand").c_str(), 1);
  EXPECT_EQ(DosExecShell("/C/bin/true").dosError, 2);
  // It starts, but the program it is told to run is missing: not a failed start.
  setenv("COMSPEC", "/bin/sh", 1);
  ExecResult r = DosExecShell(("/C" + dir + "/missing -t > " + dir + "/LOG").c_str());
  EXPECT_EQ(r.dosError, 0);
  EXPECT_NE(r.exitCode, 0);
}

// A child run for a caller on a real line, watched: a hang-up or the end of
// the call's time stops it at once, SIGKILL following a SIGTERM it ignores;
// unwatched, it runs to its end whatever the line does.
TEST_F(ExecTest, WatchedChildStopsWhenTheCallerHangsUpOrTimeRunsOut) {
  std::string slow = Script("slow", "exec sleep 30");
  std::string stubborn = Script("stubborn", "trap '' TERM\nwhile :; do sleep 0.05; done");
  std::string patient = Script("patient", "sleep 0.5; exit 7");
  setenv("COMSPEC", "/bin/sh", 1);
  struct Case {
    const char* what;
    std::string program;
    bool slashC;         // run through the "/C" interpreter, output into a file
    ExecWatch watch;
    bool hangUp;         // the caller hangs up 200 ms after the start
    ExecStop stopped;
    uint8_t exitCode;
    double atLeast, below;  // seconds the run takes
  } cases[] = {
      {"hang-up", slow, false, {true, 1 << 20, 0}, true, kExecCarrierLost, 255, 0.15, 1.5},
      {"hang-up under /C", slow, true, {true, 1 << 20, 0}, true, kExecCarrierLost, 255, 0.15, 1.5},
      {"time up", slow, false, {true, 9, 0}, false, kExecTimeUp, 255, 0.4, 1.5},  // 9 ticks: 0.49 s
      {"SIGTERM ignored", stubborn, false, {true, 1 << 20, 0}, true, kExecCarrierLost, 255, 0.6, 2},
      {"unwatched", patient, false, {}, true, kExecRanToEnd, 7, 0.5, 5},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("BROVALE_LINE", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    setenv("BROVALE_TELNET", "off", 1);
    HostSetFossilDriver(nullptr);
    ASSERT_EQ(FossilCall(kFossilInit, 0, 0), kFossilSignature);
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (c.hangUp) close(fds[1]);
    });
    auto start = std::chrono::steady_clock::now();
    ExecResult r = c.slashC ? DosExecShell(("/C" + c.program + " > " + dir + "/LOG").c_str(), c.watch)
                            : DosExec(c.program.c_str(), "", c.watch);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    caller.join();
    EXPECT_EQ(r.dosError, 0) << c.what;
    EXPECT_EQ(r.stopped, c.stopped) << c.what;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_GE(took, c.atLeast) << c.what;
    EXPECT_LT(took, c.below) << c.what;
    FossilCall(kFossilDeinit, 0, 0);
    close(fds[0]);
    if (!c.hangUp) close(fds[1]);
  }
  unsetenv("BROVALE_LINE");
  unsetenv("BROVALE_TELNET");
}

// Whatever a child starts ends with it, on every way the run ends: a
// background process holding the child's output (which must not hold the
// run either), one in a session of its own (setsid), one whose parent
// daemonised it and left, and one left when the caller hangs up or the
// call's time runs out. Each writes its id to "pid" and, should it live to
// the end of its sleep, leaves "finished".
TEST_F(ExecTest, WhatAChildStartsEndsWithIt) {
  const std::string leftover = "echo \\$\\$ > " + dir + "/pid; sleep 20; touch " + dir + "/finished";
  const std::string started = "while [ ! -s " + dir + "/pid ]; do sleep 0.01; done";
  setenv("COMSPEC", "/bin/sh", 1);
  struct Case {
    const char* what;
    std::string body;
    bool slashC;  // through the "/C" interpreter, output into a file
    ExecWatch watch;
    bool hangUp;  // the caller hangs up once the leftover has started
    ExecStop stopped;
  } cases[] = {
      {"in the background, on the output", "sh -c \"" + leftover + "\" &\n" + started + "\nexit 0", false, {},
       false, kExecRanToEnd},
      {"in the background, on the file's output", "sh -c \"" + leftover + "\" &\n" + started + "\nexit 0", true,
       {}, false, kExecRanToEnd},
      {"setsid", "setsid sh -c \"" + leftover + "\" >/dev/null 2>&1 &\n" + started + "\nexit 0", false, {}, false,
       kExecRanToEnd},
      {"daemonised", "sh -c 'setsid sh -c \"" + leftover + "\" >/dev/null 2>&1 &'\n" + started + "\nexit 3", false,
       {true, 1 << 20, 0}, false, kExecRanToEnd},
      {"setsid, then a hang-up", "setsid sh -c \"" + leftover + "\" >/dev/null 2>&1 &\nexec sleep 30", false,
       {true, 1 << 20, 0}, true, kExecCarrierLost},
      {"setsid, then the time is up", "setsid sh -c \"" + leftover + "\" >/dev/null 2>&1 &\nexec sleep 30", true,
       {true, 18, 0}, false, kExecTimeUp},
  };
  for (const Case& c : cases) {
    unlink((dir + "/pid").c_str());
    unlink((dir + "/finished").c_str());
    std::string program = Script("archiver", c.body);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("BROVALE_LINE", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    setenv("BROVALE_TELNET", "off", 1);
    HostSetFossilDriver(nullptr);
    ASSERT_EQ(FossilCall(kFossilInit, 0, 0), kFossilSignature);
    std::thread caller([&] {
      if (!c.hangUp) return;
      while (Read("pid").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      close(fds[1]);
    });
    ExecResult r = c.slashC ? DosExecShell(("/C" + program + " > " + dir + "/LOG").c_str(), c.watch)
                            : DosExec(program.c_str(), "", c.watch);
    caller.join();
    EXPECT_EQ(r.dosError, 0) << c.what;
    EXPECT_EQ(r.stopped, c.stopped) << c.what;
    pid_t pid = std::atoi(Read("pid").c_str());
    ASSERT_GT(pid, 0) << c.what;
    EXPECT_EQ(kill(pid, 0), -1) << c.what << ": " << pid << " is still running";
    EXPECT_FALSE(Exists("finished")) << c.what << ": the run waited for what the child left";
    FossilCall(kFossilDeinit, 0, 0);
    close(fds[0]);
    if (!c.hangUp) close(fds[1]);
  }
  unsetenv("BROVALE_LINE");
  unsetenv("BROVALE_TELNET");
}

}  // namespace
