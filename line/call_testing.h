// Test support shared by the door's unit tests and its fuzzers: a call of 60
// minutes on a scripted line, on a clock that moves only when the door idles,
// with no colours and no exit hooks, so that an end of the process comes back
// to EndsProcess. The caller sets up the console itself.
#pragma once

#include <cstdlib>

#include "call/call.h"
#include "call/settings.h"
#include "host/testing.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "line/sysop.h"

inline void FreshCall(FossilDriver* line, int16_t linesPerPage) {
  setenv("BROVALE_CONSOLE", "none", 1);
  HostSetFossilDriver(line);
  HostFakeTicks(true);
  HostSetTicks(100000);
  HostExitProc = nullptr;
  SavedExitProc = nullptr;
  RemoteActive = true;
  ComPort = 0;
  LocalKeyReader = SysopKey;
  AbortCode = 0;
  Terminating = false;
  Graphics = 0;
  for (Str<7>* s : {&AnsiRed, &AnsiGreen, &AnsiYellow, &AnsiMagenta, &AnsiCyan, &AnsiWhite, &AnsiBold,
                    &AnsiReset})
    *s = "";
  LinesPerPage = linesPerPage;
  MinutesAllowed = 60;
  StartCallClock();
  ResetPaging();
}
