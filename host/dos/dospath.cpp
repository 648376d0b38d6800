#include "host/dos/dospath.h"

#include "host/dos/dirscan.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

// The directory each drive letter stands for, read once from the environment.
struct DriveMap {
  bool loaded = false;
  const char* dir[26] = {};
};
DriveMap drives;

const char* DriveDir(char letter) {
  if (!drives.loaded) {
    char name[] = "BROVALE_DRIVE_X";
    for (int i = 0; i < 26; i++) {
      name[sizeof(name) - 2] = static_cast<char>('A' + i);
      const char* value = std::getenv(name);
      drives.dir[i] = (value && *value) ? value : nullptr;
    }
    drives.loaded = true;
  }
  return drives.dir[letter - 'A'];
}

bool Append(char* out, size_t& length, const char* text, size_t n) {
  if (length + n + 1 > kHostPathMax) return false;
  std::memcpy(out + length, text, n);
  length += n;
  out[length] = '\0';
  return true;
}

// Finds the spelling of component (n bytes) inside directory dir: the exact
// name when it exists, else the first case-insensitive match in byte order.
// Returns false when neither exists; the caller then keeps the given spelling.
bool MatchComponent(const char* dir, const char* component, size_t n, char* found) {
  char probe[kHostPathMax];
  size_t dirLength = std::strlen(dir);
  if (dirLength + 1 + n + 1 > sizeof(probe)) return false;
  std::memcpy(probe, dir, dirLength);
  size_t at = dirLength;
  if (at > 0 && probe[at - 1] != '/') probe[at++] = '/';
  std::memcpy(probe + at, component, n);
  probe[at + n] = '\0';
  struct stat st;
  if (lstat(probe, &st) == 0) {
    std::memcpy(found, component, n);
    found[n] = '\0';
    return true;
  }
  static DirScan d;
  if (!DirOpen(&d, dirLength ? dir : ".")) return false;
  bool any = false;
  while (const char* entry = DirNext(&d)) {
    if (std::strlen(entry) != n || strncasecmp(entry, component, n) != 0) continue;
    if (!any || std::strcmp(entry, found) < 0) {
      std::memcpy(found, entry, n + 1);
      any = true;
    }
  }
  DirClose(&d);
  return any;
}

}  // namespace

void HostPathReset() { drives = DriveMap{}; }

int HostPath(const char* dosPath, char* out) {
  size_t length = 0;
  out[0] = '\0';
  const char* rest = dosPath;
  char letter = dosPath[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z' && dosPath[1] == ':') {
    const char* dir = DriveDir(letter);
    if (!dir) return 3;
    if (!Append(out, length, dir, std::strlen(dir))) return 3;
    rest = dosPath + 2;
    // The drive's directory is the root of everything after the drive.
    while (IsPathSeparator(*rest)) rest++;
    if (*rest && length > 0 && out[length - 1] != '/' && !Append(out, length, "/", 1)) return 3;
  } else if (IsPathSeparator(*rest)) {
    Append(out, length, "/", 1);
    while (IsPathSeparator(*rest)) rest++;
  }
  while (*rest) {
    const char* end = rest;
    while (*end && !IsPathSeparator(*end)) end++;
    size_t n = static_cast<size_t>(end - rest);
    char found[kHostPathMax];
    bool special = (n == 1 && rest[0] == '.') || (n == 2 && rest[0] == '.' && rest[1] == '.');
    const char* spelling = rest;
    if (!special && n < sizeof(found) && MatchComponent(out, rest, n, found)) spelling = found;
    if (!Append(out, length, spelling, n)) return 3;
    while (IsPathSeparator(*end)) end++;
    // A trailing separator is kept: it says the path names a directory.
    if (end != rest + n && !Append(out, length, "/", 1)) return 3;
    rest = end;
  }
  return 0;
}
