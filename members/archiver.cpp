// The archiver runs: the child started behind a label, and the failure lines.
#include "members/archiver.h"

#include "call/settings.h"
#include "console/local.h"
#include "console/status.h"
#include "host/exec.h"
#include "host/exit.h"
#include "host/files.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "members/process.h"
#include "select/search.h"
#include "select/zipname.h"
#include "zip/centraldir.h"

uint8_t LastExitCode = 0;

CommandTail& CommandTail::Append(const char* chars, int count) {
  if (count > kMax - length) count = kMax - length;
  for (int i = 0; i < count; i++) text[length++] = chars[i];
  text[length] = '\0';
  return *this;
}

CommandTail& CommandTail::operator+=(const char* chars) {
  int count = 0;
  while (chars[count]) count++;
  return Append(chars, count);
}

void RunProgram(const CommandTail& tail, const Text& label) {
  LocalClearWindow();
  SendLine("");
  SendText(Highlight(label));
  LocalWriteLn("");
  // The host hands the door's signal handling back around the child.
  ExecResult result = DosExec(PkunzipPath.CStr(), tail.text);
  StatusRestore();
  LocalWriteLn("");
  EraseBack(label.Length() + 5);
  LastDosError = result.dosError;
  LastExitCode = result.exitCode;
}

void ReportExecFailure(const Text& word) {
  if (LastDosError == 8)
    SendLine("Not enough memory");
  else
    SendLine("Could not execute " + word);
}

namespace {

// One row of an archiver's exit-code table: codes first to last give the text,
// followed by the zipfile's name where it says so.
struct ExitMessage {
  uint8_t first, last;
  const char* text;
  bool namesZip;
};

constexpr ExitMessage kUnzipMessages[] = {
    {1, 1, "Probably an error in ", true},
    {2, 3, "There is an error in ", true},
    {4, 8, "Pkunzip needs more memory", false},
    {50, 50, "Not enough disk space", false},
};

constexpr ExitMessage kZipMessages[] = {
    {4, 11, "Pkzip needs more memory", false},
    {14, 14, "Not enough disk space", false},
};

// The rest of the red failure line for the last run of the archiver.
template <size_t N>
void ReportFailure(const ExitMessage (&table)[N], const char* word, const char* otherwise) {
  SendText(AnsiRed + "Aborting Request - ");
  if (LastDosError != 0) {
    ReportExecFailure(word);
    return;
  }
  for (const ExitMessage& row : table) {
    if (LastExitCode >= row.first && LastExitCode <= row.last) {
      Text line = row.text;
      if (row.namesZip) line += ZipName;
      SendLine(line);
      return;
    }
  }
  SendLine(otherwise);
}

bool SameNameIgnoringCase(const char* a, const Text& b) {
  int i = 0;
  for (; a[i] && i < b.Length(); i++) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return a[i] == '\0' && i == b.Length();
}

}  // namespace

void ReportUnzipFailure() { ReportFailure(kUnzipMessages, "Pkunzip", "Pkunzip was unsuccessful"); }

void ReportZipFailure() {
  ReportFailure(kZipMessages, "Pkzip", "Pkzip was unsuccessful");
  DeleteWorkFile(MemberFile);
}

// A leading "-" would read as an option to the archiver; "?" still selects the member.
Text MaskLeadingDash(const Text& name) {
  Text masked = name;
  if (!masked.Empty() && masked[0] == '-') masked.Set(0, '?');
  return masked;
}

// Removes the files that a masked name extracted besides the member itself.
void PurgeDashExtras() {
  if (MemberName.Empty() || MemberName[0] != '-') return;
  static DosFindRecord found;  // its own record: FindRec and LastDosError keep their values
  Text pattern = WorkDir + MaskLeadingDash(MemberFile);
  for (int error = DosFindFirst(pattern.CStr(), 0x20, &found); error == 0; error = DosFindNext(&found)) {
    if (!SameNameIgnoringCase(found.name, MemberFile)) DeleteWorkFile(found.name);
  }
}

void DeleteWorkFile(const Text& name) {
  Text path = WorkDir + name;
  DosFile file;
  // A missing or read-only file, or the work directory itself, stays as it is.
  if (DosOpen(path.CStr(), DosOpenMode::kReadWrite, &file) != 0) return;
  if (DosClose(&file) != 0 || DosDelete(path.CStr()) != 0) HostHalt();
}
