// brovale-unzip's work on an archive of a format other than ZIP, through
// that format's reader (archive/): the same selection rules, report lines
// and exit codes as for a zipfile.
#pragma once

#include <string>
#include <vector>

#include "archive/archive.h"
#include "tools/extract.h"

struct UnarchiveRequest {
  bool test = false;
  bool overwrite = false;
  bool keepReadOnly = true;
  std::vector<std::string> filespecs;  // empty: every member
  std::string shownName;               // the archive as messages name it
  size_t entry = 0;                    // only the entry at this position (from 1); 0: every one selected
};

// Tests or extracts the selected members of the archive open on fd into
// destination (open unless testing); returns the exit code.
int Unarchive(const ArchiveFormat& format, int fd, const UnarchiveRequest& request, Destination& destination);

// Lists the selected members of the archive open on fd (-l), in the
// archive's order, reading no member's data; returns the exit code.
int ListMembers(const ArchiveFormat& format, int fd, const UnarchiveRequest& request);

// The formats BROVALE_FORMATS enables; a word naming no format leaves
// ZIP alone and is told in *bad.
FormatSet FormatsSetting(std::string* bad);
