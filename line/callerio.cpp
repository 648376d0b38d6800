#include "line/callerio.h"

#include <cstring>

#include "call/call.h"
#include "call/settings.h"
#include "console/local.h"
#include "host/line.h"
#include "host/console.h"
#include "host/system.h"

uint16_t ComPort = 0;
uint8_t (*LocalKeyReader)() = nullptr;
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
// How long the closing messages wait for a line that takes nothing at all.
constexpr int32_t kClosingStallTicks = 91;  // 5 seconds

// Tick arithmetic wraps like the 32-bit registers it models.
int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool CarrierIn(uint16_t status) { return (status & kFossilCarrier) != 0; }

// Hands count characters to the line, echoing (when echo is set) what it
// took: one carrier check (the block write's own) and one time check for what
// is taken at once. Verbatim bytes go out untranslated on a UTF-8 line. While
// the line takes nothing the door sleeps until it has room or the call's time
// is up, checking carrier and time again, as after every character. Once the
// call is ending, a line that has taken nothing for kClosingStallTicks counts
// as gone, and the rest is shown on the local screen only.
void SendToLine(const uint8_t* data, int count, bool echo, bool verbatim = false) {
  bool waiting = false;
  int32_t stallStart = 0;  // TicksLeft when the line last took something, or the wait began
  for (;;) {
    uint16_t chunk = static_cast<uint16_t>(count < 0xFFFF ? count : 0xFFFF);
    // The block write takes nothing once the carrier is gone; what it took is echoed.
    // Untranslated only for the write itself, so that nothing sent after an
    // end raised below (the closing messages) goes out untranslated.
    LineVerbatim = verbatim;
    int taken = FossilWriteBlock(data, chunk, ComPort);
    LineVerbatim = false;
    if (echo) LocalWriteRun(data, taken);
    if (taken < chunk && !CarrierIn(FossilCall(kFossilStatus, 0, ComPort))) Terminate(1);
    CheckTime();
    data += taken;
    count -= taken;
    if (count <= 0) return;
    int32_t left = TicksLeft();
    if (taken > 0 || !waiting) {
      waiting = true;
      stallStart = left;
    }
    int32_t ahead = left;
    if (Terminating) {
      int32_t stalledFor = Sub(stallStart, left);
      if (stalledFor > kClosingStallTicks) {
        RemoteActive = false;
        if (echo) LocalWriteRun(data, count);
        return;
      }
      ahead = kClosingStallTicks + 1 - stalledFor;
    }
    HostSleepUntil(Add(LastTicks, ahead > 0 ? ahead : 1), HostWake::kLineRoom);
  }
}

}  // namespace

void SendChar(uint8_t c) { SendRun(&c, 1); }

void SendText(const Text& text) { SendRun(reinterpret_cast<const uint8_t*>(text.Data()), text.Length()); }

void SendLine(const Text& text) {
  uint8_t line[Text::Capacity() + 2];
  std::memcpy(line, text.Data(), static_cast<size_t>(text.Length()));
  line[text.Length()] = '\r';
  line[text.Length() + 1] = '\n';
  SendRun(line, text.Length() + 2);
}

void SendRun(const uint8_t* data, int count) {
  if (count <= 0) return;
  if (RemoteActive) {
    SendToLine(data, count, true);
    FossilCall(kFossilFlush, 0, ComPort);
  } else {
    LocalWriteRun(data, count);
    CheckTime();
  }
}

void SendRemoteChar(uint8_t c) {
  if (!RemoteActive) return;
  SendToLine(&c, 1, false);
  FossilCall(kFossilFlush, 0, ComPort);
}

void SendRemoteVerbatim(const uint8_t* data, int count) {
  if (!RemoteActive || count <= 0) return;
  SendToLine(data, count, false, true);
  FossilCall(kFossilFlush, 0, ComPort);
}

void EraseBack(int count) {
  static const uint8_t kErase[] = "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b";
  constexpr int kPerRun = (sizeof kErase - 1) / 3;
  for (; count > 0; count -= kPerRun) SendRun(kErase, 3 * (count < kPerRun ? count : kPerRun));
}

bool KeyWaiting() {
  if (LocalKeyReady()) return true;
  return RemoteActive && (FossilCall(kFossilStatus, 0, ComPort) & kFossilDataReady) != 0;
}

// Polls until a key is waiting; every pass checks carrier, time and the
// inactivity limits. Between passes the door sleeps until a key may be
// waiting or a hang-up came, or until the next moment at which the call clock
// changes something: the bell, the inactivity end, the end of the call's time.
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
    int32_t left = TicksLeft();
    int32_t waited = Sub(start, left);
    if (waited > kEndAfterTicks) Terminate(3);
    int32_t ahead = kEndAfterTicks + 1 - waited;
    if (!warned && kBellAfterTicks + 1 - waited < ahead) ahead = kBellAfterTicks + 1 - waited;
    if (left > 0 && left < ahead) ahead = left;  // not while the ending call's time is already up
    HostSleepUntil(Add(LastTicks, ahead > 0 ? ahead : 1), HostWake::kInput);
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
  if (LocalKeyReady()) return LocalKeyReader ? LocalKeyReader() : LocalReadKey();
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
  // A local call is made on the sysop's own terminal. On a pty that a board
  // made the door's controlling terminal the caller is at the other end,
  // whatever the drop file says (some boards write COM0 for every caller).
  bool local = PortName == "COM0";
  if (local && !HostStdioIsCallersPty()) {
    HostConsoleStart(false, -1);
    return;
  }
  if (PortName.Length() > 3 && !local) ComPort = static_cast<uint16_t>(PortName[3] - '1');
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
