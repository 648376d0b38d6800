#include "call/call.h"

uint8_t AbortCode = 0;
bool Terminating = false;
ExitProc SavedExitProc = nullptr;
bool RemoteActive = false;
bool CommandLineDir = false;
bool RebuildExtract = true;
bool NoZipYet = true;
int16_t LinesPerPage = 22;
PathStr CommandLineParam;

void Terminate(uint8_t code) {
  if (code == 1) RemoteActive = false;
  Terminating = true;
  AbortCode = code;
  HostHalt();
}

// The exit handler is the hook in force for the whole call, and removes
// itself from the chain once it runs: halting runs it, or from inside it ends
// the process at once.
void CheckIoResult(int dosError) {
  if (dosError == 0) return;
  HostHalt();
}
