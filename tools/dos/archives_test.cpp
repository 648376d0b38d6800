// ARJ and ARC archives made on the spot by Debian's arj and arc, read back
// member by member; hand-made ZOO archives; damaged copies of each.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "tools/dos/crc.h"
#include "tools/dos/test_util.h"

namespace {

struct File {
  std::string name;
  Bytes data;
};

// What every archive holds: text, every byte value, an empty and a one-byte
// file, noise in runs, and a file large enough to fill the LZW tables.
std::vector<File> Files(bool longNames) {
  std::vector<File> files = {
      {"TEXT.TXT", Words(20000)},
      {"ALLBYTES.BIN", AllBytes(6000)},
      {"EMPTY.TXT", {}},
      {"ONE.TXT", {'x'}},
      {"RUNS.DAT", Runs(3000, 40)},
      {"PACK.DAT", SparseRuns(20000)},
      {"NUMBERS.TXT", Numbers(3000)},
      {"BIG.TXT", Words(400000)},
      {"\x84" "BER.TXT", ToBytes("CP437 name\r\n")},
  };
  if (longNames) files.push_back({"a rather long name, as Windows archivers stored them.text", ToBytes("long\n")});
  return files;
}

std::string TempDir() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dosarc-XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made ? made : "";
}

Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

bool Have(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

// Packs the files with command (run in their directory, archive name last
// but for the files) and returns the archive.
Bytes Pack(const std::vector<File>& files, const std::string& command, const std::string& archive) {
  std::string dir = TempDir();
  std::string names;
  for (const File& f : files) {
    std::ofstream(dir + "/" + f.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data.data()), static_cast<std::streamsize>(f.data.size()));
    names += " '" + f.name + "'";
    // 1996-03-15 14:30 local time: DOS date 206Fh, time 73C0h.
    struct tm t = {};
    t.tm_year = 96;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 14;
    t.tm_min = 30;
    t.tm_isdst = -1;
    struct timeval times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
    utimes((dir + "/" + f.name).c_str(), times);
  }
  std::string run = "cd '" + dir + "' && " + command + " " + archive + names + " >/dev/null 2>&1";
  EXPECT_EQ(system(run.c_str()), 0) << run;
  Bytes bytes = ReadFile(dir + "/" + archive);
  system(("rm -rf '" + dir + "'").c_str());
  return bytes;
}

struct Maker {
  const char* what;
  const char* program;
  const char* command;
  const char* archive;
  DosFormat format;
  std::set<uint8_t> methods;  // the methods the archive must show, so each is tested
};

const Maker kMakers[] = {
    {"arj stored", "arj", "arj a -m0 -y", "T.ARJ", DosFormat::kArj, {0}},
    {"arj method 1", "arj", "arj a -m1 -y", "T.ARJ", DosFormat::kArj, {1}},
    {"arj method 2", "arj", "arj a -m2 -y", "T.ARJ", DosFormat::kArj, {2}},
    {"arj method 3", "arj", "arj a -m3 -y", "T.ARJ", DosFormat::kArj, {3}},
    {"arj method 4", "arj", "arj a -m4 -y", "T.ARJ", DosFormat::kArj, {4}},
    // arc chooses per file: storing, packing, squeezing, crunching or (q) squashing.
    {"arc", "arc", "arc aw", "T.ARC", DosFormat::kArc, {2, 3, 4, 8}},
    {"arc squashing", "arc", "arc awq", "T.PAK", DosFormat::kArc, {9}},
};

Bytes Make(const Maker& m) {
  return Pack(Files(m.format == DosFormat::kArj), m.command, m.archive);
}

TEST(DosArchivesTest, RealArchivesDecodeByteForByte) {
  for (const Maker& m : kMakers) {
    SCOPED_TRACE(m.what);
    if (!Have(m.program)) GTEST_SKIP() << m.program << " is not installed";
    MemorySource source(Make(m));
    DosFormat sniffed;
    ASSERT_TRUE(DosSniff(source.data.data(), source.data.size(), sniffed));
    EXPECT_EQ(sniffed, m.format);
    DosStatus last;
    std::vector<DosEntry> entries = WalkAll(source, m.format, last);
    EXPECT_EQ(last, DosStatus::kEnd);
    std::vector<File> files = Files(m.format == DosFormat::kArj);
    ASSERT_EQ(entries.size(), files.size());
    std::set<uint8_t> methods;
    for (const DosEntry& e : entries) {
      SCOPED_TRACE(e.name);
      methods.insert(e.method);
      auto f = std::find_if(files.begin(), files.end(),
                            [&](const File& file) { return strcasecmp(file.name.c_str(), e.name) == 0; });
      ASSERT_NE(f, files.end());
      EXPECT_EQ(e.size, f->data.size());
      EXPECT_EQ(e.date, 0x206f);
      EXPECT_EQ(e.time, 0x73c0);
      Bytes data;
      ASSERT_EQ(ExtractTo(source, m.format, e, data), DosResult::kOk);
      EXPECT_TRUE(data == f->data);
    }
    for (uint8_t method : m.methods) EXPECT_TRUE(methods.count(method)) << "method " << int{method};
  }
}

