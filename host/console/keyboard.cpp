// DOS console input over the sysop's terminal: the bytes read are decoded
// into DOS keys (extended keys as 0 and the PC scan code) and queued.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/system/exit.h"
#include "host/console/keyboard.h"
#include "host/console/keyboard_decode.h"
#include "host/console/video.h"

namespace {

// How long an Esc waits for the rest of a sequence: terminals send a key's
// sequence in one write, so a lone Esc is one with nothing behind it by then.
constexpr int kEscWaitMs = 30;
constexpr uint8_t kBreak = 3;  // Ctrl-C

int keyboardFd = -1;
// SIGTERM or SIGHUP arrived during a local call (see HostWatchLocalStop).
volatile sig_atomic_t stopRequested = 0;
void OnStopSignal(int) { stopRequested = 1; }
uint8_t raw[64];  // bytes read and not yet decoded
int rawLength = 0;
uint8_t queue[8];  // DOS bytes ready to be read
int queueLength = 0;

bool scripted = false;
char script[1024];
int scriptLength = 0, scriptPosition = 0;

void Push(uint8_t b) {
  if (queueLength < static_cast<int>(sizeof queue)) queue[queueLength++] = b;
}

// Reads what the keyboard has, waiting up to timeoutMs; false at its end.
bool ReadMore(int timeoutMs) {
  pollfd p = {keyboardFd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return true;
  if (rawLength == static_cast<int>(sizeof raw)) return true;
  ssize_t got = read(keyboardFd, raw + rawLength, sizeof raw - static_cast<size_t>(rawLength));
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) {
    // The terminal is gone: no key will come again.
    keyboardFd = -1;
    return false;
  }
  rawLength += static_cast<int>(got);
  return true;
}

// Decodes the bytes read into the queue until a key is ready or more bytes are needed.
void DecodeRaw() {
  while (rawLength > 0 && queueLength == 0) {
    uint8_t key[2];
    int keyLength = 0, used = 0;
    KeyDecode result = DecodeKey(raw, rawLength, false, key, &keyLength, &used);
    if (result == KeyDecode::kNeedMore) {
      int before = rawLength;
      if (keyboardFd >= 0) ReadMore(kEscWaitMs);
      if (rawLength == before) result = DecodeKey(raw, rawLength, true, key, &keyLength, &used);
      else continue;
    }
    if (used <= 0) used = 1;  // every call takes a byte: the loop always ends
    std::memmove(raw, raw + used, static_cast<size_t>(rawLength - used));
    rawLength -= used;
    if (result != KeyDecode::kKey) continue;
    // The local break request ends the call normally.
    if (keyLength == 1 && key[0] == kBreak) HostHalt();
    for (int i = 0; i < keyLength; i++) Push(key[i]);
  }
}

}  // namespace

bool DosKeyReady() {
  // The host taking the node down in a local call is a break request too.
  if (stopRequested) HostHalt();
  if (queueLength > 0) return true;
  if (scripted) {
    if (scriptPosition >= scriptLength) return false;
    if (static_cast<uint8_t>(script[scriptPosition]) == kBreak) {
      scriptPosition++;
      HostHalt();
    }
    return true;
  }
  if (keyboardFd < 0) return false;
  // A look for a key is not a wait: the screen is drawn by the waits themselves.
  ReadMore(0);
  DecodeRaw();
  return queueLength > 0;
}

uint8_t DosReadKey() {
  if (scripted && queueLength == 0) {
    // A script that runs out answers Esc, which ends a chat rather than hanging a test.
    if (!DosKeyReady()) return 27;
    return static_cast<uint8_t>(script[scriptPosition++]);
  }
  while (!DosKeyReady()) {
    if (keyboardFd < 0) return 0;
    HostVideoFlush();
    ReadMore(-1);
  }
  uint8_t b = queue[0];
  std::memmove(queue, queue + 1, static_cast<size_t>(queueLength - 1));
  queueLength--;
  return b;
}

void HostScriptLocalKeys(const char* bytes, int length) {
  scripted = bytes != nullptr;
  if (length < 0) length = 0;
  if (length > static_cast<int>(sizeof script)) length = sizeof script;
  if (length > 0) std::memcpy(script, bytes, static_cast<size_t>(length));
  scriptLength = length;
  scriptPosition = 0;
  queueLength = 0;
}

int HostKeyboardFd() { return scripted ? -1 : keyboardFd; }

bool HostKeyboardPending() {
  return queueLength > 0 || stopRequested || (scripted && scriptPosition < scriptLength);
}

void HostKeyboardAttach(int fd, bool) {
  keyboardFd = fd;
  rawLength = queueLength = 0;
}

void HostWatchLocalStop() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;  // no SA_RESTART: the key wait's poll returns at once
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}
