// The sysop's hot keys: Alt-C chat, Alt-J DOS shell, Alt-H hang-up.
#pragma once

#include <cstdint>

// True while the chat runs.
extern bool InChat;

// One key from the local keyboard; 0 after any extended key (hot keys are served here).
uint8_t SysopKey();
void SysopChat();
void DosShell();
