#include "text/format.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Text PadLeft(const Text& text, int width) {
  if (text.Length() >= width) return text.Sub(0, width);
  Text result;
  for (int i = text.Length(); i < width; i++) result += ' ';
  result += text;
  return result;
}

Text PadRight(const Text& text, int width) {
  Text result = text.Sub(0, width);
  while (result.Length() < width) result += ' ';
  return result;
}

Text ZeroPad(int32_t number, int width) {
  Text digits = IntToStr(number);
  Text result;
  for (int i = digits.Length(); i < width; i++) result += '0';
  result += digits;
  return result.Sub(0, width);
}

Text IntToStr(int32_t number) {
  char buffer[12];
  int at = sizeof(buffer);
  // Work on the magnitude as unsigned, so that -2147483648 has one too.
  uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  do {
    buffer[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) buffer[--at] = '-';
  return Text(buffer + at, static_cast<int>(sizeof(buffer)) - at);
}

Text UnsignedToStr(uint32_t number) {
  char buffer[10];
  int at = sizeof(buffer);
  do {
    buffer[--at] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  return Text(buffer + at, static_cast<int>(sizeof(buffer)) - at);
}

int32_t StrToInt(const Text& input) {
  Text text = TrimRight(input);
  int i = 0, n = text.Length();
  while (i < n && text[i] == ' ') i++;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= n) return 0;
  uint32_t value = 0;
  if (text[i] == '$') {
    if (++i >= n || n - i > 8) return 0;
    for (; i < n; i++) {
      int digit = HexValue(text[i]);
      if (digit < 0) return 0;
      value = value << 4 | static_cast<uint32_t>(digit);
    }
  } else {
    constexpr uint32_t kMost = 2147483647u;
    for (; i < n; i++) {
      if (text[i] < '0' || text[i] > '9') return 0;
      uint32_t digit = static_cast<uint32_t>(text[i] - '0');
      // Looked at before the step, which would otherwise wrap past 32 bits.
      if (value > (kMost - digit) / 10) return 0;
      value = value * 10 + digit;
    }
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

Text HexWord(uint16_t value) {
  char digits[4];
  for (int i = 0; i < 4; i++) digits[i] = kHexDigits[(value >> (12 - 4 * i)) & 15];
  return Text(digits, 4);
}

Text TrimLeft(const Text& text) {
  int i = 0;
  while (i < text.Length() && text[i] == ' ') i++;
  return text.Sub(i);
}

Text TrimRight(const Text& text) {
  int n = text.Length();
  while (n > 0 && text[n - 1] == ' ') n--;
  return text.Sub(0, n);
}

Text UpperCase(const Text& text) {
  Text result = text;
  for (int i = 0; i < result.Length(); i++)
    if (result[i] >= 'a' && result[i] <= 'z') result.Set(i, static_cast<unsigned char>(result[i] - 'a' + 'A'));
  return result;
}

Text TimeText(uint16_t hour, uint16_t minute) { return ZeroPad(hour, 2) + ":" + ZeroPad(minute, 2); }

Text DateText(uint16_t year, uint16_t month, uint16_t day) {
  return ZeroPad(month, 2) + "-" + ZeroPad(day, 2) + "-" + ZeroPad(year % 100, 2);
}

Text PackedTimeText(uint32_t packed) {
  uint16_t time = static_cast<uint16_t>(packed & 0xFFFF);
  return TimeText(time >> 11, (time >> 5) & 63);
}

Text PackedDateText(uint32_t packed) {
  uint16_t date = static_cast<uint16_t>(packed >> 16);
  return DateText(static_cast<uint16_t>(1980 + (date >> 9)), (date >> 5) & 15, date & 31);
}

PathStr AddBackslash(const PathStr& path) {
  if (!path.Empty() && path.Last() == '\\') return path;
  PathStr result = path;
  result += '\\';
  return result;
}
