// Inside the video BIOS: what the in-memory screen tells the terminal drawing,
// and what the keyboard and speaker need of the sysop's terminal.
#pragma once

#include "host/line/charset.h"
#include "host/console/video.h"

// Rows written since the terminal was last drawn.
extern bool VideoRowDirty[kScreenRows];
// Any row dirty, or the hardware cursor moved.
extern bool VideoDirty;
// The hardware cursor, screen coordinates from 0.
extern uint8_t VideoCursorRow, VideoCursorColumn;

// Called after every change of the screen: draws when a terminal is attached
// and the last drawing is old enough.
void VideoChanged();

// The sysop terminal's descriptor, or -1 when none is attached.
int HostTerminalFd();
// Rings the sysop terminal's bell (nothing when none is attached).
void HostTerminalBell();
// Gives the terminal to a child and takes it back (used by the shell).
bool HostTerminalAttached();
