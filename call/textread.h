// The word and number readers of the door's text files (BROVALE.CFG, the drop
// file, FLSEARCH.CTL), read by the DOS text rules.
#pragma once

#include <cstdint>

#include "host/dos.h"
#include "text/str.h"

// The next blank-delimited word of the current line, upper-cased; empty at the
// end of the line or file. The line end is not consumed.
Text ReadWord(TextFile* file);
// ReadWord as a number (0 when not one), then the rest of the line is skipped.
int32_t ReadNumber(TextFile* file);
// Up to max characters of the current line (blanks and case kept), then the rest of the line is skipped.
Text ReadLineText(TextFile* file, int max);
// Skips the rest of the current line, line end included.
void SkipLine(TextFile* file);
// True at the end of the data (physical end or Ctrl-Z).
bool TextAtEnd(TextFile* file);
// A drop file's line ends, for a file just opened: only LF and CR LF end a
// line, and a CR that no LF follows is text (a board writes what the caller
// typed, and a CR in it must not shift the lines after it); in a file with
// no LF at all, CR ends the lines.
void UseDropFileLineEnds(TextFile* file);
