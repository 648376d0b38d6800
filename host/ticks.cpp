#include "host/ticks.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdlib>

#include "host/fossil.h"
#include "host/keyboard.h"
#include "host/video.h"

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

// Whether a wait has its reason already, before any sleep.
bool Woken(HostWake wake) {
  switch (wake) {
    case HostWake::kInput:
      return HostLinePending() || HostKeyboardPending();
    case HostWake::kLineRoom:
      return HostLineHungUp() || !HostLineOutputWaiting();
    default:
      return false;
  }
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

void HostSleepUntil(int32_t deadline, HostWake wake) {
  if (fake) {
    fakeTicks = static_cast<int32_t>(static_cast<uint32_t>(fakeTicks) + 1u);
    return;
  }
  HostLineFlush();
  HostVideoFlush();
  // The stop signals are held back from the look at the flags to the sleep,
  // which lets them in: one that comes in between still ends the sleep.
  sigset_t stops, previous;
  sigemptyset(&stops);
  sigaddset(&stops, SIGHUP);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  int32_t now = HostTicks();
  int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(deadline) - static_cast<uint32_t>(now));
  if (ahead > 0 && !Woken(wake)) {
    uint64_t ns = recentNs, speed = ClockSpeed();
    // The first nanosecond of the deadline's tick (on the real clock, when
    // the count runs faster), and a step of the coarse clock more, so that
    // the tick count has moved on when the sleep ends.
    uint64_t dueTick = TicksAt(ns * speed) + static_cast<uint64_t>(ahead);
    uint64_t due = static_cast<uint64_t>(
        (static_cast<unsigned __int128>(dueTick) * kTimerDivisor * 1000000000ull + kTimerHz * speed - 1) /
        (kTimerHz * speed));
    uint64_t wait = (due > ns ? due - ns : 0) + CoarseStepNs();
    // A line that refuses output loses its carrier at the end of its stall bound.
    if (int64_t stall = HostLineStallLeftNs(); stall >= 0 && wake != HostWake::kDeadline &&
                                               static_cast<uint64_t>(stall) + CoarseStepNs() < wait)
      wait = static_cast<uint64_t>(stall) + CoarseStepNs();
    timespec timeout = {static_cast<time_t>(wait / 1000000000ull), static_cast<long>(wait % 1000000000ull)};
    pollfd fds[3];
    nfds_t n = 0;
    int in = HostLineFd(), out = HostLineOutFd();
    if (in >= 0 && wake != HostWake::kDeadline) {
      // A hang-up wakes the sleep whatever the events asked for.
      short room = HostLineOutputWaiting() ? POLLOUT : 0;
      fds[n++] = {in, static_cast<short>((wake == HostWake::kInput ? POLLIN : 0) | (out == in ? room : 0)), 0};
      if (out != in && room) fds[n++] = {out, room, 0};
    }
    if (int fd = HostKeyboardFd(); fd >= 0 && wake == HostWake::kInput) fds[n++] = {fd, POLLIN, 0};
    ppoll(fds, n, &timeout, &previous);
    if (wake != HostWake::kDeadline) HostLineService();
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void HostFakeTicks(bool on) { fake = on; }
void HostSetTicks(int32_t ticks) { fakeTicks = ticks; }
