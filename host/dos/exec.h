// DOS exec: running a child program with a command tail and waiting for it.
#pragma once

#include <cstdint>

// Why a watched child was stopped before it ended.
enum ExecStop : uint8_t {
  kExecRanToEnd = 0,
  kExecCarrierLost = 1,  // the caller's line hung up
  kExecTimeUp = 2,       // the call's time ran out
  kExecCancelled = 3,    // the caller cancelled a relayed transfer
  kExecStoppedByDoor = 4,  // the door itself asked for the end (the sysop hangs up)
};

struct pollfd;

// The door's end of a relayed child: a child whose standard input and output
// are a socket, which the door connects to the caller's line while the child
// runs (a file transfer program).
class ExecRelay {
 public:
  // The descriptors to wait on in this round (at most kExecRelayFds) into fds; returns how many.
  virtual int PollSet(pollfd* fds) = 0;
  // After the wait, with the revents of those descriptors: moves what can be
  // moved now. kExecRanToEnd to go on, else why the child must be stopped.
  virtual ExecStop Move(const pollfd* fds) = 0;

 protected:
  ~ExecRelay() = default;
};
constexpr int kExecRelayFds = 4;

// The outcome of a start.
struct ExecResult {
  uint8_t dosError = 0;  // 0 started, 2 no such program, 5 not executable, 8 no memory
  uint8_t exitCode = 0;  // low byte of the child's exit code; 255 when a signal ended it
  ExecStop stopped = kExecRanToEnd;
  bool signaled = false;  // a signal ended the child, which had no chance to clear up
  int32_t pid = 0;        // the child's process id, which names its temporary files
};

// A child run for a remote caller is watched: when the caller's line hangs
// up, or ticksLeft ticks have passed (the time the call has left), the child
// is asked to end (SIGTERM) and, after a short grace, made to (SIGKILL).
struct ExecWatch {
  bool active = false;
  int32_t ticksLeft = 0;
  uint16_t port = 0;  // the FOSSIL port whose carrier is watched
};

// Runs program (a DOS path) with the tail split at blanks into arguments, no
// shell, the whole tail passed. The child's standard input is empty; its
// output goes to the local console as teletype output. The door's signal
// handling is handed back around the child and taken again afterwards.
ExecResult DosExec(const char* program, const char* tail, ExecWatch watch = {});

// Runs the host program argv[0] with argv, its standard input and output on
// childEnd (a socket, which this takes over and closes; the door keeps the
// other end) and its errors to the
// console, and relays while it runs. The watch looks at the clock only: the
// relay watches the line, whose input it takes. Stopped as an archiver is.
ExecResult HostExecRelayed(char* const* argv, int childEnd, ExecWatch watch, ExecRelay* relay);

// The command interpreter: COMSPEC, else SHELL, else /bin/sh.
const char* HostComspec();

// Runs the command interpreter. With an empty tail it is the sysop's
// interactive shell on the sysop's terminal. With a tail beginning "/C" the
// host carries the command out itself, program, arguments and "> FILE"
// redirection, without any shell, so that no name in it can become a command.
// The "/C" command is watched as an archiver is; the interactive shell never is.
ExecResult DosExecShell(const char* tail, ExecWatch watch = {});

// The sysop's interactive shell (HostComspec, no arguments) on the sysop's
// terminal, with the console's drawing suspended until it ends.
ExecResult HostInteractiveShell();
