// The PC speaker's ports: timer channel 2 (42h, 43h) and the speaker gate (61h).
// A tone sounds the sysop terminal's bell.
#pragma once

#include <cstdint>

uint8_t HostPortIn(uint16_t port);
void HostPortOut(uint16_t port, uint8_t value);

// The model behind the ports, for tests: channel 2's divisor as last loaded,
// and how many tones have started (the gate's bits 0 and 1 both turned on).
extern uint16_t SpeakerDivisor;
extern int SpeakerTonesStarted;
