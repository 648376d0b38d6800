// The local keyboard (the sysop's terminal in raw mode), as DOS console input:
// ordinary bytes, Enter 13, Backspace 8, Esc 27, and extended keys (Alt-letters,
// arrows, function keys) as a 0 byte followed by the PC scan code. Ctrl-C is
// the local break request: noticed when the keyboard is polled, it ends the
// program normally through the exit hooks. With no sysop terminal no key is
// ever ready.
#pragma once

#include <cstdint>

// DOS function 0Bh: true when a key is waiting.
bool DosKeyReady();
// DOS function 07h: waits for and returns one byte, without echo.
uint8_t DosReadKey();

// Tests: local keys come from this script (bytes as DOS would deliver them,
// extended keys already as 0 and scan code) instead of the terminal.
void HostScriptLocalKeys(const char* bytes, int length);

// The descriptor the sysop's keys arrive on, for the key wait's poll; -1 when none.
int HostKeyboardFd();
// True when a key is already decoded and waiting, or a stop was asked for:
// a wait must not sleep then.
bool HostKeyboardPending();
