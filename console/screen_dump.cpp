#include "console/screen_dump.h"

#include <cstdio>

#include "console/ansi.h"
#include "console/local.h"
#include "host/console.h"

void FreshConsole() {
  BiosSetMode(3);
  LocalInit();
  SgrBold = false;
  SavedColumn = SavedRow = 0;
}

void Feed(const std::string& bytes) {
  for (char c : bytes) LocalWriteChar(static_cast<uint8_t>(c));
}

std::string RowText(int row) {
  LocalCatchUp();
  std::string s;
  for (int c = 0; c < kScreenColumns; c++) {
    uint8_t ch = VideoCells[row - 1][c].character;
    s += ch == ' ' ? '.' : static_cast<char>(ch);
  }
  return s;
}

std::string ScreenText() {
  LocalCatchUp();
  std::string rows[kScreenRows];
  int last = -1;
  for (int r = 0; r < kScreenRows; r++) {
    // Cut after the last cell that is not a blank (a real '.' stays).
    int end = kScreenColumns;
    while (end > 0 && VideoCells[r][end - 1].character == ' ') end--;
    rows[r] = RowText(r + 1).substr(0, static_cast<size_t>(end));
    if (!rows[r].empty()) last = r;
  }
  std::string s;
  for (int r = 0; r <= last; r++) s += rows[r] + "\n";
  return s;
}

std::string RowAttributes(int row) {
  LocalCatchUp();
  std::string s;
  int c = 0;
  while (c < kScreenColumns) {
    uint8_t a = VideoCells[row - 1][c].attribute;
    int run = 0;
    while (c < kScreenColumns && VideoCells[row - 1][c].attribute == a) {
      c++;
      run++;
    }
    char part[16];
    std::snprintf(part, sizeof part, "%s%02X*%d", s.empty() ? "" : " ", a, run);
    s += part;
  }
  return s;
}

std::string CursorAt() {
  LocalCatchUp();
  return std::to_string(LocalColumn()) + "," + std::to_string(LocalRow());
}
