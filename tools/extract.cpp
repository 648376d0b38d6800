#include "tools/extract.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

#include "tools/program.h"

bool OpenDestination(const std::string& path, Destination& d) {
  d.path = path;
  d.prefix = ".brovale-unzip-" + std::to_string(getpid()) + "-";
  d.fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return d.fd >= 0;
}

void CloseDestination(Destination& d) {
  if (d.fd >= 0) close(d.fd);
  d.fd = -1;
}

bool HasRoom(Destination& d, uint64_t size) {
  if (d.roomKnown && size <= d.room) return true;
  struct statvfs fs;
  if (fstatvfs(d.fd, &fs) != 0) return true;  // unknown: the writes will tell
  d.room = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  d.block = fs.f_frsize ? fs.f_frsize : 1;
  d.roomKnown = true;
  return size <= d.room;
}

namespace {

// A named file for the member under a temporary name of this process's own
// (its id and a count), so that the file is made with its mode in one call;
// the stop signals wait until the name is marked unfinished.
bool CreateNamed(Destination& d, mode_t mode, OutputFile& f) {
  sigset_t stops, saved;
  sigemptyset(&stops);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &saved);
  f.fd = -1;
  // A name taken (by a file an earlier run left) is passed over, a bounded number of times.
  for (int tries = 0; tries < 100 && f.fd < 0; tries++) {
    f.temp = d.prefix + std::to_string(d.made++);
    f.fd = openat(d.fd, f.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (f.fd < 0 && errno != EEXIST) break;
  }
  int error = errno;
  if (f.fd >= 0)
    SetUnfinishedFile((d.path + "/" + f.temp).c_str());
  else
    f.temp.clear();
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return f.fd >= 0;
}

// Links the unnamed file under name in the destination: by its descriptor,
// which needs the right to read any file by its descriptor, else through
// /proc/self/fd, which needs /proc.
bool LinkUnnamed(Destination& d, int fd, const char* name) {
  if (!d.linkByProc) {
    if (linkat(fd, "", d.fd, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    d.linkByProc = true;
  }
  char proc[32];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, proc, d.fd, name, AT_SYMLINK_FOLLOW) == 0;
}

// An unnamed file into place. A name already taken is replaced whole: the
// file is linked under a temporary name first and renamed over it.
bool PlaceUnnamed(Destination& d, OutputFile& f, const std::string& name) {
  if (LinkUnnamed(d, f.fd, name.c_str())) return true;
  if (errno != EEXIST) return false;
  sigset_t stops, saved;
  sigemptyset(&stops);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &saved);
  bool linked = false;
  for (int tries = 0; tries < 100 && !linked; tries++) {
    f.temp = d.prefix + std::to_string(d.made++);
    linked = LinkUnnamed(d, f.fd, f.temp.c_str());
    if (!linked && errno != EEXIST) break;
  }
  int error = errno;
  if (linked)
    SetUnfinishedFile((d.path + "/" + f.temp).c_str());
  else
    f.temp.clear();
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (!linked) {
    errno = error;
    return false;
  }
  if (renameat(d.fd, f.temp.c_str(), d.fd, name.c_str()) != 0) return false;  // DiscardOutput unlinks the temporary name
  SetUnfinishedFile(nullptr);
  f.temp.clear();
  return true;
}

}  // namespace

bool CreateOutput(Destination& d, mode_t mode, OutputFile& f) {
  f.temp.clear();
  f.unnamed = false;
  if (d.unnamed) {
    f.fd = openat(d.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (f.fd >= 0) {
      f.unnamed = true;
      return true;
    }
    // A kernel or file system without unnamed files; any other error is the directory's.
    if (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL) return false;
    d.unnamed = false;
  }
  return CreateNamed(d, mode, f);
}

bool FinishOutput(Destination& d, OutputFile& f, const std::string& name, time_t when, uint64_t size) {
  if (when != -1) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    futimens(f.fd, times);
  }
  bool placed;
  if (f.unnamed) {
    // The file needs its descriptor until it has a name; a close that fails
    // after that takes the name away again.
    placed = PlaceUnnamed(d, f, name);
    if (placed) {
      bool closed = close(f.fd) == 0;
      f.fd = -1;
      if (!closed) {
        int error = errno;
        unlinkat(d.fd, name.c_str(), 0);
        errno = error;
        placed = false;
      }
    }
  } else {
    bool closed = close(f.fd) == 0;
    f.fd = -1;
    placed = closed && renameat(d.fd, f.temp.c_str(), d.fd, name.c_str()) == 0;
  }
  if (!placed) {
    int error = errno;
    DiscardOutput(d, f);
    errno = error;
    return false;
  }
  SetUnfinishedFile(nullptr);
  f.temp.clear();
  uint64_t used = (size + d.block - 1) / d.block * d.block;
  d.room = used < d.room ? d.room - used : 0;
  return true;
}

void DiscardOutput(Destination& d, OutputFile& f) {
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
  if (!f.temp.empty()) {
    unlinkat(d.fd, f.temp.c_str(), 0);
    SetUnfinishedFile(nullptr);
    f.temp.clear();
  }
}

// mktime reads the time zone's file again on every call (a stat each), so
// the offset from UTC that it found last is tried first, and kept when
// localtime_r, which does not read the file again, gives the same fields.
time_t DosTime(uint16_t date, uint16_t time) {
  struct tm t {};
  t.tm_year = 80 + (date >> 9);
  t.tm_mon = ((date >> 5) & 15) - 1;
  t.tm_mday = date & 31;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 63;
  t.tm_sec = (time & 31) * 2;
  t.tm_isdst = -1;
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday == 0) return -1;
  static long offset;
  static bool known = false;
  if (known) {
    struct tm fields = t;
    time_t guess = timegm(&fields) - offset;  // timegm also settles fields as mktime would
    struct tm back;
    if (localtime_r(&guess, &back) && back.tm_gmtoff == offset && back.tm_year == fields.tm_year &&
        back.tm_mon == fields.tm_mon && back.tm_mday == fields.tm_mday && back.tm_hour == fields.tm_hour &&
        back.tm_min == fields.tm_min && back.tm_sec == fields.tm_sec)
      return guess;
  }
  time_t when = mktime(&t);
  if (when != -1) {
    offset = t.tm_gmtoff;
    known = true;
  }
  return when;
}
