// The caller's side of a file transfer: the sender's bytes onto the line,
// the caller's answers back, the telnet layer both ways, no translation.
#include "host/line/relay.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "host/line/charset.h"
#include "host/line/fossil_line.h"
#include "host/line/telnet.h"

using namespace fossil;

namespace {

// The sender's bytes are read in pieces of this size: a piece fills at most
// the line's output buffer, so the sender waits while the line is slow.
constexpr int kPieceMax = kOutBufferSize / 2;
// The caller's answers wait here for the sender to take them.
constexpr int kAnswerMax = 4096;
// Five CAN bytes in a row from the caller end a transfer, as in every
// ZMODEM program; no protocol's valid traffic holds so many.
constexpr int kCancelRun = 5;
constexpr uint8_t kCan = 0x18;
// How often the door's tick is called.
constexpr int64_t kTickNs = 250 * 1000000LL;
// After a cancel, what the caller's side still sends is swallowed until it
// has been quiet this long, but no longer than kSwallowMaxMs.
constexpr int kQuietMs = 300;
constexpr int kSwallowMaxMs = 1000;

class LineRelay {
 public:
  int end = -1;  // the door's end of the socket pair
  SendTick tick = nullptr;
  uint64_t bytes = 0;

  // Ready for a transfer on the door's end doorEnd.
  void Start(int doorEnd, SendTick onTick) {
    end = doorEnd;
    tick = onTick;
    bytes = 0;
    pieceStart = pieceLength = answerLength = cans = 0;
    cancelled = false;
    started = ticked = NowNs();
  }

  int PollSet(pollfd* fds) {
    fds[0] = {end, static_cast<short>((pieceLength == 0 ? POLLIN : 0) | (answerLength ? POLLOUT : 0)), 0};
    fds[1] = {line.in, static_cast<short>(answerLength < kAnswerMax ? POLLIN : 0), 0};
    fds[2] = {line.out, static_cast<short>(OutputWaiting() ? POLLOUT : 0), 0};
    return 3;
  }

  RelayState Move(const pollfd* fds) {
    if (fds[1].revents) TakeAnswers();
    if (cancelled) return RelayState::kCancelled;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) TakeFromSender();
    PassOn();
    if (!Carrier()) return RelayState::kCarrierLost;
    if (tick) {
      int64_t now = NowNs();
      if (now - ticked >= kTickNs) {
        ticked = now;
        if (!tick(bytes, static_cast<uint64_t>(now - started) / 1000000)) return RelayState::kStopped;
      }
    }
    return RelayState::kGoing;
  }

  // After the sender has ended: what it wrote last (ZMODEM's "OO") reaches
  // the line, and the line takes what is gathered.
  void Finish() {
    for (;;) {
      if (pieceLength == 0) {
        ssize_t n = recv(end, piece, sizeof piece, MSG_DONTWAIT);
        if (n <= 0) break;
        pieceStart = 0;
        pieceLength = static_cast<int>(n);
        bytes += static_cast<uint64_t>(n);
      }
      PassOn();
      if (!Carrier()) return;
      if (pieceLength > 0) AwaitRoom(100);
    }
    Drain(kEndDrainMs);
  }

 private:
  uint8_t piece[kPieceMax];  // the sender's bytes not yet on the line
  int pieceStart = 0, pieceLength = 0;
  uint8_t answer[kAnswerMax];  // the caller's bytes not yet taken by the sender
  int answerLength = 0;
  int cans = 0;  // CAN bytes in a row from the caller
  bool cancelled = false;
  int64_t started = 0, ticked = 0;

  // The sender writes in small blocks: as many as have arrived make one
  // piece, so that the line is written and the relay wakes once for them.
  void TakeFromSender() {
    if (pieceLength > 0) return;
    pieceStart = 0;
    while (pieceLength < kPieceMax) {
      ssize_t n = recv(end, piece + pieceLength, static_cast<size_t>(kPieceMax - pieceLength), MSG_DONTWAIT);
      if (n <= 0) break;  // nothing more yet, or the sender has ended
      pieceLength += static_cast<int>(n);
      bytes += static_cast<uint64_t>(n);
    }
  }

