// DOS paths on a Unix host.
//
// The door and the archivers name files the DOS way: C:\BBS\FILES\A.ZIP, often
// upper-cased by the door. A DOS path becomes a host path by these rules:
// "\" and "/" both separate; a drive "X:" at the front is replaced by the
// directory that BROVALE_DRIVE_X names (a path with an unmapped drive is not
// found); a path without a drive is a host path, absolute or relative to the
// current directory. Every component is looked up without regard to case: an
// exact match wins, otherwise the first case-insensitive match in byte order;
// a component that does not exist keeps the spelling given.
#pragma once

#include <cstddef>

// Longest host path the host layer builds.
constexpr size_t kHostPathMax = 4096;

// Translates dosPath into out (kHostPathMax bytes). Returns 0, or the DOS error
// 3 (path not found) when the drive is not mapped or the result is too long.
int HostPath(const char* dosPath, char* out);

// True when c separates path components ("\" or "/").
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Forgets the drive map read from the environment, so that the next call reads
// it again (for tests that change BROVALE_DRIVE_X).
void HostPathReset();
