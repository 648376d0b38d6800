// Test support for the zipfile readers and the search: archives laid out byte
// by byte, a scratch directory, and a caller on a scripted line.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/testing.h"
#include "line/line_testing.h"

namespace ziptest {

// Little-endian fields appended in order.
struct Bytes {
  std::string data;
  Bytes& U16(uint16_t v) {
    data += static_cast<char>(v & 0xFF);
    data += static_cast<char>(v >> 8);
    return *this;
  }
  Bytes& U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    return U16(static_cast<uint16_t>(v >> 16));
  }
  Bytes& Raw(const std::string& s) {
    data += s;
    return *this;
  }
};

// What a central-directory entry says about its member, set field by field:
// Member("A.TXT").Method(8).Sizes(10, 20).
struct Member {
  std::string name;
  uint16_t flags = 0;  // general purpose
  uint16_t method = 0;
  uint16_t time = 0;  // DOS packed
  uint16_t date = 0;  // DOS packed
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t externalAttributes = 0;
  std::string extra;
  std::string comment;

  explicit Member(std::string n) : name(std::move(n)) {}
  Member& Flags(uint16_t f) { flags = f; return *this; }
  Member& Method(uint16_t m) { method = m; return *this; }
  Member& When(uint16_t dosDate, uint16_t dosTime) { date = dosDate; time = dosTime; return *this; }
  Member& Crc(uint32_t c) { crc = c; return *this; }
  Member& Sizes(uint32_t compressed, uint32_t uncompressed) {
    compressedSize = compressed;
    uncompressedSize = uncompressed;
    return *this;
  }
  Member& Attributes(uint32_t a) { externalAttributes = a; return *this; }
  Member& Extra(std::string e) { extra = std::move(e); return *this; }
  Member& Comment(std::string c) { comment = std::move(c); return *this; }
};

inline std::string CentralEntry(const Member& m) {
  return Bytes()
      .U32(0x02014B50)  // signature "PK" 01 02
      .U16(20)          // version made by
      .U16(20)          // version needed to extract
      .U16(m.flags)     // general purpose flags
      .U16(m.method)    // compression method
      .U16(m.time)      // last modification time
      .U16(m.date)      // last modification date
      .U32(m.crc)       // CRC-32
      .U32(m.compressedSize)
      .U32(m.uncompressedSize)
      .U16(static_cast<uint16_t>(m.name.size()))     // file name length
      .U16(static_cast<uint16_t>(m.extra.size()))    // extra field length
      .U16(static_cast<uint16_t>(m.comment.size()))  // file comment length
      .U16(0)                                        // disk number start
      .U16(0)                                        // internal attributes
      .U32(m.externalAttributes)                     // external attributes
      .U32(0)                                        // offset of local header (never read)
      .Raw(m.name)
      .Raw(m.extra)
      .Raw(m.comment)
      .data;
}

inline std::string EndRecord(uint32_t centralDirOffset, uint16_t entries, uint32_t centralDirSize,
                             const std::string& comment = "") {
  return Bytes()
      .U32(0x06054B50)  // signature "PK" 05 06
      .U16(0)           // number of this disk
      .U16(0)           // disk where the central directory starts
      .U16(entries)     // entries on this disk
      .U16(entries)     // entries in all
      .U32(centralDirSize)
      .U32(centralDirOffset)  // bytes 16 to 19: the only field read
      .U16(static_cast<uint16_t>(comment.size()))
      .Raw(comment)
      .data;
}

// A directory-only archive (local headers are never read): prefix, the
// entries, the end record. The stored offset counts from the start of the
// file, or from the end of the prefix when offsetFromArchive is set.
inline std::string Archive(const std::vector<Member>& members, const std::string& prefix = "",
                           const std::string& comment = "", bool offsetFromArchive = false) {
  std::string dir;
  for (const Member& m : members) dir += CentralEntry(m);
  uint32_t offset = offsetFromArchive ? 0 : static_cast<uint32_t>(prefix.size());
  return prefix + dir +
         EndRecord(offset, static_cast<uint16_t>(members.size()), static_cast<uint32_t>(dir.size()),
                   comment);
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A scripted line whose caller answers prompts: each step's keys are typed
// once its text has been sent (after the text of the step before).
class DialogueLine : public ScriptedLine {
 public:
  struct Step {
    std::string after;
    std::string keys;
  };
  std::vector<Step> steps;
  size_t nextStep = 0;
  size_t searchFrom = 0;

  void Script(std::vector<Step> s) {
    steps = std::move(s);
    nextStep = 0;
  }
  bool Finished() const { return nextStep == steps.size() && input.empty(); }

  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if (nextStep < steps.size()) {
      size_t at = sent.find(steps[nextStep].after, searchFrom);
      if (at != std::string::npos) {
        input += steps[nextStep].keys;
        searchFrom = at + steps[nextStep].after.size();
        nextStep++;
      }
    }
    return ScriptedLine::Call(function, al, port);
  }
};

// A caller on a scripted line that answers prompts, with graphics off,
// plenty of time, pages too long to prompt unless a test shortens them, and a
// scratch directory; what the door sends is read back with SentLines.
class ZipCallerTest : public ::CallerTest {
 protected:
  void SetUp() override {
    ::CallerTest::SetUp();
    char templ[] = "/tmp/brovzipXXXXXX";
    dir_ = mkdtemp(templ);
    caller.hangUpWhenIdle = false;
    HostSetFossilDriver(&caller);
    LinesPerPage = 1000;
  }
  void TearDown() override {
    ::CallerTest::TearDown();
    Shell("rm -rf '" + dir_ + "'");
  }

  // The lines the caller received since the last call, split at CR LF.
  std::vector<std::string> SentLines() {
    std::vector<std::string> lines;
    std::string& s = caller.sent;
    size_t start = 0, at;
    while ((at = s.find("\r\n", start)) != std::string::npos) {
      lines.push_back(s.substr(start, at - start));
      start = at + 2;
    }
    if (start < s.size()) lines.push_back(s.substr(start));
    s.clear();
    caller.searchFrom = 0;
    return lines;
  }

  DialogueLine caller;
  std::string dir_;
};

}  // namespace ziptest
