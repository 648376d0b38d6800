// Archive formats beside ZIP, one reader a format, shared by the door's
// listing and the archivers so that what a caller is shown and what an
// archiver acts on are the same entries.
//
// A format is one row of kArchiveFormats (formats.cpp): its name, its
// BROVALE_FORMATS word, the extensions the file-area search offers, and its
// reader, five functions: bid on the first bytes, open, next entry, read the
// entry's data, close. Adding a format is a file holding those functions and
// one row. The code is built without exceptions or RTTI, for the door; a
// reader may allocate, and is only ever opened when the sysop enabled it.
#pragma once

#include <cstddef>
#include <cstdint>

// What a member's stored check value is.
enum class CrcKind : uint8_t {
  kNone,   // the format stores none (tar)
  kCrc16,  // a CRC-16, in the low 16 bits of crc
  kCrc32,
};

// One entry as its format's reader describes it.
struct ArchiveEntry {
  // Longer stored names are cut; the door keeps 255 characters of a name.
  static constexpr size_t kNameMax = 1023;
  char name[kNameMax + 1];  // as stored, directories separated by "/", NUL-ended
  size_t nameLength;
  uint64_t compressedSize;    // 0 where the format stores none per member
  uint64_t uncompressedSize;
  char method[9];             // the method's name, at most 8 characters, NUL-ended
  CrcKind crcKind;
  uint32_t crc;
  uint16_t dosDate, dosTime;  // the member's time, local, DOS packed; 0 when none
  uint32_t attributes;        // DOS attributes (01h read-only, 02h hidden, 04h system)
  bool directory;             // a directory: not a member, never listed or extracted
  bool link;                  // a symbolic or hard link, a device: not a member either
  bool encrypted;             // the data cannot be read without a password
  bool text;                  // the archiver judged the member text
  bool utf8Name;              // the name was stored as Unicode and is given as UTF-8
};

enum class ArchiveStatus : uint8_t {
  kOk,
  kEnd,          // no more entries
  kNotArchive,   // the file is not of this format at all
  kDamaged,      // the headers are damaged or cut short
  kEncrypted,    // headers or data need a password
  kMultiVolume,  // one volume of several: the others are not at hand
  kUnsupported,  // a method the reader cannot decode
  kDataError,    // the data is corrupt or fails its CRC or size
  kNoMemory,
  kReadError,    // the file could not be read
};

// A format's state for one open archive.
struct ArchiveReader;

// A bid: how sure a format is that the file is its own.
enum class Bid : uint8_t {
  kNo,
  kSelfExtractor,  // a program (MZ) with this format's archive inside
  kSignature,      // the format's signature where it belongs
};

struct ArchiveFormat {
  const char* name;        // as reports name it: "RAR", "7-Zip"
  const char* word;        // its BROVALE_FORMATS word: "rar"
  const char* extensions;  // the extensions the search offers, upper case, blank-separated
  // The first bytes of the file, n of them (at most kBidBytes, fewer for a short file).
  Bid (*bid)(const uint8_t* head, size_t n);
  // Opens the archive on fd, read from its start; the descriptor stays the
  // caller's. Null only when out of memory.
  ArchiveReader* (*open)(int fd);
  // The next entry: kOk with entry filled, kEnd, or why the walk is over.
  ArchiveStatus (*next)(ArchiveReader* reader, ArchiveEntry* entry);
  // The current entry's data: up to n bytes into buffer, their count in *got
  // (0 at the end of the data). kOk, or why the data cannot be read; the
  // reader has checked the stored CRC and size once *got is 0.
  ArchiveStatus (*read)(ArchiveReader* reader, void* buffer, size_t n, size_t* got);
  // Why the last call failed, in a few words for a report line.
  const char* (*why)(ArchiveReader* reader);
  void (*close)(ArchiveReader* reader);
};

// What bids look at.
constexpr size_t kBidBytes = 256 * 1024;

// Every format, ZIP first. ZIP's row only bids and names: the door's
// central-directory reader and the archivers' ZIP reader read ZIP archives
// themselves, as they always have.
extern const ArchiveFormat kArchiveFormats[];
extern const size_t kArchiveFormatCount;
constexpr size_t kZipFormat = 0;

// A set of formats: bit i for kArchiveFormats[i].
using FormatSet = uint32_t;
constexpr FormatSet kZipOnly = 1u << kZipFormat;

// Reads a BROVALE_FORMATS value: unset or empty is ZIP alone, "all" every
// format, else a comma list of words (ZIP is always in). False, with the
// offending word in bad (NUL-ended, cut to badSize - 1), when a word names
// no format.
bool ParseFormats(const char* setting, FormatSet* formats, char* bad, size_t badSize);

// The format of the file open on fd among those in formats: a format whose
// signature stands at the start, else ZIP when the file ends in a ZIP end
// record, else a self-extractor's format, else ZIP, whose reader then
// reports the file as no archive. kZipFormat without a look when formats is
// ZIP alone.
size_t DetectFormat(int fd, FormatSet formats);

// True when the file open on fd is an archive of one of formats as far as
// its contents show: a format's signature, or a ZIP end record.
bool LooksLikeArchive(int fd, FormatSet formats);

// What the first n bytes of a file, not the whole of it, show among formats.
enum class HeadShows : uint8_t {
  kNothing,      // no format's signature where it belongs
  kArchive,      // a format's signature at its place (a self-extractor is not looked for)
  kCompression,  // a compression of the whole file, which may hold a tar or anything else
};
HeadShows BidOnHead(const uint8_t* head, size_t n, FormatSet formats);

// The format whose extensions hold ext (".LZH", ".TAR.GZ"; compared without
// regard to case) among formats; -1 when none does.
int FormatOfExtension(const char* ext, FormatSet formats);

// Reads the current entry's data to its end, handing each piece to sink
// (which returns false to stop: the result is then kOk with *stopped set).
// Checks a stored CRC-32 itself and the declared size, beside what the
// reader checks.
ArchiveStatus ReadEntryData(const ArchiveFormat& format, ArchiveReader* reader, const ArchiveEntry& entry,
                            bool (*sink)(void* context, const uint8_t* data, size_t n), void* context,
                            bool* stopped);
