// The telnet filter of the caller's line: commands and subnegotiations are
// dropped, IAC IAC is one 0xFF, and the NUL or LF a client sends after CR is
// dropped, so Enter arrives as one CR.
#pragma once

#include <cstdint>

struct TelnetFilter {
  uint8_t state = 0;
};

// One received byte through the filter: the byte to pass on, or -1.
int TelnetInput(TelnetFilter* filter, uint8_t byte);
