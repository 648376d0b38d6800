// Set-up faults as a log daemon receives them, on a socket of the test's own.
#include "host/system/system_log.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
  // Bound before anything is logged, so that the datagram waits in the socket's queue and this
  // same thread can read it afterwards.
  ASSERT_EQ(bind(daemon, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  setenv("BROVALE_SYSLOG_SOCKET_FOR_TEST", path.c_str(), 1);
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // A node directory whose name holds a line feed.
  std::string node = std::string(directory) + "/node\n1";
  ASSERT_EQ(mkdir(node.c_str(), 0700), 0);
  ASSERT_EQ(chdir(node.c_str()), 0);
  char inNode[1024];
  // Asked of getcwd, as the log itself does, because the answer differs from node where /tmp is a
  // symbolic link.
  ASSERT_NE(getcwd(inNode, sizeof inNode), nullptr);
  std::string shown = inNode;
  shown.replace(shown.find('\n'), 1, "?");

  HostLogSetupFault("Aborting - C:\\NO\nWHERE\\ is not a directory");
  // Back before the checks, so that a failed one does not leave later tests in the node directory.
  ASSERT_EQ(chdir(cwd), 0);

  char entry[4096];
  pollfd p = {daemon, POLLIN, 0};
  // The wait is bounded: an entry that never comes fails here after a second instead of blocking
  // recv.
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  ssize_t n = recv(daemon, entry, sizeof entry, 0);
  ASSERT_GT(n, 0);
  std::string got(entry, static_cast<size_t>(n));
  // <user.err>, "Mmm dd hh:mm:ss", ident[pid]: node directory: the text, each line feed a '?'.
  ASSERT_EQ(got.compare(0, 4, "<11>"), 0) << got;
  // "<11>" fills 0 to 3 and the 15-character stamp 4 to 18, so its colons fall at 13 and 16 and
  // the ident's leading space at 19.
  ASSERT_GT(got.size(), 20u) << got;
  EXPECT_EQ(got[7], ' ') << got;
  EXPECT_EQ(got.substr(13, 1) + got.substr(16, 1), "::") << got;
  std::string ident = " brovale[" + std::to_string(getpid()) + "]: ";
  ASSERT_EQ(got.compare(19, ident.size(), ident), 0) << got;
  EXPECT_EQ(got.substr(19 + ident.size()), shown + ": Aborting - C:\\NO?WHERE\\ is not a directory");

  unsetenv("BROVALE_SYSLOG_SOCKET_FOR_TEST");
  close(daemon);
  unlink(path.c_str());
  rmdir(node.c_str());
  rmdir(directory);
}

}  // namespace
