// Running the archivers as child programs, and what their outcomes mean to the caller.
#pragma once

#include <cstdint>

#include "host/dos.h"
#include "text/str.h"

// Low byte of the exit code of the last archiver run.
extern uint8_t LastExitCode;

// What an extraction must leave free on the work directory's file system, in
// bytes (BROVALE_WORK_RESERVE); kReserveByDisk: the larger of 64 MiB and 5%
// of that file system, so that what callers extract never fills the disk the
// board writes to.
constexpr uint64_t kReserveByDisk = ~uint64_t{0};
extern uint64_t WorkReserve;
// The largest member Read extracts, in bytes (BROVALE_READ_LIMIT): a caller
// paging through it holds its room in the work directory meanwhile.
extern uint64_t ReadLimit;

// True when a member of size bytes may be extracted into the call's work
// directory, within limit bytes and leaving WorkReserve free. Otherwise the
// action ends with the archiver's disk-space failure line, and no archiver runs.
bool RoomToExtract(uint64_t size, uint64_t limit);

// A command tail under construction. It holds more than a counted string, so
// that a long member name never pushes the work directory off the end of an
// extraction's tail (which would send the archiver's output elsewhere).
struct CommandTail {
  static constexpr int kMax = 511;  // beyond the longest tail the door builds (426)
  char text[kMax + 1] = {};
  int length = 0;

  CommandTail& Append(const char* chars, int count);
  CommandTail& operator+=(const char* chars);
  template <int N>
  CommandTail& operator+=(const Str<N>& s) {
    return Append(s.Data(), s.Length());
  }
};

// The whole host path of a file in the work directory. The work directory
// and a member's file name together may pass the 255 characters a counted
// string holds, and a path cut short names another file or none.
struct WorkPath {
  char text[2 * Text::Capacity() + 1];
  explicit WorkPath(const Text& name);  // a file in the call's work directory (CallWorkDir)
};

// What the host watches while an archiver runs for a remote caller: the
// caller's line and the time the call has left.
ExecWatch ArchiverWatch();
// Ends the call when the watch stopped the archiver: as a lost carrier when
// the caller hung up, with the time-limit ending when the time ran out.
void CheckArchiverStopped(const ExecResult& result);

void RunProgram(const CommandTail& tail, const Text& label);
void ReportExecFailure(const Text& word);
void ReportUnzipFailure();
void ReportZipFailure();
Text MaskLeadingDash(const Text& name);
// True when the extracting archiver is our brovale-unzip, which takes the
// entry's place in the directory (-eN): an action then reaches the entry the
// caller chose alone, whatever other entries share its name.
bool UnzipTakesEntryNumbers();
// Appends to an unzip tail what selects the current member: its place in the
// directory where the archiver takes one, ZipPath, and its masked name.
void AppendMemberSpec(CommandTail& tail);
void PurgeDashExtras();
void DeleteWorkFile(const Text& name);
// Removes whatever an action on the current member left in the work
// directory: the member's file, and every file the archiver may have written
// for the name it was given (case variants, and with a masked leading "-" the
// lookalikes), on success and failure alike.
void ClearWorkFiles();
// After an archiver that a signal ended: removes the temporary files it was
// writing in directory, which our archivers name ".brovale-" + program + "-"
// + their process id + "-".
void RemoveArchiverLeftovers(const ExecResult& result, const Text& directory, const char* program);
