// Sending a file to the caller: Debian's lrzsz (sz, sb, sx) run as a child
// on a socket pair, with the door relaying between it and the caller's line.
#pragma once

#include <cstdint>

#include "host/dos/exec.h"
#include "host/line/relay.h"

enum SendProtocol : uint8_t {
  kSendNone = 0,  // the door sends no files
  kSendZmodem,
  kSendYmodem,
  kSendXmodem,   // XMODEM-1K
  kSendInvalid,  // BROVALE_SEND holds something else
};

// BROVALE_SEND: none (also unset or empty), zmodem, ymodem or xmodem, in
// any case; kSendInvalid for anything else.
SendProtocol HostSendSetting();
// The protocol's name as the caller's terminal program calls it: "Zmodem", ...
const char* SendProtocolName(SendProtocol protocol);
// The host path of the lrzsz program that sends by protocol, looked up in
// the absolute directories of PATH; false when it is not installed.
bool HostFindSender(SendProtocol protocol, char* path, int capacity);

struct SendResult {
  ExecResult exec;     // the sender's start and end; exec.stopped says why it was stopped
  uint64_t bytes = 0;  // the sender's bytes handed to the line
};

// Sends the file at hostPath by protocol over the caller's real line. The
// watch's clock stops the sender as it stops an archiver; so do a hang-up
// (kExecCarrierLost), five CAN bytes from the caller (kExecCancelled) and
// tick (kExecStoppedByDoor). The relay (host/line/relay.h) does the line's
// side; what the caller sends meanwhile never reaches the door's keys.
SendResult HostSendFile(SendProtocol protocol, const char* hostPath, ExecWatch watch, SendTick tick);
