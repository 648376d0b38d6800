// Running lrzsz's sender as a watched child whose standard input and output
// are the door's socket pair, relayed to the caller's line.
#include "host/dos/transfer.h"

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "host/dos/dospath.h"
#include "host/system/environment.h"

namespace {

const char* const kSenderNames[] = {"", "sz", "sb", "sx", ""};

// The child's relay is the caller's line's (host/line/relay.h).
class LineSide final : public ExecRelay {
 public:
  RelayState state = RelayState::kGoing;

  int PollSet(pollfd* fds) override { return RelayPollSet(fds); }
  ExecStop Move(const pollfd* fds) override {
    state = RelayMove(fds);
    switch (state) {
      case RelayState::kCarrierLost: return kExecCarrierLost;
      case RelayState::kCancelled: return kExecCancelled;
      case RelayState::kStopped: return kExecStoppedByDoor;
      default: return kExecRanToEnd;
    }
  }
};

static_assert(kRelayFds <= kExecRelayFds);

}  // namespace

SendProtocol HostSendSetting() {
  const char* setting = HostGetEnv("BROVALE_SEND");
  if (!setting || !*setting || strcasecmp(setting, "none") == 0) return kSendNone;
  if (strcasecmp(setting, "zmodem") == 0) return kSendZmodem;
  if (strcasecmp(setting, "ymodem") == 0) return kSendYmodem;
  if (strcasecmp(setting, "xmodem") == 0) return kSendXmodem;
  return kSendInvalid;
}

const char* SendProtocolName(SendProtocol protocol) {
  switch (protocol) {
    case kSendZmodem: return "Zmodem";
    case kSendYmodem: return "Ymodem";
    case kSendXmodem: return "Xmodem-1K";
    default: return "";
  }
}

bool HostFindSender(SendProtocol protocol, char* path, int capacity) {
  if (protocol == kSendNone || protocol == kSendInvalid) return false;
  const char* name = kSenderNames[protocol];
  const char* searched = HostGetEnv("PATH");
  if (!searched || !*searched) searched = "/usr/local/bin:/usr/bin:/bin";
  while (*searched) {
    const char* colon = std::strchr(searched, ':');
    size_t length = colon ? static_cast<size_t>(colon - searched) : std::strlen(searched);
    // An empty or relative entry is not looked in: the current directory is
    // the node's, where no program belongs.
    if (length > 0 && searched[0] == '/' && length + std::strlen(name) + 2 <= static_cast<size_t>(capacity)) {
      std::memcpy(path, searched, length);
      path[length] = '/';
      std::strcpy(path + length + 1, name);
      if (access(path, X_OK) == 0) return true;
    }
    searched += length;
    if (*searched == ':') searched++;
  }
  return false;
}

SendResult HostSendFile(SendProtocol protocol, const char* hostPath, ExecWatch watch, SendTick tick) {
  SendResult result;
  static char program[kHostPathMax];
  if (!HostFindSender(protocol, program, sizeof program)) {
    result.exec.dosError = 2;
    return result;
  }
  // sz -q FILE; sb and sx with -k, 1024-byte blocks (XMODEM-1K).
  static char quiet[] = "-q", oneK[] = "-k";
  // A relative path goes as ./path, so that no name can be taken for an option.
  static char file[kHostPathMax + 2];
  std::strcpy(file, hostPath[0] == '/' ? "" : "./");
  std::strncat(file, hostPath, kHostPathMax - 1);
  char* argv[] = {program, quiet, protocol == kSendZmodem ? file : oneK, protocol == kSendZmodem ? nullptr : file,
                  nullptr};

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    result.exec.dosError = 8;
    return result;
  }
  static LineSide side;
  side.state = RelayState::kGoing;
  RelayBegin(ends[0], tick);
  result.exec = HostExecRelayed(argv, ends[1], watch, &side);
  if (result.exec.dosError == 0 && result.exec.stopped == kExecTimeUp) side.state = RelayState::kStopped;
  RelayEnd(result.exec.dosError == 0 ? side.state : RelayState::kStopped);
  result.bytes = RelayBytes();
  close(ends[0]);
  return result;
}
