#include "host/system/exit.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

ExitProc HostExitProc = nullptr;

namespace {

constexpr int kMaxEndWork = 8;
void (*endWork[kMaxEndWork])();
int endWorkCount = 0;
volatile sig_atomic_t endWorkDone = 0;
void (*testEnd)() = nullptr;

// The signals that end the process by a fault of its own; their previous
// actions are kept so that the fault is still reported the usual way.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousFault[sizeof(kFaultSignals) / sizeof(kFaultSignals[0])];
bool faultHandlersSet = false;

void RunEndWork() {
  if (endWorkDone) return;
  endWorkDone = 1;
  for (int i = endWorkCount - 1; i >= 0; i--) endWork[i]();
}

// Runs the end work, puts the previous action back and returns, so that the
// fault happens again and is handled as it would have been without us.
void OnFault(int sig) {
  RunEndWork();
  for (size_t i = 0; i < sizeof(kFaultSignals) / sizeof(kFaultSignals[0]); i++)
    if (kFaultSignals[i] == sig) sigaction(sig, &previousFault[i], nullptr);
}

void SetFaultHandlers() {
  if (faultHandlersSet) return;
  faultHandlersSet = true;
  for (size_t i = 0; i < sizeof(kFaultSignals) / sizeof(kFaultSignals[0]); i++) {
    struct sigaction action = {};
    action.sa_handler = OnFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(kFaultSignals[i], &action, &previousFault[i]);
  }
}

}  // namespace

[[noreturn]] void HostHalt() {
  // Each hook is cleared before it runs; one that puts back its predecessor
  // keeps the chain going, and a nested HostHalt carries on from there.
  while (ExitProc hook = HostExitProc) {
    HostExitProc = nullptr;
    hook();
  }
  if (testEnd) {
    testEnd();
  }
  RunEndWork();
  std::fflush(nullptr);
  _exit(0);
}

void HostOnProcessEnd(void (*fn)()) {
  for (int i = 0; i < endWorkCount; i++)
    if (endWork[i] == fn) return;
  if (endWorkCount < kMaxEndWork) endWork[endWorkCount++] = fn;
  SetFaultHandlers();
}

void HostSetProcessEndForTest(void (*fn)()) { testEnd = fn; }
