/*
 * Runs the exit-hook chain with two hooks that log to a shared trace and put back their
 * predecessor, once plainly and once with a halt nested in the first hook.
 */
#include "host/system/exit.h"

#include <gtest/gtest.h>

#include <string>

#include "host/testing.h"

namespace {

std::string trace;
ExitProc savedA, savedB;
bool haltInsideB = false;

void HookA() {
  trace += "A";
  HostExitProc = savedA;
}
void HookB() {
  trace += "B";
  HostExitProc = savedB;  // puts A back first, as a well-behaved hook does
  // Never returns, so the nested case leaves no "b" in the trace.
  if (haltInsideB) HostHalt();
  trace += "b";
}

TEST(ExitChain, RunsEachHookOnceInOrderEvenWhenHaltIsCalledFromInside) {
  for (bool inside : {false, true}) {
    trace.clear();
    haltInsideB = inside;
    HostExitProc = nullptr;
    savedA = HostExitProc;
    HostExitProc = HookA;
    savedB = HostExitProc;
    HostExitProc = HookB;
    EXPECT_TRUE(EndsProcess([] { HostHalt(); }));
    EXPECT_EQ(trace, inside ? "BA" : "BbA");
    EXPECT_EQ(HostExitProc, nullptr);
  }
}

}  // namespace
