// The zipfile prompt with arbitrary keys: the caller types the input (then
// Enter) and the name is split, completed to an 8.3 name and searched for in
// two file areas. A name the prompt takes must come out as BASE.EXT with at
// most eight and three characters; a call may end only by the caller hanging
// up, never by a fault.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "call/settings.h"
#include "fuzz/fuzz_door.h"
#include "select/search.h"
#include "select/zipname.h"
#include "zip/centraldir.h"

namespace {

// A caller who hangs up once the door has waited a few ticks past the last
// key typed: a wait to the inactivity limit would cost thousands of polls.
struct HangingUpLine : ScriptedLine {
  int32_t idleSince = -1;  // ticks when the keys ran out
  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if (!input.empty())
      idleSince = -1;
    else if (idleSince < 0)
      idleSince = HostTicks();
    else if (HostTicks() - idleSince > 2)
      carrier = false;
    return ScriptedLine::Call(function, al, port);
  }
};

HangingUpLine caller;

// A sound archive holding two members, directory only, as the listing reads it.
const unsigned char kArchive[] = {
    'P', 'K', 1, 2,             // central-directory entry
    20, 0, 20, 0,               // versions made by and needed
    0, 0, 0, 0,                 // flags, method: stored
    0, 0, 0, 0,                 // time, date
    0, 0, 0, 0,                 // CRC-32
    0, 0, 0, 0, 0, 0, 0, 0,     // sizes
    5, 0, 0, 0, 0, 0,           // name length 5, no extra field, no comment
    0, 0, 0, 0,                 // disk, internal attributes
    0x20, 0, 0, 0,              // external attributes: archive
    0, 0, 0, 0,                 // local header offset
    'A', '.', 'T', 'X', 'T',    // name
    'P', 'K', 5, 6,             // end record, at offset 51
    0, 0, 0, 0, 1, 0, 1, 0,     // disks, entries
    51, 0, 0, 0, 0, 0, 0, 0,    // directory size and offset
    0, 0,                       // comment length
};

void Write(const std::string& path, const void* bytes, size_t size) {
  fuzzdoor::WriteFile(path, static_cast<const uint8_t*>(bytes), size);
}

// The board: an area with zipfiles a name or pattern may find, an area the
// caller's level shuts out, and one that is missing.
void MakeBoard(const std::string& board) {
  std::string area = board + "/AREA1";
  mkdir(area.c_str(), 0755);
  Write(area + "/FILE.ZIP", kArchive, sizeof kArchive);
  Write(area + "/FIL2.ZIP", kArchive, sizeof kArchive);
  Write(area + "/GAME.EXE", "MZ not an archive", 17);
  Write(area + "/README.TXT", "text", 4);
  mkdir((board + "/AREA2").c_str(), 0755);
  Write(board + "/AREA2/HIDDEN.ZIP", kArchive, sizeof kArchive);
  std::string list = area + " 10\r\n" + board + "/AREA2 90\r\n" + board + "/GONE 0\r\n";
  Write(board + "/FLSEARCH.CTL", list.data(), list.size());
}

void Fail(const char* what) {
  std::fprintf(stderr, "zipfile prompt: %s (TypedName \"%.*s\", AbortCode %d)\n", what, TypedName.Length(),
               TypedName.Data(), AbortCode);
  std::abort();
}

// A name as the prompt leaves it: BASE.EXT, eight and three characters at
// most, only characters the prompt accepts.
bool WellFormed(const Text& name) {
  int dot = name.Find('.');
  if (dot < 0 || dot > 8 || name.Length() - dot > 4 || name.FindLast('.') != dot) return false;
  for (int i = 0; i < name.Length(); i++)
    if (!NameChars.Has(name[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeBoard(fuzzdoor::ScratchDir());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzdoor::NewFilesClosed closer;
  fuzzdoor::FreshCall(&caller);
  caller.hangUpWhenIdle = false;
  caller.carrier = true;
  caller.idleSince = -1;
  caller.sent.clear();
  caller.input.assign(reinterpret_cast<const char*>(data), size);
  caller.input += '\r';
  BbsDir = (std::string(fuzzdoor::ScratchDir()) + "/").c_str();
  WorkDir = BbsDir;
  CommandLineDir = false;
  NoZipYet = false;
  SecurityLevel = 50;
  ZipName = "OLD.ZIP";
  TypedName = "";

  bool ended = EndsProcess([] { EnterZipName(); });
  // Only the caller (hanging up, or silent too long) or the time limit may end the call.
  if (ended && (AbortCode < 1 || AbortCode > 3)) Fail("the call ended otherwise");
  if (!ended && !TypedName.Empty() && !WellFormed(TypedName)) Fail("a name not in 8.3 form");
  ZipFile.handle = -1;
  CtlFile.handle = -1;
  return 0;
}
