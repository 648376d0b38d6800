#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive.h"

namespace {

std::string Fixture(const std::string& name) {
  return std::string(getenv("BROVALE_SOURCE_DIR")) + "/tests/fixtures/libarchive/" + name;
}

FormatSet All() {
  FormatSet all = 0;
  char bad[16];
  EXPECT_TRUE(ParseFormats("all", &all, bad, sizeof bad));
  return all;
}

std::string FormatOf(const std::string& path, FormatSet formats) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "(missing)";
  std::string name = kArchiveFormats[DetectFormat(fd, formats)].name;
  close(fd);
  return name;
}

struct Member {
  std::string name;
  ArchiveEntry entry;
  ArchiveStatus data;
  std::string bytes;
};

struct Walk {
  std::string format;
  std::vector<Member> members;  // every entry, directories and links too
  ArchiveStatus end = ArchiveStatus::kEnd;
};

bool Collect(void* context, const uint8_t* data, size_t n) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), n);
  return true;
}

// Walks the archive and reads the data of every file entry.
Walk WalkArchive(const std::string& path) {
  Walk w;
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << path;
  const ArchiveFormat& format = kArchiveFormats[DetectFormat(fd, All())];
  w.format = format.name;
  if (!format.open) {
    close(fd);
    return w;
  }
  ArchiveReader* r = format.open(fd);
  Member m;
  while ((w.end = format.next(r, &m.entry)) == ArchiveStatus::kOk) {
    m.name = m.entry.name;
    m.bytes.clear();
    m.data = ArchiveStatus::kOk;
    if (!m.entry.directory && !m.entry.link) {
      bool stopped = false;
      m.data = ReadEntryData(format, r, m.entry, Collect, &m.bytes, &stopped);
    }
    w.members.push_back(m);
  }
  format.close(r);
  close(fd);
  return w;
}

TEST(ParseFormats, WordsAndFaults) {
  const FormatSet zip = kZipOnly;
  const struct {
    const char* setting;
    bool ok;
    FormatSet formats;
    const char* bad;
  } cases[] = {
      {nullptr, true, zip, ""},                // unset: ZIP alone
      {"", true, zip, ""},                     // empty: the same
      {"zip", true, zip, ""},
      {"all", true, (1u << kArchiveFormatCount) - 1, ""},
      {"rar,7z", true, zip | 1u << 1 | 1u << 2, ""},  // ZIP is always in
      {"LHA, cab", true, zip | 1u << 3 | 1u << 4, ""},  // case and blanks do not matter
      {"tar,,", true, zip | 1u << 5, ""},
      {"zip,sit", false, zip, "sit"},          // a word that names no format
      {"rar7z", false, zip, "rar7z"},
  };
  for (const auto& c : cases) {
    FormatSet formats = 0;
    char bad[16] = "";
    bool ok = ParseFormats(c.setting, &formats, bad, sizeof bad);
    EXPECT_EQ(ok, c.ok) << (c.setting ? c.setting : "(unset)");
    if (ok) EXPECT_EQ(formats, c.formats) << c.setting;
    else EXPECT_STREQ(bad, c.bad);
  }
}

TEST(FormatOfExtension, EnabledFormatsOnly) {
  EXPECT_EQ(FormatOfExtension(".ZIP", kZipOnly), 0);
  EXPECT_EQ(FormatOfExtension(".EXE", kZipOnly), 0);
  EXPECT_EQ(FormatOfExtension(".LZH", kZipOnly), -1);
  EXPECT_STREQ(kArchiveFormats[FormatOfExtension(".lzh", All())].name, "LHA");
  EXPECT_STREQ(kArchiveFormats[FormatOfExtension(".TAR.GZ", All())].name, "tar");
  EXPECT_EQ(FormatOfExtension(".TAR.G", All()), -1);
  EXPECT_EQ(FormatOfExtension("", All()), -1);
}

