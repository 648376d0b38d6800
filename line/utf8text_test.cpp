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

}  // namespace
