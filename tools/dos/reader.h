// What the three readers share: little-endian fields and bounded header reads.
#pragma once

#include <cstdint>
#include <cstring>

#include "tools/dos/archive.h"

// More headers than any archive of 4 GiB could hold ends a walk as damage.
constexpr unsigned kDosMaxHeaders = 1u << 24;

inline uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads exactly n bytes at offset; false when the file is shorter.
inline bool ReadExact(DosSource& source, uint64_t offset, uint8_t* buffer, size_t n) {
  while (n > 0) {
    ptrdiff_t got = source.ReadAt(offset, buffer, n);
    if (got <= 0) return false;
    offset += static_cast<size_t>(got);
    buffer += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Copies a stored name of up to n bytes (ending at a NUL if there is one),
// with DOS's "\" made "/", cut to the longest name kept.
inline void SetName(DosEntry& entry, const uint8_t* name, size_t n) {
  size_t length = 0;
  while (length < n && name[length] != 0) length++;
  if (length > kDosNameMax) length = kDosNameMax;
  for (size_t i = 0; i < length; i++) entry.name[i] = name[i] == '\\' ? '/' : static_cast<char>(name[i]);
  entry.name[length] = 0;
  entry.nameLength = static_cast<unsigned>(length);
}

DosStatus ArjNext(DosSource& source, DosWalk& walk, DosEntry& entry);
DosStatus ArcNext(DosSource& source, DosWalk& walk, DosEntry& entry);
DosStatus ZooNext(DosSource& source, DosWalk& walk, DosEntry& entry);
bool ArjHeaderAt(const uint8_t* data, size_t n);
