// Reading a directory's entries through one fixed buffer, without the heap
// that opendir() takes for every scan: the door scans directories on every
// find and every case-insensitive path lookup.
#pragma once

struct DirScan {
  int fd = -1;
  int length = 0;
  int position = 0;
  alignas(8) char buffer[8192];
};

// Opens the directory; false when it cannot be read (errno tells why).
bool DirOpen(DirScan* scan, const char* path);
// The next entry's name, "." and ".." included; null at the end or on an error.
const char* DirNext(DirScan* scan);
void DirClose(DirScan* scan);
