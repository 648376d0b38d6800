#include "tools/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WildMatch, Cases) {
  struct Case {
    std::string pattern;
    std::string name;
    bool match;
  } cases[] = {
      {"?README.TXT", "-README.TXT", true},   // the door's mask for a leading dash
      {"?README.TXT", "XREADME.TXT", true},
      {"?README.TXT", "README.TXT", false},   // "?" needs one character
      {"readme.txt", "README.TXT", true},     // case is ignored
      {"DOCS\\A.TXT", "docs/a.txt", true},    // both separators are one
      {"*", "", true},
      {"*.TXT", "dir/sub/x.txt", true},       // "*" runs over separators
      {"*.TXT", "x.txt.bak", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*a*a*a*a*a*b", std::string(5000, 'a'), false},  // many stars stay quick
  };
  for (const Case& c : cases) EXPECT_EQ(WildMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// FoldedName keys a set of names: equal keys exactly when SameName.
TEST(SameName, IgnoresCaseOnly) {
  struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"ReadMe.Txt", "README.TXT", true},
      {"README.TXT", "README.TX", false},
      {"-README.TXT", "XREADME.TXT", false},
      {"DIR\\A.TXT", "dir/a.txt", true},
      {"\xe4.TXT", "\xc4.TXT", false},  // only ASCII letters fold
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(FoldedName(c.a) == FoldedName(c.b), c.same) << c.a << " " << c.b;
  }
}

}  // namespace
