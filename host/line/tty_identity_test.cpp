// A pty that a host made the door's controlling terminal, seen through every
// name the door may reach it by.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "host/line/tty_identity.h"

namespace {

// What HostIsCallersPty says of fd in a child of this process: 1 yes, 0 no.
// With ownGroup the child first takes a process group of its own, as an
// interactive shell does for each job; with depth 2 a grandchild asks.
int CallersPtyInChild(int fd, bool ownGroup, int depth) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (ownGroup) setpgid(0, 0);
    _exit(depth > 1 ? CallersPtyInChild(fd, false, depth - 1) : HostIsCallersPty(fd) ? 1 : 0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The checks run in a child that starts its own session on the pty, as
// forkpty's child does; each failed check sets one bit of the exit code.
int CheckedInNewSession(const char* slaveName, int otherSlave) {
  if (setsid() < 0) return 0x80;
  int line = open(slaveName, O_RDWR);  // a session leader's first terminal becomes its controlling one
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  int pair[2];
  if (line < 0 || tty < 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0x40;
  int failed = 0;
  char path[256] = "";
  struct Case {
    bool got, want;
  } cases[] = {
      {HostIsControllingTerminal(line), true},       // the pty handed over as the line
      {HostIsControllingTerminal(tty), true},        // and /dev/tty, which stands for it
      {HostSameTerminal(tty, line), true},           // one terminal under two names
      {HostSameTerminal(line, dup(line)), true},     // a second descriptor of it
      {HostSameTerminal(tty, otherSlave), false},    // another pty
      {HostIsControllingTerminal(otherSlave), false},
      {HostSameTerminal(tty, pair[0]), false},       // a socket line
      {HostSameTerminal(pair[0], pair[1]), false},   // the two ends of a pair are two files
      // The door leads the session, or a wrapper that started it does.
      {HostIsCallersPty(line), true},
      {HostIsCallersPty(tty), true},
      {CallersPtyInChild(line, false, 1) == 1, true},
      {HostIsCallersPty(otherSlave), false},
      // A job of an interactive shell, and a door that a board running in
      // this terminal starts through a shell, are on the sysop's terminal.
      {CallersPtyInChild(line, true, 1) == 0, true},
      {CallersPtyInChild(line, false, 2) == 0, true},
      // The pty's own device file, also for /dev/tty.
      {HostTerminalPath(tty, path, sizeof path) && strcmp(path, slaveName) == 0, true},
      {HostTerminalPath(pair[0], path, sizeof path), false},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
    if (cases[i].got != cases[i].want) failed |= 1 << i;
  return failed;
}

TEST(TtyIdentityTest, TheControllingPtyIsOneTerminalUnderEveryName) {
  int master, slave, otherMaster, otherSlave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(CheckedInNewSession(name, otherSlave));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits by row)";
  // This process has another session: the pty is not its terminal.
  EXPECT_FALSE(HostIsControllingTerminal(slave));
  EXPECT_FALSE(HostIsCallersPty(slave));
  for (int fd : {master, slave, otherMaster, otherSlave}) close(fd);
}

}  // namespace
