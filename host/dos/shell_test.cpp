// The sysop's interactive shell with a caller on a real line.
#include "host/dos/exec.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "host/line/fossil.h"

namespace {

// The caller must read what the door sent before the shell (which may run
// for as long as the sysop likes) starts: a shell that only sees the far end
// acknowledge the text, by a flag file, exits 0.
TEST(InteractiveShell, WhatWasSentReachesTheCallerBeforeTheShellRuns) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int door = fds[0], caller = fds[1];
  setenv("BROVALE_LINE", ("fd:" + std::to_string(door)).c_str(), 1);
  setenv("BROVALE_TELNET", "off", 1);
  HostSetFossilDriver(nullptr);
  ASSERT_EQ(FossilCall(kFossilInit, 0, 0), kFossilSignature);

  std::string base = testing::TempDir() + "brovale_ishell_" + std::to_string(getpid());
  std::string flag = base + ".seen", script = base + ".sh";
  std::remove(flag.c_str());
  std::ofstream(script) << "#!/bin/sh\ni=0\n"
                        << "while [ ! -e '" << flag << "' ] && [ $i -lt 300 ]; do sleep 0.01; i=$((i+1)); done\n"
                        << "[ -e '" << flag << "' ]\n";
  chmod(script.c_str(), 0755);
  setenv("COMSPEC", script.c_str(), 1);

  // The far end: raises the flag once the whole text has arrived.
  std::string received;
  std::thread far([&] {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buf[64];
    while (received.find("wait") == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p = {caller, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(caller, buf, sizeof buf);
      if (n <= 0) break;
      received.append(buf, static_cast<size_t>(n));
    }
    if (received.find("wait") != std::string::npos) std::ofstream(flag) << "seen\n";
  });

  for (char c : std::string("Please wait")) FossilCall(kFossilSend, static_cast<uint8_t>(c), 0);
  FossilCall(kFossilFlush, 0, 0);  // what SendChar does after each byte
  ExecResult result = HostInteractiveShell();
  FossilCall(kFossilDeinit, 0, 0);
  far.join();

  EXPECT_EQ(result.dosError, 0);
  EXPECT_EQ(result.exitCode, 0) << "the caller had not received the text when the shell ran";
  EXPECT_EQ(received, "Please wait");

  close(door);
  close(caller);
  std::remove(flag.c_str());
  std::remove(script.c_str());
  unsetenv("BROVALE_LINE");
  unsetenv("BROVALE_TELNET");
  unsetenv("COMSPEC");
}

}  // namespace
