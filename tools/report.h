// Lines the archivers print: plain text that fits an 80-column screen, with
// no control characters, since a test report is shown to callers as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text with control characters made "?" and cut to width columns; a
// longer text keeps its start and ends in "...".
std::string Printable(std::string_view text, size_t width);

// One member line: the name in a fixed column, then the outcome.
std::string MemberLine(std::string_view name, std::string_view outcome);

// A listing (-l): the titles, one row a member, the totals, in columns that
// leave the name the rest of a 79-column line.
std::string ListTitles();
// A member's row. method is the method's name (at most 8 characters), shown
// centred; crcDigits is how many low hex digits of crc are stored: 8 for a
// CRC-32, 4 for a CRC-16, 0 for none (blanks).
std::string ListRow(uint64_t size, uint64_t packed, std::string_view method, uint16_t dosDate, uint16_t dosTime,
                    uint32_t crc, int crcDigits, std::string_view name);
std::string ListTotals(uint64_t size, uint64_t packed, size_t members);

// The name of a ZIP compression method, as a listing shows it.
std::string ZipMethodName(uint16_t method);
