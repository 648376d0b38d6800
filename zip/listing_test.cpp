#include "zip/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/line.h"
#include "zip/centraldir.h"
#include "zip/membername.h"
#include "zip/ziptest.h"

namespace {

using ziptest::Archive;
using ziptest::Member;

std::string S(const auto& s) { return std::string(s.Data(), s.Length()); }

TEST(ListingTest, MethodNames) {
  struct Case {
    uint16_t method;
    const char* name;
  } cases[] = {
      {0, " Stored "}, {1, " Shrunk "}, {2, "Reduced1"}, {3, "Reduced2"}, {4, "Reduced3"},
      {5, "Reduced4"}, {6, "Imploded"},
      {7, "New Type"},      // tokenizing
      {8, "New Type"},      // deflate
      {256, "New Type"},    // the whole 16 bits are tested, not the low byte
      {65535, "New Type"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(MethodName(c.method)), c.name) << c.method;
}

TEST(ListingTest, AttrText) {
  struct Case {
    uint32_t attributes;
    const char* text;
  } cases[] = {
      {0x00, "--w"}, {0x20, "--w"},  // archive bit ignored
      {0x01, "--r"}, {0x02, "-hw"}, {0x03, "-hr"}, {0x04, "s-w"}, {0x05, "s-r"},
      {0x06, "shw"}, {0x07, "shr"},
      {0x81A40000, "--w"},  // Unix mode bits in the upper half
      {0x10, "--w"},        // directory bit
  };
  for (const Case& c : cases) EXPECT_EQ(S(AttrText(c.attributes)), c.text) << c.attributes;
}

const char* const kTitles = "  Length   Method    Size   Att   CRC-32     Date    Time    Name";
const char* const kDashes = " -------  --------  ------  ---  --------  --------  -----  ------";
const char* const kTotalDashes = " -------            ------                                  ------";

class ListingDialogueTest : public ziptest::ZipCallerTest {
 protected:
  void Choose(const std::string& bytes) {
    std::string path = dir_ + "/X.ZIP";
    ziptest::WriteFile(path, bytes);
    ZipName = "X.ZIP";
    ZipPath = path.c_str();
    LocateNeeded = true;
    NotZip = false;
  }
  std::vector<std::string> List() {
    EXPECT_FALSE(EndsProcess([] { ListContents(); }));
    EXPECT_EQ(ZipFile.handle, -1);  // closed on every way out
    return SentLines();
  }
  static std::vector<std::string> Heading() {
    return {"", "Displaying contents of X.ZIP: ", "", "Press S to Stop, P to Pause.", "", kTitles, kDashes};
  }
  static std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(ListingDialogueTest, MemberLinesAndTotals) {
  Choose(Archive({
      // 11:25:42 on 2024-01-01, deflate, archive bit
      Member("README.TXT").Method(8).When(0x5821, 0x5B35).Crc(0x0A1B2C3D).Sizes(1234, 5678).Attributes(0x20),
      // no date, stored, every DOS attribute bit, path kept as stored
      Member("dir/Sub.bin").Crc(0xFFFFFFFF).Attributes(0x07),
      // nine digits are cut to their first eight; 2^31 and more show negative
      Member("BIG").Method(6).When(0x3A9F, 0xBF7D).Sizes(123456789, 3000000000u).Attributes(0x01),
  }));
  // The totals wrap: 5678 + 0 + 3000000000 as a signed 32-bit sum.
  int32_t totalLength = static_cast<int32_t>(5678u + 3000000000u);
  ASSERT_EQ(totalLength, -1294961618);
  EXPECT_EQ(List(), With(Heading(), {
      "    5678  New Type    1234  --w  0A1B2C3D  01-01-24  11:25  README.TXT",
      "       0   Stored        0  shr  FFFFFFFF  00-00-80  00:00  dir/Sub.bin",
      "-1294967  Imploded12345678  --r  00000000  04-31-09  23:59  BIG",
      kTotalDashes,
      "-1294961         123458023                                       3",
      "",
  }));
}

TEST_F(ListingDialogueTest, EmptyArchiveAndInvalidFile) {
  Choose(Archive({}));
  EXPECT_EQ(List(), With(Heading(), {kTotalDashes, "       0                 0                                       0", ""}));
  // Not a zipfile: the titles are already out, then the message; no totals.
  Choose("plain text");
  EXPECT_EQ(List(), With(Heading(), {"", "X.ZIP is not a valid Zipfile!", ""}));
  // A damaged directory: the entries before the damage stay, no totals.
  std::string bytes = Archive({Member("A"), Member("B")});
  bytes[46 + 1] = 'X';  // spoil B's signature
  Choose(bytes);
  EXPECT_EQ(List(), With(Heading(), {"", "Error in X.ZIP!", ""}));
}

// Every way of stopping or pausing a listing, by keys typed during it and by
// the answers at the More prompt.
TEST_F(ListingDialogueTest, StopPauseAndMore) {
  std::vector<Member> three = {Member("ONE"), Member("TWO"), Member("THREE")};
  auto member = [](const char* name) {
    return std::string("       0   Stored        0  --w  00000000  00-00-80  00:00  ") + name;
  };
  const std::string more = "More <Y/n/c>? ";
  std::string erase, erasePaused;
  for (int i = 0; i < 14; i++) erase += "\b \b";
  for (int i = 0; i < 11; i++) erasePaused += "\b \b";
  const std::string paused = "[ Paused ] ";
  const std::string totals = "       0                 0                                       3";
  const std::vector<std::string> head = {"", "Displaying contents of X.ZIP: ", "",
                                         "Press S to Stop, P to Pause."};
  const std::vector<std::string> titles = {"", kTitles, kDashes};
  const std::vector<std::string> body = With(titles, {member("ONE"), member("TWO"), member("THREE")});
  struct Case {
    const char* what;
    int linesPerPage;
    std::vector<ziptest::DialogueLine::Step> steps;
    std::vector<std::string> lines;
  } cases[] = {
      // Typed before the titles: the zipfile is not even opened.
      {"S at the heading", 1000, {{"Pause.", "S"}}, With(head, {""})},
      {"P then S at the heading", 1000, {{"Pause.", "P"}, {paused, "S"}}, With(head, {paused + erasePaused})},
      // Keys typed while a line goes out are seen at its end; the entry read
      // after a stop is not shown.
      {"S during the listing", 1000, {{"ONE", "s"}}, With(head, With(titles, {member("ONE"), ""}))},
      {"P and a key during the listing", 1000, {{"ONE", "p"}, {paused, " "}},
       With(head, {"", kTitles, kDashes, member("ONE"), paused + erasePaused + member("TWO"), member("THREE"),
                   kTotalDashes, totals, ""})},
      // Three lines a page: the More prompt follows the first member.
      {"N at the More prompt", 3, {{more, "n"}}, With(head, With(titles, {member("ONE"), more + erase}))},
      {"S at the More prompt", 3, {{more, "S"}}, With(head, With(titles, {member("ONE"), more + erase}))},
      {"C lists the rest without prompts", 3, {{more, "c"}},
       With(head, {"", kTitles, kDashes, member("ONE"), more + erase + member("TWO"), member("THREE"),
                   kTotalDashes, totals, ""})},
      // Five lines a page: the prompt comes on the last member; N leaves out the totals.
      {"N on the last member", 5, {{more, "N"}}, With(head, With(body, {more + erase}))},
      // Six: the prompt follows the totals dashes; the totals line itself is not paged.
      {"Y after the totals dashes", 6, {{more, "Y"}}, With(head, With(body, {kTotalDashes, more + erase + totals, ""}))},
      {"N after the totals dashes", 6, {{more, "N"}}, With(head, With(body, {kTotalDashes, more + erase}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Choose(Archive(three));
    LinesPerPage = static_cast<int16_t>(c.linesPerPage);
    caller.Script(c.steps);
    EXPECT_EQ(List(), c.lines);
    EXPECT_TRUE(caller.Finished());
  }
}

// A name's control codes, which the caller's terminal would act on (clear
// the screen, ring, answer a cursor report with keys), show as "?"; CP437's
// letters and lines from 80h up stay, and so do the columns and the cut at 255.
TEST_F(ListingDialogueTest, ControlCodesInNamesShowAsQuestionMarks) {
  std::string tail = std::string(193, 'x') + "\x1B[6n";  // the line's cut falls inside the sequence
  Choose(Archive({
      Member("A\x1B[2J\x07" "B.TXT"),
      Member("\x1B]52;c;aGk=\x07\x7F\x82\xC4.TXT"),  // OSC 52 writes the clipboard
      Member("\x01\x1F\x20\x7E"),
      Member(tail),
  }));
  const std::string columns = "       0   Stored        0  --w  00000000  00-00-80  00:00  ";
  std::vector<std::string> lines = List();
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[7], columns + "A?[2J?B.TXT");
  EXPECT_EQ(lines[8], columns + "?]52;c;aGk=??\x82\xC4.TXT");
  EXPECT_EQ(lines[9], columns + "?? ~");
  EXPECT_EQ(lines[10], columns + std::string(193, 'x') + "?[");  // 255 characters, as before
}

// On a UTF-8 line a name that its entry marks as UTF-8 goes out as stored,
// made safe, and the line's 255-byte cut falls between two of its characters;
// an unmarked name is CP437, left to the line's own translation.
TEST_F(ListingDialogueTest, Utf8NamesOnAUtf8Line) {
  struct Recorder : ziptest::DialogueLine {
    std::string verbatim;  // the bytes sent untranslated
    uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
      if (function == kFossilSend && LineVerbatim) verbatim += static_cast<char>(al);
      return DialogueLine::Call(function, al, port);
    }
  } recorder;
  recorder.hangUpWhenIdle = false;
  HostSetFossilDriver(&recorder);
  std::string accents;
  for (int i = 0; i < 130; i++) accents += "\xC3\xA9";  // 260 bytes, cut to 255 inside a character
  Choose(Archive({
      Member("Caf\xC3\xA9 \xE2\x94\x80\x1B[2J\xC2\x9B.txt").Flags(kUtf8NameFlag),
      Member("CAF\x82.TXT"),
      Member(accents).Flags(kUtf8NameFlag),
  }));
  const std::string columns = "       0   Stored        0  --w  00000000  00-00-80  00:00  ";
  const std::string safe = "Caf\xC3\xA9 \xE2\x94\x80?[2J?.txt";  // ESC and CSI (a C1 control) as "?"
  LineUtf8 = true;
  EXPECT_FALSE(EndsProcess([] { ListContents(); }));
  LineUtf8 = false;
  caller.sent = recorder.sent;
  std::vector<std::string> lines = SentLines();
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[7], columns + safe);
  EXPECT_EQ(lines[8], columns + "CAF\x82.TXT");
  EXPECT_EQ(lines[9], columns + accents.substr(0, 194));  // 97 whole characters: 254 bytes
  EXPECT_EQ(recorder.verbatim, safe + accents.substr(0, 194));
}

}  // namespace
