// The table of formats, the BROVALE_FORMATS setting, and telling a file's
// format from its contents.
#include <strings.h>
#include <unistd.h>
#include <libdeflate.h>

#include <cstring>

#include "archive/archive.h"
#include "archive/readers.h"

const ArchiveFormat kArchiveFormats[] = {
    // name     word   extensions                                          bid       open     next     read     why     close
    {"ZIP", "zip", ".ZIP .EXE", BidZip, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"RAR", "rar", ".RAR", BidRar, OpenRar, LibarchiveNext, LibarchiveRead, LibarchiveWhy, LibarchiveClose},
    {"7-Zip", "7z", ".7Z", Bid7z, Open7z, LibarchiveNext, LibarchiveRead, LibarchiveWhy, LibarchiveClose},
    {"LHA", "lha", ".LZH .LHA", BidLha, OpenLha, LibarchiveNext, LibarchiveRead, LibarchiveWhy, LibarchiveClose},
    {"CAB", "cab", ".CAB", BidCab, OpenCab, LibarchiveNext, LibarchiveRead, LibarchiveWhy, LibarchiveClose},
    {"tar", "tar", ".TAR .TGZ .TBZ .TBZ2 .TXZ .TZST .TAR.GZ .TAR.BZ2 .TAR.XZ .TAR.ZST .TAR.Z", BidTar, OpenTar,
     LibarchiveNext, LibarchiveRead, LibarchiveWhy, LibarchiveClose},
    {"ARJ", "arj", ".ARJ", BidArj, OpenArj, DosFormatNext, DosFormatRead, DosFormatWhy, DosFormatClose},
    {"ARC", "arc", ".ARC .PAK", BidArc, OpenArc, DosFormatNext, DosFormatRead, DosFormatWhy, DosFormatClose},
    {"ZOO", "zoo", ".ZOO", BidZoo, OpenZoo, DosFormatNext, DosFormatRead, DosFormatWhy, DosFormatClose},
};
const size_t kArchiveFormatCount = sizeof kArchiveFormats / sizeof kArchiveFormats[0];

namespace {

// Copies the word into bad, cut to fit.
void NameBad(const char* word, size_t length, char* bad, size_t badSize) {
  if (badSize == 0) return;
  if (length > badSize - 1) length = badSize - 1;
  std::memcpy(bad, word, length);
  bad[length] = '\0';
}

bool ReadAtMost(int fd, uint64_t offset, uint8_t* buffer, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    ssize_t r = pread(fd, buffer + *got, n - *got, static_cast<off_t>(offset + *got));
    if (r < 0) return false;
    if (r == 0) break;
    *got += static_cast<size_t>(r);
  }
  return true;
}

// True when the last 64 KiB and 22 bytes of the file (the end record and
// the longest comment) hold the ZIP end-record signature.
bool EndsLikeZip(int fd) {
  off_t size = lseek(fd, 0, SEEK_END);
  if (size < 22) return false;
  constexpr size_t kTail = 65535 + 22;
  static uint8_t tail[kTail];
  uint64_t start = static_cast<uint64_t>(size) > kTail ? static_cast<uint64_t>(size) - kTail : 0;
  size_t got = 0;
  if (!ReadAtMost(fd, start, tail, kTail, &got) || got < 22) return false;
  for (size_t i = got - 22 + 1; i-- > 0;)
    if (tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 5 && tail[i + 3] == 6) return true;
  return false;
}

}  // namespace

bool ParseFormats(const char* setting, FormatSet* formats, char* bad, size_t badSize) {
  *formats = kZipOnly;
  if (!setting) return true;
  const char* p = setting;
  while (*p) {
    while (*p == ' ' || *p == ',') p++;
    const char* start = p;
    while (*p && *p != ',' && *p != ' ') p++;
    size_t length = static_cast<size_t>(p - start);
    if (length == 0) break;
    if (length == 3 && strncasecmp(start, "all", 3) == 0) {
      *formats = (1u << kArchiveFormatCount) - 1;
      continue;
    }
    bool known = false;
    for (size_t i = 0; i < kArchiveFormatCount; i++) {
      const char* word = kArchiveFormats[i].word;
      if (std::strlen(word) == length && strncasecmp(start, word, length) == 0) {
        *formats |= 1u << i;
        known = true;
      }
    }
    if (!known) {
      NameBad(start, length, bad, badSize);
      return false;
    }
  }
  return true;
}

size_t DetectFormat(int fd, FormatSet formats) {
  if (formats == kZipOnly) return kZipFormat;
  static uint8_t head[kBidBytes];
  size_t n = 0;
  if (!ReadAtMost(fd, 0, head, kBidBytes, &n)) return kZipFormat;
  for (size_t i = 0; i < kArchiveFormatCount; i++)
    if ((formats & (1u << i)) && kArchiveFormats[i].bid(head, n) == Bid::kSignature) return i;
  if (EndsLikeZip(fd)) return kZipFormat;
  for (size_t i = 0; i < kArchiveFormatCount; i++)
    if ((formats & (1u << i)) && kArchiveFormats[i].bid(head, n) == Bid::kSelfExtractor) return i;
  return kZipFormat;
}

