// Building the records of a ZIP archive that brovale-zip writes.
#pragma once

#include <cstdint>
#include <string>

#include "tools/zipfile.h"

// A file of at most this size is read whole into the run's buffers and
// deflated by libdeflate in one call, about twice as fast as zlib at the same
// level and within about 1% of its size on text. A larger one is deflated the
// same way from a mapping of the file into a mapping of the archive, so that
// the run's own memory stays the same whatever the file's size; where the
// mappings cannot be had, it streams through zlib.
constexpr uint64_t kWholeFileMost = 2ull << 20;

// Fields of 32 bits hold this when the value is in the zip64 extra field.
constexpr uint32_t kZip64Mark = 0xffffffffu;

void Put16(std::string& out, uint16_t v);
void Put32(std::string& out, uint32_t v);
void Put64(std::string& out, uint64_t v);

// A local header for e; with zip64 the sizes go in a zip64 extra field (and
// the 32-bit fields hold the mark), so that they can be patched in place.
std::string LocalHeader(const ZipEntry& e, bool zip64);

// Offsets of the fields patched once the data has been written.
constexpr size_t kLocalMethodAt = 8;
constexpr size_t kLocalCrcAt = 14;
constexpr size_t kLocalCompressedAt = 18;
// In a zip64 local header: the compressed size in the extra field.
constexpr size_t kLocal64CompressedAt = 30 + 12;  // after header, field id, size and usize

// The central-directory entry for e, whose local header lies at offset; a
// zip64 extra field is added for whatever does not fit in 32 bits.
std::string CentralRecord(const ZipEntry& e, uint64_t offset);

// The end records for a directory of count entries at start, size bytes long.
std::string EndRecords(uint64_t count, uint64_t start, uint64_t size, const std::string& comment);
