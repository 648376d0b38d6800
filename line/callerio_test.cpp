#include "line/callerio.h"

#include <gtest/gtest.h>

#include <climits>

#include "console/screen_dump.h"
#include "host/console.h"
#include "line/line_testing.h"

namespace {

using CallerIo = CallerTest;

// A line whose caller types only once the clock reaches a tick.
class LateLine : public TestLine {
 public:
  int32_t at = 0;
  std::string later;
  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if (!later.empty() && HostTicks() >= at) {
      input += later;
      later.clear();
    }
    return TestLine::Call(function, al, port);
  }
};

TEST_F(CallerIo, SendsToTheCallerWithLineEnds) {
  SendLine("Hi");
  SendText("");
  EraseBack(2);
  EraseBack(0);
  SendRemoteChar(12);
  EXPECT_EQ(line.sent, "Hi\r\n\b \b\b \b\f");
}

TEST_F(CallerIo, LocalModeSendsNothingToThePort) {
  RemoteActive = false;
  SendLine("local");
  SendRemoteChar(12);
  EXPECT_EQ(line.sent, "");
}

TEST_F(CallerIo, CarrierLossWhileSendingEndsWithCodeOneAndStopsOutput) {
  line.carrier = false;
  ExpectEnd(1, [] { SendChar('x'); });
  EXPECT_FALSE(RemoteActive);
  EXPECT_TRUE(Terminating);
}

TEST_F(CallerIo, BellOnceAfter2730TicksThenTheEndAfter3276) {
  int32_t start = HostTicks();
  ExpectEnd(3, [] { GetKey(); });
  EXPECT_EQ(line.sent, "\a");
  // The fake clock moves one tick per idle pass: the end came at the first tick past 3276.
  EXPECT_EQ(HostTicks() - start, 3277);
}

TEST_F(CallerIo, AKeyBeforeTheBellRingsNothing) {
  LateLine late;
  late.at = HostTicks() + 2730;
  late.later = "k";
  HostSetFossilDriver(&late);
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(late.sent, "");
  // Each wait measures afresh: a key after 2731 idle ticks comes after the one bell.
  late.at = HostTicks() + 2732;
  late.later = "m";
  EXPECT_EQ(GetKey(), 'm');
  EXPECT_EQ(late.sent, "\a");
}

TEST_F(CallerIo, LocalModeBellsOnTheLocalConsoleOnly) {
  RemoteActive = false;
  EXPECT_TRUE(EndsProcess([] { WaitForKey(); }));
  EXPECT_EQ(AbortCode, 3);
  EXPECT_EQ(line.sent, "");
}

TEST_F(CallerIo, NulTakesTheByteBehindIt) {
  line.input = std::string("\0;a\0", 4);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 0);  // a lone NUL
  EXPECT_EQ(line.input, "");
}

TEST_F(CallerIo, GetKeyInUpperCasesAndDropsOthersWithoutEcho) {
  line.input = "xzy";
  EXPECT_EQ(GetKeyIn(CharSet().Add("YN")), 'Y');
  EXPECT_EQ(line.sent, "");
}

TEST_F(CallerIo, LocalKeyIsServedFirst) {
  line.input = "r";
  HostScriptLocalKeys("l", 1);
  EXPECT_EQ(GetKey(), 'l');
  EXPECT_EQ(GetKey(), 'r');
}

TEST_F(CallerIo, MinutesLeftCountsStartedMinutes) {
  struct Case {
    int32_t ticksLeft, minutes;
  } cases[] = {{1, 1}, {1091, 1}, {1092, 2}, {2183, 2}, {2184, 3}, {0, 1}};
  for (const Case& c : cases) {
    DeadlineTicks = HostTicks() + c.ticksLeft;
    EXPECT_EQ(MinutesLeft(), c.minutes) << c.ticksLeft;
  }
}

