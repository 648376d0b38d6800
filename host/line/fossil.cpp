// The real caller line behind the eight FOSSIL calls: standard input and
// output, an inherited descriptor, a connection to the board's port, or a
// serial device, as BROVALE_LINE (or a DOOR32.SYS drop file) says.
#include "host/line/fossil.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/line/charset.h"
#include "host/system/exit.h"
#include "host/system/environment.h"
#include "host/line/fossil_line.h"
#include "host/line/line_ends.h"
#include "host/line/telnet.h"
#include "host/system/ticks.h"
#include "host/line/tty_identity.h"

namespace fossil {

Line line;
int64_t stallNs = kStallNs;

volatile sig_atomic_t lineSignal = 0;  // SIGHUP or SIGTERM arrived

namespace {

FossilDriver* installed = nullptr;
int dropFileLineFd = -1;  // the socket a DOOR32.SYS drop file names

// Output is gathered and handed to the kernel at the latest this long after
// its first byte was sent, or at once when input is looked for.
constexpr int64_t kFlushAfterNs = 2000000;
// A status call looks at the line itself at most this often; in between it
// answers from what has already arrived. A listing asks once a line, and a
// look at the line costs a write and a poll.
constexpr int64_t kStatusLookNs = 1000000;

void OnHangupSignal(int) { lineSignal = 1; }

}  // namespace

// The time for the flush and status timers, shared with the call clock's
// reading of the same character.
int64_t NowNs() { return static_cast<int64_t>(HostRecentClockNs()); }

bool Carrier() {
  if (!line.open || line.hungUp || lineSignal) return false;
  if (line.serial) {
    int bits = 0;
    if (ioctl(line.in, TIOCMGET, &bits) != 0) return false;
    return (bits & TIOCM_CD) != 0;
  }
  return true;
}

bool IsTcpSocket(int fd) {
  sockaddr_storage address;
  socklen_t length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

bool IsSocket(int fd) {
  int type = 0;
  socklen_t length = sizeof(type);
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

namespace {

// Takes whatever has arrived, without waiting (timeoutMs 0) or waiting up to timeoutMs.
void Fill(int timeoutMs) {
  if (!line.open || line.hungUp) return;
  WriteSome();
  int room = static_cast<int>(sizeof(line.ring)) - line.count;
  if (room <= 0) return;
  pollfd p = {line.in, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
  uint8_t raw[sizeof(line.ring)];
  ssize_t n = read(line.in, raw, static_cast<size_t>(room));
  if (n == 0) {
    line.hungUp = true;
  } else if (n < 0) {
    if (errno != EINTR && errno != EAGAIN) line.hungUp = true;
  } else {
    for (ssize_t i = 0; i < n; i++) {
      int c = line.telnet ? TelnetInput(&line.filter, raw[i]) : raw[i];
      if (c >= 0 && LineUtf8) c = Cp437FromUtf8(&line.utf8, static_cast<uint8_t>(c));
      if (c < 0) continue;
      line.ring[(line.head + line.count) % sizeof(line.ring)] = static_cast<uint8_t>(c);
      line.count++;
    }
  }
}

uint16_t Status() {
  if (line.count == 0) {
    int64_t now = NowNs();
    if (now - line.lookedAt >= kStatusLookNs) {
      line.lookedAt = now;
      Fill(0);
    }
  }
  uint16_t status = Carrier() ? kFossilCarrier : 0;
  if (line.count > 0) status |= kFossilDataReady;
  return status;
}

void RestoreTerminal() {
  if (line.termiosSaved) {
    tcsetattr(line.in, TCSANOW, &line.saved);
    line.termiosSaved = false;
  }
}

void AtProcessEnd() {
  if (!line.open) return;
  DrainOutput();
  RestoreOutputFlags();
  RestoreTerminal();
}

// Raw mode with the speed left as it is; on a serial device also modem control.
void MakeRaw(bool modem) {
  termios t;
  if (tcgetattr(line.in, &t) != 0) return;
  line.saved = t;
  line.termiosSaved = true;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8 | CREAD;
  if (modem) t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(line.in, TCSANOW, &t);
}

// A caller is reached through a socket, a terminal or a pipe. A descriptor
// open on a regular file, a directory or a device such as /dev/null reaches
// nobody: the call would be written into it and end at its end, unseen. A
// terminal whose caller has already hung up answers EIO rather than ENOTTY:
// it is still the caller's line, whose lost carrier the call then notices.
bool ReachesCaller(int fd) {
  struct stat s;
  if (fd < 0 || fstat(fd, &s) != 0) return false;
  if (S_ISSOCK(s.st_mode) || S_ISFIFO(s.st_mode)) return true;
  return S_ISCHR(s.st_mode) && (isatty(fd) || errno == EIO);
}

uint16_t Open() {
  if (line.open) return kFossilSignature;
  line = Line{};
  const char* where = HostGetEnv("BROVALE_LINE");
  // A port the board listens on is its relay to the caller: the board has
  // decoded telnet already and escapes the door's FFh bytes itself.
  bool relay = where && strncmp(where, "tcp:", 4) == 0;
  if ((!where || !*where) && dropFileLineFd >= 0 && !HostStdioIsCallersPty()) {
    line.in = line.out = dropFileLineFd;
  } else if (!where || !*where || strcmp(where, "stdio") == 0) {
    line.in = 0;
    line.out = 1;
  } else if (strncmp(where, "tcp:", 4) == 0) {
    int fd = HostConnectTcp(where + 4);
    if (fd < 0) return 0;
    line.in = line.out = fd;
    line.ownFd = true;
  } else if (strncmp(where, "fd:", 3) == 0) {
    char* end = nullptr;
    long fd = strtol(where + 3, &end, 10);
    if (end == where + 3 || *end || fd < 0 || fd > 65535) return 0;
    line.in = line.out = static_cast<int>(fd);
  } else {
    int fd = open(where, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    termios t;
    if (tcgetattr(fd, &t) != 0) {
      close(fd);
      return 0;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    line.in = line.out = fd;
    line.ownFd = line.serial = true;
  }
  if (!ReachesCaller(line.in) || !ReachesCaller(line.out)) return 0;
  line.socket = IsSocket(line.in);
  UnblockOutput();
  const char* telnet = HostGetEnv("BROVALE_TELNET");
  if (telnet && strcmp(telnet, "on") == 0)
    line.telnet = true;
  else if (telnet && strcmp(telnet, "off") == 0)
    line.telnet = false;
  else
    line.telnet = !line.serial && !relay && IsTcpSocket(line.in);
  LineUtf8 = CharsetSettingUtf8();
  if (line.serial)
    MakeRaw(true);
  else if (isatty(line.in))
    MakeRaw(false);

  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
  action.sa_handler = OnHangupSignal;  // no SA_RESTART: a blocked write gives up
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  HostOnProcessEnd(AtProcessEnd);
  line.open = true;
  return kFossilSignature;
}

void Close() {
  if (!line.open) return;
  DrainOutput();
  RestoreOutputFlags();
  RestoreTerminal();
  if (line.ownFd) close(line.in);
  line.open = false;
}

uint16_t RealCall(uint8_t function, uint8_t al) {
  if (function == kFossilInit) return Open();
  if (!line.open) return 0;
  switch (function) {
    case kFossilSend:  // transmit, waiting for room (a line that takes nothing loses its carrier)
      while (Carrier() && Put(&al, 1) == 0) AwaitRoom(100);
      return static_cast<uint16_t>((Carrier() ? kFossilCarrier : 0) | (line.count ? kFossilDataReady : 0));
    case kFossilReceive:  // receive, waiting for a byte
      while (line.count == 0 && Carrier()) Fill(100);
      if (line.count == 0) return 0;
      {
        uint8_t c = line.ring[line.head];
        line.head = (line.head + 1) % static_cast<int>(sizeof(line.ring));
        line.count--;
        return c;
      }
    case kFossilStatus:
      return Status();
    case kFossilDeinit:
      Close();
      return 0;
    case kFossilDtr:  // DTR
      if (line.serial) {
        int bit = TIOCM_DTR;
        ioctl(line.in, al ? TIOCMBIS : TIOCMBIC, &bit);
      } else if (line.socket && al == 0) {
        Drain(kEndDrainMs);
        shutdown(line.in, SHUT_RDWR);
        if (line.out != line.in) shutdown(line.out, SHUT_RDWR);
        line.hungUp = true;
      }
      return 0;
    case kFossilFlush:  // flush output
      if (line.serial) {
        Drain(INT32_MAX);  // until taken, or the stall has cost the carrier
        tcdrain(line.out);
      } else if (OutputWaiting() && NowNs() - line.outSince >= kFlushAfterNs) {
        WriteSome();
      }
      return 0;
    case kFossilPurgeInput:  // purge input
      if (line.serial) tcflush(line.in, TCIFLUSH);
      for (int i = 0; i < 64 && !line.hungUp; i++) {
        line.head = line.count = 0;
        Fill(0);
        if (line.count == 0) break;
      }
      line.head = line.count = 0;
      line.utf8.count = 0;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

}  // namespace fossil

using namespace fossil;

void HostSetFossilDriver(FossilDriver* driver) { installed = driver; }

void HostSetDropFileLine(int fd) { dropFileLineFd = fd; }

bool HostStdioIsCallersPty() { return HostSameTerminal(0, 1) && HostIsCallersPty(0); }

uint16_t FossilCall(uint8_t function, uint8_t al, uint16_t port) {
  if (installed) return installed->Call(function, al, port);
  return RealCall(function, al);
}

uint16_t FossilWriteBlock(const uint8_t* data, uint16_t count, uint16_t port) {
  if (installed) return installed->WriteBlock(data, count, port);
  if (!line.open || !Carrier()) return 0;
  return static_cast<uint16_t>(Put(data, count));
}

int HostLineFd() { return (!installed && line.open && !line.hungUp) ? line.in : -1; }

int HostLineOutFd() { return (!installed && line.open && !line.hungUp) ? line.out : -1; }

bool HostLinePending() { return !installed && line.open && (line.count > 0 || line.hungUp || lineSignal); }

bool HostLineHungUp() { return !installed && line.open && (line.hungUp || lineSignal); }

void HostLineFlush() {
  if (line.open) WriteSome();
}

int64_t HostLineStallLeftNs() {
  if (installed || !line.open || !line.stalled || !OutputWaiting()) return -1;
  int64_t left = line.stalledSince + stallNs - NowNs();
  return left > 0 ? left : 0;
}

bool HostLineOutputWaiting() { return !installed && line.open && OutputWaiting(); }

void HostLineService() {
  if (installed || !line.open) return;
  line.lookedAt = NowNs();
  Fill(0);
}

void HostSetLineStallForTest(int milliseconds) {
  stallNs = milliseconds > 0 ? static_cast<int64_t>(milliseconds) * 1000000 : kStallNs;
}
