// brovale-unzip on archives other than ZIP: archives made here by real
// tools and libarchive's samples, extracted and tested as for a zipfile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/brovale_archivers.h"

namespace {

std::string Sample(const std::string& name) {
  const char* source = getenv("BROVALE_SOURCE_DIR");
  return std::string(source ? source : BROVALE_ARCHIVER_SOURCE_DIR) + "/tests/fixtures/libarchive/" + name;
}
std::string Hostile(const std::string& name) {
  const char* source = getenv("BROVALE_SOURCE_DIR");
  return std::string(source ? source : BROVALE_ARCHIVER_SOURCE_DIR) + "/tests/fixtures/hostile/" + name;
}

// Every run here reads every format, unless a test says otherwise.
struct AllFormats : ::testing::Test {
  void SetUp() override { setenv("BROVALE_FORMATS", "all", 1); }
  void TearDown() override { unsetenv("BROVALE_FORMATS"); }
};

RunResult Unzip(const std::vector<std::string>& args, long fileSizeLimit = 0) {
  return RunArchiver("brovale-unzip", args, fileSizeLimit);
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The regular files of dir and of its subdirectories, flattened: name and bytes.
std::vector<std::pair<std::string, std::string>> FlatFiles(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : ListDir(dir)) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      for (auto& f : FlatFiles(path)) files.push_back(f);
    } else if (S_ISREG(st.st_mode)) {
      files.emplace_back(name, ReadFile(path));
    }
  }
  // Extraction is flat: members of one name in two directories are one file.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// Each archive is extracted whole by brovale-unzip and by its peer (7zz, or
// bsdtar where 7zz has no codec); both hold the same files, byte for byte,
// and the test of every member passes.
TEST_F(AllFormats, ExtractsAsItsPeerDoes) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 3000; i++) text += "Line " + std::to_string(i) + " of a text member.\r\n";
  WriteFile(dir / "readme.txt", "Read me.\r\n");
  WriteFile(dir / "long.txt", text);
  WriteFile(dir / "empty.dat", "");
  const std::string files = "readme.txt long.txt empty.dat";
  const std::string in = "cd " + dir.path + " && ";
  const struct {
    std::string archive;
    std::string make;  // empty: a sample
    std::string peer;  // extracts $A into $D
    size_t members;
  } cases[] = {
      {dir / "lzma2.7z", "7zz a -m0=LZMA2 lzma2.7z " + files, "7zz e -y -o$D $A", 3},
      {dir / "ppmd.7z", "7zz a -m0=PPMd ppmd.7z " + files, "7zz e -y -o$D $A", 3},
      {dir / "bcj.7z", "7zz a -mf=BCJ -m0=LZMA bcj.7z " + files, "7zz e -y -o$D $A", 3},
      {dir / "mszip.cab", "gcab -c -z mszip.cab " + files, "7zz e -y -o$D $A", 3},
      {dir / "a.tar.gz", "tar czf a.tar.gz " + files, "tar xf $A -C $D", 3},
      {dir / "a.tar.bz2", "tar cjf a.tar.bz2 " + files, "tar xf $A -C $D", 3},
      {Sample("rar.rar"), "", "bsdtar -xf $A -C $D", 2},
      {Sample("rar5_multiple_files_solid.rar"), "", "bsdtar -xf $A -C $D", 4},
      {Sample("lha_lh6.lzh"), "", "7zz e -y -o$D $A", 2},
      {Sample("lha_header0.lzh"), "", "7zz e -y -o$D $A", 2},
      {Sample("7zip_ppmd.7z"), "", "7zz e -y -o$D $A", 1},
      {Sample("cab_2.cab"), "", "7zz e -y -o$D $A", 4},
  };
  for (const auto& c : cases) {
    if (!c.make.empty()) {
      ASSERT_TRUE(Shell(in + c.make)) << c.make;
    }
    ScratchDir ours, theirs;
    std::string peer = c.peer;
    peer.replace(peer.find("$A"), 2, c.archive);
    peer.replace(peer.find("$D"), 2, theirs.path);
    ASSERT_TRUE(Shell(peer)) << peer;
    RunResult run = Unzip({"-o", "-jhsr", c.archive, ours.path + "/"});
    EXPECT_EQ(run.code, 0) << c.archive << "\n" << run.out;
    EXPECT_TRUE(FlatFiles(ours.path) == FlatFiles(theirs.path)) << c.archive;
    EXPECT_FALSE(FlatFiles(ours.path).empty()) << c.archive;
    RunResult test = Unzip({"-t", c.archive});
    EXPECT_EQ(test.code, 0) << c.archive << "\n" << test.out;
    std::string summary = "No errors: " + std::to_string(c.members) + " member" + (c.members == 1 ? "" : "s") + " tested.";
    EXPECT_NE(test.out.find(summary), std::string::npos) << c.archive << "\n" << test.out;
  }
}

