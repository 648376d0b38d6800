// The sysop's settings from BROVALE.CFG and the caller's particulars from the
// drop file, as start-up read them.
#pragma once

#include <cstdint>

#include "text/str.h"

extern PathStr DropFilePath;  // full path of the drop file (DORINFO1.DEF, DOOR32.SYS, DOOR.SYS)
extern PathStr BoardName;     // the board's name, case kept; may be empty
extern PathStr PkzipPath;     // the program that adds to EXTRACT.ZIP
extern PathStr PkunzipPath;   // the program that extracts and tests
extern PathStr WorkDir;       // where members are extracted; ends in a backslash
extern PathStr ExtractDir;    // where EXTRACT.ZIP lives; ends in a backslash
extern int32_t ExtractLimitK; // size limit of EXTRACT.ZIP in kilobytes

extern Str<6> PortName;        // "COM0" for a local call
extern uint32_t BaudRate;      // 0 for a local call
extern Str<35> UserFirstName;
extern Str<35> UserLastName;
extern Str<25> UserCity;
extern uint16_t Graphics;      // 0: no colour
extern uint16_t SecurityLevel;
extern int32_t MinutesAllowed;
extern uint32_t ArchiveFormats;  // the formats BROVALE_FORMATS enables, a bit a row of kArchiveFormats (bit 0: ZIP)
// The longest BbsDir: with "FLSEARCH.CTL" behind it, the path still fits a text.
constexpr int kBbsDirMax = Text::Capacity() - 12;
extern Str<kBbsDirMax> BbsDir; // where FLSEARCH.CTL is (BROVALE_BBSDIR, or the drop file's directory), ending in a backslash unless empty
