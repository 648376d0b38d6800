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

// For the sleeping wait (host/console/sleep.h): while the clock is fake, advances it
// by one tick and returns true, in place of a sleep.
bool HostFakeSleep();

// Nanoseconds from the clock's last reading until the tick count has moved
// ahead ticks on, one step of the coarse clock included, so that a reading
// taken at the end of the sleep has reached the deadline.
uint64_t HostNsUntilTicksAhead(int32_t ahead);

// The step of the monotonic clock the tick count is read from.
uint64_t HostClockStepNs();

// Tests: a settable clock. While fake, HostTicks returns the value set and
// a sleep advances it by one tick instead of sleeping.
void HostFakeTicks(bool on);
void HostSetTicks(int32_t ticks);
