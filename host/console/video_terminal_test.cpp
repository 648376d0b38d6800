// The screen drawn on a real terminal: a pty that the test reads back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "host/dos/exec.h"
#include "host/console/keyboard.h"
#include "host/console/video.h"

namespace {

// Everything the terminal has received within the time given.
std::string ReadTerminal(int master, int ms) {
  std::string out;
  char buffer[4096];
  pollfd p = {master, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  return out;
}

TEST(VideoTerminalTest, DrawsChangedCellsAsUnicodeAndReadsKeys) {
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("BROVALE_CONSOLE", name, 1);
  setenv("TERM", "xterm-256color", 1);
  BiosSetMode(3);
  HostConsoleStart(true, -1);
  ASSERT_GE(HostKeyboardFd(), 0);
  ReadTerminal(master, 50);

  BiosSetCursor(3, 10);
  BiosWriteCharAttr('H', 0x1E, 1);
  BiosSetCursor(3, 11);
  BiosWriteCharAttr(1, 0x1E, 1);    // a smiling face
  BiosSetCursor(3, 12);
  BiosWriteCharAttr(0xB0, 0x8C, 1);  // a light shade, blinking bright red
  HostVideoFlush();
  std::string drawn = ReadTerminal(master, 50);
  EXPECT_NE(drawn.find("H\xe2\x98\xba"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("\xe2\x96\x91"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("5m\x1b[91m"), std::string::npos) << drawn;  // blink, bright red

  // Nothing changed: nothing is drawn.
  HostVideoFlush();
  EXPECT_EQ(ReadTerminal(master, 20), "");

  // Keys typed on the terminal: Alt-H, a lone Esc, Backspace as DEL.
  ASSERT_EQ(write(master, "\x1bh", 2), 2);
  ASSERT_EQ(write(master, "\x1b", 1), 1);
  usleep(100000);
  ASSERT_EQ(write(master, "\x7f", 1), 1);
  usleep(20000);
  std::string keys;
  while (DosKeyReady()) keys += static_cast<char>(DosReadKey());
  EXPECT_EQ(keys, std::string("\0\x23\x1b\b", 4));

  // Suspended, the terminal is left alone; resumed, it is drawn in full.
  HostVideoSuspend();
  ReadTerminal(master, 20);
  BiosSetCursor(0, 0);
  BiosWriteCharAttr('Q', 0x07, 1);
  HostVideoFlush();
  EXPECT_EQ(ReadTerminal(master, 20).find('Q'), std::string::npos);
  HostVideoResume();
  std::string redrawn = ReadTerminal(master, 50);
  EXPECT_NE(redrawn.find('Q'), std::string::npos);
  EXPECT_NE(redrawn.find('H'), std::string::npos);
  close(master);
  close(slave);
}

// The screen shown above the sysop's shell ends at the hardware cursor, which
// the BIOS keeps wherever it is put: a column past the row's end ends the
// row at its last cell, and nothing beyond it (the next row's store) is shown.
TEST(VideoTerminalTest, TheScreenAboveTheShellEndsAtTheRowsLastCell) {
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("BROVALE_CONSOLE", name, 1);
  setenv("TERM", "xterm-256color", 1);
  setenv("COMSPEC", "/bin/true", 1);
  BiosSetMode(3);
  HostConsoleStart(true, -1);
  BiosWriteString(0, 0, reinterpret_cast<const uint8_t*>("TOP"), 3, 0x07);
  BiosWriteString(1, 0, reinterpret_cast<const uint8_t*>("SECOND"), 6, 0x07);
  BiosSetCursor(0, 200);
  ReadTerminal(master, 50);
  std::string shown;
  std::thread reader([&] { shown = ReadTerminal(master, 300); });
  ExecResult result = HostInteractiveShell();
  reader.join();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(shown.find("\x1b[H\x1b[2J\x1b[0;37;40mTOP\x1b[0m"), std::string::npos) << shown;
  unsetenv("COMSPEC");
  close(master);
  close(slave);
}

}  // namespace
