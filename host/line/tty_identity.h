// What a descriptor's terminal is, whatever name it was opened by: the sysop's
// console must never be the caller's line, and /dev/tty, /dev/pts/N and an
// inherited descriptor may all be the same pty.
#pragma once

#include <cstddef>

// True when both descriptors reach the same file, or the same terminal under
// any name (a descriptor opened on /dev/tty is the controlling terminal itself).
bool HostSameTerminal(int a, int b);

// True when fd is a terminal and that terminal is this process's controlling
// terminal, as it is when a host started the door with forkpty or node-pty.
bool HostIsControllingTerminal(int fd);

// True when fd is a terminal that a host made this door's controlling
// terminal for the call (forkpty, node-pty, openpty with TIOCSCTTY): the
// caller's, never the sysop's. The door is then in its session leader's
// process group (no shell's job control stands between) and the door, or the
// program that started it (a wrapper), leads the session. A door that the
// sysop starts from an interactive shell is a job with a group of its own;
// a board that runs in a terminal of its own leads that terminal's session
// from further up, since it starts its doors through a shell.
bool HostIsCallersPty(int fd);

// The path of the terminal's own device file (/dev/pts/3, /dev/tty1), not
// /dev/tty, whatever name fd was opened by; false when none is found.
bool HostTerminalPath(int fd, char* path, size_t size);
