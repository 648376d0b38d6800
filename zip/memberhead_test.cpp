#include "zip/memberhead.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "call/settings.h"
#include "zip/centraldir.h"
#include "zip/ziptest.h"

namespace {

using ziptest::Bytes;

// A member as it lies in the zipfile: its local header's fields where they
// differ from the central directory's, then its stored data.
struct Laid {
  std::string name;
  uint16_t flags;
  uint16_t method;
  uint32_t size;      // uncompressed, as both headers say
  std::string data;   // as stored
  std::string localExtra = "";
  bool damagedLocal = false;  // the local header's signature is not there
};

std::string RawDeflate(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Local headers and data, then the central directory and end record.
std::string Zipfile(const std::vector<Laid>& members) {
  std::string file, dir;
  for (const Laid& m : members) {
    uint32_t offset = static_cast<uint32_t>(file.size());
    file += Bytes()
                .U32(m.damagedLocal ? 0x12345678 : 0x04034B50)  // local header signature
                .U16(20).U16(m.flags).U16(m.method)              // version, flags, method
                .U32(0)                                          // time and date
                .U32(0)                                          // CRC-32 (never checked here)
                .U32(static_cast<uint32_t>(m.data.size())).U32(m.size)
                .U16(static_cast<uint16_t>(m.name.size()))
                .U16(static_cast<uint16_t>(m.localExtra.size()))
                .Raw(m.name).Raw(m.localExtra).Raw(m.data)
                .data;
    dir += Bytes()
               .U32(0x02014B50).U16(20).U16(20).U16(m.flags).U16(m.method)
               .U32(0).U32(0)                                    // time, date, CRC-32
               .U32(static_cast<uint32_t>(m.data.size())).U32(m.size)
               .U16(static_cast<uint16_t>(m.name.size()))
               .U16(0).U16(0).U16(0).U16(0).U32(0)               // no extra, no comment; disk, attributes
               .U32(offset)                                      // local header offset
               .Raw(m.name)
               .data;
  }
  return file + dir + ziptest::EndRecord(static_cast<uint32_t>(file.size()), static_cast<uint16_t>(members.size()),
                                         static_cast<uint32_t>(dir.size()));
}

class MemberHeadTest : public ziptest::ZipCallerTest {
 protected:
  void TearDown() override {
    ArchiveFormats = kZipOnly;
    ziptest::ZipCallerTest::TearDown();
  }
  void Open(const std::string& path) {
    ZipName = "X";
    ZipPath = path.c_str();
    LocateNeeded = true;
    NotZip = false;
    FirstEntry = true;
  }
  // The current member's head, or "(unseen)".
  std::string Head() {
    static uint8_t head[kMemberHeadBytes];
    size_t got = 0;
    if (!ReadMemberHead(head, sizeof head, &got)) return "(unseen)";
    return std::string(reinterpret_cast<char*>(head), got);
  }
};

// Each member of one zipfile, in turn: what is seen of it, and the walk goes
// on behind it to the next.
TEST_F(MemberHeadTest, ZipMembersStoredAndDeflated) {
  std::string text;
  for (int i = 0; text.size() < 10000; i++) text += "Line " + std::to_string(i) + " of a text.\r\n";
  // Deflate's stored blocks of no bytes, more of them than the input looked
  // at, before the data.
  std::string stalling;
  for (int i = 0; i < 14000; i++) stalling += std::string("\0\0\0\xFF\xFF", 5);
  stalling += RawDeflate("late");
  const std::string lzh = std::string("\x1B\x00-lh0-", 7) + std::string(20, '\0');
  const struct {
    Laid member;
    std::string seen;
  } cases[] = {
      {{"A.LZH", 0, 0, 27, lzh}, lzh},                                      // stored: read where it lies
      {{"B.TXT", 0, 8, 10000, RawDeflate(text.substr(0, 10000))}, text.substr(0, kMemberHeadBytes)},
      {{"C.TXT", 0, 8, 5, RawDeflate("short")}, "short"},                   // a stream ending before the head
      {{"D.DAT", 0, 0, 27, lzh, std::string("\x01\x00\x03\x00xyz", 7)}, lzh},               // the local extra field is stepped over
      {{"E.LZH", 1, 0, 27, lzh}, "(unseen)"},                              // encrypted
      {{"F.LZH", 0, 12, 27, lzh}, "(unseen)"},                             // bzip2: only extracting shows it
      {{"G.LZH", 0, 0, 27, lzh, "", true}, "(unseen)"},                    // no local header where it should be
      {{"H.LZH", 0, 8, 4, stalling}, "(unseen)"},                          // a stream that yields nothing for long
      {{"I.TXT", 0, 0, 0, ""}, ""},                                         // empty: seen, and nothing in it
  };
  std::vector<Laid> members;
  for (const auto& c : cases) members.push_back(c.member);
  ziptest::WriteFile(dir_ + "/X.ZIP", Zipfile(members));
  Open(dir_ + "/X.ZIP");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member.name);
    ASSERT_TRUE(NextEntry());
    EXPECT_EQ(std::string(MemberName.CStr()), c.member.name);
    EXPECT_EQ(Head(), c.seen);
  }
  EXPECT_FALSE(NextEntry());
  EXPECT_TRUE(SentLines().empty());
  if (ZipFile.handle >= 0) DosClose(&ZipFile);
}

// Another format's member is read through its reader while the walk stands
// on it; the walk then goes on to the next entry, in a stream (tar.gz) and in
// a solid 7z alike.
TEST_F(MemberHeadTest, OtherFormatsWalkOnBehindTheHead) {
  std::string big;
  for (int i = 0; big.size() < 9000; i++) big += "row " + std::to_string(i) + "\n";
  ziptest::WriteFile(dir_ + "/a.txt", "hello\n");
  ziptest::WriteFile(dir_ + "/b.txt", big);
  ziptest::WriteFile(dir_ + "/c.txt", "last\n");
  ziptest::Shell("cd '" + dir_ + "' && tar czf X.TGZ a.txt b.txt c.txt && 7zz a -ms=on X.7Z a.txt b.txt c.txt >/dev/null");
  char bad[16];
  ASSERT_TRUE(ParseFormats("all", &ArchiveFormats, bad, sizeof bad));
  for (const char* archive : {"X.TGZ", "X.7Z"}) {
    SCOPED_TRACE(archive);
    Open(dir_ + "/" + archive);
    const std::pair<std::string, std::string> members[] = {
        {"a.txt", "hello\n"}, {"b.txt", big.substr(0, kMemberHeadBytes)}, {"c.txt", "last\n"}};
    for (const auto& [name, seen] : members) {
      ASSERT_TRUE(NextEntry()) << name;
      EXPECT_EQ(std::string(MemberName.CStr()), name);
      EXPECT_EQ(Head(), seen);
    }
    EXPECT_FALSE(NextEntry());
    EXPECT_TRUE(SentLines().empty());  // the walk ended at the end, not at a fault
    SuspendWalk();
  }
}

}  // namespace
