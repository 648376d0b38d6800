// Set-up faults as a log daemon receives them, on a socket of the test's own.
#include "host/system_log.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <regex>
#include <string>

namespace {

TEST(SystemLogTest, AnEntryIsOneUserErrorLineNamingTheNodeDirectory) {
  char directory[] = "/tmp/brovale-log-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string path = std::string(directory) + "/log";
  int daemon = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(daemon, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Read again at each log call, so setting it here is enough to turn the entry away from
  // /dev/log.
  setenv("BROVALE_SYSLOG_SOCKET_FOR_TEST", path.c_str(), 1);
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);

  HostLogSetupFault("Aborting - C:\\NO\nWHERE\\ is not a directory");

  char entry[4096];
  pollfd p = {daemon, POLLIN, 0};
  // Gives up after a second, where recv alone would wait forever for a lost entry.
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  ssize_t n = recv(daemon, entry, sizeof entry, 0);
  ASSERT_GT(n, 0);
  std::string got(entry, static_cast<size_t>(n));
  // <user.err>timestamp ident[pid]: node directory: the text, its line feed a '?'.
  std::regex form(R"(<11>[A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d brovale\[\d+\]: (.*))");
  std::smatch parts;
  // The whole entry must match, and "." does not match a line feed, so one left in the text fails
  // here.
  ASSERT_TRUE(std::regex_match(got, parts, form)) << got;
  // Holds while the current directory's own name has no control characters, since cwd is compared
  // unreplaced.
  EXPECT_EQ(parts[1].str(), std::string(cwd) + ": Aborting - C:\\NO?WHERE\\ is not a directory");

  unsetenv("BROVALE_SYSLOG_SOCKET_FOR_TEST");
  close(daemon);
  // Closing the socket leaves its file behind, and rmdir removes only an empty directory.
  unlink(path.c_str());
  rmdir(directory);
}

}  // namespace
