// DORINFO1.DEF: who the caller is and how the caller is connected, read into
// the caller's particulars (call/settings.h).
#pragma once

#include "call/settings.h"

// Sets BbsDir from DropFilePath.
void FindBbsDir();
// Reads the drop file; ends the call with code 5 when it cannot be opened.
void ReadDropFile();
