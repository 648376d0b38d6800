// brovale-unzip on ARJ, ARC and PAK archives that Debian's arj and arc make
// here: extracted as those programs extract them, tested, and refused with
// the zipfile codes of the same meaning when damaged, garbled or split.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/brovale_archivers.h"

namespace {

// Checks brovale-unzip against archives that the installed arj and arc programs make on the spot.
// The fixture fills a scratch directory with four inputs, and each test packs them there through
// the shell, then runs the extractor on the results. One test compares its output with what the
// packing program itself extracts; the other spoils archives and checks exit code, message and an
// empty destination. BROVALE_FORMATS is set for the length of a test, and where either tool is
// absent the tests skip.
struct DosFormats : ::testing::Test {
  void SetUp() override {
    if (std::system("command -v arj >/dev/null && command -v arc >/dev/null") != 0) {
      GTEST_SKIP() << "arj and arc are not installed";
    }
    setenv("BROVALE_FORMATS", "arj,arc,zoo", 1);
    std::string text, bytes;
    // The numbers go 0, 37, 74 and so on, repeating after 1000 lines, so the text holds four equal
    // rounds to compress.
    for (int i = 0; i < 4000; i++) text += "Line " + std::to_string(i * 37 % 1000) + " of a text member.\r\n";
    // % and / bind tighter than ^: each run of 256 bytes holds every byte value once, XORed with
    // the run's number, so byte 256 is 0 ^ 1 = 1.
    for (int i = 0; i < 60000; i++) bytes += static_cast<char>(i * 7919 % 256 ^ i / 256);
    WriteFile(dir / "README.TXT", "Read me.\r\n");
    WriteFile(dir / "LONG.TXT", text);
    WriteFile(dir / "BYTES.BIN", bytes);
    WriteFile(dir / "EMPTY.DAT", "");
  }
  void TearDown() override { unsetenv("BROVALE_FORMATS"); }
  bool Shell(const std::string& command) {
    // The cd takes effect in the child shell alone, so every call starts from dir again.
    return std::system(("cd " + dir.path + " && " + command + " >/dev/null 2>&1").c_str()) == 0;
  }
  RunResult Unzip(const std::vector<std::string>& args) { return RunArchiver("brovale-unzip", args); }
  ScratchDir dir;
  // The leading space lets this be appended straight to a make command.
  const std::string files = " README.TXT LONG.TXT BYTES.BIN EMPTY.DAT";
};

TEST_F(DosFormats, ExtractsAndTestsAsItsPeerDoes) {
  const struct {
    const char* archive;
    const char* make;
    const char* peer;  // extracts into the current directory
  } cases[] = {
      {"M1.ARJ", "arj a -m1 -y M1.ARJ", "arj e -y ../M1.ARJ"},
      {"M3.ARJ", "arj a -m3 -y M3.ARJ", "arj e -y ../M3.ARJ"},
      {"M4.ARJ", "arj a -m4 -y M4.ARJ", "arj e -y ../M4.ARJ"},
      {"A.ARC", "arc aw A.ARC", "arc xw ../A.ARC"},
      {"Q.PAK", "arc awq Q.PAK", "arc xw ../Q.PAK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    ASSERT_TRUE(Shell(std::string(c.make) + files));
    // The peer's directory lies inside dir, which is why its commands reach the archive through
    // "../".
    ASSERT_TRUE(Shell(std::string("mkdir peer-") + c.archive + " && cd peer-" + c.archive + " && " + c.peer));
    ScratchDir ours;
    RunResult run = Unzip({"-o", "-jhsr", dir / c.archive, ours.path + "/"});
    EXPECT_EQ(run.code, 0) << run.out;
    std::vector<std::string> names = ListDir(ours.path);
    // The loop below visits only names that were extracted, so this count is what catches a
    // missing one.
    EXPECT_EQ(names.size(), 4u) << run.out;
    for (const std::string& name : names) {
      EXPECT_EQ(ReadFile(ours.path + "/" + name), ReadFile(dir / ("peer-" + std::string(c.archive) + "/" + name)))
          << name;
    }
    RunResult test = Unzip({"-t", dir / c.archive});
    EXPECT_EQ(test.code, 0) << test.out;
    EXPECT_NE(test.out.find("No errors: 4 members tested."), std::string::npos) << test.out;
  }
}

TEST_F(DosFormats, FaultsAndTheirCodes) {
  ASSERT_TRUE(Shell("arj a -m1 -y GOOD.ARJ LONG.TXT && arj a -gsecret -y GARBLED.ARJ LONG.TXT && "
                    "arj a -m0 -v20k -y SPLIT.ARJ BYTES.BIN && arc aw GOOD.ARC LONG.TXT"));
  // A byte of compressed data changed: the header CRCs still hold.
  for (const char* name : {"GOOD.ARJ", "GOOD.ARC"}) {
    std::string damaged = ReadFile(dir / name);
    // Flipping one bit keeps the archive's length and layout.
    damaged[damaged.size() - 200] ^= 0x10;
    WriteFile(dir / (std::string("BAD") + name), damaged);
  }
  // PAK's crushing, which is listed but not decoded: the method byte made 10.
  std::string crushed = ReadFile(dir / "GOOD.ARC");
  crushed[1] = 10;
  WriteFile(dir / "CRUSHED.PAK", crushed);
  std::string cut = ReadFile(dir / "GOOD.ARJ");
  WriteFile(dir / "CUT.ARJ", cut.substr(0, cut.size() / 2));
  const struct {
    const char* archive;
    int code;
    const char* says;
  } cases[] = {
      {"BADGOOD.ARJ", 1, "LONG.TXT"},
      {"BADGOOD.ARC", 1, "LONG.TXT"},
      {"GARBLED.ARJ", 82, "encrypted"},
      {"SPLIT.ARJ", 3, "one volume of a multi-volume archive"},
      {"CUT.ARJ", 3, "damaged"},
      {"CRUSHED.PAK", 81, "unsupported method"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    for (bool test : {true, false}) {
      ScratchDir out;
      RunResult run = test ? Unzip({"-t", dir / c.archive}) : Unzip({"-o", dir / c.archive, out.path + "/"});
      EXPECT_EQ(run.code, c.code) << run.out;
      EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
      // This has force for the -o run; -t is never given the directory.
      EXPECT_TRUE(ListDir(out.path).empty()) << run.out;
    }
  }
}

}  // namespace
