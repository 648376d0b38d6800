// The lock is an flock on the terminal's own device file, opened here and
// kept open, close-on-exec, for the life of the process: every door that
// opens the terminal by any name locks the same file, and the kernel
// releases the lock however the process ends, a SIGKILL included. (/dev/tty
// is one file for every terminal, so the terminal's real name is used.)
#include "host/console/console_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "host/line/tty_identity.h"

bool HostLockConsole(int fd, char* name, size_t size) {
  static int lockFd = -1;
  if (lockFd >= 0) return true;  // this process has a console already
  if (size == 0 || !HostTerminalPath(fd, name, size)) return true;
  int held = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (held < 0) return true;
  if (flock(held, LOCK_EX | LOCK_NB) == 0) {
    lockFd = held;
    return true;
  }
  bool busy = errno == EWOULDBLOCK;
  close(held);
  return !busy;
}
