// ARJ and ARC archives made by Debian's arj and arc, and a ZOO laid out by
// hand, read through the frame as the door and the archivers read them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "tools/dos/test_util.h"

namespace {

FormatSet Dos() {
  FormatSet formats = 0;
  char bad[16];
  EXPECT_TRUE(ParseFormats("arj,arc,zoo", &formats, bad, sizeof bad));
  return formats;
}

bool Collect(void* context, const uint8_t* data, size_t n) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), n);
  return true;
}

class DosFormats : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/dosformats-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir_.data()));
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  void Write(const std::string& name, const std::string& data) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << data;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Run(const std::string& command) {
    return std::system(("cd " + dir_ + " && " + command + " >/dev/null 2>&1").c_str()) == 0;
  }
  std::string dir_;
};

TEST_F(DosFormats, WordsAndExtensions) {
  FormatSet formats = Dos();
  EXPECT_GE(FormatOfExtension(".arj", formats), 0);
  EXPECT_EQ(FormatOfExtension(".PAK", formats), FormatOfExtension(".ARC", formats));
  EXPECT_STREQ(kArchiveFormats[FormatOfExtension(".ZOO", formats)].word, "zoo");
  EXPECT_EQ(FormatOfExtension(".ARJ", kZipOnly), -1);
}

