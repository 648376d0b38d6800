#include "host/system/system_log.h"

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace {

// user.err and user.notice, as syslog(3) numbers them: facility 1 times 8, plus the priority.
constexpr int kError = 1 * 8 + 3;
constexpr int kNotice = 1 * 8 + 5;
constexpr char kIdent[] = "brovale";
constexpr char kLogSocket[] = "/dev/log";

// The entry's text with control characters replaced, so that a path from a
// settings file cannot start a second line in the log.
void CopyPrintable(char* out, size_t size, const char* text) {
  size_t n = 0;
  for (; *text && n + 1 < size; text++) {
    unsigned char c = static_cast<unsigned char>(*text);
    out[n++] = (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  out[n] = 0;
}

// Sends the entry over a datagram socket, or over a stream socket where the
// log daemon listens on one (its entries then end in a NUL).
void Send(const char* path, const char* entry, size_t length) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (strlen(path) >= sizeof address.sun_path) return;
  strcpy(address.sun_path, path);
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                send(fd, entry, type == SOCK_STREAM ? length + 1 : length, MSG_NOSIGNAL) >= 0;
    close(fd);
    if (sent) return;
  }
}

void Log(int priority, const char* text) {
  char cwd[1024];
  if (!getcwd(cwd, sizeof cwd)) strcpy(cwd, "?");
  // The node directory's name may hold a line end as well as the text may.
  char directory[sizeof cwd];
  CopyPrintable(directory, sizeof directory, cwd);
  char printable[512];
  CopyPrintable(printable, sizeof printable, text);
  char stamp[32] = "";
  time_t now = time(nullptr);
  tm local;
  if (localtime_r(&now, &local)) strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  char entry[2048];
  int length = snprintf(entry, sizeof entry, "<%d>%s %s[%d]: %s: %s", priority, stamp, kIdent,
                        static_cast<int>(getpid()), directory, printable);
  if (length < 0) return;
  if (static_cast<size_t>(length) >= sizeof entry) length = sizeof entry - 1;
  const char* path = std::getenv("BROVALE_SYSLOG_SOCKET_FOR_TEST");
  Send(path && *path ? path : kLogSocket, entry, static_cast<size_t>(length));
}

}  // namespace

void HostLogSetupFault(const char* text) { Log(kError, text); }

void HostLogNotice(const char* text) { Log(kNotice, text); }
