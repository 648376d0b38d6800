// Sending files to the caller from inside the door: EXTRACT.ZIP, or one
// member, by the protocol BROVALE_SEND names.
#pragma once

#include <cstdint>

#include "text/str.h"

// The protocol read at start-up (a SendProtocol); kSendNone sends nothing.
extern uint8_t SendProtocolInUse;

// Reads BROVALE_SEND. An empty text when it is good; else the fault to
// report (an unknown protocol, or a sender that is not installed).
Text ReadSendSetting();
// True when this call offers downloads: a protocol is set and the caller is remote.
bool DownloadOffered();

// The main menu's D: EXTRACT.ZIP, or a line saying there is nothing in it yet.
void DownloadExtract();
// The Process menu's D: the current member alone, extracted, sent and deleted.
void DownloadMember();
// Sends EXTRACT.ZIP; true when the caller received it.
bool SendExtract();

// The estimate of a send at a line speed: the seconds bytes take at bps
// (ten bits a byte), and whether the time left (in ticks) allows it.
struct SendEstimate {
  int64_t seconds;
  bool fits;
};
SendEstimate EstimateSend(int64_t bytes, uint32_t bps, int32_t ticksLeft);
