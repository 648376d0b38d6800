// The speaker's ports as the hardware keeps them: 43h selects how channel 2
// is loaded, 42h takes its divisor low byte then high byte, and the speaker
// sounds while bits 0 (timer gate) and 1 (speaker data) of 61h are both set.
// There is no speaker: a tone starting rings the sysop terminal's bell.
#include "host/console/speaker.h"

#include "host/console/video_screen.h"

uint16_t SpeakerDivisor;
int SpeakerTonesStarted;

namespace {

constexpr uint8_t kGateBits = 0x03;
uint8_t port61 = 0;
bool lowByteNext = true;  // channel 2 loads its low byte next
uint8_t control = 0;      // the last command written to 43h

}  // namespace

uint8_t HostPortIn(uint16_t port) {
  switch (port) {
    case 0x61:
      return port61;
    case 0x42:
      return static_cast<uint8_t>(SpeakerDivisor & 0xFF);
    default:
      return 0xFF;  // nothing answers on other ports
  }
}

void HostPortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x43:
      control = value;
      lowByteNext = true;
      break;
    case 0x42:
      // Channel 2, low byte then high byte (command bits 4-5 both set).
      if ((control & 0xC0) != 0x80 || (control & 0x30) != 0x30) break;
      if (lowByteNext)
        SpeakerDivisor = static_cast<uint16_t>((SpeakerDivisor & 0xFF00) | value);
      else
        SpeakerDivisor = static_cast<uint16_t>((SpeakerDivisor & 0x00FF) | (value << 8));
      lowByteNext = !lowByteNext;
      break;
    case 0x61: {
      bool wasOn = (port61 & kGateBits) == kGateBits;
      port61 = value;
      if (!wasOn && (value & kGateBits) == kGateBits) {
        SpeakerTonesStarted++;
        HostTerminalBell();
      }
      break;
    }
    default:
      break;
  }
}
