// brovale-unzip's exit codes, whatever the archive's format: each format's
// faults are given the code of the same meaning.
#pragma once

constexpr int kExitOk = 0;
constexpr int kExitBadMember = 1;  // CRC, size or compressed data wrong
constexpr int kExitDamaged = 3;
constexpr int kExitNoMemory = 4;
constexpr int kExitNoArchive = 9;
constexpr int kExitUsage = 10;
constexpr int kExitNoMatch = 11;
constexpr int kExitDiskFull = 50;
constexpr int kExitCannotWrite = 80;  // an output file cannot be made or is kept
constexpr int kExitUnsupported = 81;
constexpr int kExitEncrypted = 82;

// The codes from the most serious down: when members fail in different ways,
// the most serious is the program's exit code.
constexpr int kSeverity[] = {kExitDiskFull, kExitNoMemory,     kExitDamaged,    kExitBadMember,
                             kExitCannotWrite, kExitEncrypted, kExitUnsupported};

inline int Worse(int a, int b) {
  for (int code : kSeverity)
    if (a == code || b == code) return code;
  return a ? a : b;
}
