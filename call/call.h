// The state of the call that every layer above reads, and its ends.
#pragma once

#include <cstdint>

#include "host/system.h"
#include "text/str.h"

// 0 a normal end; 1 carrier lost, 2 time up, 3 no key for too long, 4 no
// FOSSIL driver, 5 no drop file, 6 a sysop hang-up that left the carrier up.
extern uint8_t AbortCode;
// Set by Terminate: the closing messages may still be sent after the time is up.
extern bool Terminating;
// The exit hook that was in force before ExitHandler was installed.
extern ExitProc SavedExitProc;
// The FOSSIL driver is open for a remote caller.
extern bool RemoteActive;
// Started with a directory to search instead of the file areas.
extern bool CommandLineDir;
// EXTRACT.ZIP is started afresh at the next extraction (nothing collected this call).
extern bool RebuildExtract;
// No zipfile has been found and listed yet in this call.
extern bool NoZipYet;
// Lines a page holds in listings: 23 remote, 22 local.
extern int16_t LinesPerPage;
// The first command-line parameter (the directory to search), cut to 80; empty without one.
extern PathStr CommandLineParam;

// Ends the call with the code; the exit handler that start-up installed as
// the exit hook then tells the caller why and signs off.
[[noreturn]] void Terminate(uint8_t code);
// A file or directory operation that the caller does not test itself: a DOS
// error other than 0 ends the program normally (through the exit hook, inside
// the exit handler at once).
void CheckIoResult(int dosError);