// Walks a damaged archive and extracts what it lists: nothing may crash, and
// where intact is true a member reported sound must be the original.
void ExpectCleanEnd(MemorySource& source, DosFormat format, const std::map<std::string, Bytes>& originals,
                    bool intact) {
  DosStatus last;
  std::vector<DosEntry> entries = WalkAll(source, format, last);
  ASSERT_NE(last, DosStatus::kEntry);
  for (const DosEntry& e : entries) {
    Bytes data;
    DosResult result = ExtractTo(source, format, e, data);
    ASSERT_LE(data.size(), e.size);
    if (result == DosResult::kOk && intact) {
      auto original = originals.find(e.name);
      ASSERT_TRUE(original != originals.end() && original->second == data) << e.name;
    }
  }
}

TEST(DosArchivesTest, TruncatedAndBitFlippedArchivesEndCleanly) {
  for (const Maker& m : kMakers) {
    SCOPED_TRACE(m.what);
    if (!Have(m.program)) GTEST_SKIP() << m.program << " is not installed";
    // The small files alone, so that every cut can be tried.
    std::vector<File> files = Files(m.format == DosFormat::kArj);
    files.erase(std::remove_if(files.begin(), files.end(), [](const File& f) { return f.name == "BIG.TXT"; }),
                files.end());
    std::map<std::string, Bytes> originals;
    for (const File& f : files) originals[f.name] = f.data;
    Bytes archive = Pack(files, m.command, m.archive);
    ASSERT_FALSE(archive.empty());
    for (size_t length = 0; length < archive.size(); length += length < 256 ? 1 : 97) {
      SCOPED_TRACE(length);
      MemorySource cut(Bytes(archive.begin(), archive.begin() + length));
      ExpectCleanEnd(cut, m.format, originals, true);
    }
    for (size_t i = 0; i < 3000; i++) {
      size_t bit = i * 7919 % (archive.size() * 8);
      SCOPED_TRACE(bit);
      Bytes damaged = archive;
      damaged[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
      MemorySource source(damaged);
      ExpectCleanEnd(source, m.format, originals, false);
    }
  }
}

TEST(DosArchivesTest, ZooDirectory) {
  std::vector<ZooMember> members = {
      {"README.TXT", 0, ToBytes("read me\r\n"), ToBytes("read me\r\n"), false, nullptr, nullptr},
      {"GONE.TXT", 0, ToBytes("deleted"), ToBytes("deleted"), true, nullptr, nullptr},
      {"LONGNA~1.TXT", 0, ToBytes("long"), ToBytes("long"), false, "long name.text", "docs/old"},
      {"HI.TXT", 1, ZooHi(), ToBytes("hi"), false, nullptr, nullptr},
      {"EMPTY", 0, {}, {}, false, nullptr, nullptr},
      {"BAD.TXT", 0, ToBytes("data"), ToBytes("date"), false, nullptr, nullptr},
  };
  MemorySource source(ZooArchive(members));
  DosFormat format;
  ASSERT_TRUE(DosSniff(source.data.data(), source.data.size(), format));
  ASSERT_EQ(format, DosFormat::kZoo);
  DosStatus last;
  std::vector<DosEntry> entries = WalkAll(source, format, last);
  EXPECT_EQ(last, DosStatus::kEnd);
  const char* names[] = {"README.TXT", "docs/old/long name.text", "HI.TXT", "EMPTY", "BAD.TXT"};
  ASSERT_EQ(entries.size(), 5u);
  for (size_t i = 0; i < entries.size(); i++) {
    EXPECT_STREQ(entries[i].name, names[i]);
    EXPECT_EQ(entries[i].date, (46 << 9) | (12 << 5) | 26);
    Bytes data;
    DosResult result = ExtractTo(source, format, entries[i], data);
    if (i == 4) {
      EXPECT_EQ(result, DosResult::kCrcError);  // stored "data" under the CRC of "date"
    } else {
      EXPECT_EQ(result, DosResult::kOk);
    }
  }
  EXPECT_STREQ(DosMethodName(DosFormat::kZoo, entries[2].method), "  LZW   ");
  // Every cut and flip ends cleanly.
  std::map<std::string, Bytes> originals;
  for (const ZooMember& m : members) originals[m.name] = m.original;
  originals["docs/old/long name.text"] = ToBytes("long");
  originals.erase("BAD.TXT");
  for (size_t length = 0; length < source.data.size(); length++) {
    MemorySource cut(Bytes(source.data.begin(), source.data.begin() + length));
    ExpectCleanEnd(cut, format, originals, true);
  }
  for (size_t bit = 0; bit < source.data.size() * 8; bit++) {
    Bytes damaged = source.data;
    damaged[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    MemorySource flipped(damaged);
    ExpectCleanEnd(flipped, format, originals, false);
  }
  // An entry whose next offset points back would loop: the walk ends as damage.
  Bytes looped = source.data;
  size_t second = 42 + 51 + 10;  // README.TXT's entry and data
  looped[second + 6] = 42;
  looped[second + 7] = looped[second + 8] = looped[second + 9] = 0;
  MemorySource loop(looped);
  WalkAll(loop, format, last);
  EXPECT_EQ(last, DosStatus::kDamaged);
}

// ARC's crunching before version 5 (methods 5 to 7), which no archiver at
// hand writes: streams written here the way ARC 4 wrote them, which Debian's
// arc tests as sound, decode byte for byte. The text fills the table.
TEST(DosArchivesTest, ArcOldCrunching) {
  std::vector<File> files = {{"WORDS.TXT", Words(150000)}, {"BYTES.BIN", AllBytes(20000)},
                             {"RUNS.DAT", Runs(2000, 300)}, {"ONE.TXT", {'x'}}};
  Bytes archive;
  for (unsigned method : {5u, 6u, 7u}) {
    for (const File& f : files) {
      std::string name = std::to_string(method) + f.name;
      Bytes entry = ArcEntry(name.c_str(), static_cast<uint8_t>(method), f.data, OldCrunch(f.data, method));
      archive.insert(archive.end(), entry.begin(), entry.end());
    }
  }
  archive.insert(archive.end(), {0x1a, 0});
  MemorySource source(archive);
  DosStatus last;
  std::vector<DosEntry> entries = WalkAll(source, DosFormat::kArc, last);
  EXPECT_EQ(last, DosStatus::kEnd);
  ASSERT_EQ(entries.size(), 12u);
  for (size_t i = 0; i < entries.size(); i++) {
    SCOPED_TRACE(entries[i].name);
    Bytes data;
    EXPECT_EQ(ExtractTo(source, DosFormat::kArc, entries[i], data), DosResult::kOk);
    EXPECT_TRUE(data == files[i % files.size()].data);
    // Cut short or with a bit changed, a member ends cleanly.
    DosEntry cut = entries[i];
    cut.compressedSize /= 2;
    EXPECT_NE(ExtractTo(source, DosFormat::kArc, cut, data), DosResult::kOk);
  }
  if (!Have("arc")) return;
  std::string dir = TempDir();
  std::ofstream(dir + "/OLD.ARC", std::ios::binary)
      .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  EXPECT_EQ(system(("arc t '" + dir + "/OLD.ARC' 2>&1 | grep -q 'No errors detected'").c_str()), 0);
  system(("rm -rf '" + dir + "'").c_str());
}

// Garbled (password-scrambled) members and volumes of a multi-volume set are
// refused, not decoded into nonsense.
TEST(DosArchivesTest, ArjRefusesGarbledMembersAndVolumes) {
  if (!Have("arj")) GTEST_SKIP() << "arj is not installed";
  std::vector<File> files = {{"SECRET.TXT", Words(5000)}};
  MemorySource garbled(Pack(files, "arj a -gpassword -y", "G.ARJ"));
  DosStatus last;
  std::vector<DosEntry> entries = WalkAll(garbled, DosFormat::kArj, last);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].refusal, DosRefusal::kEncrypted);
  Bytes data;
  EXPECT_EQ(ExtractTo(garbled, DosFormat::kArj, entries[0], data), DosResult::kRefused);
  EXPECT_TRUE(data.empty());
  // Volumes of 50 KB each.
  std::vector<File> big = {{"NOISE.BIN", AllBytes(200000)}};
  MemorySource volume(Pack(big, "arj a -v50k -y", "V.ARJ"));
  WalkAll(volume, DosFormat::kArj, last);
  EXPECT_EQ(last, DosStatus::kMultiVolume);
}

}  // namespace
