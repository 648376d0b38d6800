// Microsoft cabinets, read by libarchive.
#include <archive.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "archive/readers.h"

namespace {

constexpr uint8_t kSignature[8] = {'M', 'S', 'C', 'F', 0, 0, 0, 0};

// The cabinet's flags: one that continues another or is continued in the next.
bool MultiVolume(const uint8_t* head, size_t n) {
  long at = FindSignature(head, n, 0, kSignature, sizeof kSignature);
  return at >= 0 && static_cast<size_t>(at) + 32 <= n && (Le16At(head + at + 30) & 0x0003);
}

// A self-extractor's archive starts at its signature.
size_t Start(const uint8_t* head, size_t n) {
  if (n < 2 || head[0] != 'M' || head[1] != 'Z') return 0;
  long at = FindSignature(head, n, 0, kSignature, sizeof kSignature);
  return at < 0 ? 0 : static_cast<size_t>(at);
}

// scratch: [0] files left, [1] folders, [2] folders whose first file was
// seen (a bit each, the first 32), [3] where CFFOLDER records start, [4] the
// reserve after each CFFOLDER and [5] after each CFDATA header.
enum { kFilesLeft, kFolders, kSeen, kFoldersAt, kFolderReserve, kDataReserve };

bool ReadHeader(AnnotationState* state, int fd) {
  uint8_t h[40];
  if (!ReadFileAt(fd, state->base, h, 36)) return false;
  uint16_t flags = Le16At(h + 30);
  uint64_t at = 36;
  uint32_t folderReserve = 0, dataReserve = 0;
  if (flags & 0x0004) {
    uint8_t r[4];
    if (!ReadFileAt(fd, state->base + 36, r, 4)) return false;
    folderReserve = r[2];
    dataReserve = r[3];
    at += 4 + Le16At(r);
  }
  // The names of the cabinets before and after this one.
  for (int names = ((flags & 1) ? 2 : 0) + ((flags & 2) ? 2 : 0); names > 0; names--) {
    uint8_t c = 1;
    for (int i = 0; i < 256 && c; i++, at++)
      if (!ReadFileAt(fd, state->base + at, &c, 1)) return false;
  }
  state->scratch[kFilesLeft] = Le16At(h + 28);
  state->scratch[kFolders] = Le16At(h + 26);
  state->scratch[kSeen] = 0;
  state->scratch[kFoldersAt] = static_cast<uint32_t>(at);
  state->scratch[kFolderReserve] = folderReserve;
  state->scratch[kDataReserve] = dataReserve;
  state->offset = state->base + Le32At(h + 16);  // the first CFFILE
  return true;
}

// The folder's compressed bytes: the sum of its data blocks.
uint64_t FolderPacked(AnnotationState* state, int fd, const uint8_t* folder) {
  uint64_t at = state->base + Le32At(folder), packed = 0;
  for (unsigned blocks = Le16At(folder + 4); blocks > 0; blocks--) {
    uint8_t d[8];
    if (!ReadFileAt(fd, at, d, 8)) break;
    packed += Le16At(d + 4);
    at += 8 + state->scratch[kDataReserve] + Le16At(d + 4);
  }
  return packed;
}

// The method of the member's folder, and the folder's packed size on its
// first member (a folder is compressed as one stream); attributes as stored.
void Annotate(ArchiveReader* reader, size_t index, ArchiveEntry* entry) {
  AnnotationState* state = LibarchiveAnnotation(reader);
  int fd = LibarchiveFd(reader);
  if ((index == 0 && !ReadHeader(state, fd)) || state->scratch[kFilesLeft] == 0) {
    state->lost = true;
    return;
  }
  uint8_t f[16];
  if (!ReadFileAt(fd, state->offset, f, 16)) {
    state->lost = true;
    return;
  }
  state->scratch[kFilesLeft]--;
  // The name ends at its NUL, within 256 bytes.
  uint8_t name[257];
  ssize_t got = pread(fd, name, sizeof name, static_cast<off_t>(state->offset + 16));
  const void* nul = got > 0 ? std::memchr(name, 0, static_cast<size_t>(got)) : nullptr;
  if (!nul) {
    state->lost = true;
    return;
  }
  state->offset += 16 + static_cast<size_t>(static_cast<const uint8_t*>(nul) - name) + 1;
  entry->attributes = Le16At(f + 14) & 0x07;
  entry->utf8Name = (Le16At(f + 14) & 0x80) != 0;  // the name is UTF-8
  entry->crcKind = CrcKind::kNone;
  unsigned folderIndex = Le16At(f + 8);
  if (folderIndex >= 0xFFFD) folderIndex = 0;  // continued from or into another cabinet
  if (folderIndex >= state->scratch[kFolders]) return;
  uint8_t folder[8];
  if (!ReadFileAt(fd, state->base + state->scratch[kFoldersAt] + folderIndex * (8 + state->scratch[kFolderReserve]),
                  folder, 8))
    return;
  unsigned type = Le16At(folder + 6);
  char method[9] = "Stored";
  switch (type & 0x0F) {
    case 1: std::snprintf(method, sizeof method, "MSZIP"); break;
    case 2: std::snprintf(method, sizeof method, "Quantum"); break;
    case 3: std::snprintf(method, sizeof method, "LZX:%u", (type >> 8) & 0x1F); break;
  }
  SetEntryMethod(entry, method);
  if (folderIndex < 32 && !(state->scratch[kSeen] & (1u << folderIndex))) {
    state->scratch[kSeen] |= 1u << folderIndex;
    entry->compressedSize = FolderPacked(state, fd, folder);
  }
}

const LibarchiveFormat kCab = {archive_read_support_format_cab, false, "CAB", MultiVolume, Start, Annotate, nullptr};

}  // namespace

Bid BidCab(const uint8_t* head, size_t n) {
  if (n >= 8 && FindSignature(head, 8, 0, kSignature, 8) == 0) return Bid::kSignature;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z' && FindSignature(head, n, 0, kSignature, 8) >= 0)
    return Bid::kSelfExtractor;
  return Bid::kNo;
}

ArchiveReader* OpenCab(int fd) { return LibarchiveOpen(fd, kCab); }
