// DOS exec on a Unix host: fork and exec with an argument vector, no shell.
#include "host/dos/exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/dos/child.h"
#include "host/dos/dospath.h"
#include "host/dos/leftovers.h"
#include "host/line/fossil.h"
#include "host/system/ticks.h"
#include "host/console/video.h"

extern char** environ;

namespace {

// Bounds of one command tail: far beyond anything the door builds (a counted
// string of 255 characters), so a tail is never cut.
constexpr int kTailMax = 4096;
constexpr int kArgsMax = 256;

// A tail split at blanks into NUL-terminated words, in place.
struct Words {
  char text[kTailMax + 1];
  char* word[kArgsMax + 2];  // room for the program's own name in front
  int count = 0;
};

// Splits tail at blanks; false when it does not fit the bounds.
bool SplitTail(const char* tail, Words* words) {
  size_t length = std::strlen(tail);
  if (length > static_cast<size_t>(kTailMax)) return false;
  std::memcpy(words->text, tail, length + 1);
  words->count = 0;
  char* p = words->text;
  while (*p) {
    while (*p == ' ') *p++ = '\0';
    if (!*p) break;
    if (words->count == kArgsMax) return false;
    words->word[words->count++] = p;
    while (*p && *p != ' ') p++;
  }
  words->word[words->count] = nullptr;
  return true;
}

// The outcome of starting the file at hostPath: 0 when it is an executable
// regular file, else the DOS error a start would give.
uint8_t CheckProgram(const char* hostPath) {
  struct stat st;
  if (stat(hostPath, &st) != 0) return ExecErrorOf(errno);
  if (!S_ISREG(st.st_mode) || access(hostPath, X_OK) != 0) return 5;
  return 0;
}

// Where a stream of the child's output goes. Lines reach the DOS side with
// DOS line ends: a lone LF (the Unix line end) gets its CR in front, on the
// console (so each line starts in the first column) and in a redirected file
// (which the door reads by DOS text rules).
struct OutputSink {
  int from = -1;    // the pipe's read end; -1 once it has ended
  int toFile = -1;  // -1: the console
  bool afterCr = false;
};

void Deliver(OutputSink* sink, const char* bytes, ssize_t count) {
  char out[1024];
  int n = 0;
  for (ssize_t i = 0; i < count; i++) {
    char c = bytes[i];
    if (c == '\n' && !sink->afterCr) out[n++] = '\r';
    out[n++] = c;
    sink->afterCr = c == '\r';
  }
  if (sink->toFile < 0) {
    for (int i = 0; i < n; i++) BiosTeletype(static_cast<uint8_t>(out[i]));
    return;
  }
  // A full disk shortens the file; the rest of the output is dropped.
  for (int done = 0; done < n;) {
    ssize_t w = write(sink->toFile, out + done, static_cast<size_t>(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sink->toFile = -2;
      return;
    }
    done += static_cast<int>(w);
  }
}

// How long a child asked to end may take before it is made to.
constexpr int kGraceMs = 500;
// How often the caller's line and the clock are looked at while a watched child runs.
constexpr int kWatchMs = 100;

// True once the child has ended. It is left unreaped, so that its id, and
// with it its process group's, cannot pass to another process meanwhile.
bool Ended(pid_t pid) {
  siginfo_t info;
  info.si_pid = 0;
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

// Asks the child and its process group to end (SIGTERM, which lets an
// archiver take away its unfinished file), then makes them (SIGKILL) once the
// child has ended or the grace has passed. Returns once the child has ended.
void StopChild(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int waited = 0; !Ended(pid) && waited < kGraceMs; waited += 10) poll(nullptr, 0, 10);
  kill(-pid, SIGKILL);
  while (!Ended(pid)) poll(nullptr, 0, 10);
}

// Why the watch stops the child now: the line hung up (as poll saw it, or as
// the line's status says) or the deadline has come; else kExecRanToEnd. A
// relayed child's line is the relay's to watch: its status call would take
// in the input the relay passes on.
ExecStop WatchSays(const ExecWatch& watch, bool lineHungUp, int32_t deadline, bool relayed) {
  if (!relayed && (lineHungUp || !(FossilCall(kFossilStatus, 0, watch.port) & kFossilCarrier)))
    return kExecCarrierLost;
  if (static_cast<int32_t>(static_cast<uint32_t>(HostTicks()) - static_cast<uint32_t>(deadline)) >= 0)
    return kExecTimeUp;
  return kExecRanToEnd;
}

// Hands what has arrived on the child's streams (as poll reported it in fds)
// to where each goes; a stream at its end is closed off.
void CopyStreams(OutputSink* sinks, int count, const struct pollfd* fds) {
  char buffer[512];
  for (int i = 0; i < count; i++) {
    if (sinks[i].from < 0 || fds[i].revents == 0) continue;
    ssize_t got = read(sinks[i].from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      sinks[i].from = -1;
      continue;
    }
    if (sinks[i].toFile != -2) Deliver(&sinks[i], buffer, got);
  }
}

// Copies the child's streams until the child has ended (unreaped; pidfd, when
// there is one, wakes the wait when it does); a watched child is stopped as
// soon as the watch says so, a relayed one also when its relay does. The
// streams are not waited for: what the child left running may hold them open.
void AwaitEnd(pid_t pid, int pidfd, OutputSink* sinks, int count, const ExecWatch& watch, ExecRelay* relay,
              ExecStop* stopped) {
  int32_t deadline = static_cast<int32_t>(static_cast<uint32_t>(HostTicks()) + static_cast<uint32_t>(watch.ticksLeft));
  const bool watched = watch.active || relay;
  for (;;) {
    struct pollfd fds[4 + kExecRelayFds];
    for (int i = 0; i < count; i++) fds[i] = {sinks[i].from, POLLIN, 0};  // a negative descriptor is skipped
    // The caller's line is polled for its hang-up only: keys typed meanwhile stay where they are.
    fds[count] = {watch.active && !relay ? HostLineFd() : -1, POLLRDHUP, 0};
    fds[count + 1] = {pidfd, POLLIN, 0};
    int polled = count + 2;
    if (relay) polled += relay->PollSet(fds + polled);
    int timeout = watched || pidfd < 0 ? kWatchMs : -1;
    int ready = poll(fds, static_cast<nfds_t>(polled), timeout);
    bool failed = ready < 0 && errno != EINTR;
    if (ready > 0) CopyStreams(sinks, count, fds);
    if (relay) {
      if (ready < 0)
        for (int i = count + 2; i < polled; i++) fds[i].revents = 0;
      *stopped = relay->Move(fds + count + 2);
      if (*stopped != kExecRanToEnd) {
        StopChild(pid);
        return;
      }
    }
    if (Ended(pid)) return;
    if (failed && timeout < 0) {
      while (!Ended(pid)) poll(nullptr, 0, kWatchMs);
      return;
    }
    if (!watch.active) continue;
    bool lineHungUp = ready > 0 && (fds[count].revents & (POLLHUP | POLLRDHUP | POLLERR));
    *stopped = WatchSays(watch, lineHungUp, deadline, relay != nullptr);
    if (*stopped != kExecRanToEnd) {
      StopChild(pid);
      return;
    }
  }
}

// The rest of the child's streams, once nothing that could write to them is
// left: they end at what was written. A wait of kWatchMs with nothing ends
// them too, should a writer have outlived its SIGKILL.
void DrainStreams(OutputSink* sinks, int count) {
  for (;;) {
    struct pollfd fds[2];
    int open = 0;
    for (int i = 0; i < count; i++) {
      fds[i] = {sinks[i].from, POLLIN, 0};
      if (sinks[i].from >= 0) open++;
    }
    if (open == 0) return;
    int ready = poll(fds, static_cast<nfds_t>(count), kWatchMs);
    if (ready == 0 || (ready < 0 && errno != EINTR)) return;
    if (ready > 0) CopyStreams(sinks, count, fds);
  }
}

// Waits for the child and for everything it started: its streams are copied
// meanwhile, and once it has ended whatever is left of its process group and
// whatever it started elsewhere (setsid) is killed and reaped. Returns the
// child's wait status.
int WaitForChild(pid_t pid, OutputSink* sinks, int count, const ExecWatch& watch, ExecRelay* relay,
                 ExecStop* stopped) {
  // By the system call: this C library's header declares its wrapper without C linkage.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  AwaitEnd(pid, pidfd, sinks, count, watch, relay, stopped);
  if (pidfd >= 0) close(pidfd);
  kill(-pid, SIGKILL);  // what is left in its group: the unreaped child keeps the group's id its own
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EndLeftovers();
  DrainStreams(sinks, count);
  return status;
}

// In the forked child: standard input in (empty when -1), output to out and
// errors to err, none of the door's other descriptors (the caller's line
// above all), default signal handling with nothing blocked, then the program.
// A failed exec is reported through errorFd.
[[noreturn]] void StartChild(char* const* argv, int in, int out, int err, int errorFd, pid_t door) {
  // A process group of its own, so that stopping it reaches what it starts
  // in turn; and it is told to end should the door itself be killed.
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != door) _exit(127);
  ResetSignalsForChild();
  if (in < 0) in = open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
    int e = errno;
    (void)!write(errorFd, &e, sizeof e);
    _exit(127);
  }
  // The error pipe is close-on-exec; everything else above 2 is closed now.
  if (errorFd > 3) close_range(3, static_cast<unsigned>(errorFd) - 1, 0);
  close_range(static_cast<unsigned>(errorFd) + 1, ~0U, 0);
  execve(argv[0], argv, environ);
  int e = errno;
  (void)!write(errorFd, &e, sizeof e);
  _exit(127);
}

