// End-to-end tests of brovale-unzip: the real program on archives built here
// and on the public corpus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <lzma.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/brovale_archivers.h"
#include "tools/decode.h"
#include "tools/legacy/legacy.h"

namespace {

RunResult Unzip(const std::vector<std::string>& args, long fileSizeLimit = 0) {
  return RunArchiver("brovale-unzip", args, fileSizeLimit);
}

// Member lines of a -t report: the outcome column of each, joined by "|".
std::string Outcomes(const std::string& report) {
  std::istringstream in(report);
  std::string line, joined;
  while (std::getline(in, line)) {
    if (line.rfind("  ", 0) != 0 || line.size() < 53) continue;
    if (!joined.empty()) joined += "|";
    joined += line.substr(53);
  }
  return joined;
}

TEST(UnzipHostile, NothingLandsButSoundOutput) {
  RawMember link = Stored("evil/link", "/etc/passwd");
  link.madeBy = 3 << 8 | 30;              // made on Unix ...
  link.externalAttr = 0120777u << 16;     // ... as a symbolic link
  RawMember storedBad = Stored("stored.txt", "stored text");
  storedBad.crc ^= 1;
  RawMember deflatedBad = Deflated("deflated.txt", std::string(5000, 'd'));
  deflatedBad.crc ^= 0x80000000u;
  RawMember bomb = Deflated("bomb.txt", std::string(100000, 'b'));
  bomb.uncompressedSize = 1000;           // inflates a hundred times past its declared size
  RawMember big = Deflated("big.txt", "tiny");
  big.uncompressedSize = 0xfffffffeu;     // declares 4 GB (all ones would mean zip64)
  RawMember shared = Stored("second.txt", "shared data");
  shared.sharesDataOf = 0;                // points at the first member's record

  struct Case {
    const char* what;
    std::vector<RawMember> members;
    int code;
    std::vector<std::string> left;  // what the destination holds afterwards
  } cases[] = {
      {"parent reference", {Stored("../x", "1")}, 0, {"x"}},
      {"absolute path", {Stored("/x", "2")}, 0, {"x"}},
      {"backslash parents", {Stored("a\\..\\..\\x", "3")}, 0, {"x"}},
      {"symbolic link", {link}, 0, {"link"}},
      {"empty name", {Stored("", "4")}, 3, {}},
      {"dot-dot as last component", {Stored("a/..", "5")}, 3, {}},
      {"overlapping entries", {Stored("first.txt", "shared data"), shared}, 3, {}},
      {"stored CRC error", {storedBad, Stored("good.txt", "good")}, 1, {"good.txt"}},
      {"deflated CRC error", {deflatedBad}, 1, {}},
      {"output past declared size", {bomb}, 1, {}},
      {"directory entry", {Stored("dir/", "")}, 0, {}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    mkdir((dir / "out").c_str(), 0755);
    WriteFile(dir / "H.ZIP", BuildZip(c.members));
    RunResult r = Unzip({"-o", "-jhsr", dir / "H.ZIP", dir / "out/"});
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
    EXPECT_EQ(ListDir(dir / "out"), c.left) << c.what;
    for (const std::string& name : c.left) {
      struct stat st;
      ASSERT_EQ(lstat((dir / "out/" + name).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
    }
  }

  // The symbolic link's member holds its text, written as a plain file.
  ScratchDir dir;
  WriteFile(dir / "L.ZIP", BuildZip({link}));
  ASSERT_EQ(Unzip({"-o", dir / "L.ZIP", dir.path}).code, 0);
  EXPECT_EQ(ReadFile(dir / "link"), "/etc/passwd");

  // A declared 4 GB fails at once on a smaller disk, and its test finds it short.
  ScratchDir big4;
  WriteFile(big4 / "B.ZIP", BuildZip({big}));
  struct statvfs fs;
  ASSERT_EQ(statvfs(big4.path.c_str(), &fs), 0);
  bool fits = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize >= 0xffffffffull;
  EXPECT_EQ(Unzip({"-o", big4 / "B.ZIP", big4.path}).code, fits ? 1 : 50);
  EXPECT_EQ(ListDir(big4.path), std::vector<std::string>{"B.ZIP"});
  EXPECT_EQ(Unzip({"-t", big4 / "B.ZIP"}).code, 1);
}

// Deflate members are inflated whole up to a bound and streamed past it; both
// ways check the CRC, stop at the declared size and reject corrupt data alike.
TEST(UnzipHostile, DeflateGuardOnBothPaths) {
  std::string small;
  for (int i = 0; small.size() < 100000; i++) small += "line " + std::to_string(i) + "\r\n";
  std::string large;
  while (large.size() <= kWholeDeflateMost) large += small;
  for (const std::string* text : {&small, &large}) {
    RawMember sound = Deflated("M.TXT", *text);
    RawMember crc = sound;
    crc.crc ^= 1;
    RawMember shorter = sound;
    shorter.uncompressedSize -= 1;  // the data runs one byte past the declared size
    RawMember longer = sound;
    longer.uncompressedSize += 1;
    RawMember cut = sound;
    cut.data.resize(cut.data.size() / 2);
    struct Case {
      const char* what;
      const RawMember& member;
      int code;
      const char* outcome;
    } cases[] = {
        {"sound", sound, 0, "OK"},
        {"CRC flipped", crc, 1, "CRC error"},
        {"declared a byte short", shorter, 1, "wrong size"},
        {"declared a byte long", longer, 1, "wrong size"},
        {"data cut in half", cut, 1, "bad compressed data"},
    };
    for (const Case& c : cases) {
      ScratchDir dir;
      WriteFile(dir / "D.ZIP", BuildZip({c.member}));
      RunResult r = Unzip({"-t", dir / "D.ZIP"});
      EXPECT_EQ(r.code, c.code) << c.what << ", " << text->size() << " bytes\n" << r.out;
      EXPECT_EQ(Outcomes(r.out), c.outcome) << c.what << ", " << text->size() << " bytes";
    }
  }
}

// A member that would be inflated whole streams instead when the memory to
// hold it is not there. (A sanitizer's own mappings do not fit such a limit.)
TEST(UnzipHostile, WholeMemberStreamsWhenMemoryIsShort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits and the sanitizer do not mix";
#endif
  std::string text;
  for (int i = 0; text.size() < (48u << 20); i++) text += "line " + std::to_string(i) + "\r\n";
  ScratchDir dir;
  WriteFile(dir / "M.ZIP", BuildZip({Deflated("M.TXT", text)}));
  const char* build = getenv("BROVALE_BUILD_DIR");
  std::string program = std::string(build ? build : BROVALE_ARCHIVER_BUILD_DIR) + "/brovale-unzip";
  // 40 MB of address space: enough to stream, too little to hold 48 MiB.
  std::string cmd = "ulimit -v 40000; exec '" + program + "' -t '" + dir / "M.ZIP" + "' > /dev/null";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

// A link already in the destination is replaced, never followed.
TEST(UnzipHostile, ExistingLinkIsReplacedNotFollowed) {
  ScratchDir dir;
  mkdir((dir / "out").c_str(), 0755);
  WriteFile(dir / "outside", "keep me");
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "out/x").c_str()), 0);
  WriteFile(dir / "A.ZIP", BuildZip({Stored("x", "member")}));
  ASSERT_EQ(Unzip({"-o", dir / "A.ZIP", dir / "out"}).code, 0);
  EXPECT_EQ(ReadFile(dir / "outside"), "keep me");
  struct stat st;
  ASSERT_EQ(lstat((dir / "out/x").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(dir / "out/x"), "member");
}

// A deflated member of megabytes zero bytes, compressed some hundred to one.
RawMember Zeros(const std::string& name, int megabytes) {
  std::string zeros(1 << 20, '\0'), packed(1 << 16, '\0');
  RawMember m = Stored(name, "");
  m.method = 8;
  m.crc = 0;
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  for (int i = 0; i < megabytes; i++) {
    m.crc = static_cast<uint32_t>(crc32(m.crc, reinterpret_cast<const Bytef*>(zeros.data()), 1 << 20));
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = 1 << 20;
    int flush = i + 1 == megabytes ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(packed.data());
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, flush);
      m.data.append(packed.data(), packed.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  m.uncompressedSize = static_cast<uint64_t>(megabytes) << 20;
  return m;
}

// The memory of a run does not follow the sizes an archive declares: a 64 KB
// upload holding a sound 64 MiB member is tested and extracted in a few MiB.
// (A sanitizer's shadow memory is counted as resident, so there it skips.)
TEST(UnzipHostile, MemoryStaysSmallWhateverTheMemberDeclares) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory is resident too";
#endif
  ScratchDir dir;
  WriteFile(dir / "BIG.ZIP", BuildZip({Zeros("BIG.TXT", 64)}));
  mkdir((dir / "out").c_str(), 0755);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-t", dir / "BIG.ZIP"}, {"-o", dir / "BIG.ZIP", dir / "out"}}) {
    RunResult r = Unzip(args);
    EXPECT_EQ(r.code, 0) << args[0] << "\n" << r.out;
    EXPECT_LT(r.peakKb, 16 * 1024) << args[0];
  }
  struct stat st;
  ASSERT_EQ(stat((dir / "out/BIG.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 64 << 20);
}

// An LZMA member as ZIP holds it (version, properties length, properties,
// raw stream) whose properties declare a dictionary of dictionary bytes.
RawMember LzmaDeclaring(const std::string& name, const std::string& text, uint32_t dictionary) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 1);
  options.dict_size = 1 << 16;
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream z = LZMA_STREAM_INIT;
  std::string packed(text.size() + 4096, '\0');
  EXPECT_EQ(lzma_raw_encoder(&z, filters), LZMA_OK);
  z.next_in = reinterpret_cast<const uint8_t*>(text.data());
  z.avail_in = text.size();
  z.next_out = reinterpret_cast<uint8_t*>(packed.data());
  z.avail_out = packed.size();
  EXPECT_EQ(lzma_code(&z, LZMA_FINISH), LZMA_STREAM_END);
  packed.resize(z.total_out);
  lzma_end(&z);
  RawMember m = Stored(name, text);
  m.method = 14;
  uint8_t properties = static_cast<uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc);
  m.data = std::string("\x10\x02\x05\x00", 4) + static_cast<char>(properties);
  for (int i = 0; i < 4; i++) m.data += static_cast<char>(dictionary >> (8 * i));
  m.data += packed;
  return m;
}

// A member's declared dictionary costs no more than the member holds: a small
// member that declares 4 GiB is decoded in the memory it needs.
TEST(UnzipHostile, DeclaredDictionaryIsNotTaken) {
  std::string text;
  for (int i = 0; text.size() < 100000; i++) text += "line " + std::to_string(i) + "\r\n";
  ScratchDir dir;
  WriteFile(dir / "L.ZIP", BuildZip({LzmaDeclaring("L.TXT", text, 0xffffffffu)}));
  RunResult r = Unzip({"-t", dir / "L.ZIP"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Outcomes(r.out), "OK");
}

// Stopped by a signal while it writes a member, the program leaves nothing in
// the destination: the door stops an archiver whose caller has hung up.
// Whether the process holds a file open that has no name (made with O_TMPFILE).
bool WritesAnUnnamedFile(pid_t pid) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : ListDir(fds)) {
    char target[4096];
    ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)).find(" (deleted)") != std::string::npos) return true;
  }
  return false;
}

