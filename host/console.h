// The PC's screen and keyboard: the video BIOS and the sysop's terminal it is
// drawn on, the local keyboard, the speaker, and the sleeping wait for a key
// from the keyboard or the caller's line.
#pragma once

#include "host/console/keyboard.h"
#include "host/console/sleep.h"
#include "host/console/speaker.h"
#include "host/console/video.h"
