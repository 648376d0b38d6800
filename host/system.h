// The host's process services, the lowest part of the host layer: the BIOS
// tick count, the environment, the system log, and the exit-hook chain
// through which every end of the process passes.
#pragma once

#include "host/system/environment.h"
#include "host/system/exit.h"
#include "host/system/system_log.h"
#include "host/system/ticks.h"
