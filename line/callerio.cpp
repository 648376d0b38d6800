#include "line/callerio.h"

#include "call/call.h"
#include "call/settings.h"
#include "console/local.h"
#include "host/fossil.h"
#include "host/ticks.h"
#include "host/video.h"
#include "line/sysop.h"

uint16_t ComPort = 0;
int32_t LastTicks = 0;
int32_t DeadlineTicks = 0;

namespace {

constexpr int32_t kTicksPerMinute = 1092;
constexpr int32_t kBellAfterTicks = 2730;  // 2.5 minutes without a key
constexpr int32_t kEndAfterTicks = 3276;   // 3 minutes without a key
constexpr int32_t kMostMinutes = 10000;
// The least a drop file may grant; anything lower is the same "no time at
// all", and the bound keeps the deadline inside 32 bits.
constexpr int32_t kLeastMinutes = -10000;

// Tick arithmetic wraps like the 32-bit registers it models.
int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool CarrierIn(uint16_t status) { return (status & kFossilCarrier) != 0; }

}  // namespace

void SendChar(uint8_t c) {
  if (RemoteActive) {
    if (!CarrierIn(FossilCall(kFossilSend, c, ComPort))) Terminate(1);
    LocalWriteChar(c);
    CheckTime();
    FossilCall(kFossilFlush, 0, ComPort);
  } else {
    LocalWriteChar(c);
    CheckTime();
  }
}

void SendText(const Text& text) {
  for (int i = 0; i < text.Length(); i++) SendChar(text[i]);
}

void SendLine(const Text& text) {
  SendText(text);
  SendText("\r\n");
}

void SendRemoteChar(uint8_t c) {
  if (!RemoteActive) return;
  if (!CarrierIn(FossilCall(kFossilSend, c, ComPort))) Terminate(1);
  CheckTime();
  FossilCall(kFossilFlush, 0, ComPort);
}

void EraseBack(int count) {
  for (int i = 0; i < count; i++) {
    SendChar('\b');
    SendChar(' ');
    SendChar('\b');
  }
}

bool KeyWaiting() {
  if (LocalKeyReady()) return true;
  return RemoteActive && (FossilCall(kFossilStatus, 0, ComPort) & kFossilDataReady) != 0;
}

// Polls until a key is waiting; every pass checks carrier, time and the
// inactivity limits, and between passes the processor is given up until the
// line or the keyboard may have a key or the next tick is due.
void WaitForKey() {
  int32_t start = TicksLeft();
  bool warned = false;
  HostVideoFlush();
  CheckCarrier();
  CheckTime();
  for (;;) {
    if (KeyWaiting()) return;
    if (!warned && Sub(start, TicksLeft()) > kBellAfterTicks) {
      if (RemoteActive)
        SendRemoteChar(7);
      else
        LocalWrite("\a");
      warned = true;
    }
    CheckCarrier();
    CheckTime();
    if (Sub(start, TicksLeft()) > kEndAfterTicks) Terminate(3);
    HostIdle();
  }
}

uint8_t ReadRemoteKey() {
  uint8_t c = static_cast<uint8_t>(FossilCall(kFossilReceive, 0, ComPort) & 0xFF);
  // A NUL leads a two-byte key; the second byte is dropped with it.
  if (c == 0 && (FossilCall(kFossilStatus, 0, ComPort) & kFossilDataReady)) FossilCall(kFossilReceive, 0, ComPort);
  return c;
}

uint8_t GetKey() {
  WaitForKey();
  if (LocalKeyReady()) return SysopKey();
  return ReadRemoteKey();
}

uint8_t GetKeyIn(const CharSet& keys) {
  for (;;) {
    uint8_t key = GetKey();
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 32);
    if (keys.Has(key)) return key;
  }
}

// Ticks left in the call. When the count has started again at midnight the
// deadline moves back by the same amount, so the ticks across midnight are not charged.
int32_t TicksLeft() {
  int32_t now = HostTicks();
  if (now < LastTicks) DeadlineTicks = Add(DeadlineTicks, Sub(now, LastTicks));
  LastTicks = now;
  return Sub(DeadlineTicks, now);
}

int32_t MinutesLeft() { return TicksLeft() / kTicksPerMinute + 1; }

void StartCallClock() {
  LastTicks = HostTicks();
  if (MinutesAllowed > kMostMinutes) MinutesAllowed = kMostMinutes;
  int32_t minutes = MinutesAllowed < kLeastMinutes ? kLeastMinutes : MinutesAllowed;
  DeadlineTicks = Add(minutes * kTicksPerMinute, LastTicks);
}

void CheckTime() {
  if (TicksLeft() <= 0 && !Terminating) Terminate(2);
}

void CheckCarrier() {
  if (RemoteActive && !CarrierIn(FossilCall(kFossilStatus, 0, ComPort))) Terminate(1);
}

void OpenPort() {
  if (PortName == "COM0") {
    HostConsoleStart(false, -1);
    return;
  }
  if (PortName.Length() > 3) ComPort = static_cast<uint16_t>(PortName[3] - '1');
  if (FossilCall(kFossilInit, 0, ComPort) != kFossilSignature) Terminate(4);
  RemoteActive = true;
  HostConsoleStart(true, HostLineFd());
}

void HangUp() {
  if (RemoteActive) {
    FossilCall(kFossilDtr, 0, ComPort);
    LocalWait(250);
    FossilCall(kFossilDtr, 1, ComPort);
    CheckCarrier();
  }
  Terminate(6);
}