TEST_F(CallerIo, MidnightMovesTheDeadlineBack) {
  HostSetTicks(1573000);
  MinutesAllowed = 10;
  StartCallClock();
  EXPECT_EQ(TicksLeft(), 10920);
  HostSetTicks(1573030);
  EXPECT_EQ(TicksLeft(), 10890);
  HostSetTicks(4);  // the count started again at midnight
  EXPECT_EQ(TicksLeft(), 10890);
  EXPECT_EQ(MinutesLeft(), 10);
  HostSetTicks(14);
  EXPECT_EQ(TicksLeft(), 10880);
}

// A line on a clock that starts again at midnight.
class MidnightLine : public TestLine {
 public:
  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if (HostTicks() >= kTicksPerDay) HostSetTicks(0);
    return TestLine::Call(function, al, port);
  }
  static constexpr int32_t kTicksPerDay = 1573040;
};

TEST_F(CallerIo, InactivityCarriesOnAcrossMidnight) {
  MidnightLine midnight;
  HostSetFossilDriver(&midnight);
  HostSetTicks(MidnightLine::kTicksPerDay - 1000);
  StartCallClock();
  ExpectEnd(3, [] { WaitForKey(); });
  // 1000 ticks before midnight and the rest after it; at most the tick of the
  // reset itself goes uncounted.
  int32_t waited = 1000 + HostTicks();
  EXPECT_GE(waited, 3277);
  EXPECT_LE(waited, 3279);
  EXPECT_EQ(midnight.sent, "\a");
}

TEST_F(CallerIo, CallClockLimits) {
  struct Case {
    int32_t granted, stored, ticksLeft;
  } cases[] = {
      {60, 60, 60 * 1092},
      {20000, 10000, 10000 * 1092},
      {0, 0, 0},
      {-5, -5, -5 * 1092},
      {INT32_MIN, INT32_MIN, -10000 * 1092},  // never wraps round to a long call
      {INT32_MAX, 10000, 10000 * 1092},
  };
  for (const Case& c : cases) {
    MinutesAllowed = c.granted;
    StartCallClock();
    EXPECT_EQ(MinutesAllowed, c.stored) << c.granted;
    EXPECT_EQ(TicksLeft(), c.ticksLeft) << c.granted;
  }
}

TEST_F(CallerIo, NoTimeEndsTheCallAtTheFirstOutputButNotWhileTerminating) {
  for (int32_t granted : {0, -5}) {
    MinutesAllowed = granted;
    StartCallClock();
    Terminating = false;
    ExpectEnd(2, [] { SendChar('a'); });
    EXPECT_EQ(line.sent.back(), 'a');
  }
  Terminating = true;
  SendLine("closing");
  EXPECT_EQ(AbortCode, 2);
}

// A caller who has stopped reading: the line takes room more bytes, then
// nothing; from the tick dropAt on its carrier is gone.
class FullLine : public TestLine {
 public:
  int room = 0;
  int32_t dropAt = INT32_MAX;
  uint16_t WriteBlock(const uint8_t* data, uint16_t count, uint16_t port) override {
    if (HostTicks() >= dropAt) carrier = false;
    uint16_t n = static_cast<uint16_t>(carrier ? (count < room ? count : room) : 0);
    room -= n;
    for (uint16_t i = 0; i < n; i++) Call(kFossilSend, data[i], port);
    return n;
  }
};

// While the line takes nothing the door goes on checking, as after every
// character: the time limit ends the call (the local screen shows what the
// line took), and so does a carrier lost meanwhile.
TEST_F(CallerIo, ALineThatTakesNothingNeverHoldsTheCall) {
  FullLine full;
  full.room = 5;
  HostSetFossilDriver(&full);
  MinutesAllowed = 1;
  StartCallClock();
  int32_t start = HostTicks();
  ExpectEnd(2, [] { SendText("Hello, caller"); });
  EXPECT_EQ(full.sent, "Hello");
  EXPECT_EQ(ScreenText(), "Hello\n");
  EXPECT_EQ(HostTicks() - start, 1092);  // one tick a sleep: the first tick with no time left

  FullLine dropping;
  dropping.dropAt = HostTicks() + 50;
  HostSetFossilDriver(&dropping);
  Terminating = false;
  StartCallClock();
  ExpectEnd(1, [] { SendLine("more"); });
  EXPECT_EQ(HostTicks(), dropping.dropAt);
  HostSetFossilDriver(&line);
}

