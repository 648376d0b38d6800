/*
 * Generates the benchmark's input files and packs one of them into a single-member ZIP. WriteText
 * and WriteBinary draw on the one sequence in NextRandom, so the order and sizes of their calls
 * decide the bytes of later files. WriteOneMemberZip reads its source whole, has a codec helper
 * pack it, fills a ZipEntry, and joins headers, data and end records in memory before writing them
 * out.
 */
#include "bench/bench_zips.h"

#include <bzlib.h>
#include <lzma.h>
#include <sys/stat.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/zipwrite.h"

uint64_t NextRandom() {
  // The state must not be zero: the shifts and XORs would then give zero for ever.
  static uint64_t state = 88172645463325252ull;
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

void WriteText(const std::string& path, size_t size) {
  static const char* words[] = {"the", "caller", "archive", "member", "door", "board", "modem",
                                "file", "area", "extract", "download", "test", "sysop", "line",
                                "zip", "of", "and", "to", "a", "in", "is", "with", "for", "on"};
  std::string text, line;
  while (text.size() < size) {
    line.clear();
    while (line.size() < 70) {
      line += words[NextRandom() % (sizeof words / sizeof *words)];
      line += ' ';
    }
    line += "\r\n";
    text += line;
  }
  // Whole lines overshoot the size, so the end is cut, perhaps inside a word or between CR and LF.
  text.resize(size);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void WriteBinary(const std::string& path, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<uint64_t> block(1 << 16);
  for (size_t n = 0; n < size; n += block.size() * 8) {
    for (uint64_t& v : block) v = NextRandom();
    // The last block is written in part: 5,000,000 bytes are nine blocks of 524,288 and then
    // 281,408.
    std::fwrite(block.data(), 1, std::min(size - n, block.size() * 8), f);
  }
  std::fclose(f);
}

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

namespace {

bool Bzip2(const std::string& in, std::string& out) {
  // Room for bzip2's worst case, 1% and 600 bytes over the input; the call replaces length with
  // the size made.
  unsigned length = static_cast<unsigned>(in.size() + in.size() / 100 + 600);
  out.resize(length);
  if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(in.data()),
                               static_cast<unsigned>(in.size()), 9, 0, 0) != BZ_OK)
    return false;
  out.resize(length);
  return true;
}

// ZIP's LZMA: a version (9.20), the length of the properties and the
// properties, then the raw stream with its end marker (flag bit 1).
bool Lzma(const std::string& in, std::string& out) {
  lzma_options_lzma options;
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_lzma_preset(&options, 5) || lzma_alone_encoder(&s, &options) != LZMA_OK) return false;
  std::string alone(in.size() + in.size() / 2 + 4096, '\0');
  s.next_in = reinterpret_cast<const uint8_t*>(in.data());
  s.avail_in = in.size();
  s.next_out = reinterpret_cast<uint8_t*>(alone.data());
  s.avail_out = alone.size();
  lzma_ret ret = lzma_code(&s, LZMA_FINISH);
  size_t made = alone.size() - s.avail_out;
  lzma_end(&s);
  // At least the 13 header bytes must be there, or made - 13 below would wrap around.
  if (ret != LZMA_STREAM_END || made < 13) return false;
  // The .lzma header is the 5 property bytes and an 8-byte size, which ZIP leaves out.
  out = std::string("\x09\x14\x05\x00", 4) + alone.substr(0, 5) + alone.substr(13, made - 13);
  return true;
}

bool Zstd(const std::string& in, std::string& out) {
  out.resize(ZSTD_compressBound(in.size()));
  size_t made = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3);
  if (ZSTD_isError(made)) return false;
  out.resize(made);
  return true;
}

}  // namespace

bool WriteOneMemberZip(const std::string& zipPath, const std::string& name, const std::string& source,
                       uint16_t method) {
  std::ifstream file(source, std::ios::binary);
  std::stringstream read;
  read << file.rdbuf();
  std::string data = read.str(), packed;
  ZipEntry e;
  e.name = name;
  e.method = method;
  e.versionMadeBy = 63;
  e.versionNeeded = method == 12 ? 46 : 63;
  // The year counts from 1980, so 44 is 2024; the month starts at bit 5.
  e.dosDate = (44 << 9) | (6 << 5) | 7;  // 7 June 2024
  e.dosTime = (8 << 11) | (9 << 5);
  e.crc = static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  e.uncompressedSize = data.size();
  e.externalAttr = 0x20;
  // Any method but 12 and 14 is packed as zstd, while the entry keeps the number passed in.
  bool ok = method == 12 ? Bzip2(data, packed) : method == 14 ? Lzma(data, packed) : Zstd(data, packed);
  if (!ok) return false;
  if (method == 14) e.flags = 0x0002;
  e.compressedSize = packed.size();
  // The headers are built only now, since they need the CRC, flags and both sizes.
  std::string local = LocalHeader(e, false);
  std::string central = CentralRecord(e, 0);
  // The sole member starts at offset 0, so the central directory begins after its local header and
  // packed data.
  std::string zip = local + packed + central +
                    EndRecords(1, local.size() + packed.size(), central.size(), "");
  FILE* f = std::fopen(zipPath.c_str(), "wb");
  if (!f) return false;
  ok = std::fwrite(zip.data(), 1, zip.size(), f) == zip.size();
  // fclose runs first, so the file is closed even after a short write, and a failed final flush
  // counts too.
  return std::fclose(f) == 0 && ok;
}
