// The telnet filter of the caller's line: commands and subnegotiations are
// dropped, IAC IAC is one 0xFF, and the NUL or LF a client sends after CR is
// dropped, so Enter arrives as one CR.
#pragma once

#include <cstdint>

struct TelnetFilter {
  uint8_t state = 0;
  uint8_t verb = 0;  // the WILL, WONT, DO or DONT whose option byte comes next
  // During a file transfer the bytes are data, not typing: a LF after CR is
  // kept, and a NUL after CR is dropped only while the client sends as a
  // network virtual terminal (it has not said WILL TRANSMIT-BINARY).
  bool transfer = false;
  bool clientBinary = false;  // the client last said WILL TRANSMIT-BINARY
  // The client's answers to TRANSMIT-BINARY since they were last cleared:
  // kTelnetSaidWill, kTelnetSaidDo.
  uint8_t binaryAnswers = 0;
};

constexpr uint8_t kTelnetIac = 255, kTelnetWill = 251, kTelnetWont = 252, kTelnetDo = 253, kTelnetDont = 254;
constexpr uint8_t kTelnetBinary = 0;  // the TRANSMIT-BINARY option
constexpr uint8_t kTelnetSaidWill = 1, kTelnetSaidDo = 2;

// One received byte through the filter: the byte to pass on, or -1.
int TelnetInput(TelnetFilter* filter, uint8_t byte);
