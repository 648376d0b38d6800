// Times brovale-unzip and brovale-zip against Info-ZIP unzip and zip, and
// against 7-Zip (7zz) when it is installed, on the same generated archives in
// one run, and prints the ratio of the median times (below 1: ours is faster).
// The commands take turns, run by run, so that a machine whose speed drifts
// slows all of them alike. Last, the peak resident size of each archiver and
// of Info-ZIP's on a 64 KB upload holding a 64 MiB member. Neither timing nor
// memory decides anything; it is for reading.
//
//   archivers_bench [SCRATCH_DIR [RUNS]]  (default /tmp/brovale-archivers-bench, 5)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_zips.h"

extern char** environ;

namespace {

int runs = 5;  // each command runs this often; the median counts

// Runs argv with standard output and error to /dev/null; returns seconds, or -1 on failure.
double Time(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

// The largest resident size of a run of args in KiB, or -1. GNU time forks
// the program from its own small process: a child of this one would start
// with this process's pages counted as its own.
long PeakKb(const std::vector<std::string>& args, const std::string& scratch) {
  std::string cmd = "/usr/bin/time -f %M -o '" + scratch + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  if (Shell(cmd + " > /dev/null 2>&1") != 0) return -1;
  FILE* f = std::fopen(scratch.c_str(), "r");
  long kb = -1;
  if (f) {
    if (std::fscanf(f, "%ld", &kb) != 1) kb = -1;
    std::fclose(f);
  }
  return kb;
}

bool OnPath(const char* program) {
  return Shell(std::string("command -v ") + program + " >/dev/null 2>&1") == 0;
}

// One peer's command for a comparison; an empty one has no such command.
struct Peer {
  const char* name;
  std::vector<std::string> args;
};

// Runs ours and each peer in turn, prepare() before every run, and prints
// the medians with the ratio of ours to each peer.
void Compare(const char* what, const std::vector<std::string>& ours, std::vector<Peer> peers,
             const std::function<void()>& prepare, const char* aim = nullptr) {
  peers.insert(peers.begin(), Peer{"brovale", ours});
  std::vector<std::vector<double>> times(peers.size());
  std::vector<bool> failed(peers.size(), false);
  for (int run = 0; run < runs; run++) {
    for (size_t p = 0; p < peers.size(); p++) {
      if (peers[p].args.empty() || failed[p]) continue;
      prepare();
      double t = Time(peers[p].args);
      if (t < 0) failed[p] = true;
      else times[p].push_back(t);
    }
  }
  std::vector<double> median(peers.size(), -1);
  for (size_t p = 0; p < peers.size(); p++) {
    if (failed[p] || times[p].empty()) continue;
    std::sort(times[p].begin(), times[p].end());
    median[p] = times[p][times[p].size() / 2];
  }
  std::printf("%-38s", what);
  if (median[0] < 0) {
    std::printf(" brovale failed\n");
    return;
  }
  std::printf(" brovale %7.3f s", median[0]);
  for (size_t p = 1; p < peers.size(); p++) {
    if (peers[p].args.empty()) continue;
    if (median[p] < 0)
      std::printf(" | %s cannot", peers[p].name);
    else
      std::printf(" | %s %7.3f s ratio %.2f", peers[p].name, median[p], median[0] / median[p]);
  }
  if (aim) std::printf("  (aim: %s)", aim);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp/brovale-archivers-bench";
  if (argc > 2) runs = std::max(1, std::atoi(argv[2]));
  std::string bin = BROVALE_BENCH_BUILD_DIR;
  std::string unzip = bin + "/brovale-unzip", zip = bin + "/brovale-zip";
  bool sevenZip = OnPath("7zz");
  std::string src = dir + "/src", small = dir + "/small", out = dir + "/out", work = dir + "/work";
  Shell("rm -rf '" + dir + "' && mkdir -p '" + src + "' '" + small + "' '" + out + "' '" + work + "'");

  // 100 MB of text in 40 files, 170 MB of random data in 34, and one 50 MB
  // text; 20,000 small texts (zipped, and kept to be zipped again); the 50 MB
  // text alone under bzip2, LZMA and zstd.
  for (int i = 0; i < 40; i++) WriteText(src + "/TEXT" + std::to_string(i) + ".TXT", 2500000);
  for (int i = 0; i < 34; i++) WriteBinary(src + "/DATA" + std::to_string(i) + ".BIN", 5000000);
  std::string bigText = src + "/BIG.TXT";
  WriteText(bigText, 50000000);
  for (int i = 0; i < 20000; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "/F%05d.TXT", i);
    WriteText(small + name, 200 + static_cast<size_t>(NextRandom() % 3800));
  }
  std::string mixed = dir + "/BENCH.ZIP", many = dir + "/SMALL.ZIP";
  if (Shell("cd '" + src + "' && zip -q -6 '" + mixed + "' *") != 0 ||
      Shell("cd '" + small + "' && zip -q -6 -r '" + many + "' .") != 0) {
    std::puts("Info-ZIP zip failed to build the archives");
    return 1;
  }
  struct Packed {
    const char* what;
    uint16_t method;
    std::string path;
  } packed[] = {{"extract 50 MB of text, bzip2", 12, dir + "/BZIP2.ZIP"},
                {"extract 50 MB of text, LZMA", 14, dir + "/LZMA.ZIP"},
                {"extract 50 MB of text, zstd", 93, dir + "/ZSTD.ZIP"}};
  for (const Packed& p : packed) {
    if (!WriteOneMemberZip(p.path, "BIG.TXT", bigText, p.method)) {
      std::printf("cannot build %s\n", p.path.c_str());
      return 1;
    }
  }
  std::printf("archives: BENCH.ZIP %.1f MB (75 members: text, random data and one 50 MB text),\n"
              "          SMALL.ZIP %.1f MB (20,000 texts of 200 to 4,000 bytes),\n"
              "          BZIP2.ZIP, LZMA.ZIP, ZSTD.ZIP (the 50 MB text)\n",
              FileSize(mixed) / 1e6, FileSize(many) / 1e6);
  std::printf("medians of %d runs; 7-Zip %s\n\n", runs, sevenZip ? "(7zz) included" : "not installed, left out");

  auto seven = [&](std::vector<std::string> args) {
    if (!sevenZip) return Peer{"7-Zip", {}};
    args.insert(args.begin(), "7zz");
    return Peer{"7-Zip", args};
  };
  auto nothing = [] {};
  // Each extraction starts with an empty directory and nothing of the last
  // run's still to be written to the disk.
  auto emptyOut = [&] { Shell("rm -rf '" + out + "' && mkdir '" + out + "' && sync"); };
  Compare("test 20,000 small members (-t)", {unzip, "-t", many},
          {{"Info-ZIP", {"unzip", "-tqq", many}}, seven({"t", many})}, nothing);
  Compare("extract 20,000 small members", {unzip, "-o", many, out + "/"},
          {{"Info-ZIP", {"unzip", "-o", "-qq", "-j", many, "-d", out}}, seven({"e", "-y", "-o" + out, many})},
          emptyOut, "at most 0.8 Info-ZIP");
  std::string made = work + "/MADE.ZIP";
  Compare("create a zip of 20,000 small files", {zip, made, small + "/*"},
          {{"Info-ZIP", {"zip", "-q", "-6", "-j", "-r", made, small}}},
          [&] { Shell("rm -f '" + made + "' && sync"); }, "at most 1 Info-ZIP");
  Shell("rm -rf '" + small + "' '" + made + "'");
  Compare("test the mixed archive (-t)", {unzip, "-t", mixed},
          {{"Info-ZIP", {"unzip", "-tqq", mixed}}, seven({"t", mixed})}, nothing);
  Compare("extract one 50 MB deflated member", {unzip, "-o", mixed, "BIG.TXT", out + "/"},
          {{"Info-ZIP", {"sh", "-c", "exec unzip -p '" + mixed + "' BIG.TXT > '" + out + "/BIG.TXT'"}},
           seven({"e", "-y", "-o" + out, mixed, "BIG.TXT"})},
          emptyOut);
  for (const Packed& p : packed) {
    // Info-ZIP reads bzip2 but neither LZMA nor zstd.
    Peer infoZip{"Info-ZIP", {}};
    if (p.method == 12) infoZip.args = {"unzip", "-o", "-qq", "-j", p.path, "-d", out};
    Compare(p.what, {unzip, "-o", p.path, out + "/"}, {infoZip, seven({"e", "-y", "-o" + out, p.path})}, emptyOut);
  }
  std::string moved = work + "/BIG.TXT", extract = work + "/EXTRACT.ZIP";
  Compare("move the 50 MB file into a zip (-m)", {zip, "-m", extract, moved},
          {{"Info-ZIP", {"zip", "-q", "-m", extract, moved}}},
          [&] { Shell("rm -f '" + extract + "' && cp '" + bigText + "' '" + moved + "' && sync"); });

  // Memory: a 64 KB upload that holds a 64 MiB member, tested, extracted and
  // moved into a zip; the peak resident size of one run each.
  std::string zeros = work + "/ZEROS.TXT", bomb = dir + "/BOMB.ZIP";
  Shell("rm -f '" + extract + "' && truncate -s 64M '" + zeros + "' && cd '" + work + "' && zip -q -9 '" + bomb +
        "' ZEROS.TXT");
  if (access("/usr/bin/time", X_OK) != 0) {
    std::puts("\npeak resident sizes need GNU time (/usr/bin/time): left out");
    Shell("rm -rf '" + dir + "'");
    return 0;
  }
  std::printf("\npeak resident size, one 64 MiB deflated member in a %.0f KB archive\n", FileSize(bomb) / 1e3);
  struct Peak {
    const char* what;
    std::vector<std::string> ours, infoZip;
    std::function<void()> prepare;
  } peaks[] = {
      {"test (-t)", {unzip, "-t", bomb}, {"unzip", "-tqq", bomb}, nothing},
      {"extract", {unzip, "-o", bomb, out + "/"}, {"unzip", "-o", "-qq", bomb, "-d", out}, emptyOut},
      {"move into a zip (-m)", {zip, "-m", extract, zeros}, {"zip", "-q", "-m", extract, zeros},
       [&] { Shell("rm -f '" + extract + "' && truncate -s 64M '" + zeros + "'"); }},
  };
  for (const Peak& p : peaks) {
    p.prepare();
    long ours = PeakKb(p.ours, dir + "/PEAK");
    p.prepare();
    long theirs = PeakKb(p.infoZip, dir + "/PEAK");
    if (ours < 0 || theirs < 0)
      std::printf("%-38s failed\n", p.what);
    else
      std::printf("%-38s brovale %7.1f MB | Info-ZIP %7.1f MB ratio %.2f\n", p.what, ours / 1024.0, theirs / 1024.0,
                  static_cast<double>(ours) / theirs);
  }
  std::puts("(brovale-zip deflates a large file between mappings of it and of the archive: its figure is\n"
            " mostly those files' pages in the page cache, which the kernel reclaims, not memory of its own)");
  Shell("rm -rf '" + dir + "'");
  return 0;
}
