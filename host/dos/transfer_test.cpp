// The transfer relay over a real line: lrzsz's receiver on the caller's end
// of a socket pair gets the file byte for byte, and a cancel or a hang-up
// ends the sender.
#include "host/dos/transfer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/line/fossil.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class Transfer : public ::testing::Test {
 protected:
  int door = -1, caller = -1;
  std::string dir;

  void SetUp() override {
    char pattern[] = "/tmp/brovale-transfer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    mkdir((dir + "/in").c_str(), 0755);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    door = fds[0];
    caller = fds[1];
    setenv("BROVALE_LINE", ("fd:" + std::to_string(door)).c_str(), 1);
    setenv("BROVALE_TELNET", "off", 1);
    HostSetFossilDriver(nullptr);
    ASSERT_EQ(FossilCall(kFossilInit, 0, 0), kFossilSignature);
  }
  void TearDown() override {
    FossilCall(kFossilDeinit, 0, 0);
    if (door >= 0) close(door);
    if (caller >= 0) close(caller);
    unsetenv("BROVALE_LINE");
    unsetenv("BROVALE_TELNET");
    std::string rm = "rm -rf " + dir;
    (void)!system(rm.c_str());
  }

  std::string Write(const std::string& name, const std::string& data) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }

  // The caller's receiver for protocol, on the caller's end, receiving into dir/in.
  pid_t StartReceiver(SendProtocol protocol, const std::string& name, int on = -1) {
    if (on < 0) on = caller;
    pid_t pid = fork();
    if (pid == 0) {
      dup2(on, 0);
      dup2(on, 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (chdir((dir + "/in").c_str()) != 0) _exit(126);
      if (protocol == kSendZmodem) execlp("rz", "rz", "-q", "-y", static_cast<char*>(nullptr));
      if (protocol == kSendYmodem) execlp("rb", "rb", "-q", "-y", static_cast<char*>(nullptr));
      execlp("rx", "rx", "-q", name.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  static int WaitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};

TEST_F(Transfer, EachProtocolDeliversTheFileByteForByte) {
  std::string every;
  for (int i = 0; i < 1 << 20; i++) every += static_cast<char>((i * 7 + i / 256) & 0xFF);
  struct Case {
    const char* what;
    std::string data;
  } files[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"1 MiB of every byte value, CAN, XON, XOFF and IAC among them", every},
  };
  for (SendProtocol protocol : {kSendZmodem, kSendYmodem, kSendXmodem}) {
    for (const Case& c : files) {
      // XMODEM carries no file size and cannot send nothing at all.
      if (protocol == kSendXmodem && c.data.empty()) continue;
      SCOPED_TRACE(std::string(SendProtocolName(protocol)) + ", " + c.what);
      std::string path = Write("DATA.BIN", c.data);
      pid_t receiver = StartReceiver(protocol, "DATA.BIN");
      SendResult sent = HostSendFile(protocol, path.c_str(), ExecWatch{}, nullptr);
      int status = WaitFor(receiver);
      EXPECT_EQ(sent.exec.dosError, 0);
      EXPECT_EQ(sent.exec.exitCode, 0);
      EXPECT_EQ(sent.exec.stopped, kExecRanToEnd);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      std::string got = ReadFile(dir + "/in/DATA.BIN");
      if (protocol == kSendXmodem) {
        // Its last block is padded with Ctrl-Z.
        ASSERT_GE(got.size(), c.data.size());
        EXPECT_LT(got.size() - c.data.size(), 1024u);
        EXPECT_EQ(got.substr(c.data.size()), std::string(got.size() - c.data.size(), '\x1a'));
        got.resize(c.data.size());
      }
      EXPECT_TRUE(got == c.data) << got.size() << " bytes received of " << c.data.size();
      unlink((dir + "/in/DATA.BIN").c_str());
    }
  }
}

// What the caller does once the receiver has taken 100,000 bytes.
enum class Midway { kCancel, kHangUp };

// A receiver behind the caller's terminal: bytes pass between the line and
// rz until midway, when the terminal sends five CAN bytes (and its receiver
// stops) or hangs up.
void CallerWithReceiver(int line, int receiver, Midway midway) {
  char buffer[65536];
  ssize_t total = 0;
  bool done = false;
  for (int quiet = 0; quiet < 10;) {
    // Once done, the receiver is no longer listened to: its hang-up, when it
    // gives up, would otherwise wake every poll and the quiet never come.
    pollfd p[2] = {{line, POLLIN, 0}, {done ? -1 : receiver, POLLIN, 0}};
    if (poll(p, 2, 50) <= 0) {
      if (done) quiet++;
      continue;
    }
    if (p[0].revents) {
      ssize_t n = read(line, buffer, sizeof buffer);
      if (n <= 0) return;
      if (!done) (void)!write(receiver, buffer, static_cast<size_t>(n));
      total += n;
      quiet = 0;
    }
    if (!done && p[1].revents) {
      ssize_t n = read(receiver, buffer, sizeof buffer);
      if (n > 0) (void)!write(line, buffer, static_cast<size_t>(n));
    }
    if (!done && total >= 100000) {
      done = true;
      if (midway == Midway::kHangUp) {
        shutdown(line, SHUT_RDWR);
        return;
      }
      (void)!write(line, "\x18\x18\x18\x18\x18", 5);
    }
  }
}

TEST_F(Transfer, FiveCansOrAHangUpStopTheSenderMidway) {
  std::string path = Write("BIG.BIN", std::string(32 << 20, 'z'));
  for (Midway midway : {Midway::kCancel, Midway::kHangUp}) {
    SCOPED_TRACE(midway == Midway::kCancel ? "cancel" : "hang-up");
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    pid_t receiver = StartReceiver(kSendZmodem, "BIG.BIN", pair[1]);
    close(pair[1]);
    std::thread caller_side(CallerWithReceiver, caller, pair[0], midway);
    SendResult sent = HostSendFile(kSendZmodem, path.c_str(), ExecWatch{}, nullptr);
    caller_side.join();
    close(pair[0]);
    kill(receiver, SIGKILL);
    WaitFor(receiver);
    EXPECT_LT(sent.bytes, 32u << 20);
    if (midway == Midway::kCancel) {
      EXPECT_EQ(sent.exec.stopped, kExecCancelled);
      // The caller's CAN bytes are not keys, and the call goes on.
      EXPECT_FALSE(FossilCall(kFossilStatus, 0, 0) & kFossilDataReady);
      EXPECT_TRUE(FossilCall(kFossilStatus, 0, 0) & kFossilCarrier);
    } else {
      EXPECT_EQ(sent.exec.stopped, kExecCarrierLost);
      EXPECT_FALSE(FossilCall(kFossilStatus, 0, 0) & kFossilCarrier);
    }
  }
}

TEST(SendSetting, NamesTheProtocol) {
  struct Case {
    const char* value;
    SendProtocol protocol;
  } cases[] = {
      {nullptr, kSendNone}, {"", kSendNone},          {"none", kSendNone},    {"zmodem", kSendZmodem},
      {"YMODEM", kSendYmodem}, {"Xmodem", kSendXmodem}, {"kermit", kSendInvalid}, {"zmodem ", kSendInvalid},
  };
  for (const Case& c : cases) {
    if (c.value) setenv("BROVALE_SEND", c.value, 1);
    else unsetenv("BROVALE_SEND");
    EXPECT_EQ(HostSendSetting(), c.protocol) << (c.value ? c.value : "unset");
  }
  unsetenv("BROVALE_SEND");
}

TEST(SendSetting, FindsTheSenderOnPathOnly) {
  char path[4096];
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", ".:relative:/nonexistent:/usr/bin", 1);
  EXPECT_TRUE(HostFindSender(kSendZmodem, path, sizeof path));
  EXPECT_STREQ(path, "/usr/bin/sz");
  EXPECT_TRUE(HostFindSender(kSendXmodem, path, sizeof path));
  EXPECT_STREQ(path, "/usr/bin/sx");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(HostFindSender(kSendYmodem, path, sizeof path));
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
