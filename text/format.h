// Fixed-width fields, trimming, case, numbers, DOS dates and times and
// directory paths: the pure routines every screen of the door is built with.
#pragma once

#include <cstdint>

#include "text/str.h"

// The text right-justified in exactly width blanks; a longer text keeps its
// first width characters.
Text PadLeft(const Text& text, int width);
// The text followed by blanks up to width; a longer text is cut to width.
Text PadRight(const Text& text, int width);
// Decimal with leading zeros, exactly width characters (a longer number loses
// its last digits).
Text ZeroPad(int32_t number, int width);
// Plain decimal, "-" before negative numbers.
Text IntToStr(int32_t number);
// The decimal digits of an unsigned 32-bit number.
Text UnsignedToStr(uint32_t number);
// Decimal, or "$" and hexadecimal digits, with an optional sign and blanks
// around; 0 for anything else or a decimal value beyond +-2147483647.
int32_t StrToInt(const Text& text);
// Four upper-case hexadecimal digits.
Text HexWord(uint16_t value);
// Without leading (TrimLeft) or trailing (TrimRight) blanks; tabs stay.
Text TrimLeft(const Text& text);
Text TrimRight(const Text& text);
// a to z become A to Z; nothing else changes.
Text UpperCase(const Text& text);
// HH:MM and MM-DD-YY.
Text TimeText(uint16_t hour, uint16_t minute);
Text DateText(uint16_t year, uint16_t month, uint16_t day);
// The same from a DOS packed date-time: date in the upper 16 bits, time in the lower.
Text PackedTimeText(uint32_t packed);
Text PackedDateText(uint32_t packed);
// The path ending in a backslash, cut to 80 characters.
PathStr AddBackslash(const PathStr& path);