// An archiver stopped or killed while a member is being written leaves no
// file behind, not even under a temporary name: the member has none until it
// is whole.
TEST(UnzipHostile, StopOrKillWhileWritingLeavesNoName) {
  ScratchDir dir;
  mkdir((dir / "out").c_str(), 0755);
  WriteFile(dir / "Z.ZIP", BuildZip({Zeros("ZEROS.BIN", 256)}));
  std::string program = std::string(BROVALE_ARCHIVER_BUILD_DIR) + "/brovale-unzip";
  for (int sig : {SIGTERM, SIGHUP, SIGKILL}) {
    pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      execl(program.c_str(), program.c_str(), "-o", (dir / "Z.ZIP").c_str(), (dir / "out").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Once the member's file is open, the signal.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!WritesAnUnnamedFile(pid) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(WritesAnUnnamedFile(pid)) << sig;
    EXPECT_EQ(ListDir(dir / "out"), std::vector<std::string>{}) << sig;
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_EQ(ListDir(dir / "out"), std::vector<std::string>{}) << sig;
  }
}

// An end record: one entry of size bytes at offset, and the comment length.
std::string EndRecord(uint32_t size, uint32_t offset, uint16_t commentLength) {
  std::string r = {'P', 'K', 5, 6, 0, 0, 0, 0};  // signature, this disk, directory's disk
  for (uint32_t v : {1u, 1u}) r += {static_cast<char>(v), 0};  // entries here, entries in all
  for (uint32_t v : {size, offset})
    for (int i = 0; i < 4; i++) r += static_cast<char>(v >> (8 * i));
  r += {static_cast<char>(commentLength & 0xff), static_cast<char>(commentLength >> 8)};
  return r;
}

// Two end records: the earlier one's comment reaches exactly to the end of
// the file, the last one's runs past it. The door's backward scan takes the
// last one and lists FILE; the archiver must act on that same directory.
TEST(UnzipHostile, ActsOnTheDirectoryTheDoorLists) {
  std::string zip = BuildZip({Stored("file", "ABCD"), Stored("FILE", "X")});
  uint32_t directory = static_cast<uint32_t>(zip.size() - 22 - 2 * 50);  // two 50-byte entries
  std::string crafted = zip.substr(0, directory)              // both local records
                        + zip.substr(directory, 50)             // central entry of file
                        + EndRecord(50, directory, 50 + 22)     // its end record; comment to EOF
                        + zip.substr(directory + 50, 50)        // central entry of FILE
                        + EndRecord(50, directory + 72, 100);   // the door's; comment past EOF
  ScratchDir dir;
  mkdir((dir / "out").c_str(), 0755);
  WriteFile(dir / "TWO.ZIP", crafted);
  RunResult r = Unzip({"-o", "-jhsr", dir / "TWO.ZIP", dir / "out"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ListDir(dir / "out"), std::vector<std::string>{"FILE"});
  EXPECT_EQ(ReadFile(dir / "out/FILE"), "X");
  // Where the door's record leads nowhere sound, the earlier one still serves.
  crafted[crafted.size() - 22 + 16] ^= 0x40;
  WriteFile(dir / "TWO.ZIP", crafted);
  EXPECT_EQ(Outcomes(Unzip({"-t", dir / "TWO.ZIP"}).out), "OK");
  EXPECT_NE(Unzip({"-t", dir / "TWO.ZIP"}).out.find("file"), std::string::npos);
}

TEST(UnzipCommandLine, ExitCodes) {
  ScratchDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({Stored("-README.TXT", "dash"), Stored("XREADME.TXT", "x"),
                                     Stored("docs/Other.txt", "other")}));
  WriteFile(dir / "NOTZIP.ZIP", "this is not an archive at all, just text");
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"-t", dir / "A.ZIP"}, 0},
      {{"-t", dir / "a.zip", "?readme.txt"}, 0},       // case-insensitive path and name
      {{"-t", dir / "A", "DOCS\\OTHER.TXT"}, 0},         // .ZIP supplied, "\" matches "/"
      {{"-t", dir / "A.ZIP", "NOPE.TXT"}, 11},
      {{"-t", dir / "MISSING.ZIP"}, 9},
      {{"-t", dir / "NOTZIP.ZIP"}, 3},
      {{"-x", dir / "A.ZIP"}, 10},                       // unknown option
      {{"-o"}, 10},                                      // no ZIPFILE
      {{"-o", dir / "A.ZIP", dir / "nowhere/"}, 10},     // destination missing
  };
  for (const Case& c : cases) {
    RunResult r = Unzip(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back() << "\n" << r.out;
  }
  // ?README.TXT extracts both members it matches, flat.
  mkdir((dir / "w").c_str(), 0755);
  EXPECT_EQ(Unzip({"-o", "-jhsr", dir / "A.ZIP", "?README.TXT", dir / "W"}).code, 0);
  EXPECT_EQ(ListDir(dir / "w"), (std::vector<std::string>{"-README.TXT", "XREADME.TXT"}));
  // Without -o an existing file is kept and the run fails.
  WriteFile(dir / "w/XREADME.TXT", "mine");
  EXPECT_EQ(Unzip({dir / "A.ZIP", "XREADME.TXT", dir / "w"}).code, 80);
  EXPECT_EQ(ReadFile(dir / "w/XREADME.TXT"), "mine");
  // The drive mapping of the door's paths.
  setenv("BROVALE_DRIVE_Q", dir.path.c_str(), 1);
  EXPECT_EQ(Unzip({"-t", "Q:\\A.ZIP", "DOCS/OTHER.TXT"}).code, 0);
  unsetenv("BROVALE_DRIVE_Q");
}

