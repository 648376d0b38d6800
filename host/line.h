// The caller's line: the eight FOSSIL calls and their output side, telnet,
// connecting and draining the line, the caller's character set, and which
// terminal is whose.
#pragma once

#include "host/line/charset.h"
#include "host/line/fossil.h"
#include "host/line/line_ends.h"
#include "host/line/relay.h"
#include "host/line/telnet.h"
#include "host/line/tty_identity.h"
