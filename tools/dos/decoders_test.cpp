// The decoders on streams made by hand or by a small encoder here, where no
// archiver at hand writes them; the real archives are in archives_test.cpp.
#include "tools/dos/decoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "tools/dos/crc.h"
#include "tools/dos/test_util.h"
#include "tools/legacy/test_util.h"

namespace {

using Decode = LegacyResult (*)(uint64_t, uint64_t, LegacyInput&, LegacyOutput&);

LegacyResult DecodeAll(Decode decode, const Bytes& data, uint64_t size, Bytes& out, size_t step = 1000) {
  MemoryInput in(data, step);
  MemoryOutput sink;
  LegacyResult result = decode(data.size(), size, in, sink);
  out = sink.data;
  return result;
}

struct PackedCase {
  const char* what;
  Bytes packed;
  const char* expected;  // nullptr: a data error
};

// ARC's run-length packing, byte by byte.
const PackedCase kPacked[] = {
    {"plain bytes", {'a', 'b', 'c'}, "abc"},
    {"a run: the byte, 90h, the count in all", {'a', 0x90, 5, 'b'}, "aaaaab"},
    {"90h 0 is 90h itself", {'a', 0x90, 0, 'b'}, "a\x90" "b"},
    // The marker written as itself is not the byte a count repeats.
    {"a run after 90h 0 repeats the byte before", {'a', 0x90, 0, 0x90, 3}, "a\x90" "aa"},
    {"a count of 1 adds nothing", {'a', 0x90, 1, 'b'}, "ab"},
    {"a run with no byte before it", {0x90, 4}, nullptr},
    {"a run past the declared size", {'a', 0x90, 200}, nullptr},
    {"data that ends too soon", {'a', 0x90}, nullptr},
};

TEST(DosDecodersTest, Rle90Cases) {
  for (const PackedCase& c : kPacked) {
    SCOPED_TRACE(c.what);
    Bytes out;
    std::string expected = c.expected ? c.expected : "";
    uint64_t size = c.expected ? expected.size() : 10;
    LegacyResult result = DecodeAll(DecodeRle90, c.packed, size, out);
    if (c.expected) {
      EXPECT_EQ(result, LegacyResult::kOk);
      EXPECT_EQ(out, ToBytes(expected));
    } else {
      EXPECT_EQ(result, LegacyResult::kDataError);
    }
  }
}

// A squeezed stream: the node count, the nodes, then the codes low bit first.
Bytes Squeezed(const std::vector<int16_t>& nodes, const std::vector<std::pair<uint32_t, unsigned>>& codes) {
  BitWriter w;
  w.Put(static_cast<uint32_t>(nodes.size() / 2), 16);
  for (int16_t n : nodes) w.Put(static_cast<uint16_t>(n), 16);
  for (auto [code, bits] : codes) w.Put(code, bits);
  return w.Finish();
}

TEST(DosDecodersTest, SqueezeTrees) {
  // Node 0: 0 goes to leaf 'a', 1 to node 1; node 1: 0 is 'b', 1 the end.
  std::vector<int16_t> tree = {-('a' + 1), 1, -('b' + 1), -257};
  Bytes out;
  // a b a, the end: bits 0, 10, 0, 11 (first bit lowest).
  EXPECT_EQ(DecodeAll(DecodeSqueeze, Squeezed(tree, {{0, 1}, {1, 2}, {0, 1}, {3, 2}}), 3, out), LegacyResult::kOk);
  EXPECT_EQ(out, ToBytes("aba"));
  // The decoded bytes are packed runs: a, 90h, 4 is aaaa.
  std::vector<int16_t> runs = {-('a' + 1), 1, -(0x90 + 1), 2, -(4 + 1), -257};
  EXPECT_EQ(DecodeAll(DecodeSqueeze, Squeezed(runs, {{0, 1}, {1, 2}, {3, 3}, {7, 3}}), 4, out), LegacyResult::kOk);
  EXPECT_EQ(out, ToBytes("aaaa"));
  // Damage: a child pointing past the nodes; an end before the declared size.
  EXPECT_EQ(DecodeAll(DecodeSqueeze, Squeezed({-('a' + 1), 5}, {{0, 1}}), 1, out), LegacyResult::kDataError);
  EXPECT_EQ(DecodeAll(DecodeSqueeze, Squeezed(tree, {{0, 1}, {3, 2}}), 3, out), LegacyResult::kDataError);
  // A tree that loops on itself runs out of input, and ends.
  EXPECT_EQ(DecodeAll(DecodeSqueeze, Squeezed({0, 0}, {{0, 8}}), 3, out), LegacyResult::kDataError);
}

// ZOO's LZW as its writer makes it: a clear first, codes of 9 bits growing to
// 13 as the table fills, a clear when it is full, 257 at the end.
Bytes ZooLzw(const Bytes& data) {
  BitWriter w;
  unsigned width = 9, next = 258;
  std::map<std::pair<unsigned, uint8_t>, unsigned> table;
  w.Put(256, width);
  if (data.empty()) {
    w.Put(257, width);
    return w.Finish();
  }
  unsigned current = data[0];
  for (size_t i = 1; i < data.size(); i++) {
    auto found = table.find({current, data[i]});
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    w.Put(current, width);
    table[{current, data[i]}] = next++;
    // The reader adds each entry a code later, so it widens a code later too.
    if (next > (1u << width) && width < 13) width++;
    if (next == 8192) {
      w.Put(256, width);
      table.clear();
      width = 9;
      next = 258;
    }
    current = data[i];
  }
  w.Put(current, width);
  w.Put(257, width);
  return w.Finish();
}

TEST(DosDecodersTest, ZooLzwRoundTrips) {
  struct Input {
    const char* what;
    Bytes data;
  };
  const Input inputs[] = {
      {"empty", {}},
      {"one byte", {'x'}},
      {"a string that repeats itself at once (the code being defined)", ToBytes("abababababababab")},
      {"every byte value", AllBytes(3000)},
      {"enough to fill the table and clear it", Words(300000)},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.what);
    Bytes packed = ZooLzw(input.data);
    for (size_t step : {size_t{1}, size_t{4096}}) {
      Bytes out;
      ASSERT_EQ(DecodeAll(DecodeZooLzw, packed, input.data.size(), out, step), LegacyResult::kOk);
      EXPECT_TRUE(out == input.data);
    }
    // Shorter than declared, and every cut of the stream, end as data errors.
    Bytes out;
    EXPECT_EQ(DecodeAll(DecodeZooLzw, packed, input.data.size() + 1, out), LegacyResult::kDataError);
    if (!input.data.empty() && packed.size() < 5000) {
      for (size_t n = 0; n + 2 < packed.size(); n++) {
        Bytes cut(packed.begin(), packed.begin() + n);
        EXPECT_NE(DecodeAll(DecodeZooLzw, cut, input.data.size(), out), LegacyResult::kOk);
      }
    }
  }
  Bytes out;
  // A code beyond the one being defined.
  BitWriter w;
  for (unsigned code : {256u, 'a' + 0u, 300u}) w.Put(code, 9);
  EXPECT_EQ(DecodeAll(DecodeZooLzw, w.Finish(), 5, out), LegacyResult::kDataError);
}