// Damaged, encrypted and split archives end with the code of the same
// meaning as for a zipfile, and a line saying why.
TEST_F(AllFormats, FaultsAndTheirCodes) {
  ScratchDir dir;
  // A RAR 4 main header whose volume flag is set: one volume of several.
  std::string volume("Rar!\x1a\x07\x00", 7);
  std::string main("\x73\x01\x00\x0d\x00\x00\x00\x00\x00\x00\x00", 11);  // type, flags (volume), size 13, reserved
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(main.data()), static_cast<uInt>(main.size())));
  volume += std::string{static_cast<char>(crc & 0xff), static_cast<char>(crc >> 8 & 0xff)} + main;
  WriteFile(dir / "part1.rar", volume);
  // 65 MiB of zeros in a few hundred bytes: past what a file of its size may declare.
  ASSERT_TRUE(Shell("cd " + dir.path + " && truncate -s 65M zeros.bin && 7zz a -mmt1 -m0=BZip2 bomb.7z zeros.bin"));
  const struct {
    std::string archive;
    int code;
    const char* says;
  } cases[] = {
      {Sample("7zip_encryption.7z"), 82, "encrypted"},
      {Sample("7zip_malformed.7z"), 3, "damaged archive"},
      {Sample("rar5_truncated_huff.rar"), 3, "not an archive, or damaged"},
      {Sample("rar_invalid1.rar"), 1, "bad compressed data"},
      {Sample("cab_lzx_16bit.cab"), 1, "bad compressed data"},
      {Sample("lha_oversize_header.lzh"), 3, "damaged archive"},
      {dir / "part1.rar", 3, "one volume of a multi-volume archive"},
      {dir / "bomb.7z", 3, "damaged archive (expands more than 1032 times its size)"},
      // What libarchive would hold in memory for a 7z's list of entries, refused beforehand.
      {Hostile("7z_100001_entries.7z"), 3, "damaged archive (more entries than 100000)"},
      {Hostile("7z_large_header.7z"), 3, "damaged archive (a header larger than 16 MiB)"},
      {Hostile("7z_bzip2_header.7z"), 3, "damaged archive (a header packed by a method not read)"},
  };
  for (const auto& c : cases) {
    for (bool test : {true, false}) {
      ScratchDir out;
      RunResult run = test ? Unzip({"-t", c.archive}) : Unzip({"-o", c.archive, out.path + "/"});
      EXPECT_EQ(run.code, c.code) << c.archive << "\n" << run.out;
      EXPECT_NE(run.out.find(c.says), std::string::npos) << c.archive << "\n" << run.out;
      // Nothing half-written stays behind: no temporary file, no failed member.
      for (const std::string& name : ListDir(out.path)) EXPECT_EQ(name.find(".brovale"), std::string::npos) << name;
    }
  }
}

// The selection rules of a zipfile: an exact name selects only itself, any
// other FILESPEC matches the DOS way; directories and links are never members.
TEST_F(AllFormats, SelectionAndSafeLanding) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "docs").c_str(), 0755), 0);
  WriteFile(dir / "docs/README.TXT", "upper\r\n");
  WriteFile(dir / "readme.txt", "lower\r\n");
  ASSERT_EQ(symlink("/etc/passwd", (dir / "passwd").c_str()), 0);
  ASSERT_TRUE(Shell("cd " + dir.path + " && tar cf a.tar docs/README.TXT readme.txt passwd docs "
                    "--transform='s,^readme,../../readme,' -P"));
  const struct {
    std::vector<std::string> filespecs;
    int code;
    std::vector<std::string> left;
  } cases[] = {
      {{"docs/README.TXT"}, 0, {"README.TXT"}},
      {{"*.TXT"}, 0, {"README.TXT", "readme.txt"}},  // the DOS match, without regard to case
      {{"../../readme.txt"}, 0, {"readme.txt"}},  // lands under its last component
      {{"passwd"}, 11, {}},                       // a link is no member
      {{"docs"}, 11, {}},                         // nor is a directory
      {{}, 0, {"README.TXT", "readme.txt"}},
  };
  for (const auto& c : cases) {
    ScratchDir out;
    std::vector<std::string> args = {"-o", dir / "a.tar"};
    args.insert(args.end(), c.filespecs.begin(), c.filespecs.end());
    args.push_back(out.path + "/");
    RunResult run = Unzip(args);
    EXPECT_EQ(run.code, c.code) << run.out;
    EXPECT_EQ(ListDir(out.path), c.left) << run.out;
  }
}

