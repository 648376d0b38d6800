// Writing extracted members into the destination directory. A member's file
// is written unnamed (O_TMPFILE), with its mode from the start, and linked
// under its own name only once it is complete and has its time: a file under
// a member's name is never half-written, and an archiver that is killed
// leaves no name behind. Where the file system has no unnamed files, the file
// is written under a temporary name and renamed, and a stop signal takes the
// unfinished file away (tools/program.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

// The directory members land in, and what a run learns about it.
struct Destination {
  std::string path;
  int fd = -1;
  uint64_t room = 0;  // free space at the last look, less what has been written since
  uint64_t block = 1;
  bool roomKnown = false;
  std::string prefix;  // of this run's temporary names: the process id
  unsigned made = 0;   // temporary names made so far
  bool unnamed = true;      // files are made unnamed, until the file system refuses
  bool linkByProc = false;  // an unnamed file is linked through /proc/self/fd
};

// Opens the destination directory; false (errno tells why) when it cannot be.
bool OpenDestination(const std::string& path, Destination& d);
void CloseDestination(Destination& d);

// False when size bytes do not fit. The free space is looked at again before
// a member is refused, so the running estimate only saves looks.
bool HasRoom(Destination& d, uint64_t size);

// A member's file while it is written.
struct OutputFile {
  int fd = -1;
  bool unnamed = false;  // made with O_TMPFILE: no name until it is finished
  std::string temp;      // its temporary name in the destination, while it has one
};

// Creates the file for a member, with mode (less the umask); false with errno.
bool CreateOutput(Destination& d, mode_t mode, OutputFile& f);

// Gives the written file its time (-1: none) and puts it in place under name,
// which a file of that name gives way to; false with errno. size is what was written.
bool FinishOutput(Destination& d, OutputFile& f, const std::string& name, time_t when, uint64_t size);

// Throws an unfinished file away.
void DiscardOutput(Destination& d, OutputFile& f);

// The DOS date and time as the host's time, or -1 when they are not a date.
time_t DosTime(uint16_t date, uint16_t time);
