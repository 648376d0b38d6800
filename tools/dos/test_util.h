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


// ARC's run packing as its writer does it: three or more of a byte as the
// byte, 90h and the count; 90h itself as 90h 0.
inline Bytes PackRuns(const Bytes& data) {
  Bytes out;
  for (size_t i = 0; i < data.size();) {
    uint8_t c = data[i];
    size_t n = 1;
    while (i + n < data.size() && data[i + n] == c && n < 255) n++;
    if (c == 0x90) {
      out.push_back(0x90);
      out.push_back(0);
      i++;
    } else if (n >= 3) {
      out.insert(out.end(), {c, 0x90, static_cast<uint8_t>(n)});
      i += n;
    } else {
      out.push_back(c);
      i++;
    }
  }
  return out;
}

// ARC's crunching before version 5 (method 5, 6 or 7) as its writer did it:
// strings placed in a 4096-slot table by a hash, codes of 12 bits.
inline Bytes OldCrunch(const Bytes& original, unsigned method) {
  Bytes data = method == 5 ? original : PackRuns(original);
  std::vector<bool> used(4096);
  std::vector<uint16_t> link(4096), prefix(4096);
  std::vector<uint8_t> last(4096);
  unsigned entries = 0;
  auto hash = [&](unsigned p, unsigned f) -> unsigned {
    uint32_t sum = (p + f) & 0xffff;
    if (method == 7) return (sum * 15073u) & 0xfff;
    uint32_t x = sum | 0x800;
    return ((x * x) >> 6) & 0xfff;
  };
  auto add = [&](unsigned p, uint8_t f) {
    unsigned slot = hash(p, f);
    if (used[slot]) {
      while (link[slot]) slot = link[slot];
      unsigned free = (slot + 101) & 0xfff;
      while (used[free]) free = (free + 1) & 0xfff;
      link[slot] = static_cast<uint16_t>(free);
      slot = free;
    }
    used[slot] = true;
    link[slot] = 0;
    prefix[slot] = static_cast<uint16_t>(p);
    last[slot] = f;
    entries++;
  };
  auto find = [&](unsigned p, uint8_t f) -> int {
    for (unsigned slot = hash(p, f);; slot = link[slot]) {
      if (used[slot] && prefix[slot] == p && last[slot] == f) return static_cast<int>(slot);
      if (!used[slot] || !link[slot]) return -1;
    }
  };
  for (unsigned c = 0; c < 256; c++) add(0xffff, static_cast<uint8_t>(c));
  std::vector<unsigned> codes;
  if (!data.empty()) {
    unsigned current = static_cast<unsigned>(find(0xffff, data[0]));
    for (size_t i = 1; i < data.size(); i++) {
      int found = find(current, data[i]);
      if (found >= 0) {
        current = static_cast<unsigned>(found);
        continue;
      }
      codes.push_back(current);
      if (entries < 4096) add(current, data[i]);
      current = static_cast<unsigned>(find(0xffff, data[i]));
    }
    codes.push_back(current);
  }
  Bytes out;
  for (size_t i = 0; i < codes.size(); i += 2) {
    unsigned a = codes[i];
    out.push_back(static_cast<uint8_t>(a >> 4));
    if (i + 1 < codes.size()) {
      unsigned b = codes[i + 1];
      out.push_back(static_cast<uint8_t>((a & 15) << 4 | b >> 8));
      out.push_back(static_cast<uint8_t>(b));
    } else {
      out.push_back(static_cast<uint8_t>((a & 15) << 4));
    }
  }
  return out;
}

// One ARC entry: its 29-byte header (dated 1996-03-15 14:30) and its data.
inline Bytes ArcEntry(const char* name, uint8_t method, const Bytes& original, const Bytes& stored) {
  Bytes b = {0x1a, method};
  Bytes field = ToBytes(name);
  field.resize(13, 0);
  b.insert(b.end(), field.begin(), field.end());
  Put32(b, static_cast<uint32_t>(stored.size()));
  Put16(b, (16 << 9) | (3 << 5) | 15);
  Put16(b, (14 << 11) | (30 << 5));
  Put16(b, Crc16(0, original.data(), original.size()));
  Put32(b, static_cast<uint32_t>(original.size()));
  b.insert(b.end(), stored.begin(), stored.end());
  return b;
}