// What a command printed on its standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// Name and size of each member, in the order given.
using Members = std::vector<std::pair<std::string, std::string>>;

// The members 7zz's technical listing shows, in the archive's order,
// directories left out.
Members PeerMembers(const std::string& archive) {
  Members members;
  std::istringstream in(Output("7zz l -slt -ba " + archive));
  std::string line, path, size;
  bool folder = false;
  // A record of "Field = value" lines ends with an empty line; 7z marks a
  // directory by its attributes, the other formats by a Folder field.
  while (std::getline(in, line) || !path.empty()) {
    if (line.empty()) {
      if (!path.empty() && !folder) members.emplace_back(path, size);
      path.clear();
      folder = false;
      if (in.eof()) break;
    }
    if (line.rfind("Path = ", 0) == 0) path = line.substr(7);
    if (line.rfind("Size = ", 0) == 0) size = line.substr(7);
    if (line == "Folder = +" || line.rfind("Attributes = D", 0) == 0) folder = true;
    line.clear();
  }
  return members;
}

// The rows of a brovale-unzip -l listing: the name from its column and the
// length from the first, between the rule under the titles and the totals.
Members ListedMembers(const std::string& listing) {
  Members members;
  std::istringstream in(listing);
  std::string line;
  bool rows = false;
  for (; std::getline(in, line);) {
    if (line.rfind("---------", 0) == 0) {
      if (rows) break;
      rows = true;
    } else if (rows && line.size() > 59) {
      std::string length;
      std::istringstream(line) >> length;
      members.emplace_back(line.substr(59), length);
    }
  }
  return members;
}