// Each member's data through ReadEntryData, in the frame's pieces, with the
// method names and check values the listing shows.
TEST_F(DosFormats, MadeArchivesReadBackByteForByte) {
  if (std::system("command -v arj >/dev/null && command -v arc >/dev/null") != 0) GTEST_SKIP();
  std::string big;
  for (int i = 0; big.size() < 300000; i++) big += "line " + std::to_string(i * 7 % 1000) + " of the file area\r\n";
  std::string bytes;
  for (int i = 0; i < 70000; i++) bytes += static_cast<char>(i * 131 % 251);
  Write("BIG.TXT", big);
  Write("BYTES.BIN", bytes);
  Write("EMPTY.TXT", "");
  const struct {
    const char* file;
    const char* command;
    const char* format;
    const char* method;  // the big text's
  } cases[] = {
      {"A1.ARJ", "arj a -m1 -y A1.ARJ BIG.TXT BYTES.BIN EMPTY.TXT", "ARJ", "ARJ -m1 "},
      {"A4.ARJ", "arj a -m4 -y A4.ARJ BIG.TXT BYTES.BIN EMPTY.TXT", "ARJ", "ARJ -m4 "},
      {"A.ARC", "arc aw A.ARC BIG.TXT BYTES.BIN EMPTY.TXT", "ARC", "Crunched"},
      {"Q.PAK", "arc awq Q.PAK BIG.TXT BYTES.BIN EMPTY.TXT", "ARC", "Squashed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Run(c.command));
    int fd = open((dir_ + "/" + c.file).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const ArchiveFormat& format = kArchiveFormats[DetectFormat(fd, Dos())];
    EXPECT_STREQ(format.name, c.format);
    ArchiveReader* r = format.open(fd);
    ArchiveEntry e;
    int members = 0;
    ArchiveStatus status;
    while ((status = format.next(r, &e)) == ArchiveStatus::kOk) {
      SCOPED_TRACE(e.name);
      members++;
      std::string data;
      bool stopped;
      EXPECT_EQ(ReadEntryData(format, r, e, Collect, &data, &stopped), ArchiveStatus::kOk);
      EXPECT_EQ(data, Read(e.name));
      EXPECT_EQ(e.crcKind, std::string(c.format) == "ARJ" ? CrcKind::kCrc32 : CrcKind::kCrc16);
      EXPECT_NE(e.dosDate, 0);
      if (std::string(e.name) == "BIG.TXT") {
        EXPECT_STREQ(e.method, c.method);
      }
    }
    EXPECT_EQ(status, ArchiveStatus::kEnd);
    EXPECT_EQ(members, 3);
    format.close(r);
    close(fd);
  }
}

// A member whose data is damaged is a data error; a garbled one is
// encrypted; a volume of several is refused before any member.
TEST_F(DosFormats, FaultsEndWithTheirStatus) {
  if (std::system("command -v arj >/dev/null") != 0) GTEST_SKIP();
  std::string text;
  for (int i = 0; text.size() < 100000; i++) text += "member text " + std::to_string(i) + "\n";
  Write("TEXT.TXT", text);
  ASSERT_TRUE(Run("arj a -m1 -y GOOD.ARJ TEXT.TXT && arj a -gsecret -y GARBLED.ARJ TEXT.TXT"));
  std::string good = Read("GOOD.ARJ");
  std::string damaged = good;
  damaged[damaged.size() / 2] ^= 0x55;
  Write("DAMAGED.ARJ", damaged);
  std::string noise;
  for (int i = 0; i < 300000; i++) noise += static_cast<char>((i * 2654435761u) >> 24);
  Write("NOISE.BIN", noise);
  ASSERT_TRUE(Run("arj a -m0 -v100k -y VOLUME.ARJ NOISE.BIN"));
  const struct {
    const char* file;
    ArchiveStatus next;  // the first entry's
    ArchiveStatus data;
  } cases[] = {
      {"DAMAGED.ARJ", ArchiveStatus::kOk, ArchiveStatus::kDataError},
      {"GARBLED.ARJ", ArchiveStatus::kOk, ArchiveStatus::kEncrypted},
      {"VOLUME.ARJ", ArchiveStatus::kMultiVolume, ArchiveStatus::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    int fd = open((dir_ + "/" + c.file).c_str(), O_RDONLY);
    const ArchiveFormat& format = kArchiveFormats[DetectFormat(fd, Dos())];
    ASSERT_STREQ(format.name, "ARJ");
    ArchiveReader* r = format.open(fd);
    ArchiveEntry e;
    ASSERT_EQ(format.next(r, &e), c.next);
    if (c.next == ArchiveStatus::kOk) {
      std::string data;
      bool stopped;
      EXPECT_EQ(ReadEntryData(format, r, e, Collect, &data, &stopped), c.data);
      EXPECT_LT(data.size(), text.size());
      EXPECT_EQ(e.encrypted, c.data == ArchiveStatus::kEncrypted);
    }
    EXPECT_STRNE(format.why(r), "");
    format.close(r);
    close(fd);
  }
}

// An ARC header laid out by hand: 1Ah, the method, the NUL-ended name in 13
// bytes, the packed size, DOS date and time, CRC-16, the original size.
std::string ArcHeader(uint8_t method, const std::string& name, uint32_t packed, uint32_t size) {
  std::string h = "\x1a";
  h += static_cast<char>(method);
  h += name + std::string(13 - name.size(), '\0');
  auto le = [&h](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) h += static_cast<char>(value >> (8 * i));
  };
  le(packed, 4);  // packed size
  le(0x5A21, 2);  // DOS date
  le(0, 2);       // DOS time
  le(0, 2);       // CRC-16
  le(size, 4);    // original size
  return h;
}

// The members' declared sizes bound the walk, as for every format: an ARC
// member that says it decodes to 4 GiB from 16 bytes, or an ARJ of 65 MiB
// of zeros in a kilobyte, ends the walk as damage before it is handed out.
TEST_F(DosFormats, DeclaredSizesBoundTheWork) {
  Write("BOMB.ARC", ArcHeader(2, "A.TXT", 5, 5) + "hello" + ArcHeader(8, "ZEROS.BIN", 16, 0xFFFFFFFFu) +
                        std::string(16, '\x55') + "\x1a" + std::string(1, '\0'));
  ASSERT_TRUE(Run("head -c 68157440 /dev/zero > ZEROS.BIN && arj a -m1 -y BOMB.ARJ ZEROS.BIN"));
  const struct {
    const char* file;
    const char* format;
    size_t handedOut;  // entries before the one past the bound
  } cases[] = {
      {"BOMB.ARC", "ARC", 1},
      {"BOMB.ARJ", "ARJ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    int fd = open((dir_ + "/" + c.file).c_str(), O_RDONLY);
    const ArchiveFormat& format = kArchiveFormats[DetectFormat(fd, Dos())];
    ASSERT_STREQ(format.name, c.format);
    ArchiveReader* r = format.open(fd);
    ArchiveEntry e;
    size_t n = 0;
    ArchiveStatus status;
    while ((status = format.next(r, &e)) == ArchiveStatus::kOk) n++;
    EXPECT_EQ(n, c.handedOut);
    EXPECT_EQ(status, ArchiveStatus::kDamaged);
    EXPECT_STREQ(format.why(r), "expands more than 1032 times its size");
    format.close(r);
    close(fd);
  }
}

// A self-extracting ARJ: a program with the archive after it is read as ARJ,
// and its members are the archive's.
TEST_F(DosFormats, SelfExtractingArj) {
  if (std::system("command -v arj >/dev/null") != 0) GTEST_SKIP();
  Write("README.TXT", "Read me.\r\n");
  ASSERT_TRUE(Run("arj a -y A.ARJ README.TXT"));
  Write("SETUP.EXE", "MZ" + std::string(20000, '\x90') + Read("A.ARJ"));
  int fd = open((dir_ + "/SETUP.EXE").c_str(), O_RDONLY);
  const ArchiveFormat& format = kArchiveFormats[DetectFormat(fd, Dos())];
  EXPECT_STREQ(format.name, "ARJ");
  ArchiveReader* r = format.open(fd);
  ArchiveEntry e;
  ASSERT_EQ(format.next(r, &e), ArchiveStatus::kOk);
  std::string data;
  bool stopped;
  EXPECT_EQ(ReadEntryData(format, r, e, Collect, &data, &stopped), ArchiveStatus::kOk);
  EXPECT_EQ(data, "Read me.\r\n");
  EXPECT_EQ(format.next(r, &e), ArchiveStatus::kEnd);
  format.close(r);
  close(fd);
}

// A ZOO laid out by hand: a stored member, an LZW one, one marked deleted.
TEST_F(DosFormats, ZooThroughTheFrame) {
  std::vector<ZooMember> members = {
      {"README.TXT", 0, ToBytes("read me\r\n"), ToBytes("read me\r\n"), false, nullptr, nullptr},
      {"OLD.TXT", 0, ToBytes("gone"), ToBytes("gone"), true, nullptr, nullptr},
      {"HI.TXT", 1, ZooHi(), ToBytes("hi"), false, nullptr, nullptr},
  };
  Bytes zoo = ZooArchive(members);
  Write("A.ZOO", std::string(zoo.begin(), zoo.end()));
  int fd = open((dir_ + "/A.ZOO").c_str(), O_RDONLY);
  const ArchiveFormat& format = kArchiveFormats[DetectFormat(fd, Dos())];
  EXPECT_STREQ(format.name, "ZOO");
  ArchiveReader* r = format.open(fd);
  ArchiveEntry e;
  std::vector<std::string> seen;
  while (format.next(r, &e) == ArchiveStatus::kOk) {
    std::string data;
    bool stopped;
    EXPECT_EQ(ReadEntryData(format, r, e, Collect, &data, &stopped), ArchiveStatus::kOk);
    EXPECT_EQ(e.crcKind, CrcKind::kCrc16);
    seen.push_back(std::string(e.name) + "=" + data);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"README.TXT=read me\r\n", "HI.TXT=hi"}));
  format.close(r);
  close(fd);
}

}  // namespace