// The signature decides, whatever the name says.
TEST(DetectFormat, BySignature) {
  const struct {
    const char* fixture;
    const char* format;
  } cases[] = {
      {"rar.rar", "RAR"},            {"rar5_stored.rar", "RAR"}, {"7zip_copy.7z", "7-Zip"},
      {"cab_1.cab", "CAB"},          {"lha_lh0.lzh", "LHA"},     {"lha_header3.lzh", "LHA"},
      {"7zip_malformed.7z", "7-Zip"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatOf(Fixture(c.fixture), All()), c.format) << c.fixture;
    // With ZIP alone nothing but the ZIP reader is ever asked.
    EXPECT_EQ(FormatOf(Fixture(c.fixture), kZipOnly), "ZIP") << c.fixture;
  }
}

// A file's first bytes alone, as a member's are seen inside another archive.
TEST(BidOnHead, SignaturesAtTheirPlaceAmongTheEnabled) {
  std::string tar(512, '\0');
  tar.replace(0, 5, "a.txt");
  tar.replace(257, 5, "ustar");
  std::string selfExtractor = "MZ" + std::string(100, '\x90') + "7z\xBC\xAF\x27\x1C";
  FormatSet lha = kZipOnly;
  char bad[16];
  ASSERT_TRUE(ParseFormats("lha", &lha, bad, sizeof bad));
  const struct {
    std::string head;
    FormatSet formats;
    HeadShows shows;
  } cases[] = {
      {"PK\3\4\x14\0", All(), HeadShows::kArchive},                          // a zipfile
      {"PK\3\4\x14\0", kZipOnly, HeadShows::kArchive},                       // ZIP is always enabled
      {"7z\xBC\xAF\x27\x1C\0\4", All(), HeadShows::kArchive},                // 7z's signature
      {"7z\xBC\xAF\x27\x1C\0\4", lha, HeadShows::kNothing},                  // ... with 7z not enabled
      {tar, All(), HeadShows::kArchive},                                        // a ustar header
      {"\x1F\x8B\x08\0\0\0\0\0", All(), HeadShows::kCompression},           // gzip: a tar or not
      {"\x1F\x8B\x08\0\0\0\0\0", lha, HeadShows::kNothing},                 // ... with tar not enabled
      {"BZh91AY&SY", All(), HeadShows::kCompression},                           // bzip2
      {selfExtractor, All(), HeadShows::kNothing},                              // no self-extractor from a head
      {"-lh5- is how the text begins, and nothing more", All(), HeadShows::kNothing},
      {"", All(), HeadShows::kNothing},                                         // an empty member
  };
  for (const auto& c : cases)
    EXPECT_EQ(BidOnHead(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size(), c.formats), c.shows)
        << c.head.substr(0, 12);
  // An LHA header, level 0, stored: 2 bytes of lengths before "-lh0-".
  std::string lzh = std::string("\x1B\x00", 2) + "-lh0-" + std::string(15, '\0') + "\x20";
  EXPECT_EQ(BidOnHead(reinterpret_cast<const uint8_t*>(lzh.data()), lzh.size(), lha), HeadShows::kArchive);
}

class MadeArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/brovale-formats-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = dir;
    Write("src/readme.txt", "Read me first.\r\nSecond line.\r\n");
    std::string big;
    for (int i = 0; i < 5000; i++) big += "line " + std::to_string(i * 7919 % 1000) + " of the big text\n";
    Write("src/big.txt", big);
    Write("src/empty.dat", "");
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf " + dir_).c_str()), 0); }

  void Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    mkdir((dir_ + "/src").c_str(), 0755);
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs a shell command in the source directory; false when it failed.
  bool Make(const std::string& command) {
    return std::system(("cd " + dir_ + "/src && " + command + " >/dev/null 2>&1").c_str()) == 0;
  }
  std::string dir_;
};

