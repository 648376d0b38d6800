// Filling the archive that brovale-zip writes: a file added as a new
// member, deflated or stored, and a kept member's record copied as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zipfile.h"

// brovale-zip's exit codes.
constexpr int kExitOk = 0;
constexpr int kExitBadArchive = 3;  // ZIPFILE is not a sound archive; left untouched
constexpr int kExitNoMemory = 4;
constexpr int kExitNoMatch = 12;
constexpr int kExitDiskFull = 14;
constexpr int kExitCannotWrite = 15;  // ZIPFILE cannot be created or replaced
constexpr int kExitUsage = 16;
constexpr int kExitCannotRead = 18;  // a matching file cannot be read

constexpr size_t kChunk = 1 << 20;

// A failure that ends the run with its exit code and message.
struct Failure {
  int code;
  std::string message;
};

// The failure of a write, by errno: a full disk, or no way to write.
Failure WriteFailure(const std::string& what);

// A file to add: where it is and the name it takes in the archive.
struct Source {
  std::string path;
  std::string name;
};

// The archive being written: a temporary file beside ZIPFILE.
struct Output {
  int fd = -1;
  uint64_t at = 0;  // bytes written so far

  bool Write(const void* p, size_t n) {
    if (!WriteAll(fd, p, n)) return false;
    at += n;
    return true;
  }
  bool Write(const std::string& s) { return Write(s.data(), s.size()); }
};

// Copies a kept member's local record byte for byte, through buffer.
bool CopyRecord(int from, const ZipEntry& e, Output& out, std::vector<uint8_t>& buffer,
                Failure& failure);

// Adds one file as a new member at the output's end; e receives its entry.
// in and packed are chunks for a file that streams.
bool AddFile(const Source& s, Output& out, ZipEntry& e, std::vector<uint8_t>& in,
             std::vector<uint8_t>& packed, Failure& failure);
