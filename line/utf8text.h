// Text that is already UTF-8 (a name an archive stores so), for a caller whose
// line speaks UTF-8: sent as it is rather than as CP437.
#pragma once

#include "text/str.h"

// Sends valid UTF-8 text to the caller untranslated, each character echoed on
// the local screen as its CP437 glyph ("?" where CP437 has none); the line is
// waited for, and carrier and time checked, as SendChar does.
void SendUtf8Text(const Text& text);