// Archives made by real tools read back byte for byte.
TEST_F(MadeArchives, ReadBackByteForByte) {
  const struct {
    const char* file;
    const char* command;
    const char* format;
  } cases[] = {
      {"a.7z", "7zz a -m0=LZMA2 ../a.7z readme.txt big.txt empty.dat", "7-Zip"},
      {"ppmd.7z", "7zz a -m0=PPMd ../ppmd.7z readme.txt big.txt empty.dat", "7-Zip"},
      {"solid.7z", "7zz a -ms=on -m0=BZip2 ../solid.7z readme.txt big.txt empty.dat", "7-Zip"},
      {"a.cab", "gcab -c -z ../a.cab readme.txt big.txt empty.dat", "CAB"},
      {"stored.cab", "gcab -c ../stored.cab readme.txt big.txt empty.dat", "CAB"},
      {"a.tar", "tar cf ../a.tar readme.txt big.txt empty.dat", "tar"},
      {"a.tgz", "tar czf ../a.tgz readme.txt big.txt empty.dat", "tar"},
      {"a.tar.xz", "tar cJf ../a.tar.xz readme.txt big.txt empty.dat", "tar"},
      {"a.tar.zst", "tar --zstd -cf ../a.tar.zst readme.txt big.txt empty.dat", "tar"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Make(c.command)) << c.command;
    Walk w = WalkArchive(dir_ + "/" + c.file);
    EXPECT_EQ(w.format, c.format) << c.file;
    EXPECT_EQ(w.end, ArchiveStatus::kEnd) << c.file;
    ASSERT_EQ(w.members.size(), 3u) << c.file;
    for (const Member& m : w.members) {
      EXPECT_EQ(m.data, ArchiveStatus::kOk) << c.file << " " << m.name;
      EXPECT_EQ(m.bytes, Read("src/" + m.name)) << c.file << " " << m.name;
      EXPECT_EQ(m.entry.uncompressedSize, m.bytes.size());
      EXPECT_FALSE(m.entry.directory || m.entry.link || m.entry.encrypted);
      EXPECT_NE(m.entry.dosDate, 0) << c.file << " " << m.name;
      // 7z stores each member's CRC-32, read from its headers: the data matched it above.
      if (w.format == "7-Zip" && !m.bytes.empty()) {
        EXPECT_EQ(m.entry.crcKind, CrcKind::kCrc32) << c.file;
      }
    }
  }
}

// A self-extracting program with a 7z archive inside is read as 7z; one
// with nothing inside is left to the ZIP reader, which will call it no
// archive.
TEST_F(MadeArchives, SelfExtractors) {
  ASSERT_TRUE(Make("7zz a ../a.7z readme.txt"));
  std::string stub = "MZ" + std::string(4094, '\x90');
  Write("sfx.exe", stub + Read("a.7z"));
  Write("plain.exe", stub);
  EXPECT_EQ(FormatOf(dir_ + "/sfx.exe", All()), "7-Zip");
  EXPECT_EQ(FormatOf(dir_ + "/plain.exe", All()), "ZIP");
  Walk w = WalkArchive(dir_ + "/sfx.exe");
  ASSERT_EQ(w.members.size(), 1u);
  EXPECT_EQ(w.members[0].bytes, Read("src/readme.txt"));
}

// The libarchive samples: what each holds and how each ends. Damaged and
// encrypted ones end with their fault, and fast.
TEST(Samples, WalkAndData) {
  const struct {
    const char* fixture;
    size_t files;              // entries that are members (not directories or links)
    ArchiveStatus end;         // how the walk ends
    ArchiveStatus firstData;   // reading the first member's data
  } cases[] = {
      {"rar.rar", 2, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"rar_compress_best.rar", 3, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"rar_unicode.rar", 3, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"rar5_compressed.rar", 1, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"rar5_multiple_files_solid.rar", 4, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"rar5_stored.rar", 1, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"rar_invalid1.rar", 1, ArchiveStatus::kEnd, ArchiveStatus::kDataError},
      {"rar5_truncated_huff.rar", 0, ArchiveStatus::kNotArchive, ArchiveStatus::kOk},
      {"7zip_ppmd.7z", 1, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"7zip_bcj_lzma2.7z", 1, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"7zip_empty_archive.7z", 0, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"7zip_malformed.7z", 0, ArchiveStatus::kDamaged, ArchiveStatus::kOk},  // its header lies past its end
      {"7zip_encryption.7z", 1, ArchiveStatus::kEnd, ArchiveStatus::kEncrypted},
      {"cab_2.cab", 4, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"cab_lzx_16bit.cab", 1, ArchiveStatus::kDamaged, ArchiveStatus::kDataError},
      {"lha_lh6.lzh", 2, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"lha_header3.lzh", 2, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"lha_withjunk.lzh", 2, ArchiveStatus::kEnd, ArchiveStatus::kOk},
      {"lha_oversize_header.lzh", 6, ArchiveStatus::kDamaged, ArchiveStatus::kOk},
  };
  for (const auto& c : cases) {
    Walk w = WalkArchive(Fixture(c.fixture));
    size_t files = 0;
    const Member* first = nullptr;
    for (const Member& m : w.members) {
      if (m.entry.directory || m.entry.link) continue;
      if (!first) first = &m;
      files++;
    }
    EXPECT_EQ(files, c.files) << c.fixture;
    EXPECT_EQ(w.end, c.end) << c.fixture;
    EXPECT_EQ(first ? first->data : ArchiveStatus::kOk, c.firstData) << c.fixture;
    if (first && first->entry.encrypted) {
      EXPECT_EQ(first->data, ArchiveStatus::kEncrypted);
    }
  }
}

