// The sysop's status bar on rows 24 and 25.
#pragma once

#include "text/str.h"

// true: draw the bar; false: clear both rows.
void ShowStatus(bool show);
// Repairs the screen after a child program has written on it.
void StatusRestore();
// While a file goes to the caller: what has gone and how fast, on row 25
// between the hot keys and the graphics field; an empty text blanks it.
void ShowTransferStatus(const Text& text);
