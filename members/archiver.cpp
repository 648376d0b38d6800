// The archiver runs: the child started behind a label, and the failure lines.
#include "members/archiver.h"

#include "archive/archive.h"
#include "call/settings.h"
#include "call/workdir.h"
#include "console/local.h"
#include "console/status.h"
#include "host/dos.h"
#include "host/system.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "members/process.h"
#include "zip/membername.h"
#include "select/search.h"
#include "select/zipname.h"
#include "text/format.h"
#include "zip/centraldir.h"

uint8_t LastExitCode = 0;
uint64_t WorkReserve = kReserveByDisk;
uint64_t ReadLimit = 64ull << 20;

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

WorkPath::WorkPath(const Text& name) {
  int length = 0;
  Text dir = CallWorkDir();
  for (int i = 0; i < dir.Length(); i++) text[length++] = static_cast<char>(dir[i]);
  for (int i = 0; i < name.Length(); i++) text[length++] = static_cast<char>(name[i]);
  text[length] = '\0';
}

ExecWatch ArchiverWatch() {
  ExecWatch watch;
  watch.active = RemoteActive;
  watch.ticksLeft = RemoteActive ? TicksLeft() : 0;
  watch.port = ComPort;
  return watch;
}

void CheckArchiverStopped(const ExecResult& result) {
  if (result.stopped == kExecCarrierLost) Terminate(1);
  if (result.stopped == kExecTimeUp) Terminate(2);
}

void RunProgram(const CommandTail& tail, const Text& label) {
  LocalClearWindow();
  SendLine("");
  SendText(Highlight(label));
  LocalWriteLn("");
  // The host hands the door's signal handling back around the child.
  ExecResult result = DosExec(PkunzipPath.CStr(), tail.text, ArchiverWatch());
  StatusRestore();
  RemoveArchiverLeftovers(result, CallWorkDir(), "unzip");
  CheckArchiverStopped(result);
  LocalWriteLn("");
  EraseBack(label.Length() + 5);
  LastDosError = result.dosError;
  LastExitCode = result.exitCode;
}

bool RoomToExtract(uint64_t size, uint64_t limit) {
  constexpr uint64_t kLeastReserve = 64ull << 20;
  constexpr int kReservePercent = 5;
  constexpr uint8_t kDiskFull = 50;  // brovale-unzip's and PKUNZIP's code for it
  bool fits = size <= limit;
  uint64_t free = 0, whole = 0;
  if (fits && DosFreeSpace(WorkDir.CStr(), &free) == 0) {
    uint64_t reserve = WorkReserve;
    if (reserve == kReserveByDisk) {
      reserve = kLeastReserve;
      if (DosDiskSize(WorkDir.CStr(), &whole) == 0 && whole / 100 * kReservePercent > reserve)
        reserve = whole / 100 * kReservePercent;
    }
    // Without a reserve the archiver alone meets a full disk, with its own ending.
    if (reserve > 0) fits = size <= free && free - size >= reserve;
  }
  if (fits) return true;
  LastDosError = 0;
  LastExitCode = kDiskFull;
  ReportUnzipFailure();
  return false;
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

// Finds in the work directory: ordinary files, and those whose names begin
// with a dot (hidden to a find), which an archiver writes just the same. The
// DOS pattern of a find splits names at their first dot, so the finds take
// every name and LooksLike picks the archiver's.
constexpr uint8_t kWorkFileAttributes = 0x22;

// True when the host name is the text, byte for byte: a find reports names in
// capitals, and on this host README.TXT and readme.txt are two files.
bool SameHostName(const char* hostName, const Text& name) {
  int i = 0;
  for (; hostName[i] && i < name.Length(); i++)
    if (static_cast<unsigned char>(hostName[i]) != name[i]) return false;
  return hostName[i] == '\0' && i == name.Length();
}

// True when the host name is one that an archiver given the name may have
// written: the same length, "?" standing for any character, letters matched
// without regard to case (as the archivers match the names they are given).
bool LooksLike(const char* hostName, const Text& name) {
  int i = 0;
  for (; hostName[i] && i < name.Length(); i++) {
    unsigned char x = static_cast<unsigned char>(hostName[i]), y = name[i];
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y && y != '?') return false;
  }
  return hostName[i] == '\0' && i == name.Length();
}

