#include "tools/report.h"

#include <cstdio>

namespace {

// Columns of a member line: two blanks, the name, a blank, the outcome; the
// longest outcome is 26 characters, so the line stays within 79.
constexpr size_t kNameWidth = 50;

}  // namespace

std::string Printable(std::string_view text, size_t width) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  if (out.size() > width) out = out.substr(0, width - 3) + "...";
  return out;
}

std::string MemberLine(std::string_view name, std::string_view outcome) {
  std::string line = "  " + Printable(name, kNameWidth);
  line.resize(2 + kNameWidth, ' ');
  return line + " " + std::string(outcome);
}

namespace {

// Columns of a listing row: length, packed size, method, date, time and CRC,
// each followed by two blanks, then the name in what is left of 79. A size
// past 9 digits widens its row rather than being cut.
constexpr int kSizeWidth = 9;
constexpr size_t kRowColumns = kSizeWidth + 2 + kSizeWidth + 2 + 8 + 2 + 8 + 2 + 5 + 2 + 8 + 2;
constexpr size_t kRowNameWidth = 79 - kRowColumns;

// The method's name centred in 8 columns, as the door's listing shows it.
std::string Centred(std::string_view method) {
  std::string text = Printable(method.substr(0, 8), 8);
  text = std::string((8 - text.size()) / 2, ' ') + text;
  text.resize(8, ' ');
  return text;
}

std::string Sizes(uint64_t size, uint64_t packed) {
  char text[48];
  std::snprintf(text, sizeof text, "%*llu  %*llu  ", kSizeWidth, static_cast<unsigned long long>(size), kSizeWidth,
                static_cast<unsigned long long>(packed));
  return text;
}

// ZIP's compression methods by number; others show as "New Type", as the
// door's listing shows the methods it does not name.
constexpr struct {
  uint16_t method;
  const char* name;
} kZipMethods[] = {
    {0, "Stored"},   {1, "Shrunk"},   {2, "Reduced1"}, {3, "Reduced2"}, {4, "Reduced3"},
    {5, "Reduced4"}, {6, "Imploded"}, {8, "Deflated"}, {9, "Deflat64"}, {12, "BZip2"},
    {14, "LZMA"},    {93, "Zstd"},    {95, "XZ"},      {98, "PPMd"},    {99, "AES"},
};

}  // namespace

std::string ListTitles() {
  char titles[96];
  std::snprintf(titles, sizeof titles, "%*s  %*s  %s  %s  %s  %s  Name", kSizeWidth, "Length", kSizeWidth, "Packed",
                " Method ", "  Date  ", "Time ", " CRC-32 ");
  std::string rule = std::string(kSizeWidth, '-') + "  " + std::string(kSizeWidth, '-') + "  --------  --------  -----  --------  ----";
  return titles + ("\n" + rule);
}

std::string ListRow(uint64_t size, uint64_t packed, std::string_view method, uint16_t dosDate, uint16_t dosTime,
                    uint32_t crc, int crcDigits, std::string_view name) {
  char crcText[9] = "        ";
  if (crcDigits > 0) std::snprintf(crcText + 8 - crcDigits, static_cast<size_t>(crcDigits) + 1, "%0*X", crcDigits, crc);
  char when[32];
  std::snprintf(when, sizeof when, "%02u-%02u-%02u  %02u:%02u", (dosDate >> 5) & 15u, dosDate & 31u,
                (1980u + (dosDate >> 9)) % 100, (dosTime >> 11) & 31u, (dosTime >> 5) & 63u);
  return Sizes(size, packed) + Centred(method) + "  " + when + "  " + crcText + "  " + Printable(name, kRowNameWidth);
}

std::string ListTotals(uint64_t size, uint64_t packed, size_t members) {
  std::string rule = std::string(kSizeWidth, '-') + "  " + std::string(kSizeWidth, '-');
  rule.resize(kRowColumns, ' ');
  std::string totals = Sizes(size, packed);
  if (totals.size() < kRowColumns) totals.resize(kRowColumns, ' ');
  return rule + "----\n" + totals + std::to_string(members) + (members == 1 ? " member" : " members");
}

std::string ZipMethodName(uint16_t method) {
  for (const auto& row : kZipMethods)
    if (row.method == method) return row.name;
  return "New Type";
}