// A FILESPEC that is some member's stored name selects that member alone; the
// DOS match without regard to case is left for names that no member holds.
TEST(UnzipCommandLine, ExactNameSelectsOnlyItself) {
  ScratchDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({Stored("README.TXT", "1"), Stored("readme.txt", "2"),
                                     Stored("ReadMe.Txt", "3"), Stored("docs/readme.txt", "4"),
                                     Stored("-", "5"), Stored("x", "6")}));
  struct Case {
    const char* filespec;
    std::vector<std::string> left;
  } cases[] = {
      {"README.TXT", {"README.TXT"}},                            // exact: case variants stay out
      {"readme.txt", {"readme.txt"}},
      {"docs/readme.txt", {"readme.txt"}},                       // the path is part of the name
      {"Readme.txt", {"README.TXT", "ReadMe.Txt", "readme.txt"}},  // no exact entry: DOS match
      {"-", {"-"}},
      {"?", {"-", "x"}},                                         // a wildcard keeps matching
  };
  for (const Case& c : cases) {
    ScratchDir out;
    RunResult r = Unzip({"-o", "-jhsr", dir / "A.ZIP", c.filespec, out.path + "/"});
    EXPECT_EQ(r.code, 0) << c.filespec << "\n" << r.out;
    EXPECT_EQ(ListDir(out.path), c.left) << c.filespec;
  }
  EXPECT_EQ(Unzip({"-t", dir / "A.ZIP", "ReadMe.Txt"}).out.find("readme.txt"), std::string::npos);
}

