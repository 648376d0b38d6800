// Times the ARJ and ARC readers against Debian's arj and arc testing the
// same 50 MB archives, which those programs make here first: ARJ's method 1
// and method 4, and ARC's crunching. The readers walk each archive and
// decode every member with its CRC in this process ("decode") and, once
// brovale-unzip reads the format, as brovale-unzip -t ("prog"); the peers run
// "arj t" and "arc t". Best of three runs each.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/dos/archive.h"

namespace {

constexpr size_t kMegabytes = 50;
constexpr int kRuns = 3;

struct Bench {
  const char* what;
  const char* archive;
  const char* make;  // run in the work directory over the input files
  const char* peer;  // tests the archive
  DosFormat format;
  bool noise;  // the noise file goes in too
};

constexpr Bench kBenches[] = {
    {"ARJ method 1", "B1.ARJ", "arj a -m1 -y B1.ARJ", "arj t -y B1.ARJ", DosFormat::kArj, true},
    {"ARJ method 4", "B4.ARJ", "arj a -m4 -y B4.ARJ", "arj t -y B4.ARJ", DosFormat::kArj, true},
    // Without the noise: arc 5.21q squeezes it, and then fails its own test
    // of that member (the readers here decode it to its CRC).
    {"ARC crunched", "B.ARC", "arc aw B.ARC", "arc t B.ARC", DosFormat::kArc, false},
};

struct FileSource : DosSource {
  int fd;
  uint64_t size;
  ptrdiff_t ReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    return pread(fd, buffer, n, static_cast<off_t>(offset));
  }
  uint64_t Size() override { return size; }
};

struct Discard : LegacyOutput {
  bool Write(const uint8_t*, size_t) override { return true; }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Tests every member in this process; the seconds taken, -1 on a failure.
double DecodeAll(const std::string& path, DosFormat format, uint64_t& bytes) {
  auto start = std::chrono::steady_clock::now();
  FileSource source;
  source.fd = open(path.c_str(), O_RDONLY);
  if (source.fd < 0) return -1;
  source.size = static_cast<uint64_t>(lseek(source.fd, 0, SEEK_END));
  DosWalk walk;
  DosStart(walk, format, source);
  DosEntry entry;
  DosStatus status;
  bytes = 0;
  bool ok = true;
  while ((status = DosNext(source, walk, entry)) == DosStatus::kEntry) {
    Discard out;
    if (DosExtract(source, format, entry, out) != DosResult::kOk) ok = false;
    bytes += entry.size;
  }
  close(source.fd);
  if (!ok || status != DosStatus::kEnd) return -1;
  return Seconds(start);
}

double Run(const std::string& dir, const std::string& command) {
  std::string line = "cd '" + dir + "' && " + command + " >/dev/null 2>&1";
  auto start = std::chrono::steady_clock::now();
  if (std::system(line.c_str()) != 0) return -1;
  return Seconds(start);
}

// Text of a small vocabulary in files of 5 MB, and one of noise with runs.
bool MakeInputs(const std::string& dir, std::string& names, std::string& noise) {
  static const char* kWords[] = {"the ", "caller ", "reads ", "a ", "member ", "of ", "an ", "archive ",
                                 "on ", "board ", "sysop ", "door ", "file ", "area ", "\r\n", "1994 "};
  uint32_t state = 2463534242u;
  for (size_t f = 0; f < kMegabytes / 5; f++) {
    char name[16];
    snprintf(name, sizeof name, "F%02zu.DAT", f);
    FILE* file = fopen((dir + "/" + name).c_str(), "wb");
    if (!file) return false;
    for (size_t n = 0; n < 5u << 20;) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      if (f == 3) {
        // Noise with runs: a file the methods gain little on.
        uint8_t byte = static_cast<uint8_t>(state >> 24);
        size_t run = (state & 7) == 0 ? 1 + (state >> 8) % 40 : 1;
        for (size_t i = 0; i < run; i++) fputc(byte, file);
        n += run;
      } else {
        const char* w = kWords[state % 16];
        fputs(w, file);
        n += strlen(w);
      }
    }
    fclose(file);
    (f == 3 ? noise : names) += std::string(" ") + name;
  }
  return true;
}

}  // namespace

int main() {
  if (std::system("command -v arj >/dev/null && command -v arc >/dev/null") != 0) {
    printf("arj and arc are needed (Debian packages arj, arc)\n");
    return 1;
  }
  // brovale-unzip reads ARJ and ARC only when the sysop enables them.
  setenv("BROVALE_FORMATS", "arj,arc", 1);
  char pattern[] = "/tmp/dosarc_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::string dir = pattern;
  std::string names, noise;
  if (!MakeInputs(dir, names, noise)) return 1;
  printf("%-14s %7s %9s %9s %9s %7s %7s\n", "archive", "MB out", "decode ms", "prog ms", "peer ms", "decode",
         "prog");
  int failed = 0;
  for (const Bench& b : kBenches) {
    if (Run(dir, std::string(b.make) + names + (b.noise ? noise : "")) < 0) {
      printf("%-14s could not be made\n", b.what);
      failed = 1;
      continue;
    }
    std::string path = dir + "/" + b.archive;
    double ours = 1e9, program = 1e9, peer = 1e9;
    uint64_t bytes = 0;
    for (int run = 0; run < kRuns; run++) {
      double t = DecodeAll(path, b.format, bytes);
      if (t < 0) {
        printf("%-14s decode failed\n", b.what);
        failed = 1;
        break;
      }
      if (t < ours) ours = t;
      double p = Run(dir, std::string(BROVALE_BENCH_BUILD_DIR) + "/brovale-unzip -t " + b.archive);
      if (p >= 0 && p < program) program = p;
      double q = Run(dir, b.peer);
      if (q >= 0 && q < peer) peer = q;
    }
    if (ours >= 1e9) continue;
    if (peer >= 1e9) {
      printf("%-14s the peer failed its test\n", b.what);
      failed = 1;
      continue;
    }
    if (program < 1e9) {
      printf("%-14s %7.1f %9.0f %9.0f %9.0f %7.2f %7.2f\n", b.what, bytes / 1e6, ours * 1e3, program * 1e3,
             peer * 1e3, ours / peer, program / peer);
    } else {
      printf("%-14s %7.1f %9.0f %9s %9.0f %7.2f %7s\n", b.what, bytes / 1e6, ours * 1e3, "-", peer * 1e3,
             ours / peer, "-");
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  printf("decode: walk and CRC test in this process; prog: brovale-unzip -t (\"-\" while it does not\n"
         "read the format); ratios are their time over the peer's, arj t or arc t (below 1: faster).\n");
  return failed;
}
