// The caller's line, reached through the eight FOSSIL calls.
#pragma once

#include <cstdint>

// The FOSSIL functions the door calls: the function number goes in AH.
enum FossilFunction : uint8_t {
  kFossilSend = 0x01,        // send a byte, waiting for room; returns the status
  kFossilReceive = 0x02,     // receive a byte, waiting for one
  kFossilStatus = 0x03,      // the status word
  kFossilInit = 0x04,        // initialise the port; kFossilSignature when a driver is there
  kFossilDeinit = 0x05,      // stop using the port
  kFossilDtr = 0x06,         // lower (AL 0) or raise (AL 1) DTR
  kFossilFlush = 0x08,       // wait until the output has been handed on
  kFossilPurgeInput = 0x0A,  // drop the input that has arrived
  kFossilWriteBlock = 0x19,  // send a block, as much as there is room for now (FossilWriteBlock)
};

// Status word bits: high byte line status, low byte modem status.
constexpr uint16_t kFossilDataReady = 0x0100;  // a received byte is waiting
constexpr uint16_t kFossilCarrier = 0x0080;    // carrier detect
constexpr uint16_t kFossilSignature = 0x1954;  // answer of a present driver to kFossilInit

// A driver answering the calls. The host has the real one (the line named by
// BROVALE_LINE); tests install a scripted one.
class FossilDriver {
 public:
  // One call: function (AH), argument (AL), port (DX); returns AX.
  virtual uint16_t Call(uint8_t function, uint8_t al, uint16_t port) = 0;
  // kFossilWriteBlock: as many of the count bytes as the line takes now,
  // without waiting for room, and none once the carrier is gone; returns that
  // many. By default each byte goes through kFossilSend, up to the first
  // whose status shows no carrier.
  virtual uint16_t WriteBlock(const uint8_t* data, uint16_t count, uint16_t port) {
    for (uint16_t i = 0; i < count; i++)
      if (!(Call(kFossilSend, data[i], port) & kFossilCarrier)) return i;
    return count;
  }

 protected:
  ~FossilDriver() = default;
};

// Makes driver answer every later call; null goes back to the real line.
void HostSetFossilDriver(FossilDriver* driver);

// The caller's socket that a DOOR32.SYS drop file names by its descriptor:
// the line when BROVALE_LINE is unset (-1: none, standard input and output).
void HostSetDropFileLine(int fd);

// True when standard input and output are one pty that a host made the
// door's controlling terminal: the caller's line, whatever the drop file says.
// Such a pty is the line even when a DOOR32.SYS names a socket (the host
// pumps the pty to that socket), unless BROVALE_LINE names another.
bool HostStdioIsCallersPty();

// INT 14h: the call as the door makes it.
uint16_t FossilCall(uint8_t function, uint8_t al, uint16_t port);

// INT 14h kFossilWriteBlock: the block write as the door makes it.
uint16_t FossilWriteBlock(const uint8_t* data, uint16_t count, uint16_t port);

// The real line's input descriptor, for the key wait's poll; -1 while no real
// line is open (local mode, or a test's driver installed).
int HostLineFd();
// The real line's output descriptor (often the same), for a wait for room.
int HostLineOutFd();
// True when received bytes are already buffered (no poll needed to see them),
// or the line has hung up.
bool HostLinePending();
// True when the line has hung up (or the host was told to take it down).
bool HostLineHungUp();
// Hands output gathered for the caller to the kernel, as much as it takes now
// without waiting. The line does it itself before every wait for input and
// within a few milliseconds; a child program's start calls it too.
void HostLineFlush();
// True when gathered output waits for the line to take it (a wait then also
// wakes when the line has room).
bool HostLineOutputWaiting();
// Nanoseconds until a line that has taken nothing of the output waiting for
// it counts as having lost its carrier; -1 while it is not refusing output.
// A wait for room ends by then, so that the loss is noticed.
int64_t HostLineStallLeftNs();
// After a wait: hands over what the line takes now and takes in what has
// arrived, so that the next status call sees it.
void HostLineService();

// Tests: how long a line may take no byte at all before it counts as having
// lost its carrier (0: the usual 3 minutes).
void HostSetLineStallForTest(int milliseconds);
