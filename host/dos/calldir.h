// The call's own directory under the work directory, named for the door's
// process, where the call extracts what it shows or sends. A door that was
// killed cannot clear up after itself; the next door on the node finds its
// directory by the name and removes it, once that door is no longer running.
#pragma once

#include <cstddef>

// The start of every call directory's name; the door's process id and start
// time follow, so that a later process given the same id is not taken for it.
constexpr char kCallDirPrefix[] = ".brovale-call-";

// Removes the call directories under workDir (a DOS path) whose door no
// longer runs, with everything in them; nothing else in workDir is touched.
// Writes the name (no path) of this call's directory into name (size bytes).
// Returns 0, or a DOS error when workDir cannot be read.
int HostSweepCallDirs(const char* workDir, char* name, size_t size);

// Makes this call's directory if it is not there. Returns 0 or a DOS error.
int HostMakeCallDir();

// Removes this call's directory if it is there and empty; true when it is gone.
bool HostTidyCallDir();

// Removes this call's directory and everything in it.
void HostRemoveCallDir();

// The process id and start time a call directory's name holds; false when
// the name is not a call directory's.
bool ParseCallDirName(const char* name, long* pid, unsigned long long* start);