bool LooksLikeArchive(int fd, FormatSet formats) {
  static uint8_t head[kBidBytes];
  size_t n = 0;
  if (!ReadAtMost(fd, 0, head, kBidBytes, &n)) return false;
  for (size_t i = 0; i < kArchiveFormatCount; i++)
    if ((formats & (1u << i)) && kArchiveFormats[i].bid(head, n) != Bid::kNo) return true;
  return (formats & kZipOnly) && EndsLikeZip(fd);
}

HeadShows BidOnHead(const uint8_t* head, size_t n, FormatSet formats) {
  bool compressed = false;
  for (size_t i = 0; i < kArchiveFormatCount; i++) {
    if (!(formats & (1u << i)) || kArchiveFormats[i].bid(head, n) != Bid::kSignature) continue;
    // tar bids on any compressed file; what is inside shows only once decompressed.
    if (kArchiveFormats[i].bid == BidTar && WholeFileCompressed(head, n))
      compressed = true;
    else
      return HeadShows::kArchive;
  }
  return compressed ? HeadShows::kCompression : HeadShows::kNothing;
}

int FormatOfExtension(const char* ext, FormatSet formats) {
  size_t length = std::strlen(ext);
  if (length == 0) return -1;
  for (size_t i = 0; i < kArchiveFormatCount; i++) {
    if (!(formats & (1u << i))) continue;
    for (const char* p = kArchiveFormats[i].extensions; *p;) {
      const char* start = p;
      while (*p && *p != ' ') p++;
      if (static_cast<size_t>(p - start) == length && strncasecmp(start, ext, length) == 0)
        return static_cast<int>(i);
      while (*p == ' ') p++;
    }
  }
  return -1;
}

// Reaching an entry means passing through the data of those before it
// (always in a compressed tar, within a folder in a solid 7z or RAR), a
// whole-archive test decodes every member, and reading a member means
// decoding all of it: the work grows with the sizes the headers declare,
// which bzip2, xz or LZMA let a file of a few kilobytes raise to terabytes
// (ARJ's and ARC's methods to tens of gigabytes). Deflate, the method of most
// zipfiles, expands a byte into at most 1032, so the entries of one archive
// may declare that many bytes for each byte of the file, and a small file a
// fixed allowance; an entry past that is a decompression bomb and ends the
// walk as damage.
constexpr uint64_t kMostExpansion = 1032;
constexpr uint64_t kLeastAllowance = 64ull << 20;

const char kExpandsTooFar[] = "expands more than 1032 times its size";

void StartDeclaredSizes(DeclaredSizes* sizes, uint64_t fileSize) {
  *sizes = DeclaredSizes{};
  sizes->most = fileSize > UINT64_MAX / kMostExpansion ? UINT64_MAX : fileSize * kMostExpansion;
  if (sizes->most < kLeastAllowance) sizes->most = kLeastAllowance;
}

bool AddDeclaredSize(DeclaredSizes* sizes, uint64_t size) {
  if (sizes->over || size > sizes->most - sizes->sum) {
    sizes->over = true;
    return false;
  }
  sizes->sum += size;
  return true;
}

ArchiveStatus ReadEntryData(const ArchiveFormat& format, ArchiveReader* reader, const ArchiveEntry& entry,
                            bool (*sink)(void* context, const uint8_t* data, size_t n), void* context,
                            bool* stopped) {
  *stopped = false;
  static uint8_t buffer[64 * 1024];
  // The stored CRC-32 is checked here too, beside the reader's own check.
  const bool checkCrc = entry.crcKind == CrcKind::kCrc32;
  uint32_t crc = 0;
  uint64_t total = 0;
  for (;;) {
    size_t got = 0;
    ArchiveStatus status = format.read(reader, buffer, sizeof buffer, &got);
    if (status != ArchiveStatus::kOk) return status;
    if (got == 0) break;
    total += got;
    // More than declared is corrupt data, and never reaches the sink.
    if (total > entry.uncompressedSize) return ArchiveStatus::kDataError;
    if (checkCrc) crc = libdeflate_crc32(crc, buffer, got);
    if (!sink(context, buffer, got)) {
      *stopped = true;
      return ArchiveStatus::kOk;
    }
  }
  if (total != entry.uncompressedSize) return ArchiveStatus::kDataError;
  if (checkCrc && crc != entry.crc) return ArchiveStatus::kDataError;
  return ArchiveStatus::kOk;
}
