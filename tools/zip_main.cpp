// brovale-zip: adds files to a ZIP archive.
//
//   brovale-zip [-m] ZIPFILE FILESPEC ...
//
// Each regular file matching FILESPEC is added under its own name, without
// directories, deflated or stored, replacing a member of the same name. The
// new archive is written beside the old one, flushed and renamed over it, so
// ZIPFILE is replaced whole or not at all. -m then removes the added files.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "host/dospath.h"
#include "tools/buffer.h"
#include "tools/program.h"
#include "tools/report.h"
#include "tools/wildcard.h"
#include "tools/zipfile.h"
#include "tools/zipwrite.h"

namespace {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitBadArchive = 3;  // ZIPFILE is not a sound archive; left untouched
constexpr int kExitNoMemory = 4;
constexpr int kExitNoMatch = 12;
constexpr int kExitDiskFull = 14;
constexpr int kExitCannotWrite = 15;  // ZIPFILE cannot be created or replaced
constexpr int kExitUsage = 16;
constexpr int kExitCannotRead = 18;  // a matching file cannot be read

constexpr size_t kChunk = 1 << 20;
constexpr int kDeflateLevel = 6;


// A failure that ends the run with its exit code and message.
struct Failure {
  int code;
  std::string message;
};

Failure WriteFailure(const std::string& what) {
  int e = errno;
  return {IsDiskFull(e) ? kExitDiskFull : kExitCannotWrite, what + ": " + std::strerror(e)};
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A file to add: where it is and the name it takes in the archive.
struct Source {
  std::string path;
  std::string name;
};

// The regular files that filespec names, in byte order of their names.
std::vector<Source> FindSources(const std::string& filespec, const struct stat* archive) {
  std::vector<Source> found;
  size_t slash = filespec.find_last_of("/\\");
  std::string dirPart = slash == std::string::npos ? "" : filespec.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? filespec : filespec.substr(slash + 1);
  if (dirPart.size() == 0 && filespec.size() >= 2 && filespec[1] == ':') {
    dirPart = filespec.substr(0, 2);
    pattern = filespec.substr(2);
  }
  char host[kHostPathMax];
  if (HostPath(dirPart.empty() ? "." : dirPart.c_str(), host) != 0) return found;
  std::string dir = host;
  std::vector<std::string> names;
  if (!HasWildcard(pattern)) {
    // One name: the door's lookup, where an exact spelling wins over others.
    char full[kHostPathMax];
    if (HostPath(filespec.c_str(), full) != 0) return found;
    std::string f = full;
    size_t at = f.find_last_of('/');
    names.push_back(at == std::string::npos ? f : f.substr(at + 1));
  } else {
    DIR* d = opendir(dir.c_str());
    if (!d) return found;
    while (struct dirent* e = readdir(d))
      if (e->d_name[0] && WildMatch(pattern, e->d_name)) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
  }
  for (const std::string& name : names) {
    std::string path = dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (archive && st.st_dev == archive->st_dev && st.st_ino == archive->st_ino) continue;
    found.push_back({path, name});
  }
  return found;
}

void DosStamp(time_t when, uint16_t& date, uint16_t& time) {
  struct tm t;
  localtime_r(&when, &t);
  if (t.tm_year < 80) {
    date = (1 << 5) | 1;  // 1 January 1980, the earliest DOS date
    time = 0;
    return;
  }
  int year = std::min(t.tm_year - 80, 127);
  date = static_cast<uint16_t>(year << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  time = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

// Bytes that never occur in text; everything else (tabs, line ends, form
// feed, Ctrl-Z, the escape of ANSI art, codes 32 and above) may.
bool IsBinaryByte(uint8_t c) { return c < 7 || (c >= 14 && c < 32 && c != 26 && c != 27); }

// The archive being written: a temporary file beside ZIPFILE.
struct Output {
  int fd = -1;
  uint64_t at = 0;  // bytes written so far

  bool Write(const void* p, size_t n) {
    if (!WriteAll(fd, p, n)) return false;
    at += n;
    return true;
  }
  bool Write(const std::string& s) { return Write(s.data(), s.size()); }
};

// Copies a kept member's local record byte for byte.
bool CopyRecord(int from, const ZipEntry& e, Output& out, std::vector<uint8_t>& buffer,
                Failure& failure) {
  uint64_t pos = e.localOffset;
  while (pos < e.recordEnd) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(e.recordEnd - pos, buffer.size()));
    if (!ReadAt(from, pos, buffer.data(), n)) {
      failure = {kExitBadArchive, "the archive cannot be read"};
      return false;
    }
    if (!out.Write(buffer.data(), n)) {
      failure = WriteFailure("writing the archive");
      return false;
    }
    pos += n;
  }
  return true;
}

// Room to hold a file of size bytes whole and deflated: the data (and a
// byte more, which shows a file that grew), the output and the compressor,
// made once a run. False when the memory is not there.
struct Whole {
  Buffer plain, deflated;
  libdeflate_compressor* compressor = nullptr;
  uint8_t *data = nullptr, *packed = nullptr;
  size_t bound = 0;

  bool Hold(size_t size) {
    try {
      if (!compressor && !(compressor = libdeflate_alloc_compressor(kDeflateLevel))) return false;
      bound = libdeflate_deflate_compress_bound(compressor, size);
      data = plain.Get(size + 1);
      packed = deflated.Get(bound);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
};

// The file's data read whole (it must still be as long as it was) and
// deflated by libdeflate in one call, or stored when that is no smaller.
bool AddWhole(int fd, const Source& s, Output& out, ZipEntry& e, Whole& w, Failure& failure) {
  size_t size = static_cast<size_t>(e.uncompressedSize), total = 0;
  uint8_t* data = w.data;
  for (;;) {
    ssize_t n = read(fd, data + total, size + 1 - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = {kExitCannotRead, s.path + ": " + std::strerror(errno)};
      return false;
    }
    if (n == 0 || (total += static_cast<size_t>(n)) > size) break;
  }
  if (total != size) {
    failure = {kExitCannotRead, s.path + ": changed while being read"};
    return false;
  }
  bool binary = false;
  for (size_t i = 0; i < size && !binary; i++) binary = IsBinaryByte(data[i]);
  e.crc = libdeflate_crc32(0, data, size);
  e.internalAttr = (size > 0 && !binary) ? 1 : 0;  // bit 0: text
  uint8_t* packed = w.packed;
  size_t made = libdeflate_deflate_compress(w.compressor, data, size, packed, w.bound);
  if (made == 0 || made >= size) {
    // Deflate did not make it smaller: stored.
    e.method = 0;
    e.versionNeeded = 10;
    packed = data;
    made = size;
  }
  e.compressedSize = made;
  if (!out.Write(packed, made)) {
    failure = WriteFailure("writing the archive");
    return false;
  }
  return true;
}

// The file's data streamed through zlib; stored when that is no smaller.
bool AddStreamed(int fd, const Source& s, Output& out, ZipEntry& e, uint64_t dataStart,
                 std::vector<uint8_t>& in, std::vector<uint8_t>& packed, Failure& failure) {
  z_stream z{};
  if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  uint32_t crc = 0;
  uint64_t total = 0;
  bool binary = false, ok = true;
  for (bool end = false; ok && !end;) {
    ssize_t n = read(fd, in.data(), in.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = {kExitCannotRead, s.path + ": " + std::strerror(errno)};
      ok = false;
      break;
    }
    end = n == 0;
    const uint8_t* p = in.data();
    crc = static_cast<uint32_t>(crc32_z(crc, p, static_cast<size_t>(n)));
    total += static_cast<uint64_t>(n);
    for (ssize_t i = 0; i < n && !binary; i++) binary = IsBinaryByte(p[i]);
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = packed.data();
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
      size_t made = packed.size() - z.avail_out;
      if (made && !out.Write(packed.data(), made)) {
        failure = WriteFailure("writing the archive");
        ok = false;
        break;
      }
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  if (ok && total != e.uncompressedSize) {
    failure = {kExitCannotRead, s.path + ": changed while being read"};
    ok = false;
  }
  e.crc = crc;
  e.compressedSize = out.at - dataStart;
  e.internalAttr = (total > 0 && !binary) ? 1 : 0;  // bit 0: text

  // Deflate did not make it smaller: store it instead, over the deflated data.
  if (ok && e.compressedSize >= e.uncompressedSize) {
    e.method = 0;
    e.versionNeeded = 10;
    if (lseek(out.fd, static_cast<off_t>(dataStart), SEEK_SET) < 0 ||
        ftruncate(out.fd, static_cast<off_t>(dataStart)) != 0) {
      failure = WriteFailure("writing the archive");
      ok = false;
    }
    out.at = dataStart;
    uint64_t pos = 0;
    uint32_t again = 0;  // the file is read a second time and must not have changed
    while (ok && pos < total) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(total - pos, in.size()));
      if (!ReadAt(fd, pos, in.data(), n)) {
        failure = {kExitCannotRead, s.path + ": cannot be read"};
        ok = false;
      } else if (again = static_cast<uint32_t>(crc32_z(again, in.data(), n)), !out.Write(in.data(), n)) {
        failure = WriteFailure("writing the archive");
        ok = false;
      }
      pos += n;
    }
    e.compressedSize = total;
    if (ok && again != crc) {
      failure = {kExitCannotRead, s.path + ": changed while being read"};
      ok = false;
    }
  }
  return ok;
}

// Adds one file as a new member at the output's end; e receives its entry.
bool AddFile(const Source& s, Output& out, ZipEntry& e, std::vector<uint8_t>& in,
             std::vector<uint8_t>& packed, Failure& failure) {
  int fd = open(s.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    failure = {kExitCannotRead, s.path + ": cannot be read"};
    return false;
  }
  e = ZipEntry{};
  e.name = s.name;
  e.versionMadeBy = 20;  // 2.0, made on MS-DOS: the external attributes are DOS's
  e.versionNeeded = 20;
  e.method = 8;
  e.uncompressedSize = static_cast<uint64_t>(st.st_size);
  DosStamp(st.st_mtime, e.dosDate, e.dosTime);
  e.externalAttr = 0x20;  // archive
  if (!(st.st_mode & S_IWUSR)) e.externalAttr |= 0x01;  // read-only
  if (s.name[0] == '.') e.externalAttr |= 0x02;          // hidden
  bool zip64 = e.uncompressedSize >= kZip64Mark;
  uint64_t header = out.at;
  if (!out.Write(LocalHeader(e, zip64))) {
    close(fd);
    failure = WriteFailure("writing the archive");
    return false;
  }
  uint64_t dataStart = out.at;

  // A larger file, or one there is not the memory to hold, streams.
  static Whole whole;
  bool ok = e.uncompressedSize <= kWholeFileMost && whole.Hold(static_cast<size_t>(e.uncompressedSize))
                ? AddWhole(fd, s, out, e, whole, failure)
                : AddStreamed(fd, s, out, e, dataStart, in, packed, failure);
  close(fd);
  if (!ok) return false;
  // The header's final fields: rewritten whole, then the output goes on at its end.
  std::string h = LocalHeader(e, zip64);
  if (pwrite(out.fd, h.data(), h.size(), static_cast<off_t>(header)) != static_cast<ssize_t>(h.size()) ||
      lseek(out.fd, static_cast<off_t>(out.at), SEEK_SET) < 0) {
    failure = WriteFailure("writing the archive");
    return false;
  }
  return true;
}

void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

int Fail(const Failure& f) {
  std::printf("brovale-zip: %s\n", f.message.c_str());
  return f.code;
}

int Run(int argc, char** argv) {
  bool move = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    const char* p = argv[i] + 1;
    if (!*p) i = argc;
    for (; *p; p++) {
      if (*p == 'm') move = true;
      else i = argc;  // an unknown option
    }
  }
  if (argc - i < 2) {
    std::puts("usage: brovale-zip [-m] ZIPFILE FILESPEC ...");
    return kExitUsage;
  }
  std::string zipArg = argv[i++];
  size_t last = zipArg.find_last_of("/\\:");
  if (zipArg.find('.', last == std::string::npos ? 0 : last + 1) == std::string::npos) zipArg += ".ZIP";
  char hostZip[kHostPathMax];
  if (HostPath(zipArg.c_str(), hostZip) != 0) return Fail({kExitCannotWrite, zipArg + ": path not found"});
  std::string zipPath = hostZip;
  size_t slash = zipPath.find_last_of('/');
  std::string zipDir = slash == std::string::npos ? "." : slash == 0 ? "/" : zipPath.substr(0, slash);

  // The archive as it is now, if there is one.
  ZipArchive old;
  struct stat oldStat;
  int oldFd = open(zipPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (oldFd < 0 && errno != ENOENT) return Fail({kExitCannotWrite, zipArg + ": " + std::strerror(errno)});
  if (oldFd >= 0) {
    const char* why = fstat(oldFd, &oldStat) != 0 || !S_ISREG(oldStat.st_mode) ? "not a file"
                                                                               : ReadArchive(oldFd, old);
    for (const ZipEntry& e : old.entries)
      if (!why && e.damage) why = e.damage;
    if (why) {
      close(oldFd);
      return Fail({kExitBadArchive, zipArg + ": " + why + "; left as it is"});
    }
  }

  std::vector<Source> sources;
  for (; i < argc; i++) {
    for (Source& s : FindSources(argv[i], oldFd >= 0 ? &oldStat : nullptr)) {
      // Two files whose names differ only in case would be one member: the first is taken.
      bool dup = false;
      for (const Source& t : sources) dup = dup || SameName(t.name, s.name);
      if (!dup) sources.push_back(s);
    }
  }
  if (sources.empty()) {
    if (oldFd >= 0) close(oldFd);
    std::puts("brovale-zip: nothing matches");
    return kExitNoMatch;
  }

  Output out;
  std::string temp = zipDir + "/.brovale-zip-XXXXXX";
  out.fd = MakeUnfinishedFile(temp.data());
  if (out.fd < 0) {
    if (oldFd >= 0) close(oldFd);
    return Fail(WriteFailure(zipArg));
  }
  std::vector<uint8_t> in(kChunk), packed(kChunk);
  std::vector<ZipEntry> entries;
  std::vector<uint64_t> offsets;
  Failure failure{kExitOk, ""};
  bool ok = true;
  for (const ZipEntry& e : old.entries) {
    bool replaced = false;
    for (const Source& s : sources) replaced = replaced || SameName(s.name, e.name);
    if (replaced) continue;
    offsets.push_back(out.at);
    entries.push_back(e);
    if (!(ok = CopyRecord(oldFd, e, out, in, failure))) break;
  }
  for (size_t k = 0; ok && k < sources.size(); k++) {
    ZipEntry e;
    offsets.push_back(out.at);
    if ((ok = AddFile(sources[k], out, e, in, packed, failure))) {
      entries.push_back(e);
      std::puts(MemberLine(e.name, e.method == 8 ? "deflated" : "stored").c_str());
    }
  }
  if (ok) {
    std::string directory;
    for (size_t k = 0; k < entries.size(); k++) directory += CentralRecord(entries[k], offsets[k]);
    uint64_t start = out.at;
    if (!out.Write(directory) || !out.Write(EndRecords(entries.size(), start, directory.size(), old.comment)))
      failure = WriteFailure("writing the archive"), ok = false;
  }
  if (ok) {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(out.fd, oldFd >= 0 ? (oldStat.st_mode & 07777) : (0666 & ~mask));
    if (fsync(out.fd) != 0) failure = WriteFailure("writing the archive"), ok = false;
  }
  if (oldFd >= 0) close(oldFd);
  if (close(out.fd) != 0 && ok) failure = WriteFailure("writing the archive"), ok = false;
  if (ok && rename(temp.c_str(), zipPath.c_str()) != 0) failure = WriteFailure(zipArg), ok = false;
  SetUnfinishedFile(nullptr);
  if (!ok) {
    unlink(temp.c_str());
    return Fail(failure);
  }
  SyncDirectory(zipDir);
  if (move) {
    for (const Source& s : sources)
      if (unlink(s.path.c_str()) != 0)
        std::printf("brovale-zip: %s added but not removed: %s\n", s.path.c_str(), std::strerror(errno));
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return ArchiverMain(Run, argc, argv, "brovale-zip: out of memory", kExitNoMemory);
}
