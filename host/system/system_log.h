// The system log, for what the sysop must learn when the door has no screen
// of the sysop's: standard error is then often the caller's own line.
#pragma once

// Writes one set-up fault to the system log: ident "brovale", facility user,
// priority error, the current (node) directory before the text. Control
// characters in both become '?', so the entry stays one line. Entries go
// to /dev/log, or, for tests, to the socket that the environment variable
// BROVALE_SYSLOG_SOCKET_FOR_TEST names.
void HostLogSetupFault(const char* text);
// Writes one notice the same way, at priority notice: something the sysop
// should know that does not stop the call.
void HostLogNotice(const char* text);
