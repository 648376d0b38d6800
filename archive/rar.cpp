// RAR 4 and RAR 5, read by libarchive.
#include <archive.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "archive/readers.h"

namespace {

// Recognises RAR archives of both generations, alone or behind a self-extractor's program, and
// hands the unpacking to libarchive through the kRar table. Beside libarchive's walk, Annotate
// walks the headers again through the same descriptor, to fill in the packed size, CRC, attributes
// and method. The two walks stay in step only by order: AnnotationState keeps the offset of the
// next header, so each call takes up where the last one stopped.
constexpr uint8_t kRar4Signature[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr uint8_t kRar5Signature[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};

// The table has one support slot, so both of libarchive's RAR readers are registered here.
int SupportRar(struct archive* a) {
  archive_read_support_format_rar(a);
  return archive_read_support_format_rar5(a);
}

// A RAR 5 variable-length number at p (at most 10 bytes before end); false when cut short.
bool Vint(const uint8_t*& p, const uint8_t* end, uint64_t* value) {
  *value = 0;
  // Seven bits a byte, lowest first, the top bit meaning that more follow: 0x96 0x01 gives 0x16 +
  // (1 << 7) = 150. Of a tenth byte, at shift 63, only the lowest bit still fits.
  for (int shift = 0; p < end && shift < 64; shift += 7) {
    uint8_t byte = *p++;
    *value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// The main header's volume flag, after the signature; only a main header
// whose CRC holds is believed.
bool MultiVolume(const uint8_t* head, size_t n) {
  long at = FindSignature(head, n, 0, kRar4Signature, sizeof kRar4Signature);
  if (at >= 0 && static_cast<size_t>(at) + 7 + 7 <= n) {
    const uint8_t* h = head + at + 7;  // CRC (2), type (1), flags (2), size (2)
    size_t size = Le16At(h + 5);
    // A size below 7 would make size - 2 wrap or cut the fixed fields short. The last test keeps
    // the CRC inside the bytes at hand.
    if (h[2] != 0x73 || size < 7 || static_cast<size_t>(at) + 7 + size > n) return false;
    // RAR 4 stores the low 16 bits of a CRC-32 taken from the type byte on, so the two CRC bytes
    // are left out.
    uint16_t crc = static_cast<uint16_t>(crc32(crc32(0, nullptr, 0), h + 2, static_cast<uInt>(size - 2)));
    return crc == Le16At(h) && (Le16At(h + 3) & 0x0001);
  }
  at = FindSignature(head, n, 0, kRar5Signature, sizeof kRar5Signature);
  if (at < 0 || static_cast<size_t>(at) + 12 > n) return false;
  const uint8_t* crcField = head + at + 8;
  const uint8_t* p = crcField + 4;
  const uint8_t* end = head + n;
  uint64_t size = 0, type = 0, flags = 0, skip = 0, archiveFlags = 0;
  // Checked before headerEnd is formed, which keeps it within head. The size counts from the byte
  // after itself.
  if (!Vint(p, end, &size) || size == 0 || size > static_cast<uint64_t>(end - p)) return false;
  const uint8_t* headerEnd = p + size;
  // The CRC covers the size field as well as the header it measures, hence the start right after
  // the CRC.
  uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), crcField + 4, static_cast<uInt>(headerEnd - crcField - 4)));
  if (crc != Le32At(crcField)) return false;
  if (!Vint(p, headerEnd, &type) || type != 1 || !Vint(p, headerEnd, &flags)) return false;
  // The sizes of the extra area and the data area are read only to get past them to the archive
  // flags.
  if ((flags & 0x01) && !Vint(p, headerEnd, &skip)) return false;
  if ((flags & 0x02) && !Vint(p, headerEnd, &skip)) return false;
  return Vint(p, headerEnd, &archiveFlags) && (archiveFlags & 0x0001);
}

// A self-extractor's archive starts at its signature.
size_t Start(const uint8_t* head, size_t n) {
  if (n < 2 || head[0] != 'M' || head[1] != 'Z') return 0;
  long at = FindSignature(head, n, 0, kRar4Signature, 7);
  long at5 = FindSignature(head, n, 0, kRar5Signature, 8);
  // The earlier of the two signatures wins; with neither found, at stays -1 and the start is 0.
  if (at < 0 || (at5 >= 0 && at5 < at)) at = at5;
  return at < 0 ? 0 : static_cast<size_t>(at);
}

// DOS attributes: as stored by DOS and Windows, from the mode bits on Unix.
uint32_t Attributes(uint64_t hostOs, bool windowsFamily, uint32_t stored) {
  if (windowsFamily) return stored & 0x07;
  (void)hostOs;
  // Only the owner's write bit counts: mode 0444 gives read-only (0x01), 0644 gives 0.
  return (stored & 0200) ? 0 : 0x01;
}

// RAR 4: the next file header (type 74h) from the annotation's offset on,
// passing over the other blocks. scratch[0] is 1 once the marker is passed.
void AnnotateRar4(AnnotationState* state, int fd, ArchiveEntry* entry) {
  if (!state->scratch[0]) {
    state->offset += sizeof kRar4Signature;
    state->scratch[0] = 1;
  }
  // The bound is for one call, so a long run of blocks that are not files ends the search.
  for (int blocks = 0; blocks < 1000; blocks++) {
    uint8_t h[32];
    if (!ReadFileAt(fd, state->offset, h, 7)) break;
    uint8_t type = h[2];
    uint16_t flags = Le16At(h + 3), size = Le16At(h + 5);
    // Sizes include these 7 bytes; a size of 0 would leave the offset standing still.
    if (size < 7) break;
    uint64_t add = 0;
    if (type == 0x74) {
      if (size < 32 || !ReadFileAt(fd, state->offset, h, 32)) break;
      uint64_t packed = Le32At(h + 7);
      // Large files keep the upper half of the packed size after the 32 fixed bytes: high 1 and
      // low 0 make 4294967296.
      if (flags & 0x100) {
        uint8_t high[4];
        if (!ReadFileAt(fd, state->offset + 32, high, 4)) break;
        packed |= static_cast<uint64_t>(Le32At(high)) << 32;
      }
      uint8_t hostOs = h[15], version = h[24], method = h[25];
      entry->compressedSize = packed;
      entry->crcKind = CrcKind::kCrc32;
      entry->crc = Le32At(h + 16);
      entry->attributes = Attributes(hostOs, hostOs == 0 || hostOs == 2, Le32At(h + 28));
      entry->utf8Name = (flags & 0x200) != 0;  // the name is stored in Unicode too
      char name[9] = "Stored";
      // Version 29 shows as "RAR v29"; the remainder keeps the number to two digits, within the 8
      // characters.
      if (method != 0x30) std::snprintf(name, sizeof name, "RAR v%u", version % 100);
      SetEntryMethod(entry, name);
      // The packed data follows its header, so this lands on the block the next call starts from.
      state->offset += size + packed;
      return;
    }
    if (type == 0x7B) break;  // the end of the archive
    // This flag says that data follows the block, its length in the four bytes after the common
    // seven.
    if (flags & 0x8000) {
      uint8_t more[4];
      if (!ReadFileAt(fd, state->offset + 7, more, 4)) break;
      add = Le32At(more);
    }
    state->offset += size + add;
  }
  // Reached by every break and by running out of blocks, in each case before the entry was
  // touched.
  state->lost = true;
}

// RAR 5: the next file header (type 2) from the annotation's offset on.
void AnnotateRar5(AnnotationState* state, int fd, ArchiveEntry* entry) {
  if (!state->scratch[0]) {
    state->offset += sizeof kRar5Signature;
    state->scratch[0] = 1;
  }
  for (int blocks = 0; blocks < 1000; blocks++) {
    uint8_t h[512];
    if (!ReadFileAt(fd, state->offset, h, 7)) break;
    // Near the end of the file 512 bytes may not be there, so the length is halved until a read
    // succeeds.
    size_t got = sizeof h;
    while (got > 7 && !ReadFileAt(fd, state->offset, h, got)) got /= 2;
    const uint8_t* p = h + 4;
    const uint8_t* end = h + got;
    uint64_t size = 0, type = 0, flags = 0, extra = 0, data = 0;
    if (!Vint(p, end, &size) || size == 0) break;
    // The size leaves out the CRC and its own bytes: a one-byte size of 32 makes a block of 4 + 1
    // + 32 = 37.
    uint64_t block = static_cast<uint64_t>(p - h) + size;
    if (!Vint(p, end, &type) || !Vint(p, end, &flags)) break;
    if ((flags & 0x01) && !Vint(p, end, &extra)) break;
    if ((flags & 0x02) && !Vint(p, end, &data)) break;
    if (type == 4 || type == 5) break;  // headers encrypted, or the end
    if (type == 2) {
      uint64_t fileFlags = 0, unpacked = 0, attributes = 0, compression = 0, hostOs = 0;
      if (!Vint(p, end, &fileFlags) || !Vint(p, end, &unpacked) || !Vint(p, end, &attributes)) break;
      if (fileFlags & 0x02) p += 4;  // the modification time
      uint32_t crc = 0;
      if ((fileFlags & 0x04) && p + 4 <= end) {
        crc = Le32At(p);
        p += 4;
      }
      if (!Vint(p, end, &compression) || !Vint(p, end, &hostOs)) break;
      entry->compressedSize = data;
      entry->crcKind = (fileFlags & 0x04) ? CrcKind::kCrc32 : CrcKind::kNone;
      entry->crc = crc;
      entry->attributes = Attributes(hostOs, hostOs == 0, static_cast<uint32_t>(attributes));
      // Bits 7 to 9 hold the method, 0 being stored: 0x180 >> 7 gives 3, shown as "RAR v50".
      unsigned method = (compression >> 7) & 7;
      SetEntryMethod(entry, method == 0 ? "Stored" : "RAR v50");
      state->offset += block + data;
      return;
    }
    state->offset += block + data;
  }
  state->lost = true;
}

// The index goes unused: this must be called once for each entry, in the archive's order, or the
// columns land on the wrong entries.
void Annotate(ArchiveReader* reader, size_t, ArchiveEntry* entry) {
  AnnotationState* state = LibarchiveAnnotation(reader);
  int fd = LibarchiveFd(reader);
  uint8_t signature[8];
  if (!ReadFileAt(fd, state->base, signature, sizeof signature)) {
    state->lost = true;
    return;
  }
  // The signatures part at the seventh byte, 0x01 against 0x00; whatever is not RAR 5 is walked as
  // RAR 4.
  if (std::memcmp(signature, kRar5Signature, sizeof kRar5Signature) == 0)
    AnnotateRar5(state, fd, entry);
  else
    AnnotateRar4(state, fd, entry);
}

const LibarchiveFormat kRar = {SupportRar, false, "RAR", MultiVolume, Start, Annotate, nullptr};

}  // namespace

Bid BidRar(const uint8_t* head, size_t n) {
  // Passing 7 as the size lets the signature match only at offset 0; further in, it counts only
  // behind an MZ program.
  if (n >= 7 && FindSignature(head, 7, 0, kRar4Signature, 7) == 0) return Bid::kSignature;
  if (n >= 8 && FindSignature(head, 8, 0, kRar5Signature, 8) == 0) return Bid::kSignature;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z' &&
      (FindSignature(head, n, 0, kRar4Signature, 7) >= 0 || FindSignature(head, n, 0, kRar5Signature, 8) >= 0))
    return Bid::kSelfExtractor;
  return Bid::kNo;
}

ArchiveReader* OpenRar(int fd) { return LibarchiveOpen(fd, kRar); }
