// The sysop's interactive shell: the command interpreter run on the sysop's
// terminal, which the console's drawing hands over for the time it runs.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "host/dos/exec.h"

#include "host/dos/child.h"
#include "host/line/fossil.h"
#include "host/console/keyboard.h"
#include "host/console/video.h"
#include "host/console/video_screen.h"
#include "text/utf8.h"

namespace {

// Makes group the terminal's foreground process group, when the terminal is
// the door's controlling one (otherwise nothing needs it).
void GiveTerminal(int fd, pid_t group) {
  if (fd < 0) return;
  sigset_t block, saved;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &saved);
  tcsetpgrp(fd, group);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// The ANSI colour number of each PC colour.
constexpr char kAnsiColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// Shows on the terminal's ordinary screen what the door's screen holds above
// its cursor, in its colours. Leaving the drawing hands the shell the
// terminal's own screen, where the lines the door wrote for the sysop before
// the shell (what to type to come back) would otherwise not be seen.
void ShowScreenAboveShell(int fd) {
  static char out[kScreenRows * kScreenColumns * 24];
  int length = 0;
  auto put = [&](const char* text) {
    while (*text) out[length++] = *text++;
  };
  put("\033[0m\033[H\033[2J");
  HostVideoCatchUp();
  int lastAttribute = -1;
  for (int row = 0; row <= VideoCursorRow && row < kScreenRows; row++) {
    // The BIOS keeps a cursor put past the row's end: the row ends at its last cell.
    int end = row < VideoCursorRow || VideoCursorColumn > kScreenColumns ? kScreenColumns : VideoCursorColumn;
    while (end > 0 && (VideoCells[row][end - 1].character == ' ' || VideoCells[row][end - 1].character == 0))
      end--;
    for (int column = 0; column < end; column++) {
      const VideoCell& cell = VideoCells[row][column];
      if (cell.attribute != lastAttribute) {
        lastAttribute = cell.attribute;
        char sgr[] = {'\033', '[', '0', ';', '3', kAnsiColour[cell.attribute & 7], ';', '4',
                      kAnsiColour[(cell.attribute >> 4) & 7], '\0', '\0', '\0', '\0', '\0', '\0'};
        int at = 9;
        if (cell.attribute & 0x08) sgr[at++] = ';', sgr[at++] = '1';
        if (cell.attribute & 0x80) sgr[at++] = ';', sgr[at++] = '5';
        sgr[at] = 'm';
        put(sgr);
      }
      // The character as UTF-8.
      char32_t u = kCp437Unicode[cell.character];
      uint8_t bytes[4];
      int n = Utf8Encode(u == 0 ? U' ' : u, bytes);
      for (int i = 0; i < n; i++) out[length++] = static_cast<char>(bytes[i]);
    }
    if (row < VideoCursorRow) {
      put("\033[0m\r\n");
      lastAttribute = -1;
    }
  }
  put("\033[0m");
  for (int at = 0; at < length;) {
    ssize_t wrote = write(fd, out + at, static_cast<size_t>(length - at));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    at += static_cast<int>(wrote);
  }
}

}  // namespace

ExecResult HostInteractiveShell() {
  ExecResult result;
  const char* shell = HostComspec();
  int terminalOut = HostTerminalFd();
  int terminalIn = terminalOut >= 0 ? HostKeyboardFd() : -1;
  if (terminalIn < 0) terminalIn = terminalOut;

  // The child reports a failed exec through this pipe; a successful one closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.dosError = 8;
    return result;
  }
  struct sigaction savedChld {};
  DefaultSigchld(&savedChld);

  // What the door has sent reaches the caller before the shell starts, not
  // when the sysop leaves it; what it has drawn is on the terminal before the
  // terminal is handed over.
  HostLineFlush();
  HostVideoSuspend();
  if (terminalOut >= 0) ShowScreenAboveShell(terminalOut);
  pid_t pid = fork();
  if (pid == 0) {
    // The shell gets a process group of its own, in the terminal's
    // foreground, so that the keys Ctrl-C and Ctrl-Z typed in it reach it
    // and not the door; and default signal handling, nothing blocked.
    setpgid(0, 0);
    ResetSignalsForChild();
    // Its standard descriptors are the sysop's terminal, never the caller's
    // line; with no terminal it reads nothing and shows nothing.
    int in = terminalIn, out = terminalOut;
    if (terminalOut < 0) {
      in = open("/dev/null", O_RDONLY);
      out = open("/dev/null", O_WRONLY);
    } else {
      GiveTerminal(terminalIn, getpid());
    }
    int reportFd = fcntl(report[1], F_DUPFD_CLOEXEC, 10);
    if (in < 0 || out < 0 || reportFd < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(out, 2) < 0)
      _exit(127);
    // Every other descriptor of the door (the caller's line above all) stays with the door.
    close_range(3, static_cast<unsigned>(reportFd) - 1, 0);
    close_range(static_cast<unsigned>(reportFd) + 1, ~0u, 0);
    char* argv[] = {const_cast<char*>(shell), nullptr};
    if (std::strchr(shell, '/'))
      execv(shell, argv);
    else
      execvp(shell, argv);
    int error = errno;
    ssize_t ignored = write(reportFd, &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  if (pid < 0) {
    result.dosError = 8;
  } else {
    setpgid(pid, pid);
    if (terminalOut >= 0) GiveTerminal(terminalIn, pid);
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (terminalOut >= 0) GiveTerminal(terminalIn, getpgrp());
    if (got == static_cast<ssize_t>(sizeof error))
      result.dosError = ExecErrorOf(error);
    else
      result.exitCode = ExitCodeOf(status);
  }
  close(report[0]);
  RestoreSigchld(&savedChld);
  HostVideoResume();
  return result;
}
