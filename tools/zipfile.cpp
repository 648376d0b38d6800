#include "tools/zipfile.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// The end record is 22 bytes and its comment at most 65535; some archives
// carry junk behind it as well, so the search looks a little further back.
constexpr size_t kEndSearch = 22 + 65535 + 65536;
constexpr size_t kEndSize = 22;
constexpr size_t kEnd64Size = 56;
constexpr size_t kLocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;

// Takes the zip64 extra field out of a central entry's extra data, reading
// from it the 64-bit values whose 32-bit fields are full. False when a field
// the entry needs is missing.
bool TakeZip64(ZipEntry& e, const uint8_t* extra, size_t n, bool needUsize, bool needCsize,
               bool needOffset) {
  bool found = false;
  size_t at = 0;
  e.extra.clear();
  while (at + 4 <= n) {
    uint16_t id = Get16(extra + at);
    size_t size = Get16(extra + at + 2);
    if (at + 4 + size > n) break;
    if (id == 0x0001 && !found) {
      found = true;
      const uint8_t* p = extra + at + 4;
      size_t left = size;
      auto take = [&](uint64_t& value) {
        if (left < 8) return false;
        value = Get64(p);
        p += 8;
        left -= 8;
        return true;
      };
      if (needUsize && !take(e.uncompressedSize)) return false;
      if (needCsize && !take(e.compressedSize)) return false;
      if (needOffset && !take(e.localOffset)) return false;
    } else {
      e.extra.append(reinterpret_cast<const char*>(extra + at), 4 + size);
    }
    at += 4 + size;
  }
  // Bytes too short to be a field are kept as they are.
  if (at < n) e.extra.append(reinterpret_cast<const char*>(extra + at), n - at);
  return found || !(needUsize || needCsize || needOffset);
}

// The local records, read through a small window of the file that ends
// before the central directory: in an archive of small members the headers
// follow one another closely, and a read serves dozens of them.
class LocalRecords {
 public:
  LocalRecords(int fd, uint64_t limit) : fd_(fd), limit_(limit) {}

  // Reads n bytes at offset, which lie before the limit; false on a read error.
  bool Read(uint64_t offset, void* to, size_t n) {
    if (offset < start_ || offset - start_ > have_ || have_ - (offset - start_) < n) {
      have_ = 0;
      size_t want = static_cast<size_t>(std::min<uint64_t>(kWindow, limit_ - offset));
      if (want < n || !ReadAt(fd_, offset, window_, want)) return false;
      start_ = offset;
      have_ = want;
    }
    std::memcpy(to, window_ + (offset - start_), n);
    return true;
  }

 private:
  // Small, so that an archive of large members costs little more than a
  // header's read for each.
  static constexpr size_t kWindow = 16 << 10;
  int fd_;
  uint64_t limit_, start_ = 0;
  size_t have_ = 0;
  uint8_t window_[kWindow];
};

// Checks one member's local header and finds where its data lies. delta is
// what the archive's own offsets are off by (data in front of the archive);
// limit is where the central directory begins.
void CheckLocal(LocalRecords& file, int64_t delta, uint64_t limit, ZipEntry& e) {
  uint8_t h[kLocalSize];
  uint64_t pos = e.localOffset + static_cast<uint64_t>(delta);
  if ((delta < 0 && e.localOffset < static_cast<uint64_t>(-delta)) || pos > limit ||
      limit - pos < kLocalSize || !file.Read(pos, h, sizeof h) || Get32(h) != kLocalSig) {
    e.damage = "local header missing";
    return;
  }
  e.localOffset = pos;
  uint16_t flags = Get16(h + 6);
  uint16_t nameLength = Get16(h + 26), extraLength = Get16(h + 28);
  e.dataOffset = pos + kLocalSize + nameLength + extraLength;
  if (Get16(h + 8) != e.method || (flags & kFlagEncrypted) != (e.flags & kFlagEncrypted)) {
    e.damage = "local header disagrees";
    return;
  }
  if (e.dataOffset > limit || limit - e.dataOffset < e.compressedSize) {
    e.damage = "data runs past the archive";
    return;
  }
  bool zip64 = e.compressedSize >= 0xffffffffu || e.uncompressedSize >= 0xffffffffu;
  if (!(flags & kFlagDescriptor)) {
    uint32_t crc = Get32(h + 14), csize = Get32(h + 18), usize = Get32(h + 22);
    if (crc != e.crc) {
      e.localCrcDiffers = true;
      e.localCrc = crc;
    }
    // Sizes of 0xffffffff stand for the zip64 field, which the central entry has given.
    if ((csize != 0xffffffffu && csize != e.compressedSize) ||
        (usize != 0xffffffffu && usize != e.uncompressedSize)) {
      e.damage = "local sizes disagree";
      return;
    }
  }
  uint64_t dataEnd = e.dataOffset + e.compressedSize;
  e.recordEnd = dataEnd;
  if (flags & kFlagDescriptor) {
    // The descriptor: an optional signature, the CRC and both sizes (8 bytes each for zip64).
    uint8_t d[4];
    size_t length = zip64 ? 20 : 12;
    if (limit - dataEnd >= 4 && file.Read(dataEnd, d, 4) && Get32(d) == kDescriptorSig) length += 4;
    e.recordEnd = std::min(limit, dataEnd + length);
  }
}