// A line that takes a little at a time gets the whole run, in order.
TEST_F(CallerIo, ALineThatTakesALittleAtATimeGetsTheWholeRun) {
  struct TrickleLine : TestLine {
    uint16_t WriteBlock(const uint8_t* data, uint16_t count, uint16_t port) override {
      return TestLine::WriteBlock(data, count < 2 ? count : 2, port);
    }
  } trickle;
  HostSetFossilDriver(&trickle);
  SendLine("abcdefg");
  EXPECT_EQ(trickle.sent, "abcdefg\r\n");
  EXPECT_EQ(ScreenText(), "abcdefg\n");
  HostSetFossilDriver(&line);
}

// Once the call is ending, the closing messages wait 5 seconds for a line
// that takes nothing; the caller then counts as gone and the rest is shown
// to the sysop alone.
TEST_F(CallerIo, AnEndingCallGivesUpOnALineThatTakesNothing) {
  FullLine full;
  HostSetFossilDriver(&full);
  Terminating = true;
  int32_t start = HostTicks();
  SendLine("Time limit exceeded!");
  SendLine("Good-bye");
  EXPECT_FALSE(RemoteActive);
  EXPECT_EQ(full.sent, "");
  EXPECT_EQ(ScreenText(), "Time.limit.exceeded!\nGood-bye\n");
  EXPECT_EQ(HostTicks() - start, 92);
  HostSetFossilDriver(&line);
}

TEST_F(CallerIo, OpenPortChoosesLocalOrPort) {
  struct Case {
    const char* port;
    bool remote;
    uint16_t comPort;
    int initCalls;
  } cases[] = {
      {"COM0", false, 0, 0},
      {"COM1", true, 0, 1},
      {"COM2", true, 1, 1},
      {"COM2:3", true, 1, 1},  // the drop file's COM2:38400 cut to 6 characters
      {"com0", true, 0xFFFF, 1},  // only COM0 in capitals is local
      {"CO", true, 0, 1},
  };
  for (const Case& c : cases) {
    TestLine fresh;
    HostSetFossilDriver(&fresh);
    RemoteActive = false;
    ComPort = 0;
    PortName = c.port;
    OpenPort();
    EXPECT_EQ(RemoteActive, c.remote) << c.port;
    EXPECT_EQ(ComPort, c.comPort) << c.port;
    EXPECT_EQ(fresh.initCalls, c.initCalls) << c.port;
  }
  HostSetFossilDriver(&line);
}

TEST_F(CallerIo, NoDriverEndsWithCodeFour) {
  RemoteActive = false;
  line.initAnswer = 0;
  PortName = "COM1";
  ExpectEnd(4, [] { OpenPort(); });
  EXPECT_FALSE(RemoteActive);
}

// A line whose carrier survives the drop of DTR.
class StubbornLine : public TestLine {
 public:
  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if (function == kFossilDtr) return 0;
    return TestLine::Call(function, al, port);
  }
};

TEST_F(CallerIo, HangUpEndsWithCarrierLostOrCodeSix) {
  ExpectEnd(1, [] { HangUp(); });
  StubbornLine stubborn;
  HostSetFossilDriver(&stubborn);
  RemoteActive = true;
  ExpectEnd(6, [] { HangUp(); });
  RemoteActive = false;
  ExpectEnd(6, [] { HangUp(); });
}

}  // namespace
