// One sysop screen serves one door: the first door to take a terminal as its
// console keeps it until that door ends, however it ends.
#pragma once

#include <cstddef>

// Takes the console lock of the terminal open on fd for the rest of the
// process; false when another door holds it (name then holds the
// terminal's path, for the sysop's log). A terminal whose device file
// cannot be found or locked is taken without a lock.
bool HostLockConsole(int fd, char* name, size_t size);
