// The names of archive members as the caller is shown them. A name is CP437,
// unless its entry says it is UTF-8; on a UTF-8 line such a name goes out as
// stored, made safe and counted by characters.
#pragma once

#include <cstdint>

#include "text/str.h"

// General-purpose flag bit 11: the entry's name is UTF-8.
constexpr uint16_t kUtf8NameFlag = 0x0800;

// The current entry's name is UTF-8 and the caller's line speaks UTF-8.
bool NameIsUtf8();

// Names are shown made safe: on a CP437 line each control code (00h-1Fh, 7Fh)
// shows as "?"; a UTF-8 name on a UTF-8 line shows its malformed bytes and its
// C0, DEL and C1 controls as "?".

// A name of the current entry padded with blanks or cut to width characters.
Text NameField(const Text& name, int width);

// Sends before + name + after as one text (cut at 255 bytes, as every text is),
// the name being one of the current entry's.
void SendWithName(const Text& before, const Text& name, const Text& after);
