// The colour strings, paging with the More prompt, Stop and Pause, Press
// [Enter], the line editor and the highlight brackets.
#pragma once

#include <cstdint>

#include "text/str.h"

// Empty unless the caller has graphics on.
extern Str<7> AnsiRed, AnsiGreen, AnsiYellow, AnsiMagenta, AnsiCyan, AnsiWhite, AnsiBold,
    AnsiReset;
// Lines sent since the last page break, and whether page breaks prompt.
extern uint16_t PageLines;
extern bool MoreEnabled;

void SetColourStrings();
void ResetPaging();
// Sends one line of a listing; true when the caller asked to stop.
bool PagedLine(const Text& text);
// Counts a line of a listing whose text and line end have been sent, as
// PagedLine does after sending; true when the caller asked to stop.
bool PagedLineSent();
// Looks at typed-ahead keys; true when the caller asked to stop.
bool CheckPause();
void PressEnter();
// The caller's line editor: at most maximum characters from allowed.
Text LineInput(int16_t maximum, const CharSet& allowed);
Str<80> Highlight(const Str<80>& text);