// What the headers say beside libarchive's entry: the method, the packed
// size, the stored check value, as `7zz l -slt` shows them (and the RAR
// headers for RAR, which Debian's 7zz cannot read).
TEST(Samples, MethodPackedAndCheck) {
  const struct {
    const char* fixture;
    const char* member;
    const char* method;
    uint64_t packed;
    CrcKind kind;
    uint32_t crc;
  } cases[] = {
      {"lha_lh6.lzh", "file1", "-lh6-", 35, CrcKind::kCrc16, 0xE7A4},
      {"lha_header2.lzh", "file2", "-lh5-", 34, CrcKind::kCrc16, 0x15D5},
      {"lha_header3.lzh", "file1", "-lh5-", 36, CrcKind::kCrc16, 0xE7A4},
      {"rar_compress_best.rar", "LibarchiveAddingTest.html", "RAR v29", 5874, CrcKind::kCrc32, 0x5E05A663},
      {"rar.rar", "test.txt", "Stored", 20, CrcKind::kCrc32, 0xBEC8A242},
      {"rar5_compressed.rar", "test.bin", "RAR v50", 361, CrcKind::kCrc32, 0x7CCA70CD},
      {"rar5_stored.rar", "helloworld.txt", "Stored", 29, CrcKind::kCrc32, 0x95A043B4},
      {"cab_2.cab", "empty", "MSZIP", 88, CrcKind::kNone, 0},  // a folder's packed size on its first member
      {"cab_2.cab", "zero", "MSZIP", 0, CrcKind::kNone, 0},
      {"cab_3.cab", "zero", "LZX:18", 0, CrcKind::kNone, 0},
      {"7zip_bcj_lzma2.7z", "x86exe", "LZMA2", 10758, CrcKind::kCrc32, 0x95927D3D},  // BCJ is a filter
      {"7zip_ppmd.7z", "ppmd_test.txt", "PPMd", 10280, CrcKind::kCrc32, 0x0F4923F7},
      {"7zip_copy.7z", "file1", "Stored", 60, CrcKind::kCrc32, 0x0FDE1DAA},
      {"7zip_bzip2.7z", "file1", "BZip2", 1416, CrcKind::kCrc32, 0xDDFC1CE5},
  };
  for (const auto& c : cases) {
    Walk w = WalkArchive(Fixture(c.fixture));
    const Member* found = nullptr;
    for (const Member& m : w.members)
      if (m.name == c.member) found = &m;
    ASSERT_TRUE(found) << c.fixture << " " << c.member;
    EXPECT_STREQ(found->entry.method, c.method) << c.fixture;
    EXPECT_EQ(found->entry.compressedSize, c.packed) << c.fixture;
    EXPECT_EQ(found->entry.crcKind, c.kind) << c.fixture;
    EXPECT_EQ(found->entry.crc, c.crc) << c.fixture;
  }
}

