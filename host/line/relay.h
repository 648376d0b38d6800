// The caller's side of a file transfer: while a sender program runs on a
// socket pair, the door moves its bytes onto the caller's line and the
// caller's answers back to it, doing the telnet layer both ways and no
// character translation.
#pragma once

#include <cstdint>

struct pollfd;

// Called about four times a second while a file goes out: the bytes handed
// to the line so far and the milliseconds since the start. False stops the
// transfer at once (the sysop hangs up).
using SendTick = bool (*)(uint64_t bytes, uint64_t elapsedMs);

// What a relay's move found.
enum class RelayState : uint8_t {
  kGoing,
  kCarrierLost,  // the caller hung up, or the line took nothing for too long
  kCancelled,    // five CAN bytes in a row from the caller
  kStopped,      // the tick said stop
};

// The descriptors a relay waits on at most.
constexpr int kRelayFds = 3;

// Starts relaying between the door's end of the socket pair and the real
// line: on a telnet line binary mode is asked for both ways; on a UTF-8 line
// bytes go as they are; what the caller typed before is dropped.
void RelayBegin(int doorEnd, SendTick tick);
// The descriptors to wait on now; returns how many (kRelayFds).
int RelayPollSet(pollfd* fds);
// After the wait: moves what can be moved.
RelayState RelayMove(const pollfd* fds);
// Ends the relay once the sender has gone. A transfer that ran to its end
// hands the sender's last bytes to the line; a cancelled one drops what had
// not gone out yet, tells the caller's receiver to stop too and swallows what
// the caller still sends; any other drops what had not gone out. Then the
// telnet modes the client agreed to are undone and the line is the door's
// again, with nothing of the transfer waiting as keys.
void RelayEnd(RelayState how);
// The sender's bytes handed to the line so far.
uint64_t RelayBytes();

// True when the caller's line has a speed of its own (a serial device), so
// that the drop file's speed says how long a transfer takes; a socket or a
// pty carries whatever the network behind it does.
bool HostLineHasRealSpeed();