// Marks members whose local records overlap: two entries sharing data are the
// "overlapping bomb", whose output is far larger than the archive.
void MarkOverlaps(std::vector<ZipEntry>& entries) {
  std::vector<size_t> order;
  for (size_t i = 0; i < entries.size(); i++)
    if (!entries[i].damage) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return entries[a].localOffset < entries[b].localOffset;
  });
  size_t reach = SIZE_MAX;  // the entry whose data reaches furthest so far
  for (size_t i : order) {
    ZipEntry& e = entries[i];
    if (reach != SIZE_MAX && e.localOffset < entries[reach].dataOffset + entries[reach].compressedSize) {
      e.damage = entries[reach].damage = "overlaps another member";
    }
    if (reach == SIZE_MAX || e.dataOffset + e.compressedSize >
                                 entries[reach].dataOffset + entries[reach].compressedSize)
      reach = i;
  }
}

// The member that the central entry at c describes (its name, extra field
// and comment lie in memory behind it), its local record checked.
ZipEntry ReadCentral(LocalRecords& file, const uint8_t* c, int64_t delta, uint64_t limit) {
  size_t nameLength = Get16(c + 28), extraLength = Get16(c + 30), commentLength = Get16(c + 32);
  ZipEntry e;
  e.versionMadeBy = Get16(c + 4);
  e.versionNeeded = Get16(c + 6);
  e.flags = Get16(c + 8);
  e.method = Get16(c + 10);
  e.dosTime = Get16(c + 12);
  e.dosDate = Get16(c + 14);
  e.crc = Get32(c + 16);
  e.compressedSize = Get32(c + 20);
  e.uncompressedSize = Get32(c + 24);
  e.internalAttr = Get16(c + 36);
  e.externalAttr = Get32(c + 38);
  e.localOffset = Get32(c + 42);
  const uint8_t* p = c + kCentralSize;
  e.name.assign(reinterpret_cast<const char*>(p), nameLength);
  e.comment.assign(reinterpret_cast<const char*>(p + nameLength + extraLength), commentLength);
  if (!TakeZip64(e, p + nameLength, extraLength, e.uncompressedSize == 0xffffffffu,
                 e.compressedSize == 0xffffffffu, e.localOffset == 0xffffffffu))
    e.damage = "zip64 field missing";
  else
    CheckLocal(file, delta, limit, e);
  return e;
}

