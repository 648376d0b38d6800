// Matching names against archiver file specifications.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// True when name matches pattern: "?" stands for any one character and "*"
// for any run of characters (none included); letters match without regard to
// case, and "/" and "\" are the same character.
bool WildMatch(std::string_view pattern, std::string_view name);

// With entry not 0, only the entry at that position (counted from 1 in the
// archive's order, as its listing shows them) stays selected, and only if it
// was selected already: the FILESPECs given with a position must name it.
void SelectOnlyEntry(std::vector<bool>& wanted, size_t entry);

// True when the two names are the same without regard to case.
bool SameName(std::string_view a, std::string_view b);
// The name as SameName sees it: two names are the same exactly when these are equal.
std::string FoldedName(std::string_view name);