// --help and the manual page list every exit code the program gives.
// -eN acts on the Nth entry alone, in the order of the central directory:
// of two members of one name, the one meant, and only if the FILESPECs
// given with it select that entry too.
TEST(UnzipCommandLine, EntryPositionSelectsThatEntryAlone) {
  ScratchDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({Stored("README.TXT", "first"), Stored("README.TXT", "second"),
                                     Stored("x", "third")}));
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> filespecs;
    int code;
    std::string extracted;  // README.TXT's text afterwards, or x's
  } cases[] = {
      {{"-e1"}, {"README.TXT"}, 0, "first"},
      {{"-e2"}, {"README.TXT"}, 0, "second"},
      {{"-oe2"}, {}, 0, "second"},            // in one word with other options, no FILESPEC
      {{"-e3"}, {"?"}, 0, "third"},
      {{"-e3"}, {"README.TXT"}, 11, ""},      // the FILESPEC names another entry
      {{"-e4"}, {}, 11, ""},                  // past the last entry
      {{"-e"}, {}, 10, ""},
      {{"-e0"}, {}, 10, ""},
      {{"-e2x"}, {}, 10, ""},
      {{"-e99999999999999999999999"}, {}, 10, ""},
  };
  for (const Case& c : cases) {
    ScratchDir out;
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "-o");
    args.push_back(dir / "A.ZIP");
    args.insert(args.end(), c.filespecs.begin(), c.filespecs.end());
    args.push_back(out.path + "/");
    RunResult r = Unzip(args);
    std::string what = c.options[0];
    EXPECT_EQ(r.code, c.code) << what << "\n" << r.out;
    std::vector<std::string> left = ListDir(out.path);
    EXPECT_EQ(left.size(), c.extracted.empty() ? 0u : 1u) << what;
    if (left.size() == 1) {
      EXPECT_EQ(ReadFile(out / left[0]), c.extracted) << what;
    }
  }
  RunResult test = Unzip({"-t", "-e2", dir / "A.ZIP"});
  EXPECT_EQ(test.code, 0);
  EXPECT_EQ(Outcomes(test.out), "OK");
}

