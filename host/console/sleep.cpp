#include "host/console/sleep.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include "host/line/fossil.h"
#include "host/console/keyboard.h"
#include "host/system/ticks.h"
#include "host/console/video.h"

namespace {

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

void HostSleepUntil(int32_t deadline, HostWake wake) {
  if (HostFakeSleep()) return;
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
    uint64_t wait = HostNsUntilTicksAhead(ahead);
    // A line that refuses output loses its carrier at the end of its stall bound.
    if (int64_t stall = HostLineStallLeftNs(); stall >= 0 && wake != HostWake::kDeadline &&
                                               static_cast<uint64_t>(stall) + HostClockStepNs() < wait)
      wait = static_cast<uint64_t>(stall) + HostClockStepNs();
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
