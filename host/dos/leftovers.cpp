#include "host/dos/leftovers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/dos/dirscan.h"

namespace {

// Children killed in one pass; more are found by the next.
constexpr int kPassMax = 256;
// Between passes: the killed die, and their children come to the door.
constexpr int kPassMs = 5;
// A process that outlives a SIGKILL this long is stuck in the kernel.
constexpr int kGiveUpMs = 1000;

// A growing list of process ids, parsed from the numbers in a /proc file.
struct PidList {
  pid_t pid[kPassMax];
  int count = 0;
  void Add(pid_t p) {
    if (count < kPassMax && p > 0) pid[count++] = p;
  }
};

// "/proc/self/task/" + tid + "/children" and the like, built without the heap.
void Join(char* out, size_t size, const char* a, const char* b, const char* c) {
  const char* parts[] = {a, b, c};
  out[0] = '\0';
  for (const char* part : parts) {
    size_t used = std::strlen(out);
    size_t n = std::strlen(part);
    if (used + n >= size) return;
    std::memcpy(out + used, part, n + 1);
  }
}

// Adds every number in the file (a children list: "12 345 ").
bool ReadPids(const char* path, PidList* list) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  pid_t value = 0;
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; i++) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        value = value * 10 + (buffer[i] - '0');
      } else {
        list->Add(value);
        value = 0;
      }
    }
  }
  list->Add(value);
  close(fd);
  return true;
}

// The parent in a /proc/PID/stat: "PID (name) STATE PPID ...", the name
// being anything up to the last ")".
pid_t ParentIn(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char stat[512];
  ssize_t got;
  while ((got = read(fd, stat, sizeof stat - 1)) < 0 && errno == EINTR) {
  }
  close(fd);
  if (got <= 0) return -1;
  stat[got] = '\0';
  const char* p = std::strrchr(stat, ')');
  if (!p || p[1] != ' ' || p[2] == '\0' || p[3] != ' ') return -1;
  pid_t parent = 0;
  for (p += 4; *p >= '0' && *p <= '9'; p++) parent = parent * 10 + (*p - '0');
  return parent;
}

// The door's children: each of its threads' children lists, or, where the
// kernel keeps none, every process in /proc whose parent is the door.
void ListChildren(PidList* list) {
  list->count = 0;
  char path[96];
  bool listed = false;
  DirScan scan;
  if (DirOpen(&scan, "/proc/self/task")) {
    for (const char* tid; (tid = DirNext(&scan));) {
      if (tid[0] == '.') continue;
      Join(path, sizeof path, "/proc/self/task/", tid, "/children");
      listed = ReadPids(path, list) || listed;
    }
    DirClose(&scan);
  }
  if (listed || !DirOpen(&scan, "/proc")) return;
  pid_t door = getpid();
  for (const char* name; (name = DirNext(&scan));) {
    if (name[0] < '1' || name[0] > '9') continue;
    Join(path, sizeof path, "/proc/", name, "/stat");
    if (ParentIn(path) == door) {
      pid_t pid = 0;
      for (const char* p = name; *p >= '0' && *p <= '9'; p++) pid = pid * 10 + (*p - '0');
      list->Add(pid);
    }
  }
  DirClose(&scan);
}

}  // namespace

namespace {

PidList noted;  // the children the door had before the run

bool Noted(pid_t pid) {
  for (int i = 0; i < noted.count; i++)
    if (noted.pid[i] == pid) return true;
  return false;
}

}  // namespace

void HostSubreaper(bool on) { prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0); }

void NoteChildren() { ListChildren(&noted); }

void EndLeftovers() {
  static PidList children;
  for (int waited = 0;; waited += kPassMs) {
    // A child's id stays its own until the door reaps it, so none of these
    // kills can reach another process; each is reaped by its id, so that a
    // noted child's end is left for whoever waits for it.
    ListChildren(&children);
    int left = 0;
    for (int i = 0; i < children.count; i++) {
      pid_t pid = children.pid[i];
      if (Noted(pid)) continue;
      left++;
      kill(pid, SIGKILL);
      while (waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
      }
    }
    if (left == 0 || waited >= kGiveUpMs) return;
    poll(nullptr, 0, kPassMs);
  }
}
