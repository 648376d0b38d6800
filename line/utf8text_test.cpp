#include "line/utf8text.h"

#include <gtest/gtest.h>

#include "host/line.h"
#include "line/line_testing.h"

namespace {

// Records which bytes went out untranslated.
struct VerbatimLine : TestLine {
  std::string verbatim;
  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if (function == kFossilSend && LineVerbatim) verbatim += static_cast<char>(al);
    return TestLine::Call(function, al, port);
  }
};

class Utf8Text : public CallerTest {
 protected:
  VerbatimLine verbatimLine;
  void SetUp() override {
    CallerTest::SetUp();
    HostSetFossilDriver(&verbatimLine);
  }
};

TEST_F(Utf8Text, GoesOutAsItIsAndShowsLocallyAsCp437) {
  // e acute and a box line CP437 has; a euro sign it lacks; a stray byte.
  SendUtf8Text("Caf\xC3\xA9 \xE2\x94\x80 \xE2\x82\xAC \x82!");
  EXPECT_EQ(verbatimLine.sent, "Caf\xC3\xA9 \xE2\x94\x80 \xE2\x82\xAC ?!");  // never a malformed byte
  EXPECT_EQ(verbatimLine.verbatim, verbatimLine.sent);
  EXPECT_FALSE(LineVerbatim);
  EXPECT_EQ(ScreenText(), "Caf\x82.\xC4.?.?!\n");
}

TEST_F(Utf8Text, ALostCarrierEndsTheCallWithNothingLeftUntranslated) {
  verbatimLine.carrier = false;
  ExpectEnd(1, [] { SendUtf8Text("\xC3\xA9"); });
  EXPECT_FALSE(LineVerbatim);
}

// A caller who stops reading in the middle of a name: the line takes three
// bytes and then nothing, and the wait for it ends on the call's time, as
// every send does, with what it took shown on the local screen.
TEST_F(Utf8Text, ALineThatTakesNothingEndsTheCallOnItsTime) {
  struct FullLine : VerbatimLine {
    int room = 3;
    uint16_t WriteBlock(const uint8_t* data, uint16_t count, uint16_t port) override {
      uint16_t n = static_cast<uint16_t>(count < room ? count : room);
      room -= n;
      return VerbatimLine::WriteBlock(data, n, port);
    }
  } full;
  HostSetFossilDriver(&full);
  MinutesAllowed = 1;
  StartCallClock();
  int32_t start = HostTicks();
  ExpectEnd(2, [] { SendUtf8Text("Caf\xC3\xA9 au lait.txt"); });
  EXPECT_EQ(full.verbatim, "Caf");
  EXPECT_EQ(ScreenText(), "Caf\n");
  EXPECT_EQ(HostTicks() - start, 1092);
  EXPECT_FALSE(LineVerbatim);
  HostSetFossilDriver(&verbatimLine);
}

}  // namespace