// Tries the end record at position end; null on success.
const char* TryEnd(int fd, uint64_t end, const uint8_t* rec, ZipArchive& a) {
  uint32_t disk = Get16(rec + 4), directoryDisk = Get16(rec + 6);
  uint64_t onDisk = Get16(rec + 8), count = Get16(rec + 10);
  uint64_t size = Get32(rec + 12), offset = Get32(rec + 16);
  uint64_t directoryEnd = end;
  bool zip64 = false;

  uint8_t loc[kLocatorSize];
  if (end >= kLocatorSize + kEnd64Size && ReadAt(fd, end - kLocatorSize, loc, sizeof loc) &&
      Get32(loc) == kEnd64LocatorSig) {
    if (Get32(loc + 16) > 1) return "archive spans several disks";
    // The zip64 end record lies where the locator says, or, when data was put
    // in front of the archive, right before the locator.
    uint64_t places[2] = {Get64(loc + 8), end - kLocatorSize - kEnd64Size};
    for (uint64_t at : places) {
      uint8_t r[kEnd64Size];
      if (at > end - kLocatorSize - kEnd64Size || !ReadAt(fd, at, r, sizeof r) || Get32(r) != kEnd64Sig)
        continue;
      disk = Get32(r + 16);
      directoryDisk = Get32(r + 20);
      onDisk = Get64(r + 24);
      count = Get64(r + 32);
      size = Get64(r + 40);
      offset = Get64(r + 48);
      directoryEnd = at;
      zip64 = true;
      break;
    }
    if (!zip64 && (count == 0xffff || size == 0xffffffffu || offset == 0xffffffffu))
      return "zip64 end record missing";
  }
  if (disk != directoryDisk || onDisk != count) return "archive spans several disks";
  if (size > directoryEnd) return "central directory runs past its end";
  uint64_t start = directoryEnd - size;
  if (count > size / kCentralSize) return "central directory too short for its entries";

  uint8_t sig[4];
  if (count > 0 && !(ReadAt(fd, start, sig, 4) && Get32(sig) == kCentralSig)) {
    // Some writers leave a gap between the directory and the end record.
    if (offset <= directoryEnd && directoryEnd - offset >= size && ReadAt(fd, offset, sig, 4) &&
        Get32(sig) == kCentralSig)
      start = offset;
    else
      return "central directory not found";
  }
  int64_t delta = static_cast<int64_t>(start - offset);

  std::vector<uint8_t> dir(size);
  if (size && !ReadAt(fd, start, dir.data(), size)) return "central directory unreadable";
  a.entries.clear();
  a.entries.reserve(count);
  LocalRecords locals(fd, start);
  size_t at = 0;
  for (uint64_t i = 0; i < count; i++) {
    if (size - at < kCentralSize || Get32(&dir[at]) != kCentralSig) return "central directory damaged";
    const uint8_t* c = &dir[at];
    size_t nameLength = Get16(c + 28), extraLength = Get16(c + 30), commentLength = Get16(c + 32);
    if (size - at - kCentralSize < nameLength + extraLength + commentLength)
      return "central directory damaged";
    a.entries.push_back(ReadCentral(locals, c, delta, start));
    at += kCentralSize + nameLength + extraLength + commentLength;
  }
  if (at != size) return "central directory size disagrees";
  MarkOverlaps(a.entries);
  a.directoryStart = start;
  return nullptr;
}

// The end record that the door's own listing takes: the scan runs backward
// from the end of the file (or from 2 GiB - 1, where the door's file sizes
// stop), and a byte that breaks a partial match is not tried again as the
// start of a new one. Returns the record's position, or false when there is
// none.
bool DoorEndRecord(int fd, uint64_t fileSize, uint64_t* found) {
  constexpr uint8_t kReversed[4] = {0x06, 0x05, 0x4B, 0x50};
  constexpr size_t kBlock = 65536;
  std::vector<uint8_t> block(kBlock);
  int matched = 0;
  for (uint64_t left = std::min<uint64_t>(fileSize, 0x7FFFFFFF); left > 0;) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(left, kBlock));
    left -= length;
    if (!ReadAt(fd, left, block.data(), length)) return false;
    for (size_t i = length; i-- > 0;) {
      matched = block[i] == kReversed[matched] ? matched + 1 : 0;
      if (matched == 4) {
        *found = left + i;
        return true;
      }
    }
  }
  return false;
}

// Bytes of the file read ahead in one piece, for a walk of many small records.
struct ReadAhead {
  int fd;
  uint64_t fileSize;
  uint64_t start = 0;
  std::vector<uint8_t> bytes;