// The name the archiver was given for the member, without directories, as
// it may have written it: MemberFile, with "?" for a masked leading "-".
Text WorkMask() {
  Text flat = StripDirs(MaskLeadingDash(MemberName));
  return StripDirs(MemberName) == MemberFile ? flat : MemberFile;
}

// Deletes the file a find reported, by its host name (its exact spelling wins
// over its case variants). A host name holding a backslash would read as a
// path and is left alone; an archiver never writes one.
void DeleteFound(const DosFindRecord& found) {
  Text name = found.last;
  if (!name.Contains('\\')) DeleteWorkFile(name);
}

}  // namespace

void ReportUnzipFailure() {
  // brovale-unzip's 82 is an encrypted member. With formats beside ZIP, whose
  // archives are encrypted far more often, the caller is told so plainly;
  // with ZIP alone the line stays as it always was.
  constexpr uint8_t kEncryptedMember = 82;
  if (ArchiveFormats != kZipOnly && LastDosError == 0 && LastExitCode == kEncryptedMember && UnzipTakesEntryNumbers()) {
    SendText(AnsiRed + "Aborting Request - ");
    SendWithName("", MemberName, " is encrypted");
    SendLine("");
    return;
  }
  ReportFailure(kUnzipMessages, "Pkunzip", "Pkunzip was unsuccessful");
}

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

// Removes the files that the extraction wrote besides the member itself: the
// lookalikes a masked "-" matched, and the case variants of the name that an
// archiver matching names the DOS way brings along. Only the file of exactly
// the member's name stays, so that nothing else goes on into EXTRACT.ZIP.
bool UnzipTakesEntryNumbers() {
  constexpr char kOurs[] = "BROVALE-UNZIP";
  constexpr int kLength = sizeof kOurs - 1;
  int start = PkunzipPath.Length() - kLength;
  if (start < 0 || (start > 0 && PkunzipPath[start - 1] != '\\' && PkunzipPath[start - 1] != '/')) return false;
  for (int i = 0; i < kLength; i++) {
    uint8_t c = PkunzipPath[start + i];
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
    if (c != kOurs[i]) return false;
  }
  return true;
}

void AppendMemberSpec(CommandTail& tail) {
  if (UnzipTakesEntryNumbers()) {
    tail += "-e";
    tail += IntToStr(static_cast<int32_t>(EntryNumber));
    tail += " ";
  }
  tail += ZipPath;
  tail += " ";
  tail += MaskLeadingDash(MemberName);
}

void PurgeDashExtras() {
  if (MemberFile.Empty()) return;
  static DosFindRecord found;  // its own record: FindRec and LastDosError keep their values
  Text mask = WorkMask();
  WorkPath every("*.*");
  for (int error = DosFindFirst(every.text, kWorkFileAttributes, &found); error == 0;
       error = DosFindNext(&found)) {
    if (LooksLike(found.last, mask) && !SameHostName(found.last, MemberFile)) DeleteFound(found);
  }
}

void DeleteWorkFile(const Text& name) {
  WorkPath path(name);
  DosFile file;
  // A missing or read-only file, or the work directory itself, stays as it is.
  if (DosOpen(path.text, DosOpenMode::kReadWrite, &file) != 0) return;
  if (DosClose(&file) != 0 || DosDelete(path.text) != 0) HostHalt();
}

void RemoveArchiverLeftovers(const ExecResult& result, const Text& directory, const char* program) {
  if (!result.signaled) return;
  Text prefix = Text(".brovale-") + program + "-" + IntToStr(result.pid) + "-";
  static DosFindRecord found;  // its own record: FindRec and LastDosError keep their values
  Text every = directory + "*.*";
  for (int error = DosFindFirst(every.CStr(), kWorkFileAttributes, &found); error == 0;
       error = DosFindNext(&found)) {
    int i = 0;
    while (i < prefix.Length() && static_cast<unsigned char>(found.last[i]) == prefix[i]) i++;
    if (i < prefix.Length()) continue;
    Text path = directory + found.last;
    DosDelete(path.CStr());
  }
}

void ClearWorkFiles() {
  if (MemberFile.Empty()) return;
  PurgeDashExtras();
  DeleteWorkFile(MemberFile);
}