// A 7z whose start header puts its header some 25 GB on, past the end of
// the file: refused before libarchive asks for memory of that size.
TEST(Samples, HeaderPastTheEnd) {
  std::string path = std::string(getenv("BROVALE_SOURCE_DIR")) + "/tests/fixtures/hostile/7z_header_past_end.7z";
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const ArchiveFormat& format = kArchiveFormats[DetectFormat(fd, All())];
  ASSERT_STREQ(format.name, "7-Zip");
  ArchiveReader* r = format.open(fd);
  ArchiveEntry e;
  EXPECT_EQ(format.next(r, &e), ArchiveStatus::kDamaged);
  EXPECT_STREQ(format.why(r), "the header lies past the end of the file");
  format.close(r);
  close(fd);
}

// libarchive keeps every entry a 7z's header lists in memory, and the
// decoded header beside them, and an 18 KB header lists 100,000 empty files:
// a header that lists more entries than the bound, decodes to more than its
// bound, or is packed by a method it cannot be counted through here is
// refused before libarchive reads it. At the bound, and with a header stored
// as it is, the walk goes to its end with each member's CRC-32.
// (Made by 7zz from empty files: 100,000 and 100,001 of them; 45,000 with
// 225-character names, a 20 MB header; the 100,001 with the header repacked
// by bzip2, and two small files with it stored.)
TEST(Samples, SevenZipHeaderBounds) {
  const struct {
    const char* fixture;
    size_t entries;
    ArchiveStatus end;
    const char* why;
  } cases[] = {
      {"7z_100000_entries.7z", 100000, ArchiveStatus::kEnd, nullptr},
      {"7z_100001_entries.7z", 0, ArchiveStatus::kDamaged, "more entries than 100000"},
      {"7z_large_header.7z", 0, ArchiveStatus::kDamaged, "a header larger than 16 MiB"},
      {"7z_bzip2_header.7z", 0, ArchiveStatus::kDamaged, "a header packed by a method not read"},
      {"7z_stored_header.7z", 2, ArchiveStatus::kEnd, nullptr},
  };
  for (const auto& c : cases) {
    std::string path = std::string(getenv("BROVALE_SOURCE_DIR")) + "/tests/fixtures/hostile/" + c.fixture;
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    const ArchiveFormat& format = kArchiveFormats[DetectFormat(fd, All())];
    ASSERT_STREQ(format.name, "7-Zip") << c.fixture;
    ArchiveReader* r = format.open(fd);
    ArchiveEntry e;
    size_t entries = 0;
    ArchiveStatus end;
    bool checked = true;
    while ((end = format.next(r, &e)) == ArchiveStatus::kOk) {
      entries++;
      if (e.uncompressedSize > 0 && e.crcKind != CrcKind::kCrc32) checked = false;
    }
    EXPECT_EQ(entries, c.entries) << c.fixture;
    EXPECT_EQ(end, c.end) << c.fixture;
    EXPECT_TRUE(checked) << c.fixture;
    if (c.why) {
      EXPECT_STREQ(format.why(r), c.why) << c.fixture;
    }
    format.close(r);
    close(fd);
  }
}

