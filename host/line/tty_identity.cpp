#include "host/line/tty_identity.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// The device number of the terminal behind fd. A descriptor opened on
// /dev/tty carries /dev/tty's own number in st_rdev; TIOCGDEV gives the
// terminal it stands for. The kernel encodes it in 32 bits: minor bits 0-7
// and 20-31, major bits 8-19.
bool TerminalDevice(int fd, unsigned* major, unsigned* minor) {
  unsigned encoded = 0;
  if (ioctl(fd, TIOCGDEV, &encoded) == 0) {
    *major = (encoded & 0xFFF00u) >> 8;
    *minor = (encoded & 0xFFu) | ((encoded >> 12) & 0xFFF00u);
    return true;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  *major = ::major(st.st_rdev);
  *minor = ::minor(st.st_rdev);
  return true;
}

}  // namespace

bool HostSameTerminal(int a, int b) {
  if (a < 0 || b < 0) return false;
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  if (!isatty(a) || !isatty(b)) return false;
  if (HostIsControllingTerminal(a) && HostIsControllingTerminal(b)) return true;
  unsigned majorA, minorA, majorB, minorB;
  return TerminalDevice(a, &majorA, &minorA) && TerminalDevice(b, &majorB, &minorB) && majorA == majorB &&
         minorA == minorB;
}

bool HostIsControllingTerminal(int fd) {
  // tcgetsid answers only for the caller's own controlling terminal.
  if (fd < 0 || !isatty(fd)) return false;
  pid_t session = tcgetsid(fd);
  return session >= 0 && session == getsid(0);
}

bool HostIsCallersPty(int fd) {
  if (!HostIsControllingTerminal(fd)) return false;
  pid_t session = getsid(0);
  return getpgrp() == session && (session == getpid() || session == getppid());
}

bool HostTerminalPath(int fd, char* path, size_t size) {
  unsigned major, minor;
  if (!TerminalDevice(fd, &major, &minor)) return false;
  dev_t device = makedev(major, minor);
  auto isDevice = [device](const char* name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
  };
  char name[256];
  // A descriptor's own name, or the name of a standard one open on the same
  // terminal; /dev/tty names every controlling terminal alike.
  for (int candidate : {fd, 0, 1, 2}) {
    if (ttyname_r(candidate, name, sizeof name) != 0 || std::strcmp(name, "/dev/tty") == 0) continue;
    if (isDevice(name) && std::snprintf(path, size, "%s", name) < static_cast<int>(size)) return true;
  }
  // A pty's slave: Unix 98 ptys have majors 136 to 143, 256 minors each.
  if (major >= 136 && major <= 143) {
    std::snprintf(name, sizeof name, "/dev/pts/%u", (major - 136) * 256 + minor);
    if (isDevice(name) && std::snprintf(path, size, "%s", name) < static_cast<int>(size)) return true;
  }
  return false;
}
