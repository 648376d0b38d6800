// What the host's two ways of starting a child (an archiver or the sysop's
// shell) have in common.
#pragma once

#include <signal.h>

#include <cstdint>

// The DOS error a failed start gives for errno: 2 not found, 8 no memory or
// processes, 5 anything else (not executable).
uint8_t ExecErrorOf(int error);

// The low byte of a child's exit code from its wait status; 255 when a
// signal ended it.
uint8_t ExitCodeOf(int status);

// In a forked child: default handling of every signal and nothing blocked,
// so the child starts as if the door had never taken any over.
void ResetSignalsForChild();

// The door may ignore SIGCHLD; waiting for a child needs it at its default.
// DefaultSigchld sets it and keeps the door's own in saved; RestoreSigchld
// puts that back.
void DefaultSigchld(struct sigaction* saved);
void RestoreSigchld(const struct sigaction* saved);