TEST(UnzipCommandLine, HelpAndManualListEveryExitCode) {
  RunResult help = Unzip({"--help"});
  EXPECT_EQ(help.code, 0);
  std::string manual = ReadFile(std::string(BROVALE_ARCHIVER_SOURCE_DIR) + "/docs/man/brovale-unzip.1");
  std::string exitStatus = manual.substr(manual.find(".SH EXIT STATUS"));
  for (int code : {0, 1, 3, 4, 9, 10, 11, 50, 80, 81, 82}) {
    std::string n = std::to_string(code);
    EXPECT_NE(help.out.find((code < 10 ? "   " : "  ") + n + "  "), std::string::npos) << code;
    EXPECT_NE(exitStatus.find(n + " "), std::string::npos) << code;
  }
}

// An extracted file has the member's time and a mode from its read-only
// attribute (unless -j masks r), replaces a file of its name, and nothing
// else is left in the destination.
TEST(UnzipExtract, ModesTimesAndReplacing) {
  mode_t mask = umask(0);
  umask(mask);
  RawMember readOnly = Stored("RO.TXT", "read only");
  readOnly.externalAttr = 0x21;  // archive, read-only
  std::string zip = BuildZip({readOnly, Stored("RW.TXT", "read and write"), Deflated("D.TXT", "deflated")});
  struct tm stamp {};
  stamp.tm_year = 124;  // 1 January 2024, midnight, as BuildZip dates its members
  stamp.tm_mday = 1;
  stamp.tm_isdst = -1;
  time_t when = mktime(&stamp);
  struct {
    std::vector<std::string> options;
    mode_t readOnlyMode;
  } cases[] = {{{"-o"}, 0444}, {{"-o", "-jhsr"}, 0666}};
  for (const auto& c : cases) {
    ScratchDir dir;
    mkdir((dir / "out").c_str(), 0755);
    WriteFile(dir / "A.ZIP", zip);
    WriteFile(dir / "out/RW.TXT", "an older file of the same name");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {dir / "A.ZIP", dir / "out"});
    ASSERT_EQ(Unzip(args).code, 0);
    EXPECT_EQ(ListDir(dir / "out"), (std::vector<std::string>{"D.TXT", "RO.TXT", "RW.TXT"}));
    EXPECT_EQ(ReadFile(dir / "out/RW.TXT"), "read and write");
    EXPECT_EQ(ReadFile(dir / "out/D.TXT"), "deflated");
    for (const char* name : {"RO.TXT", "RW.TXT", "D.TXT"}) {
      struct stat st;
      ASSERT_EQ(stat((dir / "out/" + name).c_str(), &st), 0);
      mode_t expected = std::string(name) == "RO.TXT" ? c.readOnlyMode : 0666;
      EXPECT_EQ(st.st_mode & 07777, expected & ~mask) << name << " " << c.options.size();
      EXPECT_EQ(st.st_mtime, when) << name;
    }
  }
}