  // The n bytes at offset, or null when they run past the end of the file.
  const uint8_t* At(uint64_t offset, size_t n) {
    if (offset > fileSize || fileSize - offset < n) return nullptr;
    if (offset < start || offset - start + n > bytes.size()) {
      size_t length = static_cast<size_t>(std::min<uint64_t>(fileSize - offset, std::max<size_t>(n, 1 << 18)));
      bytes.resize(length);
      start = offset;
      if (!ReadAt(fd, offset, bytes.data(), length)) {
        bytes.clear();
        return nullptr;
      }
    }
    return &bytes[offset - start];
  }
};

// The directory that the door's listing shows: the entries from the offset
// that the door's end record names, one after the other, up to the first end
// signature. False when that walk does not reach an end signature (the door
// then shows a damaged or invalid zipfile).
bool ReadDoorDirectory(int fd, ZipArchive& a) {
  uint64_t end = 0;
  uint8_t field[4];
  if (!DoorEndRecord(fd, a.fileSize, &end) || !ReadAt(fd, end + 16, field, 4)) return false;
  uint64_t start = Get32(field);
  ReadAhead dir{fd, a.fileSize, 0, {}};
  LocalRecords locals(fd, start);
  std::vector<ZipEntry> entries;
  for (uint64_t at = start;;) {
    const uint8_t* sig = dir.At(at, 4);
    if (!sig || (Get32(sig) != kCentralSig && Get32(sig) != kEndSig)) return false;
    if (Get32(sig) == kEndSig) break;
    const uint8_t* c = dir.At(at, kCentralSize);
    if (!c) return false;
    size_t length = kCentralSize + Get16(c + 28) + Get16(c + 30) + Get16(c + 32);
    // The door reads the next record's signature behind the entry, so the
    // whole entry lies inside the file.
    if (!(c = dir.At(at, length + 4))) return false;
    entries.push_back(ReadCentral(locals, c, 0, start));
    at += length;
  }
  MarkOverlaps(entries);
  a.entries = std::move(entries);
  a.directoryStart = start;
  a.comment.clear();
  uint8_t rec[kEndSize];
  if (ReadAt(fd, end, rec, kEndSize)) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(Get16(rec + 20), a.fileSize - end - kEndSize));
    a.comment.resize(length);
    if (!ReadAt(fd, end + kEndSize, a.comment.data(), length)) a.comment.clear();
  }
  return true;
}

}  // namespace

bool ReadAt(int fd, uint64_t offset, void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    ssize_t got = pread(fd, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const void* buffer, size_t n) {
  auto* p = static_cast<const uint8_t*>(buffer);
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

const char* ReadArchive(int fd, ZipArchive& a) {
  off_t length = lseek(fd, 0, SEEK_END);
  if (length < 0) return "cannot be read";
  a.fileSize = static_cast<uint64_t>(length);
  if (a.fileSize < kEndSize) return "not a zip archive";
  // The door lists the directory its own scan leads to; when that directory
  // is sound, it is the one acted on, so that the caller is never shown one
  // member and handed another. Other end records are looked at only when the
  // door's leads nowhere sound.
  if (ReadDoorDirectory(fd, a)) return nullptr;
  size_t window = static_cast<size_t>(std::min<uint64_t>(a.fileSize, kEndSearch));
  std::vector<uint8_t> tail(window);
  uint64_t base = a.fileSize - window;
  if (!ReadAt(fd, base, tail.data(), window)) return "cannot be read";

  // An end record whose comment reaches exactly to the end of the file is
  // preferred; failing that, one followed by junk. A record that does not
  // lead to a sound directory (one inside a comment, say) is passed over.
  const char* why = "not a zip archive";
  for (int pass = 0; pass < 2; pass++) {
    for (size_t i = window - kEndSize + 1; i-- > 0;) {
      const uint8_t* rec = &tail[i];
      if (Get32(rec) != kEndSig) continue;
      size_t reach = i + kEndSize + Get16(rec + 20);
      if (pass == 0 ? reach != window : reach > window) continue;
      const char* failed = TryEnd(fd, base + i, rec, a);
      if (!failed) {
        a.comment.assign(reinterpret_cast<const char*>(rec + kEndSize), Get16(rec + 20));
        return nullptr;
      }
      why = failed;
    }
  }
  a.entries.clear();
  return why;
}
