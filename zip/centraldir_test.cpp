#include "zip/centraldir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zip/ziptest.h"

namespace {

using ziptest::Archive;
using ziptest::Bytes;
using ziptest::CentralEntry;
using ziptest::EndRecord;
using ziptest::Member;

const std::string kNotValid = "X.ZIP is not a valid Zipfile!";
const std::string kError = "Error in X.ZIP!";

// A two-member archive, central directory only, laid out byte by byte.
const unsigned char kTwoMembers[] = {
    // entry 1, at offset 0
    'P', 'K', 1, 2,             // signature
    20, 0,                      // version made by
    20, 0,                      // version needed to extract
    0, 0,                       // flags
    8, 0,                       // method: deflate
    0x20, 0x5A,                 // time 11:25:00
    0x21, 0x58,                 // date 2024-01-01
    0x78, 0x56, 0x34, 0x12,     // CRC-32 12345678h
    10, 0, 0, 0,                // compressed size
    20, 0, 0, 0,                // uncompressed size
    5, 0,                       // name length
    4, 0,                       // extra field length
    3, 0,                       // comment length
    0, 0,                       // disk number start
    1, 0,                       // internal attributes: text
    0x20, 0, 0, 0,              // external attributes: archive
    0, 0, 0, 0,                 // local header offset
    'A', '.', 'T', 'X', 'T',    // name
    0xCA, 0xFE, 0, 0,           // extra field
    'c', 'm', 't',              // comment
    // entry 2, at offset 58
    'P', 'K', 1, 2, 20, 0, 20, 0, 0, 0,
    0, 0,                       // method: stored
    0, 0, 0, 0,                 // time and date 0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // CRC, sizes
    1, 0, 0, 0, 0, 0,           // name length 1, no extra, no comment
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // disk, attributes, local offset
    'B',                        // name
    // end record, at offset 105
    'P', 'K', 5, 6,             // signature
    0, 0, 0, 0,                 // disk numbers
    2, 0, 2, 0,                 // entries on this disk, in all
    105, 0, 0, 0,               // size of the central directory
    0, 0, 0, 0,                 // offset of the central directory
    0, 0,                       // comment length
};
const std::string kTwoMembersBytes(reinterpret_cast<const char*>(kTwoMembers), sizeof kTwoMembers);
constexpr size_t kTwoMembersEndAt = 105;

struct Walk {
  bool ended = false;  // the program ended (a run-time fault)
  std::vector<std::string> names;
  std::vector<std::string> lines;
};

class CentralDirTest : public ziptest::ZipCallerTest {
 protected:
  // Makes path the current zipfile, as the search does when it finds one.
  void Choose(const std::string& bytes) {
    path_ = dir_ + "/X.ZIP";
    ziptest::WriteFile(path_, bytes);
    ZipName = "X.ZIP";
    ZipPath = path_.c_str();
    LocateNeeded = true;
    NotZip = false;
  }
  // One walk from the first entry, as the listing makes it.
  Walk WalkAll() {
    Walk w;
    RecordSig = 0;
    FirstEntry = true;
    w.ended = EndsProcess([&] {
      while (NextEntry()) w.names.emplace_back(MemberName.Data(), MemberName.Length());
    });
    DosClose(&ZipFile);
    w.lines = SentLines();
    return w;
  }
  std::string path_;
};

TEST_F(CentralDirTest, ReadsEveryFieldOfAnEntry) {
  Choose(kTwoMembersBytes);
  RecordSig = 0;
  FirstEntry = true;
  ASSERT_TRUE(NextEntry());
  EXPECT_EQ(DirEntry.method, 8);
  EXPECT_EQ(DirEntry.time, 0x5A20);
  EXPECT_EQ(DirEntry.date, 0x5821);
  EXPECT_EQ(DirEntry.crc32, 0x12345678u);
  EXPECT_EQ(DirEntry.compressedSize, 10u);
  EXPECT_EQ(DirEntry.uncompressedSize, 20u);
  EXPECT_EQ(DirEntry.internalAttributes, 1);
  EXPECT_EQ(DirEntry.externalAttributes, 0x20u);
  EXPECT_EQ(std::string(MemberName.Data(), MemberName.Length()), "A.TXT");
  EXPECT_EQ(RecordSig, kEntrySignature);  // the signature after the entry
  ASSERT_TRUE(NextEntry());
  EXPECT_EQ(std::string(MemberName.Data(), MemberName.Length()), "B");
  EXPECT_FALSE(NextEntry());
  EXPECT_EQ(RecordSig, kEndSignature);
  DosClose(&ZipFile);
  EXPECT_TRUE(SentLines().empty());
}

// Builds a file whose end record starts `split` bytes before the boundary
// between the last 2048-byte block and the one before it.
std::string SplitAcrossBlocks(int split) {
  std::string dir = CentralEntry(Member("A"));
  std::string end = EndRecord(0, 1, static_cast<uint32_t>(dir.size()));
  size_t total = dir.size() + 2048 + split;  // the signature starts at total - 2048 - split
  std::string comment(total - dir.size() - end.size(), 'c');
  return dir + EndRecord(0, 1, static_cast<uint32_t>(dir.size()), comment);
}

// Entries A and B followed by a zip64 end record and its locator, then the
// ordinary end record pointing at A.
std::string Zip64EndAfterLastEntry() {
  std::string dir = CentralEntry(Member("A")) + CentralEntry(Member("B"));
  std::string zip64 = Bytes()
                          .U32(0x06064B50)  // zip64 end record "PK" 06 06
                          .U32(44).U32(0)   // its size (64 bits)
                          .U16(45).U16(45)  // versions
                          .U32(0).U32(0)    // disk numbers
                          .U32(2).U32(0)    // entries on this disk (64 bits)
                          .U32(2).U32(0)    // entries in all
                          .U32(static_cast<uint32_t>(dir.size())).U32(0)  // directory size
                          .U32(0).U32(0)    // directory offset
                          .U32(0x07064B50)  // locator "PK" 06 07
                          .U32(0)           // disk of the zip64 end record
                          .U32(static_cast<uint32_t>(dir.size())).U32(0)  // its offset
                          .U32(1)           // disks in all
                          .data;
  return dir + zip64 + EndRecord(0, 2, static_cast<uint32_t>(dir.size()));
}

TEST_F(CentralDirTest, WalksAndFailuresOverFixtures) {
  const std::string prefix = "MZ" + std::string(98, '\x90');  // a stub ahead of the archive
  const std::string longName(300, 'L');
  std::string twoEnds;  // a comment that holds an end record pointing at the second entry
  {
    std::string a = CentralEntry(Member("A")), b = CentralEntry(Member("B"));
    std::string fake = EndRecord(static_cast<uint32_t>(a.size()), 1, 0);
    twoEnds = a + b + EndRecord(0, 2, static_cast<uint32_t>(a.size() + b.size()), fake);
  }
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
    std::vector<std::string> lines;  // what the caller is told
  } cases[] = {
      {"no members, only the end record", Archive({}), {}, {}},
      {"a file of 0 bytes", "", {}, {"", kNotValid}},
      {"5000 bytes without the end signature", std::string(5000, 'x'), {}, {"", kNotValid}},
      {"end record cut inside its offset field", Bytes().U32(0x06054B50).U32(0).U32(0).U32(0).U16(7).data,
       {}, {"", kNotValid}},
      {"signature split 1|3 across blocks", SplitAcrossBlocks(1), {"A"}, {}},
      {"signature split 2|2 across blocks", SplitAcrossBlocks(2), {"A"}, {}},
      {"signature split 3|1 across blocks", SplitAcrossBlocks(3), {"A"}, {}},
      {"the later end signature, in the comment, wins", twoEnds, {"B"}, {}},
      {"prefix, offsets from the start of the file", Archive({Member("A")}, prefix), {"A"}, {}},
      {"prefix, offsets from the start of the archive", Archive({Member("A")}, prefix, "", true),
       {}, {"", kError}},
      {"zip64 end record after the last entry", Zip64EndAfterLastEntry(), {"A"}, {"", kError}},
      {"zip64 offset FFFFFFFFh: a seek past the end",
       EndRecord(0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF), {}, {"", kError}},
      {"name of 300 bytes, then another entry", Archive({Member(longName), Member("NEXT")}),
       {longName.substr(0, 255), "NEXT"}, {}},
      {"extra field and comment skipped", Archive({Member("A").Extra("xyzw").Comment("hi"), Member("B")}),
       {"A", "B"}, {}},
      // The scan does not retry the byte that broke a partial match, so a 06h
      // right after the signature hides it.
      {"disk number 6 right after the signature",
       CentralEntry(Member("A")) + Bytes().U32(0x06054B50).U16(6).U16(0).U32(0).U32(0).U32(0).U16(0).data,
       {}, {"", kNotValid}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Choose(c.bytes);
    Walk w = WalkAll();
    EXPECT_FALSE(w.ended);
    EXPECT_EQ(w.names, c.names);
    EXPECT_EQ(w.lines, c.lines);
    EXPECT_EQ(RecordSig == kEndSignature, c.lines.empty());
  }
}

TEST_F(CentralDirTest, CallAfterTheEndReadsNothing) {
  Choose(kTwoMembersBytes);
  Walk w = WalkAll();  // ends at the end record and closes the file
  ASSERT_EQ(w.names.size(), 2u);
  // With the file closed, any read would be a run-time fault.
  bool result = true;
  EXPECT_FALSE(EndsProcess([&] { result = NextEntry(); }));
  EXPECT_FALSE(result);
  EXPECT_TRUE(SentLines().empty());
}

// A read of the directory that the system itself fails is reported like a
// short one: the message, false, and the call goes on.
TEST_F(CentralDirTest, SystemReadErrorIsReportedNotFatal) {
  Choose(kTwoMembersBytes);
  RecordSig = 0;
  FirstEntry = true;
  ASSERT_TRUE(NextEntry());
  // Between two calls the walk's file is reopened; here it comes back as a
  // handle on which every read fails (a directory).
  DosClose(&ZipFile);
  int broken = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(broken, 0);
  ZipFile.handle = broken;
  ZipFile.bufferLength = 0;
  bool result = true;
  EXPECT_FALSE(EndsProcess([&] { result = NextEntry(); }));
  EXPECT_FALSE(result);
  EXPECT_EQ(SentLines(), (std::vector<std::string>{"", kError}));
  DosClose(&ZipFile);
}

TEST_F(CentralDirTest, LaterWalksReuseTheFirstOutcome) {
  // A found directory: the next walk seeks straight to it, even when the end
  // record's offset has changed meanwhile.
  Choose(kTwoMembersBytes);
  EXPECT_EQ(WalkAll().names.size(), 2u);
  EXPECT_FALSE(LocateNeeded);
  ziptest::WriteFile(path_, kTwoMembersBytes.substr(0, kTwoMembersEndAt + 16) + "\xFF\xFF\xFF\xFF" +
                                kTwoMembersBytes.substr(kTwoMembersEndAt + 20));
  EXPECT_EQ(WalkAll().names, (std::vector<std::string>{"A.TXT", "B"}));

  // A file found invalid stays invalid for this zipfile without a new scan.
  Choose("not a zipfile");
  EXPECT_EQ(WalkAll().lines, (std::vector<std::string>{"", kNotValid}));
  ziptest::WriteFile(path_, kTwoMembersBytes);
  EXPECT_EQ(WalkAll().lines, (std::vector<std::string>{"", kNotValid}));
}

// Every cut of a valid archive either lists it (once the end record's offset
// field is whole, nothing after it is read) or gives one of the two messages,
// after a prefix of its entries.
TEST_F(CentralDirTest, TruncatedAtEveryLength) {
  const std::vector<std::string> all = {"A.TXT", "B"};
  for (size_t cut = 0; cut <= kTwoMembersBytes.size(); cut++) {
    SCOPED_TRACE(cut);
    Choose(kTwoMembersBytes.substr(0, cut));
    Walk w = WalkAll();
    ASSERT_FALSE(w.ended);
    if (cut >= kTwoMembersEndAt + 20) {
      EXPECT_EQ(w.names, all);
      EXPECT_TRUE(w.lines.empty());
    } else {
      EXPECT_TRUE(w.names.empty());
      EXPECT_EQ(w.lines, (std::vector<std::string>{"", kNotValid}));
    }
  }
  // Cuts inside the directory with the end record kept whole: the stored
  // offset now meets shifted bytes. A cut at an entry boundary is a shorter
  // valid archive; any other gives the error after the entries before it.
  std::string end = kTwoMembersBytes.substr(kTwoMembersEndAt);
  for (size_t cut = 0; cut < kTwoMembersEndAt; cut++) {
    SCOPED_TRACE(cut);
    Choose(kTwoMembersBytes.substr(0, cut) + end);
    Walk w = WalkAll();
    ASSERT_FALSE(w.ended);
    if (cut == 0) {
      EXPECT_TRUE(w.names.empty());
      EXPECT_TRUE(w.lines.empty());
    } else if (cut == 58) {
      EXPECT_EQ(w.names, std::vector<std::string>{"A.TXT"});
      EXPECT_TRUE(w.lines.empty());
    } else {
      EXPECT_LE(w.names.size(), 1u);
      EXPECT_EQ(w.lines, (std::vector<std::string>{"", kError}));
    }
  }
}

}  // namespace
