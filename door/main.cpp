#include <cstdio>
#include <cstring>

#include "door/door.h"
#include "door/version.h"

namespace {

const char kUsage[] =
    "Usage: brovale [DIRECTORY]\n"
    "\n"
    "A BBS door that lets a caller look inside the ZIP archives of the board's\n"
    "file areas. Run it in the node directory that holds BROVALE.CFG, whose first\n"
    "line names the board's drop file (DORINFO1.DEF, DOOR32.SYS or DOOR.SYS).\n"
    "A DIRECTORY is searched for zipfiles instead of the file areas.\n"
    "\n"
    "Settings from the environment:\n"
    "  BROVALE_LINE     stdio (default), fd:N, tcp:HOST:PORT, or a serial device\n"
    "  BROVALE_TELNET   auto (default: on for a TCP socket), on, off\n"
    "  BROVALE_CONSOLE  auto (default), none, or the sysop's terminal device\n"
    "  BROVALE_CHARSET  cp437 (default) or utf8: what the caller's terminal speaks\n"
    "  BROVALE_BBSDIR   the directory of FLSEARCH.CTL (default: the drop file's)\n"
    "  BROVALE_DRIVE_X  the host directory that DOS drive X: stands for\n"
    "  BROVALE_FORMATS  zip (default), all, or a comma list of zip, rar, 7z, lha,\n"
    "                   cab, tar, arj, arc, zoo: the archive formats offered and\n"
    "                   listed, and opened (V) when one sits inside another\n"
    "  BROVALE_NESTED_LIMIT  kilobytes the archives opened inside others may take\n"
    "                   in the work directory (default 65536)\n"
    "  BROVALE_WORK_RESERVE  kilobytes an extraction leaves free on the work\n"
    "                   directory's disk (default: 64 MiB or 5% of it, the larger)\n"
    "  BROVALE_READ_LIMIT    kilobytes of the largest member Read extracts\n"
    "                   (default 65536)\n"
    "  BROVALE_SEND     none (default), zmodem, ymodem or xmodem: send EXTRACT.ZIP\n"
    "                   and single members to the caller with lrzsz (Download)\n"
    "\n"
    "Set-up faults are also written to the system log (ident brovale).\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", kProgramVersion);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  DoorMain(argc, argv);
}
