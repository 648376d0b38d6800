#include "host/dos/space.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "host/dos/dospath.h"

int DosRename(const char* from, const char* to) {
  char hostFrom[kHostPathMax], hostTo[kHostPathMax];
  if (int e = HostPath(from, hostFrom)) return e;
  if (int e = HostPath(to, hostTo)) return e;
  if (rename(hostFrom, hostTo) == 0) return 0;
  return errno == ENOENT ? 2 : 5;
}

int DosMakeDir(const char* path) {
  char host[kHostPathMax];
  if (int e = HostPath(path, host)) return e;
  return mkdir(host, 0700) == 0 ? 0 : errno == ENOENT ? 3 : 5;
}

int DosRemoveDir(const char* path) {
  char host[kHostPathMax];
  if (int e = HostPath(path, host)) return e;
  return rmdir(host) == 0 ? 0 : errno == ENOENT ? 3 : 5;
}

int DosFreeSpace(const char* directory, uint64_t* bytes) {
  char host[kHostPathMax];
  if (int e = HostPath(directory, host)) return e;
  struct statvfs fs;
  if (statvfs(host, &fs) != 0) return errno == ENOENT ? 3 : 5;
  *bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  return 0;
}

int DosDiskSize(const char* directory, uint64_t* bytes) {
  char host[kHostPathMax];
  if (int e = HostPath(directory, host)) return e;
  struct statvfs fs;
  if (statvfs(host, &fs) != 0) return errno == ENOENT ? 3 : 5;
  *bytes = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
  return 0;
}
