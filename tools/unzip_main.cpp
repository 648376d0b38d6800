// brovale-unzip: extracts or tests members of a ZIP archive.
//
//   brovale-unzip [-options] ZIPFILE [FILESPEC ...] [DESTINATION]
//
// -o overwrites without asking, -t tests instead of extracting, -l lists the
// members and writes nothing, -j followed by any of h, s, r masks those
// attributes. Extraction is flat (a member lands under its last name
// component) and every file is written to a temporary name in the
// destination and renamed into place only once it checks out.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/dos/dospath.h"
#include "tools/decode.h"
#include "tools/extract.h"
#include "tools/program.h"
#include "tools/report.h"
#include "tools/unarchive.h"
#include "tools/unzip_codes.h"
#include "tools/wildcard.h"
#include "tools/zipfile.h"

namespace {

struct Outcome {
  int code;
  std::string words;
};

// What each decoding result means to the caller.
Outcome FromResult(const MemberResult& r) {
  switch (r.status) {
    case MemberStatus::kOk: return {kExitOk, "OK"};
    case MemberStatus::kCrcError: return {kExitBadMember, "CRC error"};
    case MemberStatus::kSizeError: return {kExitBadMember, "wrong size"};
    case MemberStatus::kDataError: return {kExitBadMember, "bad compressed data"};
    case MemberStatus::kUnsupported: return {kExitUnsupported, "unsupported method"};
    case MemberStatus::kEncrypted: return {kExitEncrypted, "encrypted"};
    case MemberStatus::kNoMemory: return {kExitNoMemory, "out of memory"};
    case MemberStatus::kReadError: return {kExitDamaged, "archive unreadable"};
    case MemberStatus::kWriteError:
      if (IsDiskFull(r.writeErrno)) return {kExitDiskFull, "disk full"};
      return {kExitCannotWrite, "cannot write"};
  }
  return {kExitDamaged, "damaged"};
}

struct Options {
  bool overwrite = false;
  bool test = false;
  bool list = false;
  bool keepReadOnly = true;  // false once -j masks r
  size_t entry = 0;          // -eN: only the Nth entry (from 1); 0: every selected one
  std::string zipArg;
  std::vector<std::string> filespecs;
  std::string destination = ".";
};

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ToHost(const std::string& dos, std::string& host) {
  char out[kHostPathMax];
  if (HostPath(dos.c_str(), out) != 0) return false;
  host = out;
  return true;
}

// Reads the command line; false on an error in it.
bool ParseArgs(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    const char* p = argv[i] + 1;
    if (!*p) return false;
    for (; *p; p++) {
      switch (*p) {
        case 'o': o.overwrite = true; break;
        case 't': o.test = true; break;
        case 'l': o.list = true; break;
        case 'e': {
          // The entry's position follows the e in the same word.
          size_t n = 0;
          while (p[1] >= '0' && p[1] <= '9' && n < (SIZE_MAX - 9) / 10) n = n * 10 + static_cast<size_t>(*++p - '0');
          if (n == 0 || (p[1] >= '0' && p[1] <= '9')) return false;
          o.entry = n;
          break;
        }
        case 'j':
          // The attributes to mask follow the j in the same word.
          while (p[1] == 'h' || p[1] == 's' || p[1] == 'r') {
            if (*++p == 'r') o.keepReadOnly = false;
          }
          break;
        default: return false;
      }
    }
  }
  // A listing tests nothing: one or the other.
  if (i == argc || (o.list && o.test)) return false;
  o.zipArg = argv[i++];
  std::vector<std::string> rest(argv + i, argv + argc);
  if (!rest.empty()) {
    const std::string& last = rest.back();
    std::string host;
    if (IsPathSeparator(last.back()) || (ToHost(last, host) && IsDirectory(host))) {
      if (!ToHost(last, o.destination)) return false;
      rest.pop_back();
    }
  }
  o.filespecs = rest;
  return true;
}

