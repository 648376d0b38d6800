// The call's own work directory: a subdirectory of WorkDir named for the
// door's process, made when something is first extracted and removed again
// once it is empty, so that what a call extracts is always found by the name
// of the call that made it (host/calldir.h), even after a door was killed.
#pragma once

#include "text/str.h"

// Start-up: removes the directories that ended calls left under WorkDir and
// names this call's. Without a directory of its own, the call works in WorkDir.
void OpenCallWorkDir();

// Makes the call's directory, if it is not there, before an archiver writes into it.
void MakeCallWorkDir();

// The directory this call extracts into, ending in a backslash: its own
// once made, else WorkDir itself.
Text CallWorkDir();

// After an action: the call's directory goes once nothing is left in it.
void TidyCallWorkDir();

// The end of the call: the call's directory goes with whatever it holds.
void CloseCallWorkDir();
