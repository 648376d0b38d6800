// The BIOS timer tick count: about 18.2065 ticks a second (1193180/65536),
// from the monotonic clock, so it never jumps with the wall clock.
// BROVALE_CLOCK_SPEED_FOR_TEST=N (2 to 1000) makes it run N times faster, so
// that an end-to-end test sees a call's minutes pass in seconds.
#pragma once

#include <cstdint>

// The tick count, read as one 32-bit value.
int32_t HostTicks();

// Nanoseconds on the monotonic clock: the reading the call clock took last,
// when nobody has used it since, else a new one. Sending a character reads
// the call clock and then the line's flush timer; this lets the two share
// one reading, which is never older than the caller's previous look.
uint64_t HostRecentClockNs();

// What a wait wakes for besides its deadline. A hang-up of the caller's line
// or a request to stop ends a wait for input or room.
enum class HostWake : uint8_t {
  kInput,     // a key from the caller's line or the local keyboard (and room
              // on the line for output that waits, so that it goes on leaving)
  kLineRoom,  // room on the caller's line for output that waits
  kDeadline,  // the deadline alone (a short pause: the bell, a hang-up's DTR drop)
};

// Gives the processor up until the tick count reaches deadline or what wake
// names may have happened. Output gathered for the caller is handed over and
// the sysop's screen drawn first. A deadline already reached returns at once.
void HostSleepUntil(int32_t deadline, HostWake wake);

// Tests: a settable clock. While fake, HostTicks returns the value set and
// a sleep advances it by one tick instead of sleeping.
void HostFakeTicks(bool on);
void HostSetTicks(int32_t ticks);
