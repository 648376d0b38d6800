// The settings-file readers over any bytes: BROVALE.CFG and the three drop
// file formats made from the input are read by the text rules and end by the
// door's own paths (a configuration fault, a DOOR32.SYS or DOOR.SYS short of
// a line) or come back, never reading out of bounds.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "door/config.h"
#include "door/dropfile.h"
#include "fuzz/fuzz_door.h"
#include "host/line.h"

namespace {

ScriptedLine caller;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = fuzzdoor::ScratchDir();
  static const bool inside = chdir(dir.c_str()) == 0 && mkdir("W", 0755) == 0;
  (void)inside;
  fuzzdoor::WriteFile(dir + "/BROVALE.CFG", data, size);
  for (const char* name : {"/DORINFO1.DEF", "/DOOR32.SYS", "/DOOR.SYS"}) fuzzdoor::WriteFile(dir + name, data, size);
  fuzzdoor::NewFilesClosed closer;
  fuzzdoor::FreshCall(&caller);
  caller.hangUpWhenIdle = false;
  EndsProcess([] { ReadConfig(); });
  DropFilePath = "DORINFO1.DEF";
  FindBbsDir();
  if (EndsProcess([] { ReadDropFile(); })) std::abort();  // the file is there: no end
  for (const char* name : {"DOOR32.SYS", "DOOR.SYS"}) {
    DropFilePath = name;
    EndsProcess([] { ReadDropFile(); });
  }
  HostSetDropFileLine(-1);
  StartCallClock();
  TicksLeft();
  return 0;
}
