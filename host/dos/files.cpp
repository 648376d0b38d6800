/*
 * Gives DOS-style file access on top of POSIX calls, with results reported as DOS error numbers
 * and 0 for success. Paths first go through HostPath; opens then share OpenHost, which hands back
 * a descriptor or a negated error. A DosFile is read at a position of its own with pread through a
 * buffer, while a TextFile is read forward byte by byte using the kernel's file offset. A
 * directory search keeps its whole state in the caller's DosFindRecord, so DosFindFirst must fill
 * the record before DosFindNext continues from it.
 */
#include "host/dos/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/dos/dirscan.h"
#include "host/dos/dospath.h"
#include "host/line/fossil.h"

namespace {

// Maps errno to the DOS numbers: 2 file not found, 3 path not found, 4 too many open files, 8 no
// memory. Everything else becomes 5, access denied. ENOENT cannot tell a missing file from a
// missing directory, so callers that care ask MissingError instead.
int DosError(int error) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOMEM:
      return 8;
    default:
      return 5;
  }
}

// 2 when the file is missing from an existing directory, 3 when the directory itself is missing.
int MissingError(const char* hostPath) {
  char dir[kHostPathMax];
  std::strncpy(dir, hostPath, sizeof(dir) - 1);
  dir[sizeof(dir) - 1] = '\0';
  char* slash = std::strrchr(dir, '/');
  if (!slash) return 2;
  // For "/name" the slash itself is the directory and must stay; for "/a/b/c" the cut leaves
  // "/a/b".
  if (slash == dir) slash[1] = '\0'; else *slash = '\0';
  struct stat st;
  return (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) ? 2 : 3;
}

