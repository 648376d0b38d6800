// Helpers for the DOS archive tests: archives in memory, walking and
// extracting them, and files made for the real archivers to pack.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/dos/archive.h"
#include "tools/dos/crc.h"
#include "tools/legacy/test_util.h"

struct MemorySource : DosSource {
  Bytes data;
  explicit MemorySource(Bytes bytes) : data(std::move(bytes)) {}
  ptrdiff_t ReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    if (offset >= data.size()) return 0;
    size_t take = std::min<uint64_t>(n, data.size() - offset);
    memcpy(buffer, data.data() + offset, take);
    return static_cast<ptrdiff_t>(take);
  }
  uint64_t Size() override { return data.size(); }
};

struct MemoryOut : LegacyOutput {
  Bytes data;
  bool Write(const uint8_t* buffer, size_t n) override {
    data.insert(data.end(), buffer, buffer + n);
    return true;
  }
};

// Every member up to the end or a fault; the status the walk ended with in last.
inline std::vector<DosEntry> WalkAll(MemorySource& source, DosFormat format, DosStatus& last) {
  std::vector<DosEntry> entries;
  DosWalk walk;
  DosStart(walk, format, source);
  DosEntry entry;
  while ((last = DosNext(source, walk, entry)) == DosStatus::kEntry) entries.push_back(entry);
  return entries;
}

inline DosResult ExtractTo(MemorySource& source, DosFormat format, const DosEntry& entry, Bytes& data) {
  MemoryOut out;
  DosResult result = DosExtract(source, format, entry, out);
  data = std::move(out.data);
  return result;
}

// Bytes that look like the input of a real archive, made the same every run.
struct Xorshift {
  uint32_t state = 2463534242u;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// Words of a small vocabulary: long matches, and LZW tables that fill up.
inline Bytes Words(size_t n) {
  static const char* kWords[] = {"the ", "caller ", "reads ", "a ", "member ", "of ", "an ", "archive ",
                                 "on ", "board ", "sysop ", "door ", "file ", "area ", "\r\n"};
  Xorshift r;
  std::string text;
  while (text.size() < n) text += kWords[r.Next() % 15];
  text.resize(n);
  return ToBytes(text);
}

// Every byte value, then noise.
inline Bytes AllBytes(size_t noise) {
  Bytes b;
  for (int round = 0; round < 4; round++) {
    for (int v = 0; v < 256; v++) b.push_back(static_cast<uint8_t>(v));
  }
  Xorshift r;
  while (noise-- > 0) b.push_back(static_cast<uint8_t>(r.Next() >> 11));
  return b;
}

// Noise in runs, 90h among them: what run-length packing is for.
inline Bytes Runs(size_t runs, unsigned longest) {
  Xorshift r;
  Bytes b;
  for (size_t i = 0; i < runs; i++) {
    uint8_t byte = i % 7 == 0 ? 0x90 : static_cast<uint8_t>(r.Next() >> 7);
    unsigned n = 1 + r.Next() % longest;
    b.insert(b.end(), n, byte);
  }
  return b;
}

// Noise with a run of 100 to 249 bytes in one place of 33: run-length
// packing alone gains most on it (unless the runs are of 90h, which the
// packing writes as 90h 0 each).
inline Bytes SparseRuns(size_t n) {
  Xorshift r;
  Bytes b;
  while (b.size() < n) {
    if (r.Next() % 100 < 3) {
      uint8_t byte = static_cast<uint8_t>(r.Next() >> 24);
      b.insert(b.end(), 100 + r.Next() % 150, byte == 0x90 ? 0x91 : byte);
    } else {
      b.push_back(static_cast<uint8_t>(r.Next() >> 24));
    }
  }
  return b;
}

// Numbers, one a line: few symbols and few repeats, where squeezing wins.
inline Bytes Numbers(int n) {
  std::string text;
  for (int i = 1; i <= n; i++) text += std::to_string(i) + "\n";
  return ToBytes(text);
}

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

struct ZooMember {
  const char* name;     // the 8.3 name
  uint8_t method;
  Bytes stored;         // the data as stored
  Bytes original;
  bool deleted;
  const char* longName; // type 2 entries: the long name and directory
  const char* dir;
};

// A ZOO archive laid out as its writer does: the archive header, then per
// member its directory entry and data; a last entry with next 0 ends the chain.
inline Bytes ZooArchive(const std::vector<ZooMember>& members) {
  Bytes b = ToBytes("ZOO 2.10 Archive.\x1a");
  b.resize(20, 0);
  Put32(b, 0xfdc4a7dc);  // tag
  Put32(b, 42);          // the first entry
  Put32(b, static_cast<uint32_t>(-42));
  b.push_back(2);        // version that made it
  b.push_back(0);        // needed to extract
  b.push_back(1);        // header type
  Put32(b, 0);           // archive comment
  Put16(b, 0);
  b.push_back(0);        // generations
  for (const ZooMember& m : members) {
    size_t at = b.size();
    std::string longName = m.longName ? m.longName : "";
    std::string dir = m.dir ? m.dir : "";
    size_t variable = m.longName ? 2 + longName.size() + dir.size() + 9 : 0;
    size_t entry = (m.longName ? 56 : 51) + variable;
    Put32(b, 0xfdc4a7dc);                  // tag
    b.push_back(m.longName ? 2 : 1);       // type
    b.push_back(m.method);                 // method
    Put32(b, static_cast<uint32_t>(at + entry + m.stored.size()));  // next entry
    Put32(b, static_cast<uint32_t>(at + entry));                    // data
    Put16(b, (46 << 9) | (12 << 5) | 26);  // date: 1986-12-26
    Put16(b, (10 << 11) | (45 << 5));      // time: 10:45
    Put16(b, Crc16(0, m.original.data(), m.original.size()));
    Put32(b, static_cast<uint32_t>(m.original.size()));
    Put32(b, static_cast<uint32_t>(m.stored.size()));
    b.push_back(2);                        // version that made it
    b.push_back(0);                        // needed
    b.push_back(m.deleted ? 1 : 0);        // deleted
    b.push_back(0);                        // structure
    Put32(b, 0);                           // comment
    Put16(b, 0);
    Bytes name = ToBytes(m.name);
    name.resize(13, 0);
    b.insert(b.end(), name.begin(), name.end());
    if (m.longName) {
      Put16(b, static_cast<uint32_t>(variable));  // variable part
      b.push_back(0);                              // time zone
      Put16(b, 0);                                 // entry CRC
      b.push_back(static_cast<uint8_t>(longName.size()));
      b.push_back(static_cast<uint8_t>(dir.size()));
      b.insert(b.end(), longName.begin(), longName.end());
      b.insert(b.end(), dir.begin(), dir.end());
      b.insert(b.end(), 9, 0);                     // system, attributes, versions
    }
    b.insert(b.end(), m.stored.begin(), m.stored.end());
  }
  // The entry that ends the chain.
  Put32(b, 0xfdc4a7dc);
  b.insert(b.end(), 47, 0);
  return b;
}

// "hi" in ZOO's LZW: a clear, h, i, the end, 9 bits each.
inline Bytes ZooHi() {
  BitWriter w;
  for (unsigned code : {256u, 'h' + 0u, 'i' + 0u, 257u}) w.Put(code, 9);
  return w.Finish();
}

