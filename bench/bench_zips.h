// The archives the archivers' benchmark works on: generated text and data,
// and one-member archives of the methods Info-ZIP zip does not write.
#pragma once

#include <cstdint>
#include <string>

// The next number of a fixed pseudo-random sequence: every run makes the same files.
uint64_t NextRandom();

// size bytes of words and line ends, about as compressible as prose.
void WriteText(const std::string& path, size_t size);

// size random bytes, which do not compress.
void WriteBinary(const std::string& path, size_t size);

// The file's size in bytes, or -1.
long long FileSize(const std::string& path);

// Writes a ZIP archive at zipPath holding the file at source as its one
// member, name, packed by method 12 (bzip2), 14 (LZMA) or 93 (zstd).
bool WriteOneMemberZip(const std::string& zipPath, const std::string& name, const std::string& source,
                       uint16_t method);
