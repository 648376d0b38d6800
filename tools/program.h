// The main of both archivers around their own work: a file-size limit shows
// as a failed write (reported as a full disk) rather than killing the
// program, running out of memory is an exit code, not a crash, and a program
// stopped by a signal (the door stops an archiver whose caller has hung up)
// takes its unfinished output file away with it, as does one whose mapped
// input was cut short under it (SIGBUS).
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

// The temporary file being written, removed if a signal ends the program.
inline char UnfinishedFile[4096];

// Names the temporary file now being written; null when there is none.
inline void SetUnfinishedFile(const char* path) {
  UnfinishedFile[0] = '\0';
  if (path && std::strlen(path) < sizeof UnfinishedFile) std::strcpy(UnfinishedFile, path);
}

// mkstemp on the template, the file named as unfinished before a stop signal
// can end the program. Returns the descriptor, or -1 (errno tells why).
inline int MakeUnfinishedFile(char* pathTemplate) {
  sigset_t stops, saved;
  sigemptyset(&stops);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &saved);
  int fd = mkstemp(pathTemplate);
  int error = errno;
  if (fd >= 0) SetUnfinishedFile(pathTemplate);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return fd;
}

inline void OnStopSignal(int sig) {
  if (UnfinishedFile[0]) unlink(UnfinishedFile);
  signal(sig, SIG_DFL);
  raise(sig);
}

inline int ArchiverMain(int (*run)(int, char**), int argc, char** argv, const char* outOfMemory,
                        int noMemoryCode) {
  signal(SIGXFSZ, SIG_IGN);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGBUS}) signal(sig, OnStopSignal);
  try {
    int code = run(argc, argv);
    std::fflush(stdout);
    return code;
  } catch (const std::bad_alloc&) {
    std::puts(outOfMemory);
    return noMemoryCode;
  }
}
