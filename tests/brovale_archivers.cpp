#include "tests/brovale_archivers.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#ifndef BROVALE_ARCHIVER_BUILD_DIR
#define BROVALE_ARCHIVER_BUILD_DIR "."
#endif

RunResult RunArchiver(const std::string& program, const std::vector<std::string>& args,
                      long fileSizeLimit) {
  const char* build = getenv("BROVALE_BUILD_DIR");
  std::string path = std::string(build ? build : BROVALE_ARCHIVER_BUILD_DIR) + "/" + program;
  int pipeFds[2];
  RunResult r;
  if (pipe(pipeFds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (fileSizeLimit > 0) {
      struct rlimit lim = {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) r.out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.peakKb = usage.ru_maxrss;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

ScratchDir::ScratchDir() {
  char templ[] = "/tmp/brovale-archiversXXXXXX";
  path = mkdtemp(templ);
}

ScratchDir::~ScratchDir() {
  std::string cmd = "rm -rf '" + path + "'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::string Deflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

RawMember Stored(const std::string& name, const std::string& text) {
  RawMember m;
  m.name = name;
  m.data = text;
  m.crc = Crc(text);
  m.uncompressedSize = text.size();
  return m;
}

RawMember Deflated(const std::string& name, const std::string& text) {
  RawMember m = Stored(name, text);
  m.method = 8;
  m.data = Deflate(text);
  return m;
}

namespace {

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}

}  // namespace

std::string BuildZip(const std::vector<RawMember>& members) {
  std::string zip, dir;
  std::vector<uint32_t> offsets;
  for (const RawMember& m : members) {
    offsets.push_back(static_cast<uint32_t>(zip.size()));
    if (m.sharesDataOf >= 0) continue;
    Put32(zip, 0x04034b50);                        // local header signature
    Put16(zip, 20);                                // version needed
    Put16(zip, 0);                                 // flags
    Put16(zip, m.method);                          // method
    Put16(zip, 0);                                 // time
    Put16(zip, 0x5821);                            // date: 1 January 2024
    Put32(zip, m.crc);                             // CRC-32
    Put32(zip, static_cast<uint32_t>(m.data.size()));       // compressed size
    Put32(zip, static_cast<uint32_t>(m.uncompressedSize));  // uncompressed size
    Put16(zip, static_cast<uint32_t>(m.name.size()));       // name length
    Put16(zip, 0);                                 // extra length
    zip += m.name + m.data;
  }
  for (size_t i = 0; i < members.size(); i++) {
    const RawMember& m = members[i];
    uint32_t offset = m.sharesDataOf >= 0 ? offsets[static_cast<size_t>(m.sharesDataOf)] : offsets[i];
    Put32(dir, 0x02014b50);                        // central entry signature
    Put16(dir, m.madeBy);                          // version made by
    Put16(dir, 20);                                // version needed
    Put16(dir, 0);                                 // flags
    Put16(dir, m.method);
    Put16(dir, 0);                                 // time
    Put16(dir, 0x5821);                            // date
    Put32(dir, m.crc);
    Put32(dir, static_cast<uint32_t>(m.data.size()));
    Put32(dir, static_cast<uint32_t>(m.uncompressedSize));
    Put16(dir, static_cast<uint32_t>(m.name.size()));
    Put16(dir, 0);                                 // extra length
    Put16(dir, 0);                                 // comment length
    Put16(dir, 0);                                 // disk
    Put16(dir, 0);                                 // internal attributes
    Put32(dir, m.externalAttr);
    Put32(dir, offset);                            // local header offset
    dir += m.name;
  }
  std::string end;
  Put32(end, 0x06054b50);                          // end record signature
  Put16(end, 0);                                   // this disk
  Put16(end, 0);                                   // directory's disk
  Put16(end, static_cast<uint32_t>(members.size()));  // entries here
  Put16(end, static_cast<uint32_t>(members.size()));  // entries in all
  Put32(end, static_cast<uint32_t>(dir.size()));   // directory size
  Put32(end, static_cast<uint32_t>(zip.size()));   // directory offset
  Put16(end, 0);                                   // comment length
  return zip + dir + end;
}
