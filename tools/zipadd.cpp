#include "tools/zipadd.h"

#include <errno.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "tools/buffer.h"
#include "tools/zipwrite.h"

Failure WriteFailure(const std::string& what) {
  int e = errno;
  return {IsDiskFull(e) ? kExitDiskFull : kExitCannotWrite, what + ": " + std::strerror(e)};
}

namespace {

constexpr int kDeflateLevel = 6;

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

// The outcome of deflating a file from a mapping: done, failed, or not
// possible here (no mapping, no room reserved), in which case it streams.
enum class Mapped { kDone, kFailed, kNotHere };

// A mapping undone when it goes out of scope.
struct Mapping {
  void* base = MAP_FAILED;
  size_t length = 0;
  Mapping(size_t n, int prot, int flags, int fd, off_t at) : length(n) {
    base = n ? mmap(nullptr, n, prot, flags, fd, at) : MAP_FAILED;
  }
  ~Mapping() {
    if (base != MAP_FAILED) munmap(base, length);
  }
  bool Ok() const { return base != MAP_FAILED; }
  uint8_t* Bytes() const { return static_cast<uint8_t*>(base); }
};

// A file larger than the whole-file buffers: libdeflate reads it from a
// mapping and writes into a mapping of the archive, whose room for the worst
// case is reserved first, so that a full disk is found before anything is
// written and never as a fault in the mapping. The archive is cut back to
// what was made. Stored when deflate is no smaller.
Mapped AddMapped(int fd, const Source& s, Output& out, ZipEntry& e, uint64_t dataStart, Whole& w,
                 Failure& failure) {
  if (!w.compressor && !(w.compressor = libdeflate_alloc_compressor(kDeflateLevel))) return Mapped::kNotHere;
  size_t size = static_cast<size_t>(e.uncompressedSize);
  size_t bound = libdeflate_deflate_compress_bound(w.compressor, size);
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  off_t start = static_cast<off_t>(dataStart / page * page);
  size_t lead = static_cast<size_t>(dataStart) - static_cast<size_t>(start);
  Mapping in(size, PROT_READ, MAP_SHARED, fd, 0);
  if (!in.Ok()) return Mapped::kNotHere;
  bool reserved = fallocate(out.fd, 0, static_cast<off_t>(dataStart), static_cast<off_t>(bound)) == 0;
  Mapping packed(reserved ? lead + bound : 0, PROT_READ | PROT_WRITE, MAP_SHARED, out.fd, start);
  if (!packed.Ok()) {
    // Whatever a failed reservation left is cut away before the file streams.
    if (ftruncate(out.fd, static_cast<off_t>(dataStart)) != 0) {
      failure = WriteFailure("writing the archive");
      return Mapped::kFailed;
    }
    return Mapped::kNotHere;
  }
  struct stat st;
  // A file cut shorter while it is mapped would fault; one that changed size is refused.
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != e.uncompressedSize) {
    failure = {kExitCannotRead, s.path + ": changed while being read"};
    return Mapped::kFailed;
  }
  madvise(in.base, size, MADV_SEQUENTIAL);
  const uint8_t* data = in.Bytes();
  uint8_t* to = packed.Bytes() + lead;
  bool binary = false;
  for (size_t i = 0; i < size && !binary; i++) binary = IsBinaryByte(data[i]);
  e.crc = libdeflate_crc32(0, data, size);
  e.internalAttr = !binary ? 1 : 0;  // bit 0: text
  size_t made = libdeflate_deflate_compress(w.compressor, data, size, to, bound);
  if (made == 0 || made >= size) {
    e.method = 0;
    e.versionNeeded = 10;
    std::memcpy(to, data, size);
    made = size;
  }
  e.compressedSize = made;
  out.at = dataStart + made;
  if (ftruncate(out.fd, static_cast<off_t>(out.at)) != 0) {
    failure = WriteFailure("writing the archive");
    return Mapped::kFailed;
  }
  return Mapped::kDone;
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

}  // namespace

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

  // A larger file is deflated between mappings; one there is no mapping or
  // memory for streams.
  static Whole whole;
  bool ok;
  Mapped mapped = Mapped::kNotHere;
  if (e.uncompressedSize <= kWholeFileMost && whole.Hold(static_cast<size_t>(e.uncompressedSize)))
    ok = AddWhole(fd, s, out, e, whole, failure);
  else if (e.uncompressedSize > kWholeFileMost &&
           (mapped = AddMapped(fd, s, out, e, dataStart, whole, failure)) != Mapped::kNotHere)
    ok = mapped == Mapped::kDone;
  else
    ok = AddStreamed(fd, s, out, e, dataStart, in, packed, failure);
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