// -l lists the members of a ZIP and of each format, directories left out, in
// the order and with the sizes its peer shows, and a totals line; it writes
// nothing, selects as -t does and ends with the codes of the same meaning.
TEST_F(AllFormats, ListsTheMembersTheArchiveHolds) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 2000; i++) text += "Line " + std::to_string(i) + " of a text member.\r\n";
  ASSERT_EQ(mkdir((dir / "docs").c_str(), 0755), 0);
  WriteFile(dir / "docs/README.TXT", "upper\r\n");
  WriteFile(dir / "readme.txt", "Read me.\r\n");
  WriteFile(dir / "long.txt", text);
  WriteFile(dir / "empty.dat", "");
  const std::string in = "cd " + dir.path + " && ";
  const bool arj = Shell("command -v arj");
  const struct {
    std::string archive;
    std::string make;  // in dir
    size_t members;
  } made[] = {
      {"a.zip", "7zz a -tzip a.zip readme.txt docs long.txt empty.dat", 4},
      {"a.7z", "7zz a a.7z readme.txt docs long.txt empty.dat", 4},
      {"a.tar", "tar cf a.tar readme.txt docs long.txt empty.dat", 4},
      {"A.ARJ", arj ? "arj a A.ARJ readme.txt long.txt empty.dat" : "", 3},
  };
  for (const auto& c : made) {
    if (c.make.empty()) continue;  // arj is not installed
    ASSERT_TRUE(Shell(in + c.make)) << c.make;
    RunResult run = Unzip({"-l", dir / c.archive});
    EXPECT_EQ(run.code, 0) << c.archive << "\n" << run.out;
    EXPECT_EQ(run.out.rfind("Listing " + c.archive + "\n", 0), 0u) << run.out;
    Members peer = PeerMembers(dir / c.archive);
    EXPECT_EQ(peer.size(), c.members) << c.archive;
    EXPECT_EQ(ListedMembers(run.out), peer) << c.archive << "\n" << run.out;
    size_t sum = 0;
    for (const auto& member : peer) sum += std::stoul(member.second);
    // The totals: the lengths' sum first, the count of members last.
    EXPECT_NE(run.out.find("\n" + std::string(9 - std::to_string(sum).size(), ' ') + std::to_string(sum) + " "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(std::to_string(c.members) + " members\n"), std::string::npos) << run.out;
  }

  // A ZIP laid out here: a directory entry, a name holding a control
  // character, two names alike but for case.
  WriteFile(dir / "b.zip", BuildZip({Stored("docs/", ""), Stored("README.TXT", "upper\r\n"),
                                     Deflated("bell\x07.txt", text), Stored("readme.txt", "lower\r\n")}));
  std::string truncated7z = ReadFile(dir / "a.7z");
  WriteFile(dir / "cut.7z", truncated7z.substr(0, truncated7z.size() / 2));
  WriteFile(dir / "cut.zip", ReadFile(dir / "b.zip").substr(0, 60));
  const struct {
    std::string archive;
    std::vector<std::string> more;  // options before it (-eN), FILESPECs after it
    int code;
    Members rows;
    const char* says;
  } cases[] = {
      {"b.zip", {}, 0, {{"README.TXT", "7"}, {"bell?.txt", std::to_string(text.size())}, {"readme.txt", "7"}}, "3 members"},
      {"b.zip", {"README.TXT"}, 0, {{"README.TXT", "7"}}, "1 member\n"},  // the exact name alone
      {"b.zip", {"readme.*"}, 0, {{"README.TXT", "7"}, {"readme.txt", "7"}}, ""},  // the DOS match
      {"b.zip", {"-e4", "*.TXT"}, 0, {{"readme.txt", "7"}}, ""},  // the 4th entry, the directory counted
      {"b.zip", {"docs/"}, 11, {}, "No member of b.zip matches."},  // a directory is no member
      {"a.tar", {"docs/README.TXT"}, 0, {{"docs/README.TXT", "7"}}, ""},
      {"a.tar", {"docs"}, 11, {}, "No member of a.tar matches."},
      {"cut.7z", {}, 3, {}, "cut.7z: damaged archive"},
      {"cut.zip", {}, 3, {}, "cut.zip: "},
      {"none.7z", {}, 9, {}, "none.7z: cannot be found or opened"},
  };
  for (const auto& c : cases) {
    ScratchDir out;
    std::vector<std::string> args = {"-l"};
    for (const std::string& a : c.more)
      if (a[0] == '-') args.push_back(a);
    args.push_back(dir / c.archive);
    for (const std::string& a : c.more)
      if (a[0] != '-') args.push_back(a);
    args.push_back(out.path + "/");
    RunResult run = Unzip(args);
    EXPECT_EQ(run.code, c.code) << c.archive << "\n" << run.out;
    EXPECT_EQ(ListedMembers(run.out), c.rows) << c.archive << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    EXPECT_TRUE(ListDir(out.path).empty());  // a listing writes nothing
  }
}

// A full disk is exit code 50 and leaves no file; BROVALE_FORMATS unset
// leaves every other format to the ZIP reader, which refuses it as before.
TEST_F(AllFormats, FullDiskAndFormatsUnset) {
  ScratchDir dir, out;
  WriteFile(dir / "big.txt", std::string(200000, 'x'));
  ASSERT_TRUE(Shell("cd " + dir.path + " && 7zz a a.7z big.txt"));
  RunResult full = Unzip({"-o", dir / "a.7z", out.path + "/"}, 100000);
  EXPECT_EQ(full.code, 50) << full.out;
  EXPECT_TRUE(ListDir(out.path).empty());

  unsetenv("BROVALE_FORMATS");
  RunResult zipOnly = Unzip({"-t", dir / "a.7z"});
  EXPECT_EQ(zipOnly.code, 3);
  EXPECT_EQ(zipOnly.out, "a.7z: not a zip archive\n");
  setenv("BROVALE_FORMATS", "7z,sit", 1);
  EXPECT_EQ(Unzip({"-t", dir / "a.7z"}).code, 10);
}

}  // namespace