TEST(UnzipDiskFull, LeavesNothingBehind) {
  ScratchDir dir;
  mkdir((dir / "out").c_str(), 0755);
  std::string text;
  for (int i = 0; i < 20000; i++) text += "line " + std::to_string(i) + "\r\n";
  WriteFile(dir / "A.ZIP", BuildZip({Deflated("BIG.TXT", text)}));
  RunResult r = Unzip({"-o", dir / "A.ZIP", dir / "out"}, 50000);
  EXPECT_EQ(r.code, 50) << r.out;
  EXPECT_TRUE(ListDir(dir / "out").empty());
}

// The expected outcome of a member of a legacy method: decoded once the
// legacy decoders know it, else unsupported.
std::string Legacy(uint16_t method) { return LegacyMethodSupported(method) ? "OK" : "unsupported method"; }
int LegacyCode(uint16_t method) { return LegacyMethodSupported(method) ? 0 : 81; }

std::string Corpus(const std::string& name) {
  const char* src = getenv("BROVALE_SOURCE_DIR");
  return std::string(src ? src : BROVALE_ARCHIVER_SOURCE_DIR) + "/tests/fixtures/zip-corpus/" + name;
}

TEST(UnzipCorpus, TestReports) {
  struct Case {
    std::string file;
    int code;
    std::string outcomes;  // each member's outcome in directory order; "" for none
  } cases[] = {
      {"libzip/bigzero-zip.zip", 0, "OK"},
      {"libzip/broken.zip", 1, "OK|CRC error|OK|CRC error|bad compressed data|encrypted"},
      {"libzip/encrypt.zip", 82, "encrypted|OK"},
      {"libzip/filename_duplicate.zip", 0, "OK|OK"},
      {"libzip/filename_empty.zip", 0, "OK"},
      {"libzip/gap.zip", 1, "CRC error|OK|OK"},
      {"libzip/incons-cdoffset.zip", 3, "local header missing"},
      {"libzip/incons-central-crc.zip", 1, "CRC error"},      // central CRC disagrees with data
      {"libzip/incons-data.zip", 1, "CRC error"},
      {"libzip/incons-eocd-magic-bad.zip", 3, ""},
      {"libzip/incons-file-count-overflow.zip", 3, ""},
      {"libzip/incons-local-crc.zip", 1, "CRC error"},        // local CRC disagrees with data
      {"libzip/incons-local-filename.zip", 0, "OK"},          // the central name rules
      {"libzip/incons-trailing-garbage.zip", 0, "OK"},
      {"libzip/junk-at-end.zip", 0, "OK|OK|OK"},
      {"libzip/junk-at-start.zip", 0, "OK|OK|OK"},            // offsets counted from the archive
      {"libzip/manyfiles-zip.zip", 0, "OK|OK|OK|OK|OK|OK|OK"},
      {"libzip/multidisk.zip", 0, "OK"},
      {"libzip/streamed-zip64.zip", 0, "OK"},
      {"libzip/streamed.zip", 0, "OK"},
      {"libzip/testbzip2.zip", 0, "OK"},
      {"libzip/testbzip2broken.zip", 1, "bad compressed data"},
      {"libzip/testcomment.zip", 0, "OK|OK|OK|OK"},
      {"libzip/testdir.zip", 0, "OK|OK"},
      {"libzip/testempty.zip", 11, ""},
      {"libzip/testfile-lzma.zip", 0, "OK"},
      {"libzip/testfile-truncated.zip", 3, ""},
      {"libzip/testfile-xz.zip", 0, "OK"},
      {"libzip/testfile-zstd.zip", 0, "OK"},
      {"libzip/zip-in-archive-comment.zip", 0, "OK"},
      {"libzip/zip64-in-archive-comment.zip", 0, "OK"},
      {"libzip/zip64.zip", 0, "OK"},
      {"zip2/aes_archive.zip", 82, "encrypted|encrypted|encrypted|encrypted"},
      {"zip2/comment_garbage.zip", 11, ""},
      {"zip2/data_descriptor.zip", 0, "OK"},
      {"zip2/deflate64.zip", LegacyCode(9), Legacy(9) + "|OK|OK|OK|OK"},
      {"zip2/files_and_dirs.zip", 0, "OK|OK|OK"},
      {"zip2/invalid_offset.zip", 3, ""},
      {"zip2/invalid_offset2.zip", 3, ""},
      {"zip2/legacy_implode.zip", LegacyCode(6), Legacy(6)},
      {"zip2/legacy_reduce.zip", LegacyCode(5), Legacy(5)},
      {"zip2/legacy_shrink.zip", LegacyCode(1), Legacy(1)},
      {"zip2/lzma.zip", 0, "OK"},
      {"zip2/misaligned_comment.zip", 11, ""},
      {"zip2/non_utf8.zip", 0, "OK|OK"},
      {"zip2/raw_deflate64_index_out_of_bounds.zip", 3, "data runs past the archive"},
      {"zip2/symlink.zip", 0, "OK"},
      {"zip2/xz.zip", 0, "OK"},
      {"zip2/zip64_demo.zip", 0, "OK"},
      {"zip2/zip64_magic_in_filename_1.zip", 0, "OK"},
  };
  for (const Case& c : cases) {
    RunResult r = Unzip({"-t", Corpus(c.file)});
    EXPECT_EQ(r.code, c.code) << c.file << "\n" << r.out;
    EXPECT_EQ(Outcomes(r.out), c.outcomes) << c.file;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << c.file;
  }
}

