// LHA/LZH, read by libarchive.
#include <archive.h>

#include "archive/readers.h"

namespace {

// A header's method field "-lh5-", "-lzs-" at p.
bool MethodAt(const uint8_t* p) {
  return p[0] == '-' && p[1] == 'l' && (p[2] == 'h' || p[2] == 'z') && p[4] == '-';
}

// A plausible header at p: its method, and a level of 0 to 3.
bool HeaderAt(const uint8_t* p, size_t room) { return room >= 22 && MethodAt(p + 2) && p[20] <= 3; }

// A self-extractor's archive starts at its first header.
size_t Start(const uint8_t* head, size_t n) {
  if (n < 2 || head[0] != 'M' || head[1] != 'Z') return 0;
  for (size_t i = 2; i + 22 <= n; i++)
    if (head[i + 2] == '-' && HeaderAt(head + i, n - i)) return i;
  return 0;
}

// The method, packed size, CRC-16 and DOS attributes from the header at the
// annotation's offset; one header an entry, as libarchive reads them.
void Annotate(ArchiveReader* reader, size_t, ArchiveEntry* entry) {
  AnnotationState* state = LibarchiveAnnotation(reader);
  int fd = LibarchiveFd(reader);
  uint8_t h[32];
  if (!ReadFileAt(fd, state->offset, h, sizeof h) || !HeaderAt(h, sizeof h)) {
    state->lost = true;
    return;
  }
  uint32_t packed = Le32At(h + 7);
  uint64_t headerSize = 0, dataSize = packed;
  uint16_t crc = 0;
  switch (h[20]) {
    case 0:
    case 1: {
      headerSize = static_cast<uint64_t>(h[0]) + 2;
      uint8_t nameLength = h[21];
      uint8_t field[2];
      if (!ReadFileAt(fd, state->offset + 22 + nameLength, field, 2)) break;
      crc = Le16At(field);
      entry->attributes = h[19] & 0x07;
      if (h[20] == 1) {
        // Extended headers follow the base header and count in the packed size.
        uint64_t at = headerSize;
        uint8_t next[2];
        if (!ReadFileAt(fd, state->offset + at - 2, next, 2)) break;
        for (uint16_t size = Le16At(next); size != 0 && at < headerSize + packed;) {
          if (!ReadFileAt(fd, state->offset + at + size - 2, next, 2)) break;
          at += size;
          dataSize -= size < dataSize ? size : dataSize;
          size = Le16At(next);
        }
      }
      break;
    }
    case 2:
      headerSize = Le16At(h);
      crc = Le16At(h + 21);
      break;
    case 3:
      headerSize = Le32At(h + 24);
      crc = Le16At(h + 21);
      break;
  }
  if (headerSize == 0) {
    state->lost = true;
    return;
  }
  char method[6] = {static_cast<char>(h[2]), static_cast<char>(h[3]), static_cast<char>(h[4]),
                    static_cast<char>(h[5]), static_cast<char>(h[6]), 0};
  SetEntryMethod(entry, method);
  entry->compressedSize = dataSize;
  entry->crcKind = CrcKind::kCrc16;
  entry->crc = crc;
  state->offset += headerSize + packed;
}

const LibarchiveFormat kLha = {archive_read_support_format_lha, false, "LHA", nullptr, Start, Annotate, nullptr};

}  // namespace

Bid BidLha(const uint8_t* head, size_t n) {
  if (HeaderAt(head, n)) return Bid::kSignature;
  return Start(head, n) > 0 ? Bid::kSelfExtractor : Bid::kNo;
}

ArchiveReader* OpenLha(int fd) { return LibarchiveOpen(fd, kLha); }
