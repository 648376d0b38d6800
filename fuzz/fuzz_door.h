// Support for fuzz targets that run door code: a scratch directory for files
// made from the input, a fresh call on a scripted line, and the descriptors
// the door leaves open when it ends the process in the middle of a read.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "call/call.h"
#include "call/settings.h"
#include "console/ansi.h"
#include "console/local.h"
#include "host/testing.h"
#include "host/system.h"
#include "host/console.h"
#include "line/call_testing.h"
#include "line/callerio.h"
#include "line/prompts.h"

namespace fuzzdoor {

// The run's scratch directory, made on first use and removed at exit. Kept in
// a plain array: the exit hook runs after a string's destructor would have.
inline const char* ScratchDir() {
  static char dir[4096];
  if (dir[0] == 0) {
    const char* tmp = getenv("TMPDIR");
    std::snprintf(dir, sizeof dir, "%s/brovfuzzXXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!mkdtemp(dir)) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
  }
  return dir;
}

// Replaces the file's contents with the bytes.
inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

// Closes, when it goes, every descriptor opened while it lived. A reader the
// door ends from inside (a configuration fault, a failed read) keeps its file
// open, as the process would have ended; here the next input must not
// inherit it, or the descriptors would run out.
class NewFilesClosed {
 public:
  NewFilesClosed() {
    first_ = open("/dev/null", O_RDONLY);
    close(first_);
    for (int k = 0; k < kWatched; k++) wasOpen_[k] = fcntl(first_ + k, F_GETFD) != -1;
  }
  ~NewFilesClosed() {
    for (int k = 0; k < kWatched; k++)
      if (!wasOpen_[k] && fcntl(first_ + k, F_GETFD) != -1) close(first_ + k);
  }
  NewFilesClosed(const NewFilesClosed&) = delete;
  NewFilesClosed& operator=(const NewFilesClosed&) = delete;

 private:
  // The door has at most a few files open at once.
  static constexpr int kWatched = 16;
  int first_;
  bool wasOpen_[kWatched];
};

// A fresh console and a fresh call (line/call_testing.h) on the line given,
// with pages long enough that no More prompt comes.
inline void FreshCall(FossilDriver* line) {
  setenv("BROVALE_CONSOLE", "none", 1);
  BiosSetMode(3);
  LocalInit();
  SgrBold = false;
  SavedColumn = SavedRow = 0;
  ::FreshCall(line, 1000);
}

}  // namespace fuzzdoor
