// Inside the FOSSIL driver: the caller's line as its opening, status and
// receive side (fossil.cpp) and its output side (fossil_output.cpp) share it.
// Only the host layer includes this; the door sees fossil.h.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>

#include "host/line/charset.h"
#include "host/line/telnet.h"

namespace fossil {

// Output gathered before one write: a screenful of text is far less, a long
// text read to the end goes out in writes of this size.
constexpr int kOutBufferSize = 65536;
// A line that takes no byte at all for this long has lost its carrier: a
// caller who stops reading must not hold the node for ever.
constexpr int64_t kStallNs = 180 * 1000000000LL;
// How long the end of the process waits for a line that takes nothing.
constexpr int kEndDrainMs = 2000;

struct Line {
  bool open = false;
  int in = -1, out = -1;
  bool ownFd = false;      // a device we opened ourselves
  bool serial = false;     // carrier is DCD, DTR is real, output drains per byte
  bool socket = false;     // DTR low shuts the connection down
  bool outSocket = false;  // output goes out by send(), which can refuse to wait
  int outFlags = -1;       // the output's file status flags as found, put back at the end
  bool telnet = false;
  bool hungUp = false;
  bool termiosSaved = false;
  termios saved = {};
  TelnetFilter filter;
  Utf8Input utf8;          // a UTF-8 character from the caller, partly received
  uint8_t ring[4096];      // received bytes after filtering
  int head = 0, count = 0;
  uint8_t outBuf[kOutBufferSize];
  int outStart = 0, outLength = 0;  // bytes outBuf[outStart, outLength) wait for the line
  int64_t outSince = 0;
  bool stalled = false;    // the line refused output ...
  int64_t stalledSince = 0;  // ... and has taken no byte since then
  uint64_t lastWriteNs = 0;  // when output was last handed to the kernel (0: never)
  int64_t lookedAt = INT64_MIN / 2;  // when Status last looked at the line (never, at first)
};
// The one caller's line.
extern Line line;
// How long a line may take nothing before its carrier counts as lost.
extern int64_t stallNs;
// SIGHUP or SIGTERM arrived.
extern volatile sig_atomic_t lineSignal;

// The time for the flush and status timers.
int64_t NowNs();
// The line is open, has not hung up and (on a serial device) has DCD.
bool Carrier();
bool IsTcpSocket(int fd);
bool IsSocket(int fd);

// The output side (fossil_output.cpp).
bool OutputWaiting();
void WriteSome();
void AwaitRoom(int timeoutMs);
void Drain(int timeoutMs);
int Put(const uint8_t* data, int count);
void RestoreOutputFlags();
void DrainOutput();
void UnblockOutput();

}  // namespace fossil