  // The sender's bytes onto the line (telnet's IAC doubled there), and the
  // caller's answers to the sender.
  void PassOn() {
    if (pieceLength > 0) {
      int taken = Put(piece + pieceStart, pieceLength - pieceStart);
      pieceStart += taken;
      if (pieceStart == pieceLength) pieceStart = pieceLength = 0;
    }
    WriteSome();
    if (answerLength > 0) {
      ssize_t n = send(end, answer, static_cast<size_t>(answerLength), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        std::memmove(answer, answer + n, static_cast<size_t>(answerLength - n));
        answerLength -= static_cast<int>(n);
      }
    }
  }

  // The caller's bytes, through the telnet filter, to the sender; a run of
  // CAN bytes cancels.
  void TakeAnswers() {
    uint8_t raw[kAnswerMax];
    int room = kAnswerMax - answerLength;
    if (room <= 0 || line.hungUp) return;
    ssize_t n = read(line.in, raw, static_cast<size_t>(room));
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      line.hungUp = true;
      return;
    }
    for (ssize_t i = 0; i < n; i++) {
      int c = line.telnet ? TelnetInput(&line.filter, raw[i]) : raw[i];
      if (c < 0) continue;
      cans = c == kCan ? cans + 1 : 0;
      if (cans >= kCancelRun) cancelled = true;
      answer[answerLength++] = static_cast<uint8_t>(c);
    }
  }
};

// The one transfer at a time; its buffers are not the stack's to hold.
LineRelay relay;

// Puts a telnet command on the line as it is (its IAC not doubled).
void PutCommand(uint8_t verb, uint8_t option) {
  const uint8_t command[3] = {kTelnetIac, verb, option};
  bool telnet = line.telnet;
  line.telnet = false;
  Put(command, 3);
  line.telnet = telnet;
}

// Throws away what the caller sends until the line has been quiet for
// kQuietMs: after a transfer, the caller's receiver and terminal may still be
// sending, and none of it is a key.
void SwallowInput() {
  int64_t start = NowNs(), lastByte = start;
  uint8_t raw[4096];
  for (;;) {
    int64_t now = NowNs();
    if (now - lastByte >= kQuietMs * 1000000LL || now - start >= kSwallowMaxMs * 1000000LL) break;
    WriteSome();
    pollfd p = {line.in, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = read(line.in, raw, sizeof raw);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      line.hungUp = true;
      break;
    }
    if (n > 0) {
      for (ssize_t i = 0; i < n; i++)
        if (line.telnet) TelnetInput(&line.filter, raw[i]);
      lastByte = NowNs();
    }
  }
}

}  // namespace

void RelayBegin(int doorEnd, SendTick tick) {
  // The caller's earlier typing is not an answer to the sender.
  line.head = line.count = 0;
  if (line.telnet) {
    line.filter.binaryAnswers = 0;
    PutCommand(kTelnetWill, kTelnetBinary);
    PutCommand(kTelnetDo, kTelnetBinary);
    line.filter.transfer = true;
  }
  LineVerbatim = true;
  relay.Start(doorEnd, tick);
}

int RelayPollSet(pollfd* fds) { return relay.PollSet(fds); }

RelayState RelayMove(const pollfd* fds) { return relay.Move(fds); }

uint64_t RelayBytes() { return relay.bytes; }

void RelayEnd(RelayState how) {
  if (how == RelayState::kGoing) {
    relay.Finish();
    // The caller's receiver reads its last bytes ahead: a moment's quiet
    // before the door's next text keeps it from taking that in as well.
    SwallowInput();
  } else {
    // What the sender had given the line and the line had not taken is dropped.
    line.outStart = line.outLength = 0;
  }
  if (how == RelayState::kCancelled) {
    // The caller's receiver, should it still run, is told to stop too.
    static const uint8_t kAbort[] = {kCan, kCan, kCan, kCan, kCan, kCan, kCan, kCan, 8, 8, 8, 8, 8, 8, 8, 8};
    Put(kAbort, sizeof kAbort);
    WriteSome();
    SwallowInput();
  }
  LineVerbatim = false;
  if (line.telnet) {
    line.filter.transfer = false;
    if (line.filter.binaryAnswers & kTelnetSaidDo) PutCommand(kTelnetWont, kTelnetBinary);
    if (line.filter.binaryAnswers & kTelnetSaidWill) PutCommand(kTelnetDont, kTelnetBinary);
    WriteSome();
  }
  line.head = line.count = 0;
  line.utf8.count = 0;
}

bool HostLineHasRealSpeed() { return line.open && line.serial; }
