// The real line over a socket pair: what the far end sees and sends.
#include "host/line/fossil.h"

#include "host/line/charset.h"
#include "host/console/sleep.h"
#include "host/system/ticks.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

class RealLine : public ::testing::Test {
 protected:
  int door = -1, caller = -1;

  void Open(const char* telnet, const char* charset = "cp437") {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    door = fds[0];
    caller = fds[1];
    std::string where = "fd:" + std::to_string(door);
    setenv("BROVALE_LINE", where.c_str(), 1);
    setenv("BROVALE_TELNET", telnet, 1);
    setenv("BROVALE_CHARSET", charset, 1);
    HostSetFossilDriver(nullptr);
    ASSERT_EQ(FossilCall(kFossilInit, 0, 0), kFossilSignature);
  }
  void TearDown() override {
    FossilCall(kFossilDeinit, 0, 0);
    if (door >= 0) close(door);
    if (caller >= 0) close(caller);
    unsetenv("BROVALE_LINE");
    unsetenv("BROVALE_TELNET");
    unsetenv("BROVALE_CHARSET");
    LineUtf8 = false;
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(caller, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  std::string Received() {
    std::string got;
    char buf[256];
    pollfd p = {caller, POLLIN, 0};
    while (poll(&p, 1, 200) > 0) {
      ssize_t n = read(caller, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // Status until the byte is seen as ready (the far end's write is already done).
  std::string Drain() {
    std::string got;
    for (int i = 0; i < 50 && (FossilCall(kFossilStatus, 0, 0) & kFossilDataReady); i++)
      got += static_cast<char>(FossilCall(kFossilReceive, 0, 0));
    return got;
  }
};

TEST_F(RealLine, SendsAndReceivesWithTelnetFiltering) {
  Open("on");
  for (unsigned char c : std::string("hi\xff")) FossilCall(kFossilSend, c, 0);
  // Gathered output reaches the far end once the door looks for input.
  EXPECT_TRUE(FossilCall(kFossilStatus, 0, 0) & kFossilCarrier);
  EXPECT_EQ(Received(), "hi\xff\xff");
  Type(std::string("\xff\xfb\x01" "a\r\0", 6));
  usleep(20000);
  EXPECT_EQ(Drain(), "a\r");
}

TEST_F(RealLine, BlockWriteDoublesTelnetIacAcrossTheBlock) {
  Open("on");
  const uint8_t block[] = {'a', 0xFF, 0xFF, 'b', 'c', 0xFF};
  EXPECT_EQ(FossilWriteBlock(block, sizeof block, 0), sizeof block);
  FossilCall(kFossilStatus, 0, 0);
  EXPECT_EQ(Received(), "a\xff\xff\xff\xff" "bc\xff\xff");
}

// A caller who stops reading: the block write takes what fits and then
// nothing, at once; the line keeps its carrier until it has taken no byte for
// the stall bound (shortened here), and a flush or status never waits.
TEST_F(RealLine, ALineThatTakesNothingNeverBlocksAndLosesItsCarrier) {
  Open("off");
  HostSetLineStallForTest(300);
  static uint8_t block[60000];
  std::memset(block, 'x', sizeof block);
  long taken = 0;
  int refusals = 0;
  for (int i = 0; i < 200 && refusals < 3; i++) {
    uint16_t n = FossilWriteBlock(block, sizeof block, 0);
    taken += n;
    if (n == 0) refusals++;
  }
  EXPECT_GT(taken, 0);
  EXPECT_EQ(refusals, 3);
  HostLineFlush();
  EXPECT_TRUE(HostLineOutputWaiting());
  EXPECT_TRUE(FossilCall(kFossilStatus, 0, 0) & kFossilCarrier);
  // A wait for room, however far its deadline, ends with the stall bound.
  HostSleepUntil(HostTicks() + 100000, HostWake::kLineRoom);
  EXPECT_EQ(FossilWriteBlock(block, 1, 0), 0);
  EXPECT_FALSE(FossilCall(kFossilStatus, 0, 0) & kFossilCarrier);
  HostSetLineStallForTest(0);
}

// A caller who reads slowly is not a stalled one: every byte taken starts the bound afresh.
TEST_F(RealLine, ALineThatKeepsTakingKeepsItsCarrier) {
  Open("off");
  HostSetLineStallForTest(300);
  static uint8_t block[60000];
  std::memset(block, 'y', sizeof block);
  char sink[65536];
  for (int i = 0; i < 8; i++) {
    while (FossilWriteBlock(block, sizeof block, 0) > 0) {
    }
    usleep(100000);
    ASSERT_GT(read(caller, sink, sizeof sink), 0);
    HostLineFlush();
  }
  EXPECT_TRUE(FossilCall(kFossilStatus, 0, 0) & kFossilCarrier);
  HostSetLineStallForTest(0);
  close(caller);  // the end of the line need not wait for the rest to be read
  caller = -1;
}

TEST_F(RealLine, TelnetOffPassesEveryByte) {
  Open("off");
  FossilCall(kFossilSend, 0xFF, 0);
  FossilCall(kFossilStatus, 0, 0);
  EXPECT_EQ(Received(), "\xff");
  Type(std::string("\xff\xfb\x01\r\0", 5));
  usleep(20000);
  EXPECT_EQ(Drain(), std::string("\xff\xfb\x01\r\0", 5));
}

TEST_F(RealLine, Utf8LineSendsCp437AsUtf8AndVerbatimTextAsItIs) {
  Open("on", "utf8");
  FossilCall(kFossilSend, 0xC4, 0);  // a box line, one byte at a time
  const uint8_t block[] = {'\x1b', '[', '0', 'm', 0xB0, 'A', 0xFF, 0x82};
  EXPECT_EQ(FossilWriteBlock(block, sizeof block, 0), sizeof block);
  LineVerbatim = true;  // already UTF-8: not encoded again
  const uint8_t name[] = {0xC3, 0xA9};
  FossilWriteBlock(name, sizeof name, 0);
  LineVerbatim = false;
  FossilCall(kFossilStatus, 0, 0);
  // FFh is a no-break space on the wire, never an IAC.
  EXPECT_EQ(Received(), "\u2500\x1b[0m\u2591A\u00a0\u00e9\u00e9");
}

// Far more than the output buffer holds, in runs of every length: every byte
// value, ASCII runs shorter and longer than eight, each block taken in part
// whenever the buffer is full.
TEST_F(RealLine, Utf8LineTranslatesLongOutputWhateverItsRuns) {
  Open("off", "utf8");
  std::string text, expected;
  uint32_t seed = 1;
  while (text.size() < 300000) {
    seed = seed * 1103515245 + 12345;
    int run = static_cast<int>((seed >> 16) % 20);
    for (int i = 0; i < run; i++) text += static_cast<char>('a' + (i + text.size()) % 26);
    text += static_cast<char>(0x80 + (seed >> 8) % 128);
  }
  for (unsigned char c : text)
    expected.append(reinterpret_cast<const char*>(kCp437Utf8.of[c].bytes), kCp437Utf8.of[c].length);
  std::string got;
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = read(caller, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t at = 0; at < text.size();) {
    size_t n = text.size() - at < 5000 ? text.size() - at : 5000;
    at += FossilWriteBlock(bytes + at, static_cast<uint16_t>(n), 0);
    FossilCall(kFossilFlush, 0, 0);
  }
  FossilCall(kFossilDeinit, 0, 0);
  shutdown(door, SHUT_RDWR);
  reader.join();
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST_F(RealLine, Utf8KeysArriveAsOneCp437ByteOnceComplete) {
  Open("on", "utf8");
  Type("\xc3");  // the first half of e acute: no key yet
  usleep(20000);
  EXPECT_FALSE(FossilCall(kFossilStatus, 0, 0) & kFossilDataReady);
  // The rest, a box line, a character CP437 lacks, and IAC IAC (no UTF-8 byte).
  Type("\xa9\xe2\x94\x80\xe2\x82\xac" "a\xff\xff\r\n");
  usleep(20000);
  EXPECT_EQ(Drain(), "\x82\xc4" "a\r");
}

TEST_F(RealLine, OutputIsHandedOverWithinMilliseconds) {
  Open("off");
  FossilCall(kFossilSend, 'x', 0);
  FossilCall(kFossilFlush, 0, 0);
  usleep(5000);
  FossilCall(kFossilSend, 'y', 0);
  FossilCall(kFossilFlush, 0, 0);  // the first byte is older than the gathering time
  char buf[4];
  pollfd p = {caller, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 0), 1);
  EXPECT_EQ(read(caller, buf, sizeof buf), 2);
}

TEST_F(RealLine, HangUpOfTheFarEndDropsCarrierAndWritesDoNotKill) {
  Open("off");
  close(caller);
  caller = -1;
  EXPECT_FALSE(FossilCall(kFossilStatus, 0, 0) & kFossilCarrier);
  for (int i = 0; i < 10000; i++) FossilCall(kFossilSend, 'z', 0);  // SIGPIPE is ignored
  FossilCall(kFossilFlush, 0, 0);
  EXPECT_FALSE(FossilCall(kFossilSend, 'z', 0) & kFossilCarrier);
}

TEST_F(RealLine, LoweringDtrShutsTheSocketDown) {
  Open("off");
  FossilCall(kFossilDtr, 0, 0);
  EXPECT_FALSE(FossilCall(kFossilStatus, 0, 0) & kFossilCarrier);
  char c;
  EXPECT_EQ(read(caller, &c, 1), 0);  // the caller sees the end of the connection
}

TEST_F(RealLine, PurgeDiscardsWhatArrived) {
  Open("off");
  Type("junk");
  usleep(20000);
  FossilCall(kFossilPurgeInput, 0, 0);
  EXPECT_FALSE(FossilCall(kFossilStatus, 0, 0) & kFossilDataReady);
  EXPECT_TRUE(FossilCall(kFossilStatus, 0, 0) & kFossilCarrier);
}

// On TCP a prompt must not wait for the caller's delayed acknowledgement.
TEST(RealLineOpen, ATcpLineSendsAtOnce) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int door = accept(listener, nullptr, nullptr);
  ASSERT_GE(door, 0);
  std::string where = "fd:" + std::to_string(door);
  setenv("BROVALE_LINE", where.c_str(), 1);
  HostSetFossilDriver(nullptr);
  ASSERT_EQ(FossilCall(kFossilInit, 0, 0), kFossilSignature);
  int on = 0;
  length = sizeof on;
  ASSERT_EQ(getsockopt(door, IPPROTO_TCP, TCP_NODELAY, &on, &length), 0);
  EXPECT_NE(on, 0);
  FossilCall(kFossilDeinit, 0, 0);
  unsetenv("BROVALE_LINE");
  for (int fd : {door, caller, listener}) close(fd);
}

TEST(RealLineOpen, AnUnusableLineHasNoDriver) {
  HostSetFossilDriver(nullptr);
  for (const char* where : {"fd:987", "fd:x", "/nonexistent/tty", "/dev/null", "tcp:", "tcp:127.0.0.1",
                            "tcp:127.0.0.1:0", "tcp:127.0.0.1:65536", "tcp:127.0.0.1:23x", "tcp:[::1:23"}) {
    setenv("BROVALE_LINE", where, 1);
    EXPECT_NE(FossilCall(kFossilInit, 0, 0), kFossilSignature) << where;
  }
  unsetenv("BROVALE_LINE");
}

// A descriptor is the caller's line only when it is a socket, a terminal or a
// pipe; one open on a file, a directory or /dev/null is named by mistake and
// has no driver, whether BROVALE_LINE or a DOOR32.SYS drop file names it.
TEST(RealLineOpen, OnlyASocketTerminalOrPipeIsACallersLine) {
  HostSetFossilDriver(nullptr);
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  int devNull = open("/dev/null", O_RDWR);
  int directory = open("/", O_RDONLY | O_DIRECTORY);
  struct Case {
    const char* what;
    int fd;
    bool caller;
  } cases[] = {
      {"a regular file", fileno(file), false},
      {"/dev/null", devNull, false},
      {"a directory", directory, false},
      {"a pipe", pipeFds[1], true},
  };
  for (const Case& c : cases) {
    for (bool dropFile : {false, true}) {
      if (dropFile) {
        unsetenv("BROVALE_LINE");
        HostSetDropFileLine(c.fd);
      } else {
        setenv("BROVALE_LINE", ("fd:" + std::to_string(c.fd)).c_str(), 1);
      }
      EXPECT_EQ(FossilCall(kFossilInit, 0, 0), c.caller ? kFossilSignature : 0) << c.what << (dropFile ? " in DOOR32.SYS" : "");
      FossilCall(kFossilDeinit, 0, 0);
    }
  }
  HostSetDropFileLine(-1);
  unsetenv("BROVALE_LINE");
  EXPECT_EQ(ftell(file), 0) << "nothing was written into the file";
  fclose(file);
  for (int fd : {pipeFds[0], pipeFds[1], devNull, directory}) close(fd);
}

// A listening socket on the loopback; its port number.
int Listen(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) return -1;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// The board the door connects to relays the caller and has decoded telnet
// already: FFh goes out once, unless BROVALE_TELNET=on says otherwise.
TEST(RealLineOpen, ATcpLineConnectsToTheBoardsPortAndIsNoTelnet) {
  HostSetFossilDriver(nullptr);
  int port = 0;
  int listener = Listen(&port);
  ASSERT_GE(listener, 0);
  struct Case {
    const char* host;  // the loopback written out, by name, and left out
    const char* telnet;
    std::string sent;
  } cases[] = {{"127.0.0.1", nullptr, "\xff"}, {"localhost", "auto", "\xff"}, {"", nullptr, "\xff"},
               {"127.0.0.1", "on", "\xff\xff"}};
  for (const Case& c : cases) {
    std::string where = "tcp:" + std::string(c.host) + ":" + std::to_string(port);
    setenv("BROVALE_LINE", where.c_str(), 1);
    if (c.telnet) setenv("BROVALE_TELNET", c.telnet, 1);
    ASSERT_EQ(FossilCall(kFossilInit, 0, 0), kFossilSignature) << where;
    unsetenv("BROVALE_TELNET");
    int board = accept(listener, nullptr, nullptr);
    ASSERT_GE(board, 0);
    FossilCall(kFossilSend, 0xFF, 0);
    FossilCall(kFossilDeinit, 0, 0);  // hands the byte over and lets the line take it
    char got[4] = {};
    ssize_t n = read(board, got, sizeof got);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), c.sent) << where;
    EXPECT_EQ(read(board, got, sizeof got), 0) << "the door's end closed";
    close(board);
  }
  // Nobody listening: no driver.
  close(listener);
  std::string refused = "tcp:127.0.0.1:" + std::to_string(port);
  setenv("BROVALE_LINE", refused.c_str(), 1);
  EXPECT_NE(FossilCall(kFossilInit, 0, 0), kFossilSignature);
  unsetenv("BROVALE_LINE");
}

}  // namespace
