#include "host/dos/calldir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/dos/dospath.h"

namespace {

// How deep a call directory's contents are followed when it is removed: the
// archivers write flat, so anything deeper is not the door's.
constexpr int kRemoveDepth = 8;

char CallDirPath[kHostPathMax];  // this call's directory, empty until made

// The start time of process pid in clock ticks since boot (field 22 of its
// /proc stat), or 0 when it has none: the process is gone.
unsigned long long StartTime(long pid) {
  char path[64], stat[1024];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (n <= 0) return 0;
  stat[n] = '\0';
  // The command name in parentheses may hold blanks: fields count from after it.
  const char* p = std::strrchr(stat, ')');
  if (!p) return 0;
  for (int field = 2; field < 22 && p; field++) p = std::strchr(p + 1, ' ');
  return p ? std::strtoull(p + 1, nullptr, 10) : 0;
}

// Whether the door that made a call directory of this name still runs.
bool DoorRuns(long pid, unsigned long long start) {
  if (start != 0) return StartTime(pid) == start;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;  // no /proc: the id alone
}

// Removes what directory fd holds, depth levels down, never following a link.
void RemoveContents(int fd, int depth) {
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (unlinkat(dirfd(dir), e->d_name, 0) == 0 || errno != EISDIR || depth == 0) continue;
    int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    RemoveContents(sub, depth - 1);
    unlinkat(dirfd(dir), e->d_name, AT_REMOVEDIR);
  }
  closedir(dir);
}

// Removes the directory name under parent with what it holds.
void RemoveTree(int parent, const char* name) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  RemoveContents(fd, kRemoveDepth);
  unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

bool ParseCallDirName(const char* name, long* pid, unsigned long long* start) {
  size_t prefix = sizeof kCallDirPrefix - 1;
  if (std::strncmp(name, kCallDirPrefix, prefix) != 0) return false;
  const char* p = name + prefix;
  if (*p < '0' || *p > '9') return false;
  char* end;
  *pid = std::strtol(p, &end, 10);
  if (*end != '-' || end[1] < '0' || end[1] > '9') return false;
  *start = std::strtoull(end + 1, &end, 10);
  return *end == '\0' && *pid > 0;
}

int HostSweepCallDirs(const char* workDir, char* name, size_t size) {
  char dos[kHostPathMax], host[PATH_MAX];
  int error = HostPath(workDir, dos);
  if (error != 0) return error;
  // Whole, so that a change of the current directory never loses it.
  if (!realpath(dos, host)) return 3;
  int parent = open(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return 3;
  // Only the directories named as call directories, and only those whose door has ended.
  if (DIR* dir = fdopendir(parent)) {
    while (struct dirent* e = readdir(dir)) {
      long pid;
      unsigned long long start;
      if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
      if (!ParseCallDirName(e->d_name, &pid, &start) || DoorRuns(pid, start)) continue;
      RemoveTree(dirfd(dir), e->d_name);
    }
    closedir(dir);
  } else {
    close(parent);
  }
  long self = static_cast<long>(getpid());
  int made = std::snprintf(name, size, "%s%ld-%llu", kCallDirPrefix, self, StartTime(self));
  int length = std::snprintf(CallDirPath, sizeof CallDirPath, "%s/%s", host, name);
  if (made < 0 || static_cast<size_t>(made) >= size || length < 0 ||
      static_cast<size_t>(length) >= sizeof CallDirPath) {
    CallDirPath[0] = '\0';
    return 8;
  }
  return 0;
}

int HostMakeCallDir() {
  if (!CallDirPath[0]) return 3;
  if (mkdir(CallDirPath, 0700) == 0) return 0;
  if (errno == EEXIST) {
    struct stat st;
    return lstat(CallDirPath, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : 5;
  }
  return errno == EACCES || errno == EROFS || errno == EPERM ? 5 : 3;
}

bool HostTidyCallDir() {
  return CallDirPath[0] && (rmdir(CallDirPath) == 0 || errno == ENOENT);
}

void HostRemoveCallDir() {
  if (!CallDirPath[0]) return;
  char* slash = std::strrchr(CallDirPath, '/');
  *slash = '\0';
  int parent = open(CallDirPath[0] ? CallDirPath : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  *slash = '/';
  if (parent >= 0) {
    RemoveTree(parent, slash + 1);
    close(parent);
  }
}
