// The drop file: who the caller is and how the caller is connected, read
// into the caller's particulars (call/settings.h). Its format comes from its
// name: DORINFO*.DEF (also any other name), DOOR32.SYS or DOOR.SYS.
#pragma once

#include "call/settings.h"

// The name that the message of a missing drop file shows: DORINFO1.DEF,
// DOOR32.SYS or DOOR.SYS, after the format of DropFilePath.
extern Str<12> DropFileName;
// The caller's socket that a DOOR32.SYS names for a telnet call (comm type 2),
// handed to the line; -1 when the drop file names none.
extern int32_t DropFileHandle;

// Sets BbsDir: BROVALE_BBSDIR when set, else the directory part of DropFilePath.
void FindBbsDir();
// Reads the drop file; ends the call with code 5 when it cannot be opened, or
// when a DOOR32.SYS or DOOR.SYS lacks a line that is read.
void ReadDropFile();
