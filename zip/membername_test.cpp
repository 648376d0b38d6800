#include "zip/membername.h"

#include <gtest/gtest.h>

#include <string>

#include "host/line.h"
#include "zip/centraldir.h"

namespace {

std::string S(const Text& s) { return std::string(s.Data(), s.Length()); }

// The Process line's name column: 14 characters, counted as the caller's
// terminal shows them.
TEST(MemberName, FieldWidthCountsCharactersOnlyForUtf8NamesOnAUtf8Line) {
  struct Case {
    bool lineUtf8;
    uint16_t flags;
    const char* name;
    const char* field;
  } cases[] = {
      // Bytes are characters: CP437 names, and every name on a CP437 line.
      {false, 0, "CAF\x82.TXT", "CAF\x82.TXT      "},
      {false, kUtf8NameFlag, "Caf\xC3\xA9.txt", "Caf\xC3\xA9.txt     "},
      {true, 0, "CAF\x82.TXT", "CAF\x82.TXT      "},
      // A UTF-8 name on a UTF-8 line: characters, made safe, cut between two.
      {true, kUtf8NameFlag, "Caf\xC3\xA9.txt", "Caf\xC3\xA9.txt      "},
      {true, kUtf8NameFlag, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.longer",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.longe"},
      {true, kUtf8NameFlag, "a\x1B" "b\xE2\x94.txt", "a?b?.txt      "},
      {true, kUtf8NameFlag, "evil\xE2\x80\xAEtxt.exe", "evil?txt.exe  "},  // no RLO to reorder it
  };
  for (const Case& c : cases) {
    LineUtf8 = c.lineUtf8;
    DirEntry.flags = c.flags;
    EXPECT_EQ(S(NameField(c.name, 14)), c.field) << c.name;
  }
  LineUtf8 = false;
  DirEntry.flags = 0;
}

}  // namespace
