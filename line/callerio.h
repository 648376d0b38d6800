// Output to the caller with local echo, keys from either side, the call clock.
#pragma once

#include <cstdint>

#include "call/call.h"
#include "text/str.h"

// FOSSIL port number, 0 for COM1.
extern uint16_t ComPort;
// The tick count at the last reading of the clock, and the end of the call's time.
extern int32_t LastTicks;
extern int32_t DeadlineTicks;

void SendChar(uint8_t c);
// Sends count characters to the caller with local echo, as SendChar of each
// would, with one carrier check, one time check and one flush for the run.
void SendRun(const uint8_t* data, int count);
void SendText(const Text& text);
void SendLine(const Text& text);
// To the caller alone, no local echo; nothing in local mode.
void SendRemoteChar(uint8_t c);
// Bytes that are already UTF-8, to the caller alone and untranslated on a
// UTF-8 line, waiting for the line as every send does; nothing in local mode.
void SendRemoteVerbatim(const uint8_t* data, int count);
// Removes count characters before the cursor on both screens ("\b \b" each).
void EraseBack(int count);
bool KeyWaiting();
// Returns when a key is waiting; bell after 2730 ticks, ends the call after 3276.
void WaitForKey();
uint8_t ReadRemoteKey();
// Reads a key from the local keyboard for GetKey. The sysop's hot keys sit
// above the caller's I/O, so start-up points this at their reader (SysopKey,
// line/sysop.h); unset, the key is read as it is.
extern uint8_t (*LocalKeyReader)();
// The next key from either side, not upper-cased; 0 for a key used up.
uint8_t GetKey();
// GetKey until the upper-cased key is in the set; returns it upper-cased.
uint8_t GetKeyIn(const CharSet& keys);
int32_t TicksLeft();
int32_t MinutesLeft();
void StartCallClock();
void CheckTime();
void CheckCarrier();
void OpenPort();
[[noreturn]] void HangUp();
