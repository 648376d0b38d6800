// The sleeping wait: the processor is given up until a tick count or until
// the caller's line or the local keyboard may have something.
#pragma once

#include <cstdint>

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
