// Reading through libarchive: its headers and data, mapped onto the
// frame's entries and statuses. libarchive checks each format's own CRCs.
#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "archive/readers.h"

struct ArchiveReader {
  struct archive* a = nullptr;
  int fd = -1;
  const LibarchiveFormat* format = nullptr;
  uint64_t base = 0;      // where the archive starts in the file
  uint64_t position = 0;  // the next byte libarchive reads, from base
  uint8_t* block = nullptr;
  size_t index = 0;  // entries handed out so far
  bool started = false;
  bool multiVolume = false;
  DeclaredSizes declared;  // of the entries handed out
  char why[96] = "";
  AnnotationState annotation = {};
};

namespace {

// libarchive reads the file in blocks of this size.
constexpr size_t kBlock = 64 * 1024;

void SetWhy(ArchiveReader* r, const char* text) {
  std::strncpy(r->why, text, sizeof r->why - 1);
  r->why[sizeof r->why - 1] = '\0';
}

bool Says(const char* message, const char* part) { return message && strcasestr(message, part); }

// Why libarchive gave up, as a status; its message is kept for the report.
ArchiveStatus Failure(ArchiveReader* r, ArchiveStatus otherwise) {
  const char* message = archive_error_string(r->a);
  SetWhy(r, message ? message : "damaged");
  if (archive_errno(r->a) == ENOMEM) return ArchiveStatus::kNoMemory;
  if (Says(message, "ncrypt") || Says(message, "password") || Says(message, "passphrase"))
    return ArchiveStatus::kEncrypted;
  if (Says(message, "multivolume") || Says(message, "multi-volume")) return ArchiveStatus::kMultiVolume;
  if (Says(message, "unsupported") || Says(message, "not supported")) return ArchiveStatus::kUnsupported;
  if (Says(message, "Unrecognized archive format")) return ArchiveStatus::kNotArchive;
  return otherwise;
}

// The host time as a local DOS date and time: years before 1980 have none,
// years past 2107 stop there.
void DosStamp(time_t when, uint16_t* date, uint16_t* time) {
  *date = 0;
  *time = 0;
  struct tm t;
  if (!localtime_r(&when, &t) || t.tm_year < 80) return;
  int year = t.tm_year - 80 > 127 ? 127 : t.tm_year - 80;
  *date = static_cast<uint16_t>(year << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  *time = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

void CopyName(struct archive_entry* e, ArchiveEntry* entry) {
  const char* name = archive_entry_pathname(e);
  if (!name) name = archive_entry_pathname_utf8(e);
  if (!name) name = "";
  size_t length = std::strlen(name);
  if (length > ArchiveEntry::kNameMax) length = ArchiveEntry::kNameMax;
  std::memcpy(entry->name, name, length);
  entry->name[length] = '\0';
  entry->nameLength = length;
}


// libarchive reads the file from the archive's start, which a
// self-extractor's program comes before.
la_ssize_t ReadBlock(struct archive*, void* client, const void** buffer) {
  ArchiveReader* r = static_cast<ArchiveReader*>(client);
  ssize_t n = pread(r->fd, r->block, kBlock, static_cast<off_t>(r->base + r->position));
  if (n < 0) return ARCHIVE_FATAL;
  r->position += static_cast<uint64_t>(n);
  *buffer = r->block;
  return n;
}

la_int64_t SeekTo(struct archive*, void* client, la_int64_t offset, int whence) {
  ArchiveReader* r = static_cast<ArchiveReader*>(client);
  struct stat st;
  if (fstat(r->fd, &st) != 0) return ARCHIVE_FATAL;
  la_int64_t size = st.st_size - static_cast<la_int64_t>(r->base);
  la_int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<la_int64_t>(r->position) : size;
  la_int64_t to = from + offset;
  if (to < 0) return ARCHIVE_FATAL;
  r->position = static_cast<uint64_t>(to);
  return to;
}

la_int64_t SkipAhead(struct archive* a, void* client, la_int64_t request) {
  ArchiveReader* r = static_cast<ArchiveReader*>(client);
  la_int64_t before = static_cast<la_int64_t>(r->position);
  la_int64_t after = SeekTo(a, client, request, SEEK_CUR);
  return after < 0 ? 0 : after - before;
}

// libarchive passes over a gzip member's trailer without checking its CRC-32
// and length, and tar stores no check of its own: a gzipped tar is checked
// whole here, member after member, once its walk reaches the end. Decoding
// stops past most bytes (the walk's bound, twice over for the headers).
bool GzipIntact(const ArchiveReader* r) {
  z_stream z = {};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  static uint8_t in[64 * 1024], out[64 * 1024];
  uint64_t at = r->base, decoded = 0;
  uint64_t most = r->declared.most > UINT64_MAX / 2 ? UINT64_MAX : 2 * r->declared.most;
  bool intact = false;
  for (;;) {
    if (z.avail_in == 0) {
      ssize_t n = pread(r->fd, in, sizeof in, static_cast<off_t>(at));
      if (n <= 0) break;  // cut short inside a member
      at += static_cast<uint64_t>(n);
      z.next_in = in;
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = out;
    z.avail_out = sizeof out;
    int result = inflate(&z, Z_NO_FLUSH);
    decoded += sizeof out - z.avail_out;
    if (decoded > most) break;
    if (result == Z_STREAM_END) {
      // Another member may follow; anything else after the last is ignored, as gzip does.
      if (z.avail_in == 0) {
        ssize_t n = pread(r->fd, in, sizeof in, static_cast<off_t>(at));
        if (n <= 0) {
          intact = true;
          break;
        }
        at += static_cast<uint64_t>(n);
        z.next_in = in;
        z.avail_in = static_cast<uInt>(n);
      }
      if (z.avail_in < 2 || z.next_in[0] != 0x1F || z.next_in[1] != 0x8B) {
        intact = true;
        break;
      }
      inflateReset(&z);
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      break;  // Z_DATA_ERROR: a bad CRC or length among them
    }
  }
  inflateEnd(&z);
  return intact;
}

}  // namespace

ArchiveReader* LibarchiveOpen(int fd, const LibarchiveFormat& format) {
  ArchiveReader* r = new (std::nothrow) ArchiveReader;
  if (!r) return nullptr;
  r->fd = fd;
  r->format = &format;
  r->a = archive_read_new();
  r->block = static_cast<uint8_t*>(std::malloc(kBlock));
  if (!r->a || !r->block) {
    LibarchiveClose(r);
    return nullptr;
  }
  format.support(r->a);
  if (format.compressed) archive_read_support_filter_all(r->a);
  static uint8_t head[kBidBytes];
  ssize_t n = pread(fd, head, sizeof head, 0);
  if (n > 0 && format.multiVolume) r->multiVolume = format.multiVolume(head, static_cast<size_t>(n));
  if (n > 0 && format.start) r->base = format.start(head, static_cast<size_t>(n));
  r->annotation.base = r->base;
  r->annotation.offset = r->base;
  struct stat st;
  StartDeclaredSizes(&r->declared, fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0);
  return r;
}

ArchiveStatus LibarchiveNext(ArchiveReader* r, ArchiveEntry* entry) {
  std::memset(entry, 0, sizeof *entry);
  if (r->multiVolume) {
    SetWhy(r, "one volume of a multi-volume archive");
    return ArchiveStatus::kMultiVolume;
  }
  // Not a step further: the next header lies behind the refused entry's data.
  if (r->declared.over) return ArchiveStatus::kDamaged;
  if (!r->started) {
    r->started = true;
    if (r->format->implausible) {
      if (const char* why = r->format->implausible(r)) {
        SetWhy(r, why);
        return ArchiveStatus::kDamaged;
      }
    }
    archive_read_set_seek_callback(r->a, SeekTo);
    if (archive_read_open2(r->a, r, nullptr, ReadBlock, SkipAhead, nullptr) != ARCHIVE_OK)
      return Failure(r, ArchiveStatus::kNotArchive);
  }
  struct archive_entry* e = nullptr;
  // Names stored as Unicode come out as UTF-8, whatever the program's locale.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  locale_t saved = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
  int result = archive_read_next_header(r->a, &e);
  if (result >= ARCHIVE_WARN) CopyName(e, entry);
  if (utf8) uselocale(saved);
  if (result == ARCHIVE_EOF) {
    if (archive_filter_code(r->a, 0) == ARCHIVE_FILTER_GZIP && !GzipIntact(r)) {
      SetWhy(r, "CRC error in the gzip stream");
      return ArchiveStatus::kDamaged;
    }
    return ArchiveStatus::kEnd;
  }
  if (result < ARCHIVE_WARN) return Failure(r, r->index == 0 ? ArchiveStatus::kNotArchive : ArchiveStatus::kDamaged);
  entry->uncompressedSize = archive_entry_size(e) > 0 ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
  if (!AddDeclaredSize(&r->declared, entry->uncompressedSize)) {
    SetWhy(r, kExpandsTooFar);
    return ArchiveStatus::kDamaged;
  }
  unsigned type = archive_entry_filetype(e);
  entry->directory = type == AE_IFDIR;
  entry->link = (type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(e) != nullptr;
  entry->encrypted = archive_entry_is_encrypted(e);
  if (archive_entry_mtime_is_set(e)) DosStamp(archive_entry_mtime(e), &entry->dosDate, &entry->dosTime);
  if (!(archive_entry_perm(e) & 0200)) entry->attributes |= 0x01;
  SetEntryMethod(entry, r->format->method);
  if (r->format->compressed) {
    // A compressed tar: the method is the compression of the whole.
    const char* filter = archive_filter_name(r->a, 0);
    if (archive_filter_code(r->a, 0) != ARCHIVE_FILTER_NONE && filter) SetEntryMethod(entry, filter);
    entry->compressedSize = entry->uncompressedSize;
  }
  entry->crcKind = CrcKind::kNone;
  // 7z keeps its names in UTF-16 and RAR 5 in UTF-8; the other formats keep
  // bytes, unless their headers say otherwise (the annotation tells).
  int format = archive_format(r->a);
  entry->utf8Name = format == ARCHIVE_FORMAT_7ZIP || format == ARCHIVE_FORMAT_RAR_V5;
  if (r->format->annotate && !r->annotation.lost) r->format->annotate(r, r->index, entry);
  r->index++;
  return ArchiveStatus::kOk;
}

ArchiveStatus LibarchiveRead(ArchiveReader* r, void* buffer, size_t n, size_t* got) {
  *got = 0;
  la_ssize_t result = archive_read_data(r->a, buffer, n);
  if (result < 0) return Failure(r, ArchiveStatus::kDataError);
  *got = static_cast<size_t>(result);
  return ArchiveStatus::kOk;
}

const char* LibarchiveWhy(ArchiveReader* r) { return r->why[0] ? r->why : "damaged"; }

void LibarchiveClose(ArchiveReader* r) {
  if (!r) return;
  if (r->a) archive_read_free(r->a);
  if (r->annotation.data && r->annotation.freeData) r->annotation.freeData(r->annotation.data);
  std::free(r->block);
  delete r;
}

int LibarchiveFd(ArchiveReader* r) { return r->fd; }
AnnotationState* LibarchiveAnnotation(ArchiveReader* r) { return &r->annotation; }

long FindSignature(const uint8_t* head, size_t size, size_t from, const void* signature, size_t n) {
  const uint8_t* sig = static_cast<const uint8_t*>(signature);
  for (size_t i = from; i + n <= size; i++)
    if (head[i] == sig[0] && std::memcmp(head + i, sig, n) == 0) return static_cast<long>(i);
  return -1;
}

void SetEntryMethod(ArchiveEntry* entry, const char* method) {
  std::strncpy(entry->method, method, sizeof entry->method - 1);
  entry->method[sizeof entry->method - 1] = '\0';
}

bool ReadFileAt(int fd, uint64_t offset, void* buffer, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, static_cast<uint8_t*>(buffer) + got, n - got, static_cast<off_t>(offset + got));
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}