// Every sample cut short at every length: the walk ends, nothing crashes,
// and no data beyond the declared size is handed out.
TEST(Samples, Truncated) {
  for (const char* fixture : {"rar.rar", "rar5_compressed.rar", "7zip_lzma2.7z", "cab_1.cab", "lha_lh6.lzh"}) {
    std::ifstream in(Fixture(fixture), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string path = "/tmp/brovale-truncated-" + std::to_string(getpid());
    for (size_t cut = 0; cut < whole.size(); cut++) {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
      Walk w = WalkArchive(path);
      for (const Member& m : w.members) EXPECT_LE(m.bytes.size(), m.entry.uncompressedSize);
    }
    unlink(path.c_str());
  }
}


// A tar header for a file of the given size, which may be far more than the
// archive holds: the size in base 256 as GNU tar writes large ones.
std::string TarHeader(const std::string& name, uint64_t size) {
  std::string h(512, '\0');
  // Fields are written whole, their NULs included.
  auto put = [&h](size_t at, const char* text, size_t n) { h.replace(at, n, text, n); };
  put(0, name.c_str(), name.size());
  put(100, "0000644", 8);  // mode
  put(108, "0000000", 8);  // owner
  put(116, "0000000", 8);  // group
  h[124] = '\x80';         // size, 12 bytes, base 256
  for (int i = 0; i < 8; i++) h[135 - i] = static_cast<char>(size >> (8 * i));
  put(136, "00000000000", 12);  // time
  h[156] = '0';                 // a regular file
  put(257, "ustar  ", 8);
  unsigned sum = 0;
  for (int i = 0; i < 512; i++) sum += (i >= 148 && i < 156) ? ' ' : static_cast<uint8_t>(h[i]);
  char field[9];
  std::snprintf(field, sizeof field, "%06o%c ", sum, 0);
  put(148, field, 8);
  return h;
}

// The work of a walk grows with the sizes the headers declare, which a tiny
// file compressed with bzip2 or LZMA can raise to terabytes: an entry that
// takes the declared sizes past the bound ends the walk as damage before
// any of its data is passed through, and the entries before it still read.
TEST_F(MadeArchives, DeclaredSizesBoundTheWork) {
  Write("src/tail.tar", TarHeader("readme.txt", 30) + Read("src/readme.txt") + std::string(512 - 30, '\0') +
                            TarHeader("zeros.bin", uint64_t{1} << 40) + std::string(1 << 20, '\0'));
  ASSERT_TRUE(Make("bzip2 tail.tar && mv tail.tar.bz2 ../bomb.tar.bz2"));
  ASSERT_TRUE(Make("truncate -s 65M zeros.bin && 7zz a -mmt1 -m0=BZip2 ../bomb.7z zeros.bin"));
  for (const char* file : {"bomb.tar.bz2", "bomb.7z"}) {
    Walk w = WalkArchive(dir_ + "/" + file);
    EXPECT_EQ(w.end, ArchiveStatus::kDamaged) << file;
    for (const Member& m : w.members) {
      EXPECT_EQ(m.name, "readme.txt") << file;
      EXPECT_EQ(m.data, ArchiveStatus::kOk) << file;
    }
  }
  // The same tar with the honest size of what it holds walks to its end.
  Write("src/honest.tar", TarHeader("zeros.bin", 1 << 20) + std::string(1 << 20, '\0') + std::string(1024, '\0'));
  ASSERT_TRUE(Make("bzip2 honest.tar && mv honest.tar.bz2 ../honest.tar.bz2"));
  Walk w = WalkArchive(dir_ + "/honest.tar.bz2");
  EXPECT_EQ(w.end, ArchiveStatus::kEnd);
  ASSERT_EQ(w.members.size(), 1u);
  EXPECT_EQ(w.members[0].data, ArchiveStatus::kOk);
}


// tar keeps no check of its own and libarchive passes over gzip's: a gzipped
// tar whose stored CRC-32 or length disagrees with its data ends its walk as
// damage once every entry is read, where a sound one (also one of two gzip
// members, or with zeros after it) ends as it should.
TEST_F(MadeArchives, GzipCheckOfATar) {
  ASSERT_TRUE(Make("tar czf ../a.tgz readme.txt big.txt empty.dat"));
  std::string sound = Read("a.tgz");
  std::string badCrc = sound, badLength = sound;
  badCrc[sound.size() - 8] ^= 0x01;     // the trailer: CRC-32, then the length
  badLength[sound.size() - 4] ^= 0x01;
  Write("bad-crc.tgz", badCrc);
  Write("bad-length.tgz", badLength);
  Write("two.tgz", sound + sound);
  Write("padded.tgz", sound + std::string(1000, '\0'));
  const struct {
    const char* file;
    ArchiveStatus end;
  } cases[] = {
      {"bad-crc.tgz", ArchiveStatus::kDamaged},
      {"bad-length.tgz", ArchiveStatus::kDamaged},
      {"two.tgz", ArchiveStatus::kEnd},
      {"padded.tgz", ArchiveStatus::kEnd},
      {"a.tgz", ArchiveStatus::kEnd},
  };
  for (const auto& c : cases) {
    Walk w = WalkArchive(dir_ + "/" + c.file);
    EXPECT_EQ(w.members.size(), 3u) << c.file;
    EXPECT_EQ(w.end, c.end) << c.file;
  }
}

}  // namespace
