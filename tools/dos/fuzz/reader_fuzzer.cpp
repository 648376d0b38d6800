// An archive of any of the three formats, walked and every member extracted:
// nothing may crash, read outside the input or write more than declared.
#include <cstdlib>
#include <cstring>

#include "tools/dos/archive.h"

namespace {

struct Source : DosSource {
  const uint8_t* data;
  size_t size;
  ptrdiff_t ReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    if (offset >= size) return 0;
    size_t take = n < size - offset ? n : static_cast<size_t>(size - offset);
    memcpy(buffer, data + offset, take);
    return static_cast<ptrdiff_t>(take);
  }
  uint64_t Size() override { return size; }
};

struct Counter : LegacyOutput {
  uint64_t total = 0;
  bool Write(const uint8_t*, size_t n) override {
    total += n;
    return true;
  }
};

// Members larger than this are listed but not decoded, to keep runs quick.
constexpr uint32_t kDecodeLimit = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Source source;
  source.data = data;
  source.size = size;
  DosFormat format;
  if (!DosSniff(data, size, format)) format = static_cast<DosFormat>(size % 3);
  DosWalk walk;
  DosStart(walk, format, source);
  DosEntry entry;
  for (int i = 0; i < 64 && DosNext(source, walk, entry) == DosStatus::kEntry; i++) {
    if (entry.nameLength > kDosNameMax || strlen(entry.name) != entry.nameLength) abort();
    if (entry.dataOffset + entry.compressedSize > size) abort();
    if (entry.size > kDecodeLimit) continue;
    Counter out;
    DosResult result = DosExtract(source, format, entry, out);
    if (out.total > entry.size) abort();
    if (result == DosResult::kOk && out.total != entry.size) abort();
  }
  return 0;
}
