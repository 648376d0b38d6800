// brovale-zip: adds files to a ZIP archive.
//
//   brovale-zip [-m] ZIPFILE FILESPEC ...
//
// Each regular file matching FILESPEC is added under its own name, without
// directories, deflated or stored, replacing a member of the same name. The
// new archive is written beside the old one, flushed and renamed over it, so
// ZIPFILE is replaced whole or not at all. -m then removes the added files.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/dos/dospath.h"
#include "tools/program.h"
#include "tools/report.h"
#include "tools/wildcard.h"
#include "tools/zipadd.h"
#include "tools/zipfile.h"
#include "tools/zipwrite.h"

namespace {

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The regular files that filespec names, in byte order of their names.
std::vector<Source> FindSources(const std::string& filespec, const struct stat* archive) {
  std::vector<Source> found;
  size_t slash = filespec.find_last_of("/\\");
  std::string dirPart = slash == std::string::npos ? "" : filespec.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? filespec : filespec.substr(slash + 1);
  if (dirPart.size() == 0 && filespec.size() >= 2 && filespec[1] == ':') {
    dirPart = filespec.substr(0, 2);
    pattern = filespec.substr(2);
  }
  char host[kHostPathMax];
  if (HostPath(dirPart.empty() ? "." : dirPart.c_str(), host) != 0) return found;
  std::string dir = host;
  std::vector<std::string> names;
  if (!HasWildcard(pattern)) {
    // One name: the door's lookup, where an exact spelling wins over others.
    char full[kHostPathMax];
    if (HostPath(filespec.c_str(), full) != 0) return found;
    std::string f = full;
    size_t at = f.find_last_of('/');
    names.push_back(at == std::string::npos ? f : f.substr(at + 1));
  } else {
    DIR* d = opendir(dir.c_str());
    if (!d) return found;
    while (struct dirent* e = readdir(d))
      if (e->d_name[0] && WildMatch(pattern, e->d_name)) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
  }
  for (const std::string& name : names) {
    std::string path = dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (archive && st.st_dev == archive->st_dev && st.st_ino == archive->st_ino) continue;
    found.push_back({path, name});
  }
  return found;
}

void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

int Fail(const Failure& f) {
  std::printf("brovale-zip: %s\n", f.message.c_str());
  return f.code;
}

int Run(int argc, char** argv) {
  bool move = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    const char* p = argv[i] + 1;
    if (!*p) i = argc;
    for (; *p; p++) {
      if (*p == 'm') move = true;
      else i = argc;  // an unknown option
    }
  }
  if (argc - i < 2) {
    std::puts("usage: brovale-zip [-m] ZIPFILE FILESPEC ...");
    return kExitUsage;
  }
  std::string zipArg = argv[i++];
  size_t last = zipArg.find_last_of("/\\:");
  if (zipArg.find('.', last == std::string::npos ? 0 : last + 1) == std::string::npos) zipArg += ".ZIP";
  char hostZip[kHostPathMax];
  if (HostPath(zipArg.c_str(), hostZip) != 0) return Fail({kExitCannotWrite, zipArg + ": path not found"});
  std::string zipPath = hostZip;
  size_t slash = zipPath.find_last_of('/');
  std::string zipDir = slash == std::string::npos ? "." : slash == 0 ? "/" : zipPath.substr(0, slash);

  // The archive as it is now, if there is one.
  ZipArchive old;
  struct stat oldStat;
  int oldFd = open(zipPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (oldFd < 0 && errno != ENOENT) return Fail({kExitCannotWrite, zipArg + ": " + std::strerror(errno)});
  if (oldFd >= 0) {
    const char* why = fstat(oldFd, &oldStat) != 0 || !S_ISREG(oldStat.st_mode) ? "not a file"
                                                                               : ReadArchive(oldFd, old);
    for (const ZipEntry& e : old.entries)
      if (!why && e.damage) why = e.damage;
    if (why) {
      close(oldFd);
      return Fail({kExitBadArchive, zipArg + ": " + why + "; left as it is"});
    }
  }

  std::vector<Source> sources;
  std::unordered_set<std::string> taken;  // the sources' names, folded
  for (; i < argc; i++) {
    for (Source& s : FindSources(argv[i], oldFd >= 0 ? &oldStat : nullptr)) {
      // Two files whose names differ only in case would be one member: the first is taken.
      if (taken.insert(FoldedName(s.name)).second) sources.push_back(s);
    }
  }
  if (sources.empty()) {
    if (oldFd >= 0) close(oldFd);
    std::puts("brovale-zip: nothing matches");
    return kExitNoMatch;
  }

  Output out;
  // Named for the process, so that the door can find it should a signal end the run.
  std::string temp = zipDir + "/.brovale-zip-" + std::to_string(getpid()) + "-XXXXXX";
  out.fd = MakeUnfinishedFile(temp.data());
  if (out.fd < 0) {
    if (oldFd >= 0) close(oldFd);
    return Fail(WriteFailure(zipArg));
  }
  std::vector<uint8_t> in(kChunk), packed(kChunk);
  std::vector<ZipEntry> entries;
  std::vector<uint64_t> offsets;
  Failure failure{kExitOk, ""};
  bool ok = true;
  for (const ZipEntry& e : old.entries) {
    if (taken.count(FoldedName(e.name))) continue;  // replaced by a source
    offsets.push_back(out.at);
    entries.push_back(e);
    if (!(ok = CopyRecord(oldFd, e, out, in, failure))) break;
  }
  for (size_t k = 0; ok && k < sources.size(); k++) {
    ZipEntry e;
    offsets.push_back(out.at);
    if ((ok = AddFile(sources[k], out, e, in, packed, failure))) {
      entries.push_back(e);
      std::puts(MemberLine(e.name, e.method == 8 ? "deflated" : "stored").c_str());
    }
  }
  if (ok) {
    std::string directory;
    for (size_t k = 0; k < entries.size(); k++) directory += CentralRecord(entries[k], offsets[k]);
    uint64_t start = out.at;
    if (!out.Write(directory) || !out.Write(EndRecords(entries.size(), start, directory.size(), old.comment)))
      failure = WriteFailure("writing the archive"), ok = false;
  }
  if (ok) {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(out.fd, oldFd >= 0 ? (oldStat.st_mode & 07777) : (0666 & ~mask));
    if (fsync(out.fd) != 0) failure = WriteFailure("writing the archive"), ok = false;
  }
  if (oldFd >= 0) close(oldFd);
  if (close(out.fd) != 0 && ok) failure = WriteFailure("writing the archive"), ok = false;
  if (ok && rename(temp.c_str(), zipPath.c_str()) != 0) failure = WriteFailure(zipArg), ok = false;
  SetUnfinishedFile(nullptr);
  if (!ok) {
    unlink(temp.c_str());
    return Fail(failure);
  }
  SyncDirectory(zipDir);
  if (move) {
    for (const Source& s : sources)
      if (unlink(s.path.c_str()) != 0)
        std::printf("brovale-zip: %s added but not removed: %s\n", s.path.c_str(), std::strerror(errno));
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return ArchiverMain(Run, argc, argv, "brovale-zip: out of memory", kExitNoMemory);
}
