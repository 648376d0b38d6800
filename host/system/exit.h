// The process's way out: a chain of exit hooks, as on DOS.
//
// HostHalt runs the hook in force (HostExitProc) after clearing it, again and
// again until none is left, then ends the process with exit code 0. A hook
// that puts back the hook it replaced keeps the chain going. HostHalt called
// from inside a hook continues the chain from whatever hook is then in force,
// so a hook that has put back its predecessor is never entered twice.
#pragma once

using ExitProc = void (*)();

// The exit hook in force; null when none is left.
extern ExitProc HostExitProc;

// Runs the exit-hook chain and ends the process with exit code 0.
[[noreturn]] void HostHalt();

// Registers work that must run when the process ends by any way (HostHalt, a
// fatal signal, a crash of the door's own making): restoring the sysop's
// terminal, releasing the line. At most a few; run in reverse order.
void HostOnProcessEnd(void (*fn)());

// Tests replace the final end of the process: fn is called instead of ending
// it (it must not return; a test longjmps back). Null restores the real end.
void HostSetProcessEndForTest(void (*fn)());
