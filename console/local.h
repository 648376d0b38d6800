// The local console: the door's own text-screen driver on the video BIOS.
// Interface coordinates count from 1 and are relative to the window.
#pragma once

#include <cstdint>

#include "text/str.h"

struct ScreenPos {
  uint8_t column;
  uint8_t row;
};

extern uint8_t LocalAttr;            // attribute of what is written and blanked
extern ScreenPos WindowTopLeft;      // screen coordinates, from 0
extern ScreenPos WindowBottomRight;  // inclusive
extern ScreenPos LocalCursor;        // screen coordinates, from 0
extern ScreenPos ScreenLimit;        // last column and row of the screen
extern uint16_t VideoMode;
extern uint8_t SavedSpeakerBits;

void LocalInit();
void LocalSetMode(uint8_t mode);
void LocalWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void LocalGoto(uint8_t column, uint8_t row);
uint8_t LocalColumn();
uint8_t LocalRow();
void LocalClearWindow();
void LocalClearEol();
void LocalSetForeground(uint8_t colour);
void LocalSetBackground(uint8_t colour);
void LocalWriteChar(uint8_t c);
// Writes count characters exactly as LocalWriteChar one by one would: plain
// characters a row's stretch at a time, escape sequences and control
// characters through LocalWriteChar.
void LocalWriteRun(const uint8_t* data, int count);
// Writes the echo held back while no sysop screen can be seen; every other
// routine here does so first, so only a direct look at the globals needs it.
void LocalCatchUp();
void LocalWrite(const Text& text);
void LocalWriteLn(const Text& text);
void LocalNewLine();
void LocalWriteRaw(const Text& text);
bool LocalSyncCursor();
bool LocalKeyReady();
uint8_t LocalReadKey();
void LocalTone(uint16_t frequency);
void LocalToneOff();
void LocalWait(int32_t milliseconds);
