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

void SearchFileAreas();
void SearchCommandLineDir();
bool NextArea();
void FindNextZip();
void AskSearchNext();
