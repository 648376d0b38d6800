#include "host/line/line_ends.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// A board that does not answer within this time is not there.
constexpr int kConnectTimeoutMs = 10000;
// The longest the door's end waits for the line to take its output.
constexpr uint64_t kMostDrainNs = 2000000000;
// How long a host may take to read a pty after the door's last write: a host
// that stops reading when the door exits polls its side far more often.
constexpr uint64_t kPtyGraceNs = 500000000;
// How often the output queue is looked at while it drains.
constexpr int kDrainLookMs = 5;
// Linux's Unix98 pty slaves.
constexpr unsigned kPtySlaveMajorFirst = 136, kPtySlaveMajorLast = 143;

uint64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// Connects a new socket to the address, giving up after the timeout.
int ConnectTo(const sockaddr* address, socklen_t length) {
  int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, address, length) != 0) {
    pollfd p = {fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (errno != EINPROGRESS || poll(&p, 1, kConnectTimeoutMs) != 1 ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      close(fd);
      return -1;
    }
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int ConnectLoopback(uint16_t port) {
  sockaddr_in v4 = {};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = ConnectTo(reinterpret_cast<sockaddr*>(&v4), sizeof v4);
  if (fd >= 0) return fd;
  sockaddr_in6 v6 = {};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  v6.sin6_addr = in6addr_loopback;
  return ConnectTo(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
}

bool IsPtySlave(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  unsigned m = major(st.st_rdev);
  return m >= kPtySlaveMajorFirst && m <= kPtySlaveMajorLast;
}

}  // namespace

int HostConnectTcp(const char* hostAndPort) {
  const char* colon = strrchr(hostAndPort, ':');
  if (!colon || !colon[1] || strspn(colon + 1, "0123456789") != strlen(colon + 1)) return -1;
  long port = strtol(colon + 1, nullptr, 10);
  if (port < 1 || port > 65535) return -1;
  char host[256];
  size_t length = static_cast<size_t>(colon - hostAndPort);
  if (length >= sizeof host) return -1;
  memcpy(host, hostAndPort, length);
  host[length] = 0;
  // An IPv6 address comes in brackets, so that its colons are not the port's.
  char* name = host;
  if (length >= 2 && host[0] == '[' && host[length - 1] == ']') {
    host[length - 1] = 0;
    name = host + 1;
  }
  if (!*name || strcasecmp(name, "localhost") == 0) return ConnectLoopback(static_cast<uint16_t>(port));
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, colon + 1, &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) fd = ConnectTo(a->ai_addr, a->ai_addrlen);
  freeaddrinfo(found);
  return fd;
}

void HostDrainLine(int fd, uint64_t writtenAgoNs) {
  bool pty = IsPtySlave(fd);
  uint64_t start = NowNs();
  for (uint64_t now = start; now - start < kMostDrainNs; now = NowNs()) {
    int queued = 0;
    bool waiting = ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0;
    if (pty && writtenAgoNs + (now - start) < kPtyGraceNs) waiting = true;
    if (!waiting) return;
    pollfd p = {fd, 0, 0};  // only the far end's going is looked for
    if (poll(&p, 1, kDrainLookMs) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return;
  }
}
