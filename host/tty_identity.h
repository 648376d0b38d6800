// What a descriptor's terminal is, whatever name it was opened by: the sysop's
// console must never be the caller's line, and /dev/tty, /dev/pts/N and an
// inherited descriptor may all be the same pty.
#pragma once

// True when both descriptors reach the same file, or the same terminal under
// any name (a descriptor opened on /dev/tty is the controlling terminal itself).
bool HostSameTerminal(int a, int b);

// True when fd is a terminal and that terminal is this process's controlling
// terminal, as it is when a host started the door with forkpty or node-pty.
bool HostIsControllingTerminal(int fd);

// True when this process is in its session leader's process group: a host
// that made a pty our controlling terminal started us (or a script that did
// not start a job of its own), not an interactive shell, which gives every
// job its own group.
bool HostStartedBySessionLeader();
