#include "tools/unarchive.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/report.h"
#include "tools/unzip_codes.h"
#include "tools/wildcard.h"
#include "tools/zipfile.h"

namespace {

struct Outcome {
  int code;
  std::string words;
};

// What a reader's status means to the caller, for one member.
Outcome FromStatus(ArchiveStatus status, const char* why) {
  switch (status) {
    case ArchiveStatus::kOk: return {kExitOk, "OK"};
    case ArchiveStatus::kDataError:
      if (why && (strcasestr(why, "crc") || strcasestr(why, "checksum"))) return {kExitBadMember, "CRC error"};
      return {kExitBadMember, "bad compressed data"};
    case ArchiveStatus::kUnsupported: return {kExitUnsupported, "unsupported method"};
    case ArchiveStatus::kEncrypted: return {kExitEncrypted, "encrypted"};
    case ArchiveStatus::kNoMemory: return {kExitNoMemory, "out of memory"};
    case ArchiveStatus::kReadError: return {kExitDamaged, "archive unreadable"};
    case ArchiveStatus::kMultiVolume: return {kExitDamaged, "part of a multi-volume archive"};
    case ArchiveStatus::kEnd:
    case ArchiveStatus::kNotArchive:
    case ArchiveStatus::kDamaged: break;
  }
  return {kExitDamaged, "damaged"};
}

// What ends a walk before its end, for the whole archive.
Outcome ArchiveFault(ArchiveStatus status) {
  switch (status) {
    case ArchiveStatus::kEncrypted: return {kExitEncrypted, "encrypted archive, not read"};
    case ArchiveStatus::kMultiVolume: return {kExitDamaged, "one volume of a multi-volume archive, not read"};
    case ArchiveStatus::kNoMemory: return {kExitNoMemory, "out of memory"};
    case ArchiveStatus::kNotArchive: return {kExitDamaged, "not an archive, or damaged"};
    default: return {kExitDamaged, "damaged archive"};
  }
}

bool IsMember(const ArchiveEntry& e) { return !e.directory && !e.link; }

// The name a member lands under: its last component. Empty when that is not
// a safe file name (empty, "." or "..").
std::string FlatName(const std::string& stored) {
  size_t slash = stored.find_last_of("/\\");
  std::string last = slash == std::string::npos ? stored : stored.substr(slash + 1);
  if (last == "." || last == "..") return "";
  return last;
}

// The members a FILESPEC selects, as for a zipfile: one that names a member
// exactly selects only the members of exactly that name; any other matches
// the DOS way.
std::vector<bool> Selected(const std::vector<std::string>& names, const std::vector<std::string>& filespecs) {
  std::vector<bool> wanted(names.size(), filespecs.empty());
  for (const std::string& filespec : filespecs) {
    bool exact = false;
    for (const std::string& name : names) exact = exact || name == filespec;
    for (size_t i = 0; i < names.size(); i++)
      if (exact ? names[i] == filespec : WildMatch(filespec, names[i])) wanted[i] = true;
  }
  return wanted;
}

struct Sink {
  int fd = -1;  // -1: a test, the data goes nowhere
  int error = 0;
};

bool ToSink(void* context, const uint8_t* data, size_t n) {
  Sink* sink = static_cast<Sink*>(context);
  if (sink->fd < 0) return true;
  if (WriteAll(sink->fd, data, n)) return true;
  sink->error = errno;
  return false;
}

Outcome TestMember(const ArchiveFormat& format, ArchiveReader* reader, const ArchiveEntry& e) {
  if (e.encrypted) return {kExitEncrypted, "encrypted"};
  Sink sink;
  bool stopped = false;
  ArchiveStatus status = ReadEntryData(format, reader, e, ToSink, &sink, &stopped);
  return FromStatus(status, format.why(reader));
}

Outcome ExtractMember(const ArchiveFormat& format, ArchiveReader* reader, const ArchiveEntry& e,
                      const UnarchiveRequest& request, Destination& d) {
  std::string name = FlatName(std::string(e.name, e.nameLength));
  if (name.empty()) return {kExitDamaged, "unsafe name"};
  struct stat st;
  if (!request.overwrite && fstatat(d.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return {kExitCannotWrite, "exists, not replaced"};
  if (e.encrypted) return {kExitEncrypted, "encrypted"};
  if (!HasRoom(d, e.uncompressedSize)) return {kExitDiskFull, "not enough disk space"};
  bool readOnly = request.keepReadOnly && (e.attributes & 0x01);
  OutputFile f;
  if (!CreateOutput(d, readOnly ? 0444 : 0666, f))
    return {IsDiskFull(errno) ? kExitDiskFull : kExitCannotWrite, "cannot create file"};
  Sink sink;
  sink.fd = f.fd;
  bool stopped = false;
  ArchiveStatus status = ReadEntryData(format, reader, e, ToSink, &sink, &stopped);
  Outcome out = FromStatus(status, format.why(reader));
  if (stopped) out = IsDiskFull(sink.error) ? Outcome{kExitDiskFull, "disk full"} : Outcome{kExitCannotWrite, "cannot write"};
  if (out.code == kExitOk && !FinishOutput(d, f, name, DosTime(e.dosDate, e.dosTime), e.uncompressedSize))
    out = IsDiskFull(errno) ? Outcome{kExitDiskFull, "disk full"} : Outcome{kExitCannotWrite, "cannot write"};
  if (out.code != kExitOk) DiscardOutput(d, f);
  return out;
}

// One walk of the archive; returns the status that ended it.
template <typename Each>
ArchiveStatus WalkEntries(const ArchiveFormat& format, int fd, ArchiveReader** reader, Each each) {
  *reader = format.open(fd);
  if (!*reader) return ArchiveStatus::kNoMemory;
  static ArchiveEntry entry;
  ArchiveStatus status;
  size_t index = 0;
  while ((status = format.next(*reader, &entry)) == ArchiveStatus::kOk) {
    if (!each(index++, entry)) break;
  }
  return status;
}

}  // namespace

FormatSet FormatsSetting(std::string* bad) {
  FormatSet formats = kZipOnly;
  char word[32] = "";
  if (!ParseFormats(std::getenv("BROVALE_FORMATS"), &formats, word, sizeof word)) {
    *bad = word;
    return kZipOnly;
  }
  return formats;
}

int Unarchive(const ArchiveFormat& format, int fd, const UnarchiveRequest& request, Destination& d) {
  const char* shown = request.shownName.c_str();
  // Every member wanted: one walk does. Otherwise a first walk reads the
  // names, for the selection rules; entries that are not members
  // (directories, links, devices) are never selected.
  const bool everyMember = request.filespecs.empty() && request.entry == 0;
  std::vector<bool> wanted;
  size_t selected = 0;
  ArchiveStatus end = ArchiveStatus::kEnd;
  std::string why;
  ArchiveReader* reader = nullptr;
  if (!everyMember) {
    std::vector<std::string> names;
    std::vector<bool> member;
    end = WalkEntries(format, fd, &reader, [&](size_t, const ArchiveEntry& e) {
      names.emplace_back(e.name, e.nameLength);
      member.push_back(IsMember(e));
      return true;
    });
    why = reader ? format.why(reader) : "";
    if (reader) format.close(reader);
    if (end != ArchiveStatus::kEnd && names.empty()) {
      Outcome fault = ArchiveFault(end);
      if (why.empty())
        std::printf("%s: %s\n", shown, fault.words.c_str());
      else
        std::printf("%s: %s (%s)\n", shown, fault.words.c_str(), Printable(why, 40).c_str());
      return fault.code;
    }
    wanted = Selected(names, request.filespecs);
    SelectOnlyEntry(wanted, request.entry);
    for (size_t i = 0; i < names.size(); i++) {
      wanted[i] = wanted[i] && member[i];
      if (wanted[i]) selected++;
    }
    if (selected == 0) {
      if (end != ArchiveStatus::kEnd) std::printf("%s: %s\n", shown, ArchiveFault(end).words.c_str());
      std::printf("No member of %s matches.\n", shown);
      return end != ArchiveStatus::kEnd ? ArchiveFault(end).code : kExitNoMatch;
    }
  }

  int code = kExitOk;
  size_t failed = 0, done = 0;
  bool started = false, gaveUp = false;
  // A reader that failed on a member's data may read no further: the walk
  // ending right after is that member's fault, which its line tells.
  bool afterBadData = false;
  ArchiveStatus walk = WalkEntries(format, fd, &reader, [&](size_t index, const ArchiveEntry& e) {
    afterBadData = false;
    if (everyMember ? !IsMember(e) : index >= wanted.size() || !wanted[index]) return true;
    if (!started && request.test) std::printf("Testing %s\n", shown);
    started = true;
    Outcome out = request.test ? TestMember(format, reader, e) : ExtractMember(format, reader, e, request, d);
    done++;
    if (out.code != kExitOk) failed++;
    code = Worse(code, out.code);
    afterBadData = out.code == kExitBadMember;
    std::puts(MemberLine(e.nameLength ? std::string(e.name, e.nameLength) : "(no name)", out.words).c_str());
    // Neither a full disk nor a lack of memory gets better with the next member.
    gaveUp = out.code == kExitDiskFull || out.code == kExitNoMemory;
    return !gaveUp && (everyMember || done < selected);
  });
  if (everyMember) {
    selected = done;
    if (!gaveUp && !(afterBadData && walk != ArchiveStatus::kEnd)) end = walk;
    why = reader ? format.why(reader) : "";
  } else if (!gaveUp && done < selected && walk != ArchiveStatus::kEnd && walk != ArchiveStatus::kOk) {
    // The file changed between the two walks.
    end = walk;
    failed += selected - done;
  }
  if (reader) format.close(reader);
  if (!started) {
    if (end != ArchiveStatus::kEnd) {
      Outcome fault = ArchiveFault(end);
      if (why.empty())
        std::printf("%s: %s\n", shown, fault.words.c_str());
      else
        std::printf("%s: %s (%s)\n", shown, fault.words.c_str(), Printable(why, 40).c_str());
      return fault.code;
    }
    std::printf("No member of %s matches.\n", shown);
    return kExitNoMatch;
  }
  if (end != ArchiveStatus::kEnd) {
    code = Worse(code, ArchiveFault(end).code);
    std::printf("%s: %s (%s)\n", shown, ArchiveFault(end).words.c_str(), Printable(why, 40).c_str());
  }
  if (request.test) {
    if (failed == 0 && end == ArchiveStatus::kEnd)
      std::printf("No errors: %zu member%s tested.\n", selected, selected == 1 ? "" : "s");
    else if (failed == 0)
      std::printf("Errors in %s: %zu member%s tested.\n", shown, selected, selected == 1 ? "" : "s");
    else
      std::printf("Errors in %zu of %zu members tested.\n", failed, selected);
  }
  return code;
}

int ListMembers(const ArchiveFormat& format, int fd, const UnarchiveRequest& request) {
  const char* shown = request.shownName.c_str();
  // One walk keeps every entry's row: the selection rules need all the
  // names before any row is chosen.
  struct Row {
    std::string name;
    uint64_t size, packed;
    std::string method;
    uint16_t dosDate, dosTime;
    uint32_t crc;
    int crcDigits;
    bool member;
  };
  std::vector<Row> rows;
  std::vector<std::string> names;
  ArchiveReader* reader = nullptr;
  ArchiveStatus end = WalkEntries(format, fd, &reader, [&](size_t, const ArchiveEntry& e) {
    int digits = e.crcKind == CrcKind::kCrc32 ? 8 : e.crcKind == CrcKind::kCrc16 ? 4 : 0;
    rows.push_back({std::string(e.name, e.nameLength), e.uncompressedSize, e.compressedSize, e.method, e.dosDate,
                    e.dosTime, e.crc, digits, IsMember(e)});
    names.push_back(rows.back().name);
    return true;
  });
  std::string why = reader ? format.why(reader) : "";
  if (reader) format.close(reader);
  Outcome fault = ArchiveFault(end);
  std::string faultLine = std::string(shown) + ": " + fault.words;
  if (!why.empty()) faultLine += " (" + Printable(why, 40) + ")";

  std::vector<bool> wanted = Selected(names, request.filespecs);
  SelectOnlyEntry(wanted, request.entry);
  size_t listed = 0;
  uint64_t size = 0, packed = 0;
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& r = rows[i];
    if (!wanted[i] || !r.member) continue;
    if (listed++ == 0) std::printf("Listing %s\n%s\n", shown, ListTitles().c_str());
    size += r.size;
    packed += r.packed;
    std::puts(ListRow(r.size, r.packed, r.method, r.dosDate, r.dosTime, r.crc, r.crcDigits,
                      r.name.empty() ? "(no name)" : r.name)
                  .c_str());
  }
  if (end != ArchiveStatus::kEnd) {
    std::puts(faultLine.c_str());
    if (listed == 0 && !rows.empty()) std::printf("No member of %s matches.\n", shown);
    return fault.code;
  }
  if (listed == 0) {
    std::printf("No member of %s matches.\n", shown);
    return kExitNoMatch;
  }
  std::puts(ListTotals(size, packed, listed).c_str());
  return kExitOk;
}
