/*
 * Folds ASCII letters to upper case and backslash to slash, byte by byte; matching, equality and
 * set keys all go through that one fold, so they agree on which names are the same.
 */
#include "tools/wildcard.h"

namespace {

char Fold(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c == '\\') return '/';
  return c;
}

}  // namespace

// Greedy matching with one step back to the last "*": linear in practice and
// never worse than pattern length times name length, however many stars.
bool WildMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // Tested before the plain comparison, so that a "*" in the name cannot use up the pattern's
    // star as an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      p++;
      n++;
    } else if (starP != std::string_view::npos) {
      // The last star takes one more character and the rest is retried: "*ab" on "aab" fails at
      // the second "a", then matches from index 1.
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') p++;
  return p == pattern.size();
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

void SelectOnlyEntry(std::vector<bool>& wanted, size_t entry) {
  if (entry == 0) return;
  // Entry 3 keeps index 2 at most; a position past the end clears the whole selection.
  for (size_t i = 0; i < wanted.size(); i++) wanted[i] = wanted[i] && i + 1 == entry;
}

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = Fold(c);
  return folded;
}