// Opens ZIPFILE; a name without an extension is tried with .ZIP as well.
int OpenArchive(const std::string& dos) {
  std::string host;
  if (!ToHost(dos, host)) return -1;
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  size_t slash = dos.find_last_of("/\\:");
  std::string last = slash == std::string::npos ? dos : dos.substr(slash + 1);
  if (fd < 0 && errno == ENOENT && last.find('.') == std::string::npos && ToHost(dos + ".ZIP", host))
    fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// The name a member lands under: its last component. Empty when that is not
// a safe file name (empty, "." or "..", or holding a NUL).
std::string FlatName(const std::string& stored) {
  size_t slash = stored.find_last_of("/\\");
  std::string last = slash == std::string::npos ? stored : stored.substr(slash + 1);
  if (last == "." || last == ".." || last.find('\0') != std::string::npos) return "";
  return last;
}

bool IsDirectoryEntry(const ZipEntry& e) {
  return !e.name.empty() && IsPathSeparator(e.name.back());
}

struct NullSink : MemberSink {
  bool Write(const uint8_t*, size_t) override { return true; }
};

struct FileSink : MemberSink {
  explicit FileSink(int fd) : fd_(fd) {}
  bool Write(const uint8_t* data, size_t n) override { return WriteAll(fd_, data, n); }
  int fd_;
};

// Extracts one member into the destination under its flat name.
Outcome Extract(int zipFd, const ZipEntry& e, const Options& o, Destination& d) {
  std::string name = FlatName(e.name);
  if (name.empty()) return {kExitDamaged, "unsafe name"};
  struct stat st;
  if (!o.overwrite && fstatat(d.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return {kExitCannotWrite, "exists, not replaced"};
  if ((e.flags & (kFlagEncrypted | kFlagStrongEncryption)) || e.method == 99)
    return {kExitEncrypted, "encrypted"};
  if (!MethodSupported(e.method)) return {kExitUnsupported, "unsupported method"};
  if (!HasRoom(d, e.uncompressedSize)) return {kExitDiskFull, "not enough disk space"};

  bool readOnly = o.keepReadOnly && (e.externalAttr & 0x01);
  OutputFile f;
  if (!CreateOutput(d, readOnly ? 0444 : 0666, f))
    return {IsDiskFull(errno) ? kExitDiskFull : kExitCannotWrite, "cannot create file"};
  FileSink sink(f.fd);
  Outcome out = FromResult(DecodeMember(zipFd, e, sink));
  if (out.code == kExitOk && !FinishOutput(d, f, name, DosTime(e.dosDate, e.dosTime), e.uncompressedSize))
    out = FromResult({MemberStatus::kWriteError, errno});
  if (out.code != kExitOk) DiscardOutput(d, f);
  return out;
}

constexpr const char* kUsage =
    "usage: brovale-unzip [-o] [-t | -l] [-j[hsr]] [-eN] ZIPFILE [FILESPEC ...] [DESTINATION]";

// Every exit code the program gives, as --help lists them.
constexpr struct {
  int code;
  const char* meaning;
} kExitCodes[] = {
    {kExitOk, "success"},
    {kExitBadMember, "a member failed its CRC or size check"},
    {kExitDamaged, "the archive is damaged or not a zip archive"},
    {kExitNoMemory, "out of memory"},
    {kExitNoArchive, "the archive cannot be found or opened"},
    {kExitUsage, "command-line error"},
    {kExitNoMatch, "no member matches"},
    {kExitDiskFull, "the disk is full"},
    {kExitCannotWrite, "cannot write: an output file cannot be made or is kept"},
    {kExitUnsupported, "a member uses a method this program cannot decode"},
    {kExitEncrypted, "a member is encrypted"},
};

void ShowHelp() {
  std::puts(kUsage);
  std::puts("\n  -o        overwrite existing files without asking"
            "\n  -t        test the members instead of extracting them"
            "\n  -l        list the members (size, packed size, method, date, time, CRC,"
            "\n            name) instead, writing nothing"
            "\n  -j[hsr]   mask the hidden, system and read-only attributes"
            "\n  -eN       act on the Nth entry alone (from 1, in the archive's order),"
            "\n            which the FILESPECs, if any, must also select"
            "\n\nBROVALE_FORMATS (zip, all, or a comma list of zip, rar, 7z, lha, cab, tar,"
            "\narj, arc, zoo)"
            "\nnames the formats read beside ZIP; the contents, not the name, tell the format."
            "\n\nExit codes:");
  for (const auto& row : kExitCodes) std::printf("  %2d  %s\n", row.code, row.meaning);
}

// The entries a FILESPEC selects. One that names an entry exactly, byte for
// byte, selects only the entries of exactly that name: on this host
// README.TXT and readme.txt are two files, and a request for one must not
// bring the other along. Any other FILESPEC matches the DOS way.
std::vector<bool> Selected(const ZipArchive& archive, const std::vector<std::string>& filespecs) {
  std::vector<bool> wanted(archive.entries.size(), filespecs.empty());
  for (const std::string& filespec : filespecs) {
    bool exact = false;
    for (const ZipEntry& e : archive.entries) exact = exact || e.name == filespec;
    for (size_t i = 0; i < archive.entries.size(); i++) {
      const std::string& name = archive.entries[i].name;
      if (exact ? name == filespec : WildMatch(filespec, name)) wanted[i] = true;
    }
  }
  return wanted;
}

// Lists the selected members of a zipfile, directories left out as
// extraction leaves them out; a member that alone is damaged is listed, with
// a line saying why, and makes the listing's code that of a damaged archive.
int ListZip(const ZipArchive& archive, const Options& o, const std::string& shown) {
  std::vector<bool> wanted = Selected(archive, o.filespecs);
  SelectOnlyEntry(wanted, o.entry);
  int code = kExitOk;
  size_t listed = 0;
  uint64_t size = 0, packed = 0;
  for (size_t i = 0; i < archive.entries.size(); i++) {
    const ZipEntry& e = archive.entries[i];
    if (!wanted[i] || IsDirectoryEntry(e)) continue;
    if (listed++ == 0) std::printf("Listing %s\n%s\n", shown.c_str(), ListTitles().c_str());
    size += e.uncompressedSize;
    packed += e.compressedSize;
    std::string name = e.name.empty() ? "(no name)" : e.name;
    std::puts(ListRow(e.uncompressedSize, e.compressedSize, ZipMethodName(e.method), e.dosDate, e.dosTime, e.crc, 8, name)
                  .c_str());
    if (e.damage) {
      std::puts(MemberLine(name, e.damage).c_str());
      code = kExitDamaged;
    }
  }
  if (listed == 0) {
    std::printf("No member of %s matches.\n", shown.c_str());
    return kExitNoMatch;
  }
  std::puts(ListTotals(size, packed, listed).c_str());
  return code;
}

int Run(int argc, char** argv) {
  Options o;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    ShowHelp();
    return kExitOk;
  }
  if (!ParseArgs(argc, argv, o)) {
    std::puts(kUsage);
    return kExitUsage;
  }
  // Messages name the archive without its directories, as callers know it.
  size_t cut = o.zipArg.find_last_of("/\\:");
  std::string shownZip = Printable(cut == std::string::npos ? o.zipArg : o.zipArg.substr(cut + 1), 40);
  int fd = OpenArchive(o.zipArg);
  if (fd < 0) {
    std::printf("%s: cannot be found or opened\n", shownZip.c_str());
    return kExitNoArchive;
  }
  std::string badFormat;
  FormatSet formats = FormatsSetting(&badFormat);
  if (!badFormat.empty()) {
    std::printf("BROVALE_FORMATS: %s names no archive format\n", Printable(badFormat, 20).c_str());
    close(fd);
    return kExitUsage;
  }
  if (size_t format = DetectFormat(fd, formats); format != kZipFormat) {
    Destination destination;
    if (o.list) {
      int code = ListMembers(kArchiveFormats[format], fd, {false, false, true, o.filespecs, shownZip, o.entry});
      close(fd);
      return code;
    }
    if (!o.test && (!IsDirectory(o.destination) || !OpenDestination(o.destination, destination))) {
      std::puts("The destination is not a directory.");
      close(fd);
      return kExitUsage;
    }
    int code = Unarchive(kArchiveFormats[format], fd, {o.test, o.overwrite, o.keepReadOnly, o.filespecs, shownZip, o.entry},
                         destination);
    close(fd);
    CloseDestination(destination);
    return code;
  }
  ZipArchive archive;
  if (const char* why = ReadArchive(fd, archive)) {
    std::printf("%s: %s\n", shownZip.c_str(), why);
    close(fd);
    return kExitDamaged;
  }
  if (o.list) {
    int code = ListZip(archive, o, shownZip);
    close(fd);
    return code;
  }
  Destination destination;
  if (!o.test && (!IsDirectory(o.destination) || !OpenDestination(o.destination, destination))) {
    std::puts("The destination is not a directory.");
    close(fd);
    return kExitUsage;
  }
  if (o.test) std::printf("Testing %s\n", shownZip.c_str());

  int code = kExitOk;
  size_t selected = 0, failed = 0;
  std::vector<bool> wanted = Selected(archive, o.filespecs);
  SelectOnlyEntry(wanted, o.entry);
  for (size_t i = 0; i < archive.entries.size(); i++) {
    const ZipEntry& e = archive.entries[i];
    if (!wanted[i]) continue;
    selected++;
    Outcome out;
    if (e.damage) {
      out = {kExitDamaged, e.damage};
    } else if (o.test) {
      NullSink sink;
      out = FromResult(DecodeMember(fd, e, sink));
    } else if (IsDirectoryEntry(e)) {
      continue;  // extraction is flat: there are no directories to make
    } else {
      out = Extract(fd, e, o, destination);
    }
    if (out.code != kExitOk) failed++;
    code = Worse(code, out.code);
    std::puts(MemberLine(e.name.empty() ? "(no name)" : e.name, out.words).c_str());
    // Neither a full disk nor a lack of memory gets better with the next member.
    if (out.code == kExitDiskFull || out.code == kExitNoMemory) break;
  }
  close(fd);
  CloseDestination(destination);
  if (selected == 0) {
    std::printf("No member of %s matches.\n", shownZip.c_str());
    return kExitNoMatch;
  }
  if (o.test) {
    if (failed == 0)
      std::printf("No errors: %zu member%s tested.\n", selected, selected == 1 ? "" : "s");
    else
      std::printf("Errors in %zu of %zu members tested.\n", failed, selected);
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  return ArchiverMain(Run, argc, argv, "out of memory", kExitNoMemory);
}
