#include "host/system/ticks.h"

#include <time.h>

#include <atomic>
#include <cstdlib>

namespace {

// The PC timer: 1193180 Hz divided by 65536 per tick.
constexpr uint64_t kTimerHz = 1193180;
constexpr uint64_t kTimerDivisor = 65536;

bool fake = false;
// Atomic: a test may move the clock from another thread while the door waits for a child.
std::atomic<int32_t> fakeTicks{0};
bool started = false;
timespec origin;

// Nanoseconds since the first reading, so the count starts near 0 and a
// 32-bit count lasts for years. The coarse clock is read from memory without
// a system call; its few milliseconds of resolution are far below a tick,
// and the door reads the clock after every character it sends.
// The last reading, and whether HostRecentClockNs has handed it out yet.
uint64_t recentNs = 0;
bool recentUnused = false;

uint64_t ElapsedNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  if (!started) {
    origin = now;
    started = true;
  }
  int64_t ns = (static_cast<int64_t>(now.tv_sec) - origin.tv_sec) * 1000000000 +
               (now.tv_nsec - origin.tv_nsec);
  recentNs = ns < 0 ? 0 : static_cast<uint64_t>(ns);
  recentUnused = true;
  return recentNs;
}

// Ticks in ns nanoseconds, exactly, in 64-bit arithmetic: whole seconds and
// the fraction are scaled apart so that nothing overflows.
uint64_t TicksAt(uint64_t ns) {
  uint64_t seconds = ns / 1000000000ull, rest = ns % 1000000000ull;
  return (seconds * kTimerHz + rest * kTimerHz / 1000000000ull) / kTimerDivisor;
}

// The coarse clock's step: a sleep to a moment lasts this much longer, so
// that the coarse reading after it has reached the moment.
uint64_t CoarseStepNs() {
  static uint64_t step = 0;
  if (step == 0) {
    timespec resolution;
    step = clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0
               ? static_cast<uint64_t>(resolution.tv_sec) * 1000000000ull + static_cast<uint64_t>(resolution.tv_nsec)
               : 4000000;
    if (step == 0) step = 1;
  }
  return step;
}

// How many times faster than real time the tick count runs: 1, unless an
// end-to-end test that must see minutes pass asks for more. The name says it
// is a test's, so that no board sets it by accident; anything but a whole
// number from 2 to kMaxSpeed leaves the real clock.
constexpr uint64_t kMaxSpeed = 1000;

uint64_t ClockSpeed() {
  static uint64_t speed = 0;
  if (speed == 0) {
    speed = 1;
    if (const char* text = std::getenv("BROVALE_CLOCK_SPEED_FOR_TEST")) {
      char* end = nullptr;
      unsigned long value = std::strtoul(text, &end, 10);
      if (end != text && *end == '\0' && value >= 2 && value <= kMaxSpeed) speed = value;
    }
  }
  return speed;
}

}  // namespace

int32_t HostTicks() {
  if (fake) return fakeTicks;
  // The coarse clock moves every few milliseconds; between its steps the
  // count is the one worked out last.
  static uint64_t lastNs = ~0ull;
  static int32_t lastTicks = 0;
  uint64_t ns = ElapsedNs();
  if (ns != lastNs) {
    lastNs = ns;
    lastTicks = static_cast<int32_t>(static_cast<uint32_t>(TicksAt(ns * ClockSpeed())));
  }
  return lastTicks;
}

uint64_t HostRecentClockNs() {
  if (!recentUnused) ElapsedNs();
  recentUnused = false;
  return recentNs;
}

bool HostFakeSleep() {
  if (!fake) return false;
  fakeTicks = static_cast<int32_t>(static_cast<uint32_t>(fakeTicks) + 1u);
  return true;
}

uint64_t HostNsUntilTicksAhead(int32_t ahead) {
  uint64_t ns = recentNs, speed = ClockSpeed();
  // The first nanosecond of the deadline's tick (on the real clock, when
  // the count runs faster), and a step of the coarse clock more, so that
  // the tick count has moved on when the sleep ends.
  uint64_t dueTick = TicksAt(ns * speed) + static_cast<uint64_t>(ahead);
  uint64_t due = static_cast<uint64_t>(
      (static_cast<unsigned __int128>(dueTick) * kTimerDivisor * 1000000000ull + kTimerHz * speed - 1) /
      (kTimerHz * speed));
  return (due > ns ? due - ns : 0) + CoarseStepNs();
}

uint64_t HostClockStepNs() { return CoarseStepNs(); }

void HostFakeTicks(bool on) { fake = on; }
void HostSetTicks(int32_t ticks) { fakeTicks = ticks; }
