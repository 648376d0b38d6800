// The two ends of a caller line's life that need more than a descriptor:
// connecting a tcp: line at start-up, and letting the line take the door's
// last output before the process ends.
#pragma once

#include <cstdint>

// Connects once to HOST:PORT and returns the socket, or -1 when the text is
// not an address or the connection fails. An empty HOST and "localhost" are
// the loopback (the board on the same machine); any other host is reached
// only because the sysop named it.
int HostConnectTcp(const char* hostAndPort);

// Returns once the kernel holds none of the output written to fd, when the
// far end has gone, or after two seconds at most. Linux does not count a
// pty's unread output, so a pty is given a grace after the last write
// (writtenAgoNs before the call). Async-signal-safe.
void HostDrainLine(int fd, uint64_t writtenAgoNs);
