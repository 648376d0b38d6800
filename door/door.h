// The door's start-up, main menu and single way out.
#pragma once

#include <cstdint>

#include "call/call.h"

// The program entry: start-up, the first zipfile prompt, the menu, the end.
[[noreturn]] void DoorMain(int argc, char** argv);
// Tells the caller why the call ended, signs off and ends the process.
[[noreturn]] void ExitHandler();
// The command loop; returns when the caller presses Q.
void MainMenu();
// Sends the help screen.
void ShowHelp();
