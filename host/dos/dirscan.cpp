/*
 * Reads a directory in blocks straight from the kernel, handing out one name per call and
 * refilling the buffer once it is used up.
 */
#include "host/dos/dirscan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

bool DirOpen(DirScan* scan, const char* path) {
  scan->fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  scan->length = scan->position = 0;
  return scan->fd >= 0;
}

const char* DirNext(DirScan* scan) {
  if (scan->fd < 0) return nullptr;
  if (scan->position >= scan->length) {
    ssize_t got = getdents64(scan->fd, scan->buffer, sizeof scan->buffer);
    if (got <= 0) return nullptr;
    scan->length = static_cast<int>(got);
    scan->position = 0;
  }
  auto* entry = reinterpret_cast<struct dirent64*>(scan->buffer + scan->position);
  // Records vary in length; the returned name points into the buffer, so a later refill overwrites
  // it.
  scan->position += entry->d_reclen;
  return entry->d_name;
}

void DirClose(DirScan* scan) {
  if (scan->fd >= 0) close(scan->fd);
  scan->fd = -1;
}
