// The search for a zipfile through the board's file areas or the command-line directory.
#pragma once

#include <cstdint>

#include "host/dos.h"
#include "text/str.h"

extern TextFile CtlFile;       // FLSEARCH.CTL while a search reads it
extern Text AreaDir;           // the area being searched
extern int32_t AreaLevel;      // its access level
extern PathStr SearchSpec;     // AreaDir followed by TypedName
extern DosFindRecord FindRec;  // the record of the last find
extern uint8_t LastDosError;   // low byte of the last find or program start
extern bool FirstFind, StopSearch, NothingShown;
// A name typed without an extension while formats beside ZIP are enabled:
// TypedName is BASE.* and each area is searched for BASE.ZIP first, then for
// BASE with any other offered extension; it stops at the first, like a name.
extern bool AnyFormat;

// True for the extensions the search offers: .ZIP and .EXE, and those of the
// other formats enabled.
bool OfferedExtension(const Text& extension);

void SearchFileAreas();
void SearchCommandLineDir();
bool NextArea();
void FindNextZip();
void AskSearchNext();
