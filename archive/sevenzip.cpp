// 7-Zip, read by libarchive. Its headers are read here as well, for what
// libarchive does not tell: each member's method, its CRC-32 and its block's
// packed size.
#include <archive.h>
#include <lzma.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/readers.h"

namespace {

constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

// libarchive keeps every entry of a 7z in memory while it walks one, about
// 230 bytes an entry however little the entry holds, and a header listing
// empty files compresses to almost nothing (100,000 of them in 18 KB): an
// archive whose header declares more entries than this (some 23 MB of
// libarchive's memory) is refused before libarchive reads it. Folders and
// the streams unpacked from them cannot outnumber the members of a sound
// archive, and are bounded alike.
constexpr uint64_t kMostMembers = 100000;
// libarchive also holds the decoded header whole, and a copy of each name
// beside it (45,000 long names in a 17 KB file took 51 MB): a header larger
// than this, decoded, is refused too.
constexpr uint64_t kMostHeader = 16ull << 20;
constexpr char kTooManyMembers[] = "more entries than 100000";
constexpr char kTooManyFolders[] = "more folders than 100000";
constexpr char kHeaderTooLarge[] = "a header larger than 16 MiB";
constexpr char kHeaderMethod[] = "a header packed by a method not read";

// Property ids of the header.
enum : uint8_t {
  kEnd = 0x00, kHeader = 0x01, kArchiveProperties = 0x02, kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04, kFilesInfo = 0x05, kPackInfo = 0x06, kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08, kSize = 0x09, kCrc = 0x0A, kFolder = 0x0B, kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D, kEmptyStream = 0x0E, kWinAttributes = 0x15, kEncodedHeader = 0x17,
};

// A cursor over header bytes; any read past the end sets bad and gives 0.
struct Bytes {
  const uint8_t* p;
  const uint8_t* end;
  bool bad = false;
  uint8_t Byte() {
    if (p >= end) {
      bad = true;
      return 0;
    }
    return *p++;
  }
  uint64_t Number() {
    uint8_t first = Byte();
    uint64_t value = 0;
    for (int i = 0, mask = 0x80; i < 8; i++, mask >>= 1) {
      if (!(first & mask)) return value | static_cast<uint64_t>(first & (mask - 1)) << (8 * i);
      value |= static_cast<uint64_t>(Byte()) << (8 * i);
    }
    return value;
  }
  uint32_t Word() {
    uint32_t v = Byte();
    v |= static_cast<uint32_t>(Byte()) << 8;
    v |= static_cast<uint32_t>(Byte()) << 16;
    return v | static_cast<uint32_t>(Byte()) << 24;
  }
  void Skip(uint64_t n) {
    if (n > static_cast<uint64_t>(end - p)) {
      bad = true;
      p = end;
    } else {
      p += n;
    }
  }
};

struct Folder {
  char method[9];
  uint64_t packed;       // its packed streams together
  uint64_t unpackStreams = 1;
  bool crcDefined = false;
  uint32_t crc = 0;
  // Only its first coder's properties are kept, for a header to be unpacked.
  uint8_t id[4];
  unsigned idSize;
  uint8_t props[5];
  unsigned propsSize;
  unsigned packStreams;
  unsigned outStreams;
  unsigned coders;
  bool encrypted;  // one of its coders is AES
};

struct Member {
  char method[9];
  uint64_t packed;
  bool crcDefined;
  uint32_t crc;
  uint32_t attributes;
};

struct Description {
  Member* members = nullptr;
  uint64_t count = 0;
};

void FreeDescription(void* data) {
  Description* d = static_cast<Description*>(data);
  std::free(d->members);
  delete d;
}

// The compressing coder's name; filters (BCJ and the like) pass.
const char* MethodName(const uint8_t* id, unsigned n) {
  static const struct {
    uint8_t id[4];
    unsigned n;
    const char* name;
  } kMethods[] = {
      {{0x00}, 1, "Stored"}, {{0x21}, 1, "LZMA2"}, {{0x03, 0x01, 0x01}, 3, "LZMA"},
      {{0x03, 0x04, 0x01}, 3, "PPMd"}, {{0x04, 0x01, 0x08}, 3, "Deflate"}, {{0x04, 0x01, 0x09}, 3, "Deflat64"},
      {{0x04, 0x02, 0x02}, 3, "BZip2"}, {{0x06, 0xF1, 0x07}, 3, "AES"},
  };
  for (const auto& m : kMethods)
    if (n >= m.n && std::memcmp(id, m.id, m.n) == 0) return m.name;
  return nullptr;
}

void Digests(Bytes& b, uint64_t n, bool* defined, uint32_t* crcs) {
  uint8_t all = b.Byte();
  uint8_t bits = 0;
  for (uint64_t i = 0; i < n && !b.bad; i++) {
    if (!all && i % 8 == 0) bits = b.Byte();
    defined[i] = all || (bits & (0x80 >> (i % 8)));
  }
  for (uint64_t i = 0; i < n && !b.bad; i++) crcs[i] = defined[i] ? b.Word() : 0;
}

struct Streams {
  uint64_t packPos = 0;
  uint64_t packCount = 0;
  uint64_t* packSizes = nullptr;
  uint64_t folderCount = 0;
  Folder* folders = nullptr;
  uint64_t* unpackSizes = nullptr;  // of each folder's last out stream
  uint64_t subCount = 0;
  bool* subDefined = nullptr;
  uint32_t* subCrcs = nullptr;
  const char* refused = nullptr;  // a count past its bound, why the archive is refused
  ~Streams() {
    std::free(packSizes);
    delete[] folders;
    std::free(unpackSizes);
    delete[] subDefined;
    delete[] subCrcs;
  }
};

bool ReadFolder(Bytes& b, Folder& f) {
  uint64_t coders = b.Number(), inTotal = 0, outTotal = 0;
  if (coders == 0 || coders > 64) return false;
  std::strcpy(f.method, "7z");
  f.coders = static_cast<unsigned>(coders);
  f.encrypted = false;
  bool named = false;
  for (uint64_t c = 0; c < coders && !b.bad; c++) {
    uint8_t flags = b.Byte();
    unsigned idSize = flags & 0x0F;
    uint8_t id[16] = {};
    for (unsigned i = 0; i < idSize; i++) id[i] = b.Byte();
    uint64_t in = 1, out = 1;
    if (flags & 0x10) {
      in = b.Number();
      out = b.Number();
    }
    inTotal += in;
    outTotal += out;
    uint64_t propsSize = (flags & 0x20) ? b.Number() : 0;
    if (c == 0) {
      f.idSize = idSize > 4 ? 4 : idSize;
      std::memcpy(f.id, id, f.idSize);
      f.propsSize = propsSize <= 5 ? static_cast<unsigned>(propsSize) : 0;
      for (unsigned i = 0; i < f.propsSize; i++) f.props[i] = b.p + i < b.end ? b.p[i] : 0;
    }
    b.Skip(propsSize);
    const char* name = MethodName(id, idSize);
    if (name && std::strcmp(name, "AES") == 0) f.encrypted = true;
    if (name && !named) {
      std::strcpy(f.method, name);
      named = true;
    }
  }
  // Every out stream but the last is bound to an in stream: more of them
  // than in streams is no folder (and would leave a negative count of packed
  // streams, read on without end).
  if (outTotal == 0 || outTotal > 64 || inTotal > 64 || outTotal - 1 > inTotal) return false;
  for (uint64_t i = 0; i + 1 < outTotal; i++) {
    b.Number();
    b.Number();
  }
  uint64_t packed = inTotal - (outTotal - 1);
  if (packed > 1)
    for (uint64_t i = 0; i < packed; i++) b.Number();
  f.packStreams = static_cast<unsigned>(packed);
  f.outStreams = static_cast<unsigned>(outTotal);
  return !b.bad;
}

bool ReadStreams(Bytes& b, Streams& s) {
  for (uint8_t id = b.Byte(); id != kEnd && !b.bad; id = b.Byte()) {
    if (id == kPackInfo) {
      // One of each record: a second would take the place of the first's tables.
      if (s.packSizes) return false;
      s.packPos = b.Number();
      s.packCount = b.Number();
      // Up to four packed streams feed one folder.
      if (s.packCount > kMostMembers * 4) {
        s.refused = kTooManyFolders;
        return false;
      }
      s.packSizes = static_cast<uint64_t*>(std::calloc(s.packCount + 1, sizeof(uint64_t)));
      if (!s.packSizes) return false;
      for (uint8_t sub = b.Byte(); sub != kEnd && !b.bad; sub = b.Byte()) {
        if (sub == kSize) {
          for (uint64_t i = 0; i < s.packCount; i++) s.packSizes[i] = b.Number();
        } else if (sub == kCrc) {
          bool* defined = new (std::nothrow) bool[s.packCount + 1];
          uint32_t* crcs = new (std::nothrow) uint32_t[s.packCount + 1];
          if (defined && crcs) Digests(b, s.packCount, defined, crcs);
          delete[] defined;
          delete[] crcs;
          if (!defined || !crcs) return false;
        } else {
          return false;
        }
      }
    } else if (id == kUnpackInfo) {
      if (s.folders || s.unpackSizes || b.Byte() != kFolder) return false;
      s.folderCount = b.Number();
      if (s.folderCount > kMostMembers) {
        s.refused = kTooManyFolders;
        return false;
      }
      if (b.Byte() != 0) return false;
      s.folders = new (std::nothrow) Folder[s.folderCount + 1];
      s.unpackSizes = static_cast<uint64_t*>(std::calloc(s.folderCount + 1, sizeof(uint64_t)));
      if (!s.folders || !s.unpackSizes) return false;
      uint64_t pack = 0;
      for (uint64_t i = 0; i < s.folderCount; i++) {
        if (!ReadFolder(b, s.folders[i])) return false;
        s.folders[i].packed = 0;
        for (unsigned k = 0; k < s.folders[i].packStreams && pack < s.packCount; k++) s.folders[i].packed += s.packSizes[pack++];
      }
      if (b.Byte() != kCodersUnpackSize) return false;
      for (uint64_t i = 0; i < s.folderCount; i++)
        for (unsigned k = 0; k < s.folders[i].outStreams; k++) s.unpackSizes[i] = b.Number();
      for (uint8_t sub = b.Byte(); sub != kEnd && !b.bad; sub = b.Byte()) {
        if (sub != kCrc) return false;
        bool* defined = new (std::nothrow) bool[s.folderCount + 1];
        uint32_t* crcs = new (std::nothrow) uint32_t[s.folderCount + 1];
        if (defined && crcs) {
          Digests(b, s.folderCount, defined, crcs);
          for (uint64_t i = 0; i < s.folderCount; i++) {
            s.folders[i].crcDefined = defined[i];
            s.folders[i].crc = crcs[i];
          }
        }
        delete[] defined;
        delete[] crcs;
        if (!defined || !crcs) return false;
      }
    } else if (id == kSubStreamsInfo) {
      for (uint8_t sub = b.Byte(); sub != kEnd && !b.bad; sub = b.Byte()) {
        if (sub == kNumUnpackStream) {
          uint64_t total = 0;
          for (uint64_t i = 0; i < s.folderCount && !b.bad; i++) {
            s.folders[i].unpackStreams = b.Number();
            total += s.folders[i].unpackStreams > kMostMembers ? kMostMembers + 1 : s.folders[i].unpackStreams;
            if (total > kMostMembers) {
              s.refused = kTooManyMembers;
              return false;
            }
          }
        } else if (sub == kSize) {
          for (uint64_t i = 0; i < s.folderCount; i++)
            for (uint64_t k = 1; k < s.folders[i].unpackStreams && !b.bad; k++) b.Number();
        } else if (sub == kCrc) {
          uint64_t n = 0;
          for (uint64_t i = 0; i < s.folderCount; i++)
            if (!(s.folders[i].unpackStreams == 1 && s.folders[i].crcDefined)) n += s.folders[i].unpackStreams;
          if (n > kMostMembers) {
            s.refused = kTooManyMembers;
            return false;
          }
          if (s.subDefined) return false;
          s.subCount = n;
          s.subDefined = new (std::nothrow) bool[n + 1];
          s.subCrcs = new (std::nothrow) uint32_t[n + 1];
          if (!s.subDefined || !s.subCrcs) return false;
          Digests(b, n, s.subDefined, s.subCrcs);
        } else {
          return false;
        }
      }
    } else {
      return false;
    }
  }
  return !b.bad;
}

// Unpacks an encoded header: one folder of LZMA or LZMA2 over one packed
// stream. *refused says why when the header passes its bound.
uint8_t* Unpack(int fd, uint64_t base, const Streams& s, size_t* size, const char** refused) {
  // Nothing libarchive could decode either, or an encrypted header, which
  // libarchive refuses itself before it reads what the header lists.
  if (s.folderCount < 1 || s.packCount < 1 || s.folders[0].encrypted) return nullptr;
  const Folder& f = s.folders[0];
  uint64_t packed = s.packSizes[0], unpacked = s.unpackSizes[0];
  if (packed > kMostHeader || unpacked > kMostHeader) {
    *refused = kHeaderTooLarge;
    return nullptr;
  }
  if (unpacked == 0) return nullptr;
  lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  bool copy = f.idSize == 1 && f.id[0] == 0x00;
  if (f.idSize == 3 && f.id[0] == 0x03 && f.id[1] == 0x01 && f.id[2] == 0x01) filters[0].id = LZMA_FILTER_LZMA1;
  else if (f.idSize == 1 && f.id[0] == 0x21) filters[0].id = LZMA_FILTER_LZMA2;
  // libarchive decodes a header packed by any method it knows, and then
  // holds whatever the header lists: a header that cannot be decoded here
  // cannot be counted, and is refused. 7-Zip packs its headers with LZMA.
  if (s.folderCount != 1 || f.packStreams != 1 || f.coders != 1 ||
      (!copy && filters[0].id == LZMA_VLI_UNKNOWN) || (copy && packed != unpacked)) {
    *refused = kHeaderMethod;
    return nullptr;
  }
  uint8_t* in = static_cast<uint8_t*>(std::malloc(packed + 1));
  if (copy) {
    if (in && ReadFileAt(fd, base + 32 + s.packPos, in, packed)) {
      *size = unpacked;
      return in;
    }
    std::free(in);
    return nullptr;
  }
  if (lzma_properties_decode(&filters[0], nullptr, f.props, f.propsSize) != LZMA_OK) return nullptr;
  uint8_t* out = static_cast<uint8_t*>(std::malloc(unpacked));
  bool ok = in && out && ReadFileAt(fd, base + 32 + s.packPos, in, packed);
  if (ok) {
    // Decoded to the known size and no further: a stream without an end
    // marker has nothing after it to decode.
    lzma_stream z = LZMA_STREAM_INIT;
    ok = lzma_raw_decoder(&z, filters) == LZMA_OK;
    z.next_in = in;
    z.avail_in = packed;
    z.next_out = out;
    z.avail_out = unpacked;
    while (ok && z.avail_out > 0) {
      lzma_ret r = lzma_code(&z, LZMA_FINISH);
      if (r == LZMA_STREAM_END) break;
      ok = r == LZMA_OK && (z.avail_in > 0 || z.avail_out == 0);
    }
    ok = ok && z.avail_out == 0;
    lzma_end(&z);
  }
  std::free(filters[0].options);
  std::free(in);
  if (!ok) {
    std::free(out);
    return nullptr;
  }
  *size = unpacked;
  return out;
}

// Reads the files' part and lays each file's columns out in d.
bool ReadFiles(Bytes& b, const Streams& s, Description* d, const char** refused) {
  uint64_t files = b.Number();
  if (files > kMostMembers) {
    *refused = kTooManyMembers;
    return false;
  }
  bool* empty = new (std::nothrow) bool[files + 1]();
  uint32_t* attributes = new (std::nothrow) uint32_t[files + 1]();
  d->members = static_cast<Member*>(std::calloc(files + 1, sizeof(Member)));
  bool ok = empty && attributes && d->members;
  for (uint64_t type = ok ? b.Number() : 0; ok && type != 0 && !b.bad; type = b.Number()) {
    uint64_t size = b.Number();
    if (size > static_cast<uint64_t>(b.end - b.p)) {
      ok = false;
      break;
    }
    Bytes property{b.p, b.p + size};
    if (type == kEmptyStream) {
      uint8_t bits = 0;
      for (uint64_t i = 0; i < files; i++) {
        if (i % 8 == 0) bits = property.Byte();
        empty[i] = bits & (0x80 >> (i % 8));
      }
    } else if (type == kWinAttributes) {
      uint8_t all = property.Byte();
      bool* defined = new (std::nothrow) bool[files + 1];
      if (!defined) ok = false;
      uint8_t bits = 0;
      for (uint64_t i = 0; ok && i < files; i++) {
        if (!all && i % 8 == 0) bits = property.Byte();
        defined[i] = all || (bits & (0x80 >> (i % 8)));
      }
      if (ok && property.Byte() == 0)
        for (uint64_t i = 0; i < files; i++) attributes[i] = defined[i] ? property.Word() : 0;
      delete[] defined;
    }
    b.Skip(size);
  }
  if (ok) {
    uint64_t folder = 0, inFolder = 0, sub = 0;
    for (uint64_t i = 0; i < files; i++) {
      Member& m = d->members[i];
      m.attributes = attributes[i] & 0x07;
      std::strcpy(m.method, "Stored");
      if (empty[i]) continue;
      while (folder < s.folderCount && inFolder >= s.folders[folder].unpackStreams) {
        folder++;
        inFolder = 0;
      }
      if (folder >= s.folderCount) break;
      const Folder& f = s.folders[folder];
      std::strcpy(m.method, f.method);
      m.packed = inFolder == 0 ? f.packed : 0;
      if (f.unpackStreams == 1 && f.crcDefined) {
        m.crcDefined = true;
        m.crc = f.crc;
      } else if (sub < s.subCount) {
        m.crcDefined = s.subDefined[sub];
        m.crc = s.subCrcs[sub];
        sub++;
      }
      inFolder++;
    }
    d->count = files;
  }
  delete[] empty;
  delete[] attributes;
  return ok;
}

// Reads the whole header once; null when it cannot be read, with *refused
// saying why when it declares more than libarchive may be given.
Description* Describe(int fd, uint64_t base, const char** refused) {
  uint8_t start[32];
  if (!ReadFileAt(fd, base, start, sizeof start)) return nullptr;
  uint64_t offset = Le32At(start + 12) | static_cast<uint64_t>(Le32At(start + 16)) << 32;
  uint64_t size = Le32At(start + 20) | static_cast<uint64_t>(Le32At(start + 24)) << 32;
  if (size > kMostHeader) *refused = kHeaderTooLarge;
  if (size == 0 || size > kMostHeader) return nullptr;
  uint8_t* header = static_cast<uint8_t*>(std::malloc(size));
  if (!header || !ReadFileAt(fd, base + 32 + offset, header, size)) {
    std::free(header);
    return nullptr;
  }
  size_t length = size;
  if (header[0] == kEncodedHeader) {
    Bytes b{header + 1, header + length};
    Streams s;
    uint8_t* unpacked = ReadStreams(b, s) ? Unpack(fd, base, s, &length, refused) : nullptr;
    if (s.refused) *refused = s.refused;
    std::free(header);
    header = unpacked;
    if (!header) return nullptr;
  }
  Description* d = new (std::nothrow) Description;
  Bytes b{header + 1, header + length};
  bool ok = d && header[0] == kHeader;
  Streams s;
  for (uint8_t id = ok ? b.Byte() : uint8_t{kEnd}; ok && id != kEnd && !b.bad; id = b.Byte()) {
    if (id == kArchiveProperties) {
      for (uint64_t type = b.Number(); type != 0 && !b.bad; type = b.Number()) b.Skip(b.Number());
    } else if (id == kAdditionalStreamsInfo) {
      Streams ignored;
      ok = ReadStreams(b, ignored);
      if (ignored.refused) *refused = ignored.refused;
    } else if (id == kMainStreamsInfo) {
      ok = ReadStreams(b, s);
      if (s.refused) *refused = s.refused;
    } else if (id == kFilesInfo) {
      ok = ReadFiles(b, s, d, refused);
      break;
    } else {
      ok = false;
    }
  }
  std::free(header);
  if (!ok || b.bad) {
    if (d) FreeDescription(d);
    return nullptr;
  }
  return d;
}

// The index-th member's columns, from the header Implausible read.
void Annotate(ArchiveReader* reader, size_t index, ArchiveEntry* entry) {
  AnnotationState* state = LibarchiveAnnotation(reader);
  Description* d = static_cast<Description*>(state->data);
  if (!d || index >= d->count) {
    state->lost = true;
    return;
  }
  const Member& m = d->members[index];
  SetEntryMethod(entry, m.method);
  entry->compressedSize = m.packed;
  entry->crcKind = m.crcDefined ? CrcKind::kCrc32 : CrcKind::kNone;
  entry->crc = m.crc;
  entry->attributes |= m.attributes;
}

// A self-extractor's archive starts at its signature.
size_t Start(const uint8_t* head, size_t n) {
  if (n < 2 || head[0] != 'M' || head[1] != 'Z') return 0;
  long at = FindSignature(head, n, 0, kSignature, sizeof kSignature);
  return at < 0 ? 0 : static_cast<size_t>(at);
}

// The start header names where the header lies and how long it is: both
// must fall inside the file. The header itself, read here once for the
// annotations, must declare no more members, and decode to no more bytes,
// than libarchive may hold in memory. A header this reading cannot follow
// is left to libarchive to judge.
const char* Implausible(ArchiveReader* reader) {
  int fd = LibarchiveFd(reader);
  AnnotationState* state = LibarchiveAnnotation(reader);
  uint64_t base = state->base;
  uint8_t start[32];
  struct stat st;
  if (!ReadFileAt(fd, base, start, sizeof start) || fstat(fd, &st) != 0) return nullptr;
  uint64_t offset = Le32At(start + 12) | static_cast<uint64_t>(Le32At(start + 16)) << 32;
  uint64_t size = Le32At(start + 20) | static_cast<uint64_t>(Le32At(start + 24)) << 32;
  uint64_t room = static_cast<uint64_t>(st.st_size) > base + 32 ? static_cast<uint64_t>(st.st_size) - base - 32 : 0;
  if (offset > room || size > room - offset) return "the header lies past the end of the file";
  const char* refused = nullptr;
  state->data = Describe(fd, base, &refused);
  state->freeData = FreeDescription;
  if (!state->data) state->lost = true;
  return refused;
}

const LibarchiveFormat k7z = {archive_read_support_format_7zip, false, "7z", nullptr, Start, Annotate, Implausible};

}  // namespace

Bid Bid7z(const uint8_t* head, size_t n) {
  if (n >= 6 && FindSignature(head, 6, 0, kSignature, 6) == 0) return Bid::kSignature;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z' && FindSignature(head, n, 0, kSignature, 6) >= 0)
    return Bid::kSelfExtractor;
  return Bid::kNo;
}

ArchiveReader* Open7z(int fd) { return LibarchiveOpen(fd, k7z); }
