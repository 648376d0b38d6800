// Test support: a scripted caller line, a settable clock, scripted local keys,
// and a way to run door code that may end the process.
#pragma once

#include <csetjmp>
#include <string>

#include "host/system/exit.h"
#include "host/line/fossil.h"
#include "host/console/keyboard.h"
#include "host/system/ticks.h"

// A FOSSIL driver for tests: records what the door sends and hands out what
// the caller "types". With input exhausted and hangUpWhenIdle set the carrier
// drops, so a dialogue that waits for more than its script ends the call.
class ScriptedLine : public FossilDriver {
 public:
  std::string sent;      // every byte transmitted (functions 01h)
  std::string input;     // bytes still to be received
  bool carrier = true;
  bool hangUpWhenIdle = true;
  uint16_t initAnswer = kFossilSignature;
  int initCalls = 0, deinitCalls = 0, purgeCalls = 0;

  uint16_t Call(uint8_t function, uint8_t al, uint16_t) override {
    switch (function) {
      case kFossilSend:  // transmit
        if (carrier) sent += static_cast<char>(al);
        return Status();
      case kFossilReceive: {  // receive with wait
        if (input.empty()) return Status();
        uint8_t c = static_cast<uint8_t>(input[0]);
        input.erase(0, 1);
        return c;
      }
      case kFossilStatus:  // status
        return Status();
      case kFossilInit:  // initialise
        initCalls++;
        return initAnswer;
      case kFossilDeinit:  // deinitialise
        deinitCalls++;
        return 0;
      case kFossilDtr:  // DTR: lowering it drops the connection
        if (al == 0) carrier = false;
        return 0;
      case kFossilPurgeInput:  // purge input
        purgeCalls++;
        input.clear();
        return 0;
      default:
        return 0;
    }
  }

 private:
  uint16_t Status() {
    if (input.empty() && hangUpWhenIdle) carrier = false;
    return static_cast<uint16_t>((input.empty() ? 0 : kFossilDataReady) | (carrier ? kFossilCarrier : 0));
  }
};

// Runs body, which may end the process through HostHalt (Terminate, the exit
// handler, ConfigError): instead of ending, control comes back here. Returns
// true when the body ended that way, false when it returned normally.
template <typename Body>
bool EndsProcess(Body body) {
  static std::jmp_buf* target;
  std::jmp_buf here;
  std::jmp_buf* outer = target;
  target = &here;
  HostSetProcessEndForTest([] { std::longjmp(*target, 1); });
  bool ended = setjmp(here) != 0;
  if (!ended) body();
  target = outer;
  HostSetProcessEndForTest(outer ? +[] { std::longjmp(*target, 1); } : nullptr);
  return ended;
}
