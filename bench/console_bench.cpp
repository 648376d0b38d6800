// The local echo's cost with a sysop terminal attached: 5 MB of text through
// LocalWriteChar headless, then with the screen drawn on a pty that a thread
// reads off, as a terminal would. Prints characters per second and the ratio.
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "console/local.h"
#include "host/console.h"

namespace {

constexpr size_t kTextBytes = 5 * 1024 * 1024;

// Listing-like lines, some coloured, every one ending in CR LF.
std::string MakeText() {
  std::string text;
  text.reserve(kTextBytes + 128);
  for (int n = 0; text.size() < kTextBytes; n++) {
    if (n % 7 == 0) text += "\x1b[1;33m";
    text += "  " + std::to_string(100000 + n) + "  Stored   12-25-93  10:41  ";
    text += "MEMBER" + std::to_string(n % 1000) + ".TXT  a line of the listing";
    if (n % 7 == 0) text += "\x1b[0m";
    text += "\r\n";
  }
  text.resize(kTextBytes);
  return text;
}

double Run(const std::string& text) {
  auto start = std::chrono::steady_clock::now();
  for (char c : text) LocalWriteChar(static_cast<uint8_t>(c));
  HostVideoFlush();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return static_cast<double>(text.size()) / took.count();
}

}  // namespace

int main() {
  std::string text = MakeText();
  LocalInit();
  LocalWindow(1, 1, 80, 23);
  double headless = Run(text);

  int master, slave;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  std::atomic<bool> done{false};
  std::atomic<size_t> drawnBytes{0};
  std::thread reader([&] {
    char buffer[65536];
    while (!done) {
      pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) drawnBytes += static_cast<size_t>(got);
    }
  });
  setenv("BROVALE_CONSOLE", name, 1);
  if (!getenv("TERM")) setenv("TERM", "xterm-256color", 1);
  HostConsoleStart(true, -1);
  LocalWindow(1, 1, 80, 23);
  double attached = Run(text);
  HostVideoSuspend();  // gives the pty its modes back
  done = true;
  reader.join();

  std::printf("console: %zu characters through LocalWriteChar\n", text.size());
  std::printf("  headless          %12.0f chars/s\n", headless);
  std::printf("  terminal attached %12.0f chars/s  (%zu bytes drawn)\n", attached, drawnBytes.load());
  std::printf("  ratio headless/attached: %.2f\n", headless / attached);
  return 0;
}
