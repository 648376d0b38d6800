/*
 * Turns errno values and wait statuses into the small numbers the DOS side reads, and sets signal
 * handling to its default for starting and awaiting a child.
 */
#include "host/dos/child.h"

#include <sys/wait.h>

#include <cerrno>

uint8_t ExecErrorOf(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 2;
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
      return 8;
    default:
      return 5;
  }
}

uint8_t ExitCodeOf(int status) {
  return WIFEXITED(status) ? static_cast<uint8_t>(WEXITSTATUS(status) & 0xFF) : 255;
}

void ResetSignalsForChild() {
  // Ignored signals would stay ignored across exec; the calls for SIGKILL and SIGSTOP fail
  // harmlessly.
  for (int sig = 1; sig < NSIG; sig++) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// With SIGCHLD ignored the kernel discards exit statuses, and waitpid fails with ECHILD.
void DefaultSigchld(struct sigaction* saved) {
  struct sigaction defaultChld {};
  defaultChld.sa_handler = SIG_DFL;
  sigemptyset(&defaultChld.sa_mask);
  sigaction(SIGCHLD, &defaultChld, saved);
}

void RestoreSigchld(const struct sigaction* saved) { sigaction(SIGCHLD, saved, nullptr); }
