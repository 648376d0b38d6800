// The caller's zipfile name or pattern, and the zipfile made current.
#pragma once

#include "text/str.h"
#include "zip/centraldir.h"

extern PathStr TypedName;  // the name or pattern as completed (FILE.ZIP, FIL*.ZIP)

// Characters accepted at the zipfile prompt.
extern const CharSet NameChars;

void EnterZipName();
void ShowZip();
void ReportNoMatch();
void ShowExamples();
bool TooManyDots(const Text& name);