// Runs argv[0] (a host path) with argv; its standard output goes to outFd
// when that is not -1, else to the console with its standard error. A relayed
// child has its standard input and output on relayFd instead.
ExecResult Spawn(char* const* argv, int outFd, const ExecWatch& watch, int relayFd = -1,
                 ExecRelay* relay = nullptr) {
  // The child's end of a relay is the child's alone once it has started (the
  // door holding it too would hide the child's end of the stream), and is
  // closed on a failed start as well.
  struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() {
      if (fd >= 0) close(fd);
    }
  } relayEnd{relayFd};
  ExecResult result;
  result.dosError = CheckProgram(argv[0]);
  if (result.dosError != 0) return result;

  // The console's pipe, and with a file a second one for standard output.
  int consolePipe[2], filePipe[2] = {-1, -1};
  if (pipe2(consolePipe, O_CLOEXEC) != 0) {
    result.dosError = 8;
    return result;
  }
  if (outFd >= 0 && pipe2(filePipe, O_CLOEXEC) != 0) {
    close(consolePipe[0]);
    close(consolePipe[1]);
    result.dosError = 8;
    return result;
  }
  // A pipe that tells the door why the child could not become the program:
  // it closes unread on a successful exec.
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    close(consolePipe[0]);
    close(consolePipe[1]);
    if (filePipe[0] >= 0) close(filePipe[0]), close(filePipe[1]);
    result.dosError = 8;
    return result;
  }

  struct sigaction savedChld {};
  DefaultSigchld(&savedChld);

  // What the door has sent and drawn is out before the child runs.
  HostLineFlush();
  HostVideoFlush();
  // fork and exec rather than posix_spawn, whose file actions take the heap
  // on every run: the door allocates nothing once a call has begun.
  pid_t door = getpid();
  // Processes the child leaves behind when it ends come to the door rather
  // than to init, so that they are ended with it.
  HostSubreaper(true);
  NoteChildren();
  pid_t pid = fork();
  if (pid == 0) {
    int out = relayFd >= 0 ? relayFd : outFd >= 0 ? filePipe[1] : consolePipe[1];
    StartChild(argv, relayFd, out, consolePipe[1], errorPipe[1], door);
  }
  int error = pid < 0 ? errno : 0;
  if (pid > 0) setpgid(pid, pid);
  close(errorPipe[1]);
  close(consolePipe[1]);
  if (filePipe[1] >= 0) close(filePipe[1]);
  if (relayEnd.fd >= 0) close(relayEnd.fd), relayEnd.fd = -1;
  if (pid > 0) {
    int childError = 0;
    ssize_t got;
    while ((got = read(errorPipe[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof childError)) {
      error = childError;
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  close(errorPipe[0]);
  if (error == 0) {
    OutputSink sinks[2];
    sinks[0].from = consolePipe[0];
    sinks[1].from = filePipe[0];
    sinks[1].toFile = outFd;
    int status = WaitForChild(pid, sinks, outFd >= 0 ? 2 : 1, watch, relay, &result.stopped);
    result.exitCode = ExitCodeOf(status);
    result.signaled = WIFSIGNALED(status);
    result.pid = pid;
  } else {
    result.dosError = ExecErrorOf(error);
  }
  close(consolePipe[0]);
  if (filePipe[0] >= 0) close(filePipe[0]);
  HostSubreaper(false);
  RestoreSigchld(&savedChld);
  return result;
}

// Writes a message of the command interpreter's own to the console.
void ShellMessage(const char* text) {
  HostVideoFlush();
  for (; *text; text++) BiosTeletype(static_cast<uint8_t>(*text));
  BiosTeletype('\r');
  BiosTeletype('\n');
}

// Carries out the command of a "/C" tail: program, arguments and a final
// "> FILE". Only a word that is ">" by itself, the last such and followed by
// exactly one word, redirects; any other ">" is an ordinary character of an
// argument, so a name holding one cannot send output elsewhere.
ExecResult RunCommand(const char* command, const ExecWatch& watch) {
  ExecResult result;
  static Words words;
  if (!SplitTail(command, &words)) {
    result.dosError = 8;
    return result;
  }
  if (words.count == 0) return result;

  int outFd = -1;
  if (words.count >= 3 && std::strcmp(words.word[words.count - 2], ">") == 0) {
    static char outPath[kHostPathMax];
    if (HostPath(words.word[words.count - 1], outPath) != 0 ||
        (outFd = open(outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0) {
      ShellMessage("File creation error");
      result.exitCode = 1;
      return result;
    }
    words.count -= 2;
    words.word[words.count] = nullptr;
  }

  static char program[kHostPathMax];
  ExecResult run;
  if (HostPath(words.word[0], program) != 0) {
    run.dosError = 2;
  } else {
    words.word[0] = program;
    run = Spawn(words.word, outFd, watch);
  }
  if (outFd >= 0) close(outFd);
  if (run.dosError != 0) {
    // The interpreter itself ran; only the command could not be started.
    ShellMessage("Bad command or file name");
    result.exitCode = 1;
    return result;
  }
  return run;
}

}  // namespace

ExecResult DosExec(const char* program, const char* tail, ExecWatch watch) {
  ExecResult result;
  static char hostProgram[kHostPathMax];
  if (HostPath(program, hostProgram) != 0 || hostProgram[0] == '\0') {
    result.dosError = 2;
    return result;
  }
  static Words words;
  if (!SplitTail(tail, &words)) {
    result.dosError = 8;
    return result;
  }
  // argv[0] is the program, then the tail's words.
  std::memmove(words.word + 1, words.word, sizeof(char*) * static_cast<size_t>(words.count + 1));
  words.word[0] = hostProgram;
  return Spawn(words.word, -1, watch);
}

ExecResult HostExecRelayed(char* const* argv, int childEnd, ExecWatch watch, ExecRelay* relay) {
  return Spawn(argv, -1, watch, childEnd, relay);
}

const char* HostComspec() {
  const char* shell = std::getenv("COMSPEC");
  if (!shell || !*shell) shell = std::getenv("SHELL");
  if (!shell || !*shell) shell = "/bin/sh";
  return shell;
}

ExecResult DosExecShell(const char* tail, ExecWatch watch) {
  while (*tail == ' ') tail++;
  if (*tail == '\0') return HostInteractiveShell();

  // The interpreter must exist to carry anything out, as on DOS.
  ExecResult result;
  static char shell[kHostPathMax];
  if (HostPath(HostComspec(), shell) != 0) {
    result.dosError = 2;
    return result;
  }
  result.dosError = CheckProgram(shell);
  if (result.dosError != 0) return result;

  if (tail[0] == '/' && (tail[1] == 'C' || tail[1] == 'c')) return RunCommand(tail + 2, watch);
  // Any other switch or command: the interpreter has nothing to run.
  ShellMessage("Bad command or file name");
  result.exitCode = 1;
  return result;
}
