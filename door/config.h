// Reading BROVALE.CFG into the settings (call/settings.h) and the checks of
// the board's set-up.
#pragma once

#include <cstdint>

#include "call/settings.h"
#include "call/textread.h"
#include "host/dos.h"
#include "text/str.h"

extern PathStr BadDirectory;  // the directory named by a "is not a directory" fault

// Reports a set-up fault of the kind (its texts are in door/door.cpp) on the
// local screen and ends the process without the exit handler. It is the
// door's own way out, beside the exit handler.
[[noreturn]] void ConfigError(uint8_t kind);

// ReadWord; an empty word is a format fault. The rest of the line is skipped.
Text ReadConfigWord(TextFile* file);
// Reads BROVALE.CFG from the current directory and checks its two directories.
void ReadConfig();
// Ends with a configuration fault when the directory does not exist.
void CheckDirectory(const PathStr& directory);
// Ends with a configuration fault when FLSEARCH.CTL is not in the board's directory.
void CheckAreaList();