// Returns a descriptor, or a DOS error negated so that it cannot be mistaken for one; callers turn
// the sign back.
int OpenHost(const char* path, int flags, bool regularOnly) {
  char host[kHostPathMax];
  if (int e = HostPath(path, host)) return -e;
  // Opened without blocking, so that a pipe named like a file cannot hang
  // the door; only regular files are kept (and, unless regularOnly, devices
  // such as /dev/null that a sysop may name), never a directory or a pipe.
  int fd = open(host, flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int e = errno == ENOENT ? MissingError(host) : DosError(errno);
    return -e;
  }
  struct stat st;
  bool usable = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISFIFO(st.st_mode) &&
                !S_ISSOCK(st.st_mode) && (!regularOnly || S_ISREG(st.st_mode));
  if (!usable) {
    close(fd);
    return -5;
  }
  // Non-blocking mode was wanted for the open only; later reads are to wait for data as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// One 8.3 field (base name or extension) against its pattern field.
bool FieldMatches(const char* p, size_t pn, const char* n, size_t nn) {
  size_t i = 0;
  for (; i < pn; i++) {
    char pc = p[i];
    if (pc == '*') return true;
    if (pc == '?') continue;  // one character, or none past the end of the name
    if (i >= nn) return false;
    char a = pc, b = n[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return i >= nn;
}

// Builds the DOS attribute bits: 0x01 read-only, 0x02 hidden (a leading dot), 0x04 system, 0x10
// directory, 0x20 archive. Read-only comes from access(), so it reflects what this process may
// write, and it is left out for directories and for paths too long to build.
uint8_t Attributes(const char* dir, const char* name, struct stat* st) {
  uint8_t attr = S_ISDIR(st->st_mode) ? 0x10 : 0x20;
  if (name[0] == '.') attr |= 0x02;
  // Pipes, sockets and devices are no ordinary files: they count as system
  // files, so that a search for ordinary files never offers one.
  if (!S_ISDIR(st->st_mode) && !S_ISREG(st->st_mode)) attr |= 0x04;
  char full[kHostPathMax];
  size_t dl = std::strlen(dir), nl = std::strlen(name);
  if (dl + 1 + nl + 1 <= sizeof(full)) {
    std::memcpy(full, dir, dl);
    full[dl] = '/';
    std::memcpy(full + dl + 1, name, nl + 1);
    if (!S_ISDIR(st->st_mode) && access(full, W_OK) != 0) attr |= 0x01;
  }
  return attr;
}

// Directory order: by the name in upper case, then by the name itself, so a
// listing reads alphabetically and every run lists the same way.
int CompareNames(const char* a, const char* b) {
  for (size_t i = 0;; i++) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return x < y ? -1 : 1;
    if (!x) break;
  }
  // Names differing only in case still need a fixed order: "README" comes before "readme". Only
  // identical names compare equal, so FindFrom can resume after the last name without dropping its
  // twin.
  return std::strcmp(a, b);
}

bool HasWildcards(const char* pattern) { return std::strpbrk(pattern, "*?") != nullptr; }

// The next entry after rec->last that matches; 0 or 18.
int FindFrom(DosFindRecord* rec) {
  // Each call scans the whole directory for the smallest matching name greater than rec->last, so
  // no directory position has to survive between calls. The scan object is static and shared by
  // all searches: searches may alternate, but two calls must not overlap.
  static DirScan d;
  if (!DirOpen(&d, rec->directory)) return errno == EACCES ? 5 : 3;
  int dfd = d.fd;
  char best[256] = {};
  struct stat bestStat = {};
  bool any = false;
  while (const char* name = DirNext(&d)) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (std::strlen(name) >= sizeof(best)) continue;
    if (rec->index > 0 && CompareNames(name, rec->last) <= 0) continue;
    if (any && CompareNames(name, best) >= 0) continue;
    if (!DosNameMatches(rec->pattern, name)) continue;
    struct stat st;
    // The stat follows symbolic links, so a link is listed as its target and one that leads
    // nowhere is passed over.
    if (fstatat(dfd, name, &st, 0) != 0) continue;
    uint8_t attr = Attributes(rec->directory, name, &st);
    // Hidden, system and directory entries are found only when asked for.
    if ((attr & 0x16) & ~rec->searchAttribute) continue;
    std::strcpy(best, name);
    bestStat = st;
    any = true;
  }
  DirClose(&d);
  if (!any) return 18;
  std::strcpy(rec->last, best);
  rec->index++;
  rec->attribute = Attributes(rec->directory, best, &bestStat);
  // The loop runs through the terminating zero. rec->name gets the upper-case form, while
  // rec->last keeps the host spelling that the next comparison needs.
  for (size_t i = 0; i <= std::strlen(best); i++) {
    char c = best[i];
    rec->name[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  rec->size = bestStat.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(bestStat.st_size);
  struct tm t;
  time_t mtime = bestStat.st_mtime;
  localtime_r(&mtime, &t);
  // DOS dates hold the year in seven bits counted from 1980, hence the clamp to 1980 through 2107.
  // 15 March 2024 packs as 44 << 9 | 3 << 5 | 15 = 22639. Seconds are stored halved, so 13:45:30
  // packs as 13 << 11 | 45 << 5 | 15 = 28079.
  int year = t.tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  rec->date = static_cast<uint16_t>((year << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  rec->time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  return 0;
}

}  // namespace

// Both strings are split at their first dot and the halves matched separately. A missing extension
// counts as empty, so "*.*" matches "README", while "*" alone does not match "A.TXT". For
// "a.tar.gz" the extension is "tar.gz".
bool DosNameMatches(const char* pattern, const char* name) {
  const char* pd = std::strchr(pattern, '.');
  const char* nd = std::strchr(name, '.');
  size_t pb = pd ? static_cast<size_t>(pd - pattern) : std::strlen(pattern);
  size_t nb = nd ? static_cast<size_t>(nd - name) : std::strlen(name);
  const char* pe = pd ? pd + 1 : "";
  const char* ne = nd ? nd + 1 : "";
  return FieldMatches(pattern, pb, name, nb) && FieldMatches(pe, std::strlen(pe), ne, std::strlen(ne));
}

int DosOpen(const char* path, DosOpenMode mode, DosFile* file) {
  HostLineFlush();
  int fd = OpenHost(path, mode == DosOpenMode::kRead ? O_RDONLY : O_RDWR, false);
  if (fd < 0) return -fd;
  file->handle = fd;
  // An empty buffer makes the first read go to the file.
  file->position = file->bufferStart = file->bufferLength = 0;
  return 0;
}

// Reads at the file position into to, up to count bytes; the count read, or
// -1 with errno set.
ssize_t ReadAt(int handle, uint8_t* to, size_t count, uint32_t position) {
  for (;;) {
    ssize_t n = pread(handle, to, count, static_cast<off_t>(position));
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Returns 0 even at the end of the file, which shows as *got smaller than count. After an error
// *got still counts the bytes delivered before it. With 150 bytes buffered from 900 and the
// position at 1000, a read of 80 takes 50 from the buffer, then refills at 1050 for the other 30,
// provided 80 is below the buffer size.
int DosRead(DosFile* file, void* buffer, uint32_t count, uint32_t* got) {
  uint8_t* to = static_cast<uint8_t*>(buffer);
  *got = 0;
  while (*got < count) {
    uint32_t want = count - *got;
    // This wraps round when the position lies before the buffer, so the offset means something
    // only after the first test below.
    uint32_t offset = file->position - file->bufferStart;
    if (file->position >= file->bufferStart && offset < file->bufferLength) {
      uint32_t n = file->bufferLength - offset < want ? file->bufferLength - offset : want;
      std::memcpy(to + *got, file->buffer + offset, n);
      *got += n;
      file->position += n;
      continue;
    }
    if (want >= sizeof(file->buffer)) {  // a large read goes straight to the file
      ssize_t n = ReadAt(file->handle, to + *got, want, file->position);
      if (n < 0) return DosError(errno);
      if (n == 0) break;
      *got += static_cast<uint32_t>(n);
      file->position += static_cast<uint32_t>(n);
      continue;
    }
    ssize_t n = ReadAt(file->handle, file->buffer, sizeof(file->buffer), file->position);
    if (n < 0) return DosError(errno);
    // Nothing is delivered here; the next round copies from the refilled buffer.
    file->bufferStart = file->position;
    file->bufferLength = static_cast<uint32_t>(n);
    if (n == 0) break;
  }
  return 0;
}

// Only the position changes. The buffer stays valid, so a seek within it costs no file access, and
// a seek past the end shows up as a read of 0 bytes.
int DosSeek(DosFile* file, uint32_t position) {
  file->position = position;
  return 0;
}

int DosPosition(DosFile* file, uint32_t* position) {
  *position = file->position;
  return 0;
}

int DosFileSize(DosFile* file, uint32_t* size) {
  struct stat st;
  if (fstat(file->handle, &st) != 0) return DosError(errno);
  *size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<uint32_t>(st.st_size);
  return 0;
}

int DosClose(DosFile* file) {
  if (file->handle < 0) return 6;  // invalid handle
  int r = close(file->handle);
  file->handle = -1;
  file->bufferLength = 0;
  return r == 0 ? 0 : DosError(errno);
}

int DosDelete(const char* path) {
  char host[kHostPathMax];
  if (int e = HostPath(path, host)) return e;
  struct stat st;
  // lstat looks at the name itself, so a symbolic link to a directory is removed as a link, while
  // a real directory is refused.
  if (lstat(host, &st) == 0 && S_ISDIR(st.st_mode)) return 5;
  if (unlink(host) == 0) return 0;
  return errno == ENOENT ? MissingError(host) : DosError(errno);
}

int TextOpen(const char* path, TextFile* file) {
  HostLineFlush();
  int fd = OpenHost(path, O_RDONLY, false);
  if (fd < 0) return -fd;
  file->handle = fd;
  file->length = file->position = file->error = 0;
  file->loneCrEndsLine = true;
  return 0;
}

// Unlike TextOpen this refuses devices, and O_NOFOLLOW refuses a symbolic link as the last part of
// the path.
int TextOpenRegular(const char* path, TextFile* file) {
  HostLineFlush();
  int fd = OpenHost(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, true);
  if (fd < 0) return -fd;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file->handle = fd;
  file->length = file->position = file->error = 0;
  file->loneCrEndsLine = true;
  return 0;
}

// Returns the byte as 0 to 255, or -1 at the end or on failure; file->error tells the two apart.
// Once set, the error stops further reading.
int TextPeek(TextFile* file) {
  if (file->position >= file->length) {
    if (file->handle < 0 || file->error) return -1;
    ssize_t n;
    do {
      n = read(file->handle, file->buffer, sizeof(file->buffer));
    } while (n < 0 && errno == EINTR);
    if (n < 0) file->error = DosError(errno);
    file->position = 0;
    file->length = n > 0 ? static_cast<int>(n) : 0;
    if (file->length == 0) return -1;
  }
  return file->buffer[file->position];
}

int TextGet(TextFile* file) {
  int c = TextPeek(file);
  if (c >= 0) file->position++;
  return c;
}

int TextPeekSecond(TextFile* file) {
  if (TextPeek(file) < 0) return -1;
  if (file->position + 1 < file->length) return file->buffer[file->position + 1];
  if (file->error) return -1;
  // The next byte is the buffer's last: it moves to the front and the rest of
  // the buffer is read behind it.
  file->buffer[0] = file->buffer[file->position];
  // The first byte stays unread at the front, so TextPeek still returns it even if the read below
  // brings nothing.
  file->position = 0;
  file->length = 1;
  ssize_t n;
  do {
    n = read(file->handle, file->buffer + 1, sizeof(file->buffer) - 1);
  } while (n < 0 && errno == EINTR);
  if (n < 0) file->error = DosError(errno);
  if (n <= 0) return -1;
  file->length += static_cast<int>(n);
  return file->buffer[1];
}

// Returns 1 if the byte occurs anywhere in the file, 0 if not, -1 on a read error. pread and a
// separate chunk leave the reading position and the buffer as they were.
int TextContains(TextFile* file, uint8_t byte) {
  uint8_t chunk[4096];
  for (off_t at = 0;;) {
    ssize_t n = pread(file->handle, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    if (std::memchr(chunk, byte, static_cast<size_t>(n))) return 1;
    at += n;
  }
}

// Lends the unread part of the buffer without consuming it; TextSkip then consumes. The pointer
// holds only until a later peek or get refills the buffer.
int TextSpan(TextFile* file, const uint8_t** data) {
  if (TextPeek(file) < 0) return 0;
  *data = file->buffer + file->position;
  return file->length - file->position;
}

void TextSkip(TextFile* file, int count) {
  // Skipping stops at the end of the buffered bytes: at position 10 of 15, a count of 9 leads to
  // 15. Comparing with the remainder keeps a huge count from overflowing the sum.
  if (count > 0) file->position = count < file->length - file->position ? file->position + count : file->length;
}

int TextClose(TextFile* file) {
  if (file->handle < 0) return 6;
  int r = close(file->handle);
  file->handle = -1;
  file->length = file->position = 0;
  return r == 0 ? 0 : DosError(errno);
}

int DosFindFirst(const char* pattern, uint8_t attribute, DosFindRecord* rec) {
  HostLineFlush();
  // The directory part ends at the last separator or at a drive's colon.
  const char* namePart = pattern;
  for (const char* p = pattern; *p; p++)
    if (IsPathSeparator(*p) || (*p == ':' && p == pattern + 1)) namePart = p + 1;
  size_t dirLength = static_cast<size_t>(namePart - pattern);
  // The copies below are unbounded, so both lengths are checked first. "C:*.ZIP" gives the
  // directory part "C:" and the pattern "*.ZIP".
  if (dirLength >= kHostPathMax || std::strlen(namePart) >= sizeof(rec->pattern)) return 3;
  char dosDir[kHostPathMax];
  std::memcpy(dosDir, pattern, dirLength);
  dosDir[dirLength] = '\0';
  if (dirLength == 0) {
    std::strcpy(rec->directory, ".");
  } else {
    if (int e = HostPath(dosDir, rec->directory)) return e;
    if (!rec->directory[0]) std::strcpy(rec->directory, ".");
  }
  std::strcpy(rec->pattern, namePart);
  rec->searchAttribute = attribute;
  rec->index = 0;
  rec->last[0] = '\0';
  rec->name[0] = '\0';
  int e = FindFrom(rec);
  // A plain name that is not there is a missing file (2); only a wildcard search reports that no
  // files are left (18).
  if (e == 18 && !HasWildcards(rec->pattern)) return 2;
  return e;
}

int DosFindNext(DosFindRecord* rec) {
  // No entry has been found yet, so there is nothing to continue from.
  if (rec->index == 0) return 18;
  return FindFrom(rec);
}

int HostGetCurrentDir(char* out, int size) {
  if (size <= 0 || !getcwd(out, static_cast<size_t>(size))) return errno == ERANGE ? 8 : 3;
  return 0;
}

int HostSetCurrentDir(const char* path) {
  char host[kHostPathMax];
  if (int e = HostPath(path, host)) return e;
  if (!host[0]) return 3;
  // The change holds for the whole process: relative host paths, including the "." a search record
  // may store, resolve against the new directory from here on.
  return chdir(host) == 0 ? 0 : 3;
}
