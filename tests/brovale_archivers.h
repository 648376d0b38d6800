// Helpers for the archivers' end-to-end tests: running the programs, making
// scratch directories and laying out ZIP archives byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a run of a program left: its exit code and standard output.
struct RunResult {
  int code = -1;
  std::string out;
  long peakKb = 0;  // the program's largest resident size, in KiB
};

// Runs build/<program> with args; fileSizeLimit > 0 sets RLIMIT_FSIZE for it.
RunResult RunArchiver(const std::string& program, const std::vector<std::string>& args,
                      long fileSizeLimit = 0);

// A fresh directory under /tmp, removed with its contents by the destructor.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The names in dir, sorted, "." and ".." left out.
std::vector<std::string> ListDir(const std::string& dir);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

// Raw deflate of data, as ZIP's method 8 holds it.
std::string Deflate(const std::string& data);
uint32_t Crc(const std::string& data);

// One member of an archive laid out by BuildZip. The fields default to a
// sound stored member; tests spoil them one at a time.
struct RawMember {
  std::string name;
  std::string data;            // the bytes stored (already compressed)
  uint16_t method = 0;
  uint32_t crc = 0;            // set from plain when plain is given
  uint64_t uncompressedSize = 0;
  uint16_t madeBy = 20;        // version made by (host in the high byte)
  uint32_t externalAttr = 0x20;
  int sharesDataOf = -1;       // >= 0: the central entry points at that member's local header
};

// A stored member holding text.
RawMember Stored(const std::string& name, const std::string& text);
// A deflated member holding text.
RawMember Deflated(const std::string& name, const std::string& text);

// The archive's bytes: local records, central directory, end record.
std::string BuildZip(const std::vector<RawMember>& members);
