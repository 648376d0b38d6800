#include "host/line/telnet.h"

namespace {

constexpr uint8_t kIac = kTelnetIac, kSb = 250, kSe = 240, kWill = kTelnetWill, kDont = kTelnetDont;

enum State : uint8_t {
  kData,    // ordinary bytes
  kAfterCr, // a CR was passed on; a NUL or LF right after it is dropped
  kCommand, // IAC seen
  kOption,  // IAC WILL/WONT/DO/DONT seen: the option byte follows
  kSub,     // inside IAC SB ... IAC SE
  kSubIac,  // IAC inside a subnegotiation
};

}  // namespace

int TelnetInput(TelnetFilter* filter, uint8_t byte) {
  switch (filter->state) {
    case kAfterCr:
      filter->state = kData;
      if (!filter->transfer && (byte == 0 || byte == 10)) return -1;
      if (filter->transfer && byte == 0 && !filter->clientBinary) return -1;
      [[fallthrough]];
    case kData:
      if (byte == kIac) {
        filter->state = kCommand;
        return -1;
      }
      if (byte == 13) filter->state = kAfterCr;
      return byte;
    case kCommand:
      if (byte == kIac) {  // IAC IAC: a data byte 0xFF
        filter->state = kData;
        return kIac;
      }
      if (byte == kSb)
        filter->state = kSub;
      else if (byte >= kWill && byte <= kDont)
        filter->state = kOption, filter->verb = byte;
      else
        filter->state = kData;  // a two-byte command (NOP, GA, AYT, ...)
      return -1;
    case kOption:
      filter->state = kData;
      if (byte == kTelnetBinary) {
        if (filter->verb == kTelnetWill || filter->verb == kTelnetWont) filter->clientBinary = filter->verb == kTelnetWill;
        if (filter->verb == kTelnetWill) filter->binaryAnswers |= kTelnetSaidWill;
        if (filter->verb == kTelnetDo) filter->binaryAnswers |= kTelnetSaidDo;
      }
      return -1;
    case kSub:
      if (byte == kIac) filter->state = kSubIac;
      return -1;
    case kSubIac:
      filter->state = byte == kSe ? kData : kSub;
      return -1;
    default:
      filter->state = kData;
      return -1;
  }
}
