// The output side of the caller's line: what the door sends is gathered,
// handed to the kernel without waiting, and drained at the end.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "host/line/charset.h"
#include "host/line/fossil_line.h"
#include "host/line/line_ends.h"
#include "host/system/ticks.h"

namespace fossil {

bool OutputWaiting() { return line.outLength > line.outStart; }

// Hands the kernel as much of the gathered output as it takes now, without
// waiting. A line that has taken no byte for stallNs has lost its carrier.
void WriteSome() {
  while (OutputWaiting() && !line.hungUp) {
    const uint8_t* from = line.outBuf + line.outStart;
    size_t length = static_cast<size_t>(line.outLength - line.outStart);
    ssize_t n = line.outSocket ? send(line.out, from, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                               : write(line.out, from, length);
    if (n > 0) {
      line.outStart += static_cast<int>(n);
      line.stalled = false;
      line.lastWriteNs = HostRecentClockNs();
    } else if (n < 0 && errno == EINTR) {
      if (lineSignal) line.hungUp = true;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int64_t now = NowNs();
      if (!line.stalled) {
        line.stalled = true;
        line.stalledSince = now;
      } else if (now - line.stalledSince >= stallNs) {
        line.hungUp = true;
      }
      break;
    } else {
      line.hungUp = true;  // EPIPE, EIO, ECONNRESET: the caller is gone
    }
  }
  if (line.hungUp || !OutputWaiting()) {
    line.outStart = line.outLength = 0;
    line.stalled = false;
  }
}

// Waits up to timeoutMs for the line to have room for output (or to hang up).
void AwaitRoom(int timeoutMs) {
  pollfd p = {line.out, POLLOUT, 0};
  poll(&p, 1, timeoutMs);
}

// Hands over everything gathered, waiting for room, until nothing waits or
// the line has taken no byte for timeoutMs.
void Drain(int timeoutMs) {
  int64_t limit = static_cast<int64_t>(timeoutMs) * 1000000;
  for (;;) {
    WriteSome();
    if (!OutputWaiting() || (line.stalled && NowNs() - line.stalledSince >= limit)) return;
    AwaitRoom(100);
  }
}

namespace {

// Makes room for need bytes at the end of the output buffer: hands the
// kernel what it takes now and moves the rest to the front. False when there
// is still no room.
bool MakeRoom(int need) {
  if (kOutBufferSize - line.outLength >= need) return true;
  WriteSome();
  if (line.outStart > 0) {
    std::memmove(line.outBuf, line.outBuf + line.outStart, static_cast<size_t>(line.outLength - line.outStart));
    line.outLength -= line.outStart;
    line.outStart = 0;
  }
  return !line.hungUp && kOutBufferSize - line.outLength >= need;
}

// Puts data[0..count) into the output buffer as UTF-8: bytes below 80h as
// they are, each other byte as the UTF-8 form of its CP437 character. Returns
// how many bytes were taken (fewer when the buffer is full).
int PutUtf8(const uint8_t* data, int count) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  constexpr int kWidest = 8 * 3 + 1;  // eight three-byte forms, the last copied as four
  const uint8_t* in = data;
  const uint8_t* const inEnd = data + count;
  while (in < inEnd && MakeRoom(kWidest)) {
    uint8_t* out = line.outBuf + line.outLength;
    uint8_t* const outLast = line.outBuf + kOutBufferSize - kWidest;
    // Eight bytes at a time: all below 80h, they are copied as they are;
    // otherwise each byte's form is copied as one four-byte word whatever its
    // length, so that no byte costs a branch of its own.
    while (in < inEnd && out <= outLast) {
      int n = inEnd - in < 8 ? static_cast<int>(inEnd - in) : 8;
      uint64_t eight;
      if (n == 8 && (std::memcpy(&eight, in, 8), (eight & kHighBits) == 0)) {
        std::memcpy(out, &eight, 8);
        out += 8;
      } else {
        for (int i = 0; i < n; i++) {
          const auto& form = kCp437Utf8.of[in[i]];
          std::memcpy(out, &form, 4);
          out += form.length;
        }
      }
      in += n;
    }
    line.outLength = static_cast<int>(out - line.outBuf);
  }
  return static_cast<int>(in - data);
}

}  // namespace

// The one place where the caller's bytes go onto the wire: into the output
// buffer, on a UTF-8 line each byte from 80h up as the UTF-8 form of its CP437
// character, else with telnet's 0xFF doubled (on a UTF-8 line no byte of a
// UTF-8 form is 0xFF, so there is none to double). Takes as many of the count
// bytes as there is room for without waiting; returns that many.
int Put(const uint8_t* data, int count) {
  if (!OutputWaiting()) line.outSince = NowNs();
  if (LineUtf8 && !LineVerbatim) return PutUtf8(data, count);
  int taken = 0;
  while (taken < count) {
    const uint8_t* from = data + taken;
    if (line.telnet && *from == 0xFF) {
      if (!MakeRoom(2)) break;
      line.outBuf[line.outLength++] = 0xFF;
      line.outBuf[line.outLength++] = 0xFF;
      taken++;
      continue;
    }
    if (!MakeRoom(1)) break;
    int length = count - taken;
    if (line.telnet)
      if (const void* iac = std::memchr(from, 0xFF, static_cast<size_t>(length)))
        length = static_cast<int>(static_cast<const uint8_t*>(iac) - from);
    int room = kOutBufferSize - line.outLength;
    int n = length < room ? length : room;
    std::memcpy(line.outBuf + line.outLength, from, static_cast<size_t>(n));
    line.outLength += n;
    taken += n;
  }
  return taken;
}

// Output that waits for the line was made not to block the door; the line
// is handed back as it was found.
void RestoreOutputFlags() {
  if (line.outFlags >= 0) fcntl(line.out, F_SETFL, line.outFlags);
  line.outFlags = -1;
}

// Hands over the last output and lets the line take it before it is let go:
// a host that stops reading its side when the door exits would lose the
// sign-off. A serial line has drained every byte already.
void DrainOutput() {
  Drain(kEndDrainMs);
  if (line.serial || !Carrier()) return;
  uint64_t now = HostRecentClockNs();
  HostDrainLine(line.out, now > line.lastWriteNs ? now - line.lastWriteNs : 0);
}

// Writes to the line must never wait without end: a socket is written with
// send() told not to wait, any other line is made non-blocking until the end.
// On TCP a prompt goes out at once, not held back for the caller's ack.
void UnblockOutput() {
  line.outSocket = IsSocket(line.out);
  if (line.outSocket) {
    int on = 1;
    if (IsTcpSocket(line.out)) setsockopt(line.out, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return;
  }
  int flags = fcntl(line.out, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK) && fcntl(line.out, F_SETFL, flags | O_NONBLOCK) == 0)
    line.outFlags = flags;
}


}  // namespace fossil