// Every member that both brovale-unzip and Python's zipfile can read comes
// out byte for byte the same.
TEST(UnzipCorpus, ExtractionMatchesPython) {
  ScratchDir work;
  std::string script = work / "dump.py";
  WriteFile(script,
            "import sys, zipfile, os\n"
            "out = sys.argv[2]\n"
            "try:\n"
            "    z = zipfile.ZipFile(sys.argv[1])\n"
            "except Exception:\n"
            "    sys.exit(0)\n"
            "for i, info in enumerate(z.infolist()):\n"
            "    try:\n"
            "        data = z.read(info)\n"
            "    except Exception:\n"
            "        continue\n"
            "    open(os.path.join(out, str(i)), 'wb').write(data)\n"
            "    open(os.path.join(out, str(i) + '.name'), 'wb').write(info.orig_filename.encode('cp437', 'replace') if not info.flag_bits & 0x800 else info.filename.encode())\n");
  const char* files[] = {"libzip/bigzero-zip.zip", "libzip/broken.zip", "libzip/junk-at-start.zip", "libzip/manyfiles-zip.zip", "libzip/streamed-zip64.zip",
                         "libzip/testbzip2.zip", "libzip/testfile-lzma.zip", "libzip/zip64.zip",
                         "zip2/data_descriptor.zip", "zip2/lzma.zip", "zip2/non_utf8.zip",
                         "zip2/zip64_demo.zip", "zip2/files_and_dirs.zip", "libzip/testcomment.zip"};
  int compared = 0;
  for (const char* f : files) {
    ScratchDir py;
    std::string cmd = "python3 '" + script + "' '" + Corpus(f) + "' '" + py.path + "'";
    ASSERT_EQ(system(cmd.c_str()), 0) << f;
    for (const std::string& entry : ListDir(py.path)) {
      if (entry.find('.') != std::string::npos) continue;
      std::string name = ReadFile(py / (entry + ".name"));
      if (name.empty() || name.back() == '/' || name.find_first_of("*?") != std::string::npos) continue;
      ScratchDir out;
      RunResult r = Unzip({"-o", "-jhsr", Corpus(f), name, out.path + "/"});
      ASSERT_EQ(r.code, 0) << f << " " << name << "\n" << r.out;
      std::string flat = name.substr(name.find_last_of('/') + 1);
      EXPECT_EQ(ReadFile(out / flat), ReadFile(py / entry)) << f << " " << name;
      compared++;
    }
  }
  EXPECT_GT(compared, 20);
}

}  // namespace
