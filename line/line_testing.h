// A test fixture for code that talks to the caller: a scripted line, a fake
// clock, a fresh call of 60 minutes, no colours, and exit hooks cleared so
// that a Terminate comes back to the test (run it inside EndsProcess).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "call/call.h"
#include "call/settings.h"
#include "console/local.h"
#include "console/screen_dump.h"
#include "host/testing.h"
#include "line/call_testing.h"
#include "line/callerio.h"
#include "line/prompts.h"

// A scripted line whose caller stays on after the script: a wait past it
// ends by the inactivity limit (quickly, on the fake clock).
struct TestLine : ScriptedLine {
  TestLine() { hangUpWhenIdle = false; }
};

// A caller who types only when asked: whenever the door looks for a key,
// nothing is waiting and the text sent so far ends with the prompt, the next
// key of answers arrives.
// Keys typed ahead would be taken by a listing's Stop and Pause check.
struct AnswerLine : TestLine {
  std::string prompt = ">? ";
  std::string answers;
  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if (function == kFossilStatus && input.empty() && !answers.empty() && sent.size() >= prompt.size() &&
        sent.compare(sent.size() - prompt.size(), prompt.size(), prompt) == 0) {
      input += answers[0];
      answers.erase(0, 1);
    }
    return TestLine::Call(function, al, port);
  }
};

class CallerTest : public ::testing::Test {
 protected:
  TestLine line;

  void SetUp() override {
    setenv("BROVALE_CONSOLE", "none", 1);
    // The set-up faults that tests raise stay out of the machine's system log.
    setenv("BROVALE_SYSLOG_SOCKET_FOR_TEST", "/nonexistent/brovale-test-log", 1);
    FreshConsole();
    HostOnProcessEnd(UnexpectedEnd);
    FreshCall(&line, 23);
  }
  void TearDown() override {
    HostSetFossilDriver(nullptr);
    HostFakeTicks(false);
    RemoteActive = false;
    HostExitProc = nullptr;
  }
  // Graphics on, colour strings filled.
  void Colours() {
    Graphics = 1;
    SetColourStrings();
  }
  // True when the local screen shows the text (on one row).
  static bool OnScreen(std::string text) {
    for (char& c : text)
      if (c == ' ') c = '.';
    return ScreenText().find(text) != std::string::npos;
  }
  // Runs the body; the test fails unless it ends the call with code.
  template <typename Body>
  void ExpectEnd(uint8_t code, Body body) {
    EXPECT_TRUE(EndsProcess(body));
    EXPECT_EQ(AbortCode, code);
  }

  // The door ended the process outside EndsProcess: fail loudly, not with exit code 0.
  static void UnexpectedEnd() {
    std::fputs("the door ended the test process\n", stderr);
    std::abort();
  }

};
