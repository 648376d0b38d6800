// The readers behind the rows of kArchiveFormats: each format's bid and
// open, and the reading that the formats libarchive reads share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive.h"

struct archive;

// What sets one libarchive-read format apart from the others.
struct LibarchiveFormat {
  int (*support)(struct archive* a);  // archive_read_support_format_...
  bool compressed;                    // the file may be compressed as a whole (tar)
  const char* method;                 // the method shown when the headers name none
  // True when the file is one volume of several, from its first bytes.
  bool (*multiVolume)(const uint8_t* head, size_t n);
  // Where the archive starts: 0, or past a self-extractor's program.
  size_t (*start)(const uint8_t* head, size_t n);
  // Adds what libarchive does not tell (the method, the stored CRC, the
  // packed size, DOS attributes) to the index-th entry, read from the
  // format's own headers. Null: nothing is added.
  void (*annotate)(ArchiveReader* reader, size_t index, ArchiveEntry* entry);
  // Why the archive cannot be what its headers say, or declares more than
  // libarchive may be given (a header past the end of the file, which
  // libarchive would allocate and wait for; more entries than its memory
  // for them may hold), or null. Looked at before libarchive reads
  // anything; may keep what it read in the reader's AnnotationState.
  const char* (*implausible)(ArchiveReader* reader);
};

ArchiveReader* LibarchiveOpen(int fd, const LibarchiveFormat& format);
ArchiveStatus LibarchiveNext(ArchiveReader* reader, ArchiveEntry* entry);
ArchiveStatus LibarchiveRead(ArchiveReader* reader, void* buffer, size_t n, size_t* got);
const char* LibarchiveWhy(ArchiveReader* reader);
void LibarchiveClose(ArchiveReader* reader);
// The descriptor the reader was opened on, for annotations.
int LibarchiveFd(ArchiveReader* reader);
// Scratch an annotation keeps between entries: its place in the headers.
struct AnnotationState {
  uint64_t base;     // where the archive starts in the file
  uint64_t offset;   // where the next header is looked for
  bool lost;         // the headers could not be followed: nothing more is added
  uint32_t scratch[64];
  void* data;                  // what an annotation read of the headers at once, or null ...
  void (*freeData)(void* data);  // ... and how it goes when the reader closes
};
AnnotationState* LibarchiveAnnotation(ArchiveReader* reader);

// The sizes the entries of one walk declare, summed, against the most a
// file of its size may declare (formats.cpp says why).
struct DeclaredSizes {
  uint64_t sum = 0;
  uint64_t most = 0;
  bool over = false;  // an entry went past the most: the walk is over
};
void StartDeclaredSizes(DeclaredSizes* sizes, uint64_t fileSize);
// Adds an entry's size; false, and over from then on, when it goes past the most.
bool AddDeclaredSize(DeclaredSizes* sizes, uint64_t size);
// Why a walk was ended so.
extern const char kExpandsTooFar[];

// Reads exactly n bytes at offset; false when the file ends before.
bool ReadFileAt(int fd, uint64_t offset, void* buffer, size_t n);
// The method's name into the entry, cut to its 8 characters.
void SetEntryMethod(ArchiveEntry* entry, const char* method);

// The first index at or after from where the signature of length n stands in
// head, or -1.
long FindSignature(const uint8_t* head, size_t size, size_t from, const void* signature, size_t n);

Bid BidZip(const uint8_t* head, size_t n);
Bid BidRar(const uint8_t* head, size_t n);
Bid Bid7z(const uint8_t* head, size_t n);
Bid BidLha(const uint8_t* head, size_t n);
Bid BidCab(const uint8_t* head, size_t n);
Bid BidTar(const uint8_t* head, size_t n);
// True when the first bytes show a file compressed as a whole (gzip, bzip2,
// xz, zstd, compress, lzip): tar's bid, whatever the file holds.
bool WholeFileCompressed(const uint8_t* head, size_t n);
ArchiveReader* OpenRar(int fd);
ArchiveReader* Open7z(int fd);
ArchiveReader* OpenLha(int fd);
ArchiveReader* OpenCab(int fd);
ArchiveReader* OpenTar(int fd);
// ARJ, ARC (with PAK) and ZOO: the project's own readers (archive/dos.cpp).
Bid BidArj(const uint8_t* head, size_t n);
Bid BidArc(const uint8_t* head, size_t n);
Bid BidZoo(const uint8_t* head, size_t n);
ArchiveReader* OpenArj(int fd);
ArchiveReader* OpenArc(int fd);
ArchiveReader* OpenZoo(int fd);
ArchiveStatus DosFormatNext(ArchiveReader* reader, ArchiveEntry* entry);
ArchiveStatus DosFormatRead(ArchiveReader* reader, void* buffer, size_t n, size_t* got);
const char* DosFormatWhy(ArchiveReader* reader);
void DosFormatClose(ArchiveReader* reader);

// Little-endian fields.
inline uint16_t Le16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