// lh5 (ZOO's method 2) is LHA's -lh5-: members of an archive made by
// Debian's lha decode through the same decoder ZOO's use.
TEST(DosDecodersTest, Lh5MembersOfARealLhaArchive) {
  if (system("command -v lha >/dev/null 2>&1") != 0) GTEST_SKIP() << "lha is not installed";
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/dosarc-lh5-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir.data()));
  struct Input {
    const char* name;
    Bytes data;
  };
  const Input inputs[] = {{"words.txt", Words(200000)}, {"bytes.bin", AllBytes(20000)}, {"runs.dat", Runs(4000, 300)}};
  std::string names;
  for (const Input& input : inputs) {
    std::ofstream(dir + "/" + input.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data.data()), static_cast<std::streamsize>(input.data.size()));
    names += std::string(" ") + input.name;
  }
  ASSERT_EQ(system(("cd " + dir + " && lha co52 t.lzh" + names + " >/dev/null 2>&1").c_str()), 0);
  std::ifstream file(dir + "/t.lzh", std::ios::binary);
  Bytes lzh((std::istreambuf_iterator<char>(file)), {});
  system(("rm -rf " + dir).c_str());
  // Level-2 headers: total header size, "-lh5-", packed and original sizes, CRC-16 at 21.
  size_t at = 0;
  int members = 0;
  while (at + 24 < lzh.size() && Le(lzh, at, 2) != 0) {
    size_t header = Le(lzh, at, 2);
    std::string method(lzh.begin() + at + 2, lzh.begin() + at + 7);
    uint32_t packed = Le(lzh, at + 7, 4), size = Le(lzh, at + 11, 4);
    uint16_t crc = static_cast<uint16_t>(Le(lzh, at + 21, 2));
    Bytes data(lzh.begin() + at + header, lzh.begin() + at + header + packed);
    at += header + packed;
    if (method != "-lh5-") continue;
    members++;
    MemoryInput in(data, 777);
    MemoryOutput out;
    ASSERT_EQ(DecodeLzh(14, 4, data.size(), size, in, out), LegacyResult::kOk);
    EXPECT_EQ(Crc16(0, out.data.data(), out.data.size()), crc);
    // Cut short, it is a data error.
    MemoryInput cut(data, 777);
    MemoryOutput rest;
    EXPECT_EQ(DecodeLzh(14, 4, data.size() / 2, size, cut, rest), LegacyResult::kDataError);
  }
  EXPECT_EQ(members, 3);
}

}  // namespace
