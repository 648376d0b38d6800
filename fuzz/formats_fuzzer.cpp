// The readers of the formats beside ZIP over a file of arbitrary bytes: the
// format is told from the contents, every entry is walked and every member's
// data read and checked, as a test run of brovale-unzip does. Nothing may
// read out of bounds, crash or hand out more than a member declares.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/archive.h"
#include "fuzz/fuzz_door.h"

namespace {

// A member that decodes to more than this is stopped, so that a small input
// that expands to gigabytes does not stall the run.
constexpr size_t kMostOutput = 4 << 20;
// Walks of more entries than this are cut short likewise.
constexpr int kMostEntries = 4096;

struct Taken {
  size_t bytes = 0;
  uint64_t declared = 0;
};

bool Take(void* context, const uint8_t*, size_t n) {
  Taken* taken = static_cast<Taken*>(context);
  taken->bytes += n;
  if (taken->bytes > taken->declared) std::abort();  // more than the entry declares
  return taken->bytes <= kMostOutput;
}

}  // namespace

// libarchive asks for what a header declares and copes when it is refused,
// as it is refused under the archivers' memory bound: a failed allocation is
// its defined path, not a finding.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = std::string(fuzzdoor::ScratchDir()) + "/ARCHIVE";
  fuzzdoor::WriteFile(path, data, size);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  FormatSet all = 0;
  char bad[8];
  ParseFormats("all", &all, bad, sizeof bad);
  const ArchiveFormat& format = kArchiveFormats[DetectFormat(fd, all)];
  if (format.open) {
    ArchiveReader* reader = format.open(fd);
    static ArchiveEntry entry;
    for (int n = 0; reader && n < kMostEntries && format.next(reader, &entry) == ArchiveStatus::kOk; n++) {
      if (entry.directory || entry.link || entry.encrypted) continue;
      Taken taken;
      taken.declared = entry.uncompressedSize;
      bool stopped = false;
      ReadEntryData(format, reader, entry, Take, &taken, &stopped);
    }
    if (reader) format.close(reader);
  }
  close(fd);
  return 0;
}
