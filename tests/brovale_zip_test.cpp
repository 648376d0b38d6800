// End-to-end tests of brovale-zip, checked with brovale-unzip, Info-ZIP unzip
// and Python's zipfile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/brovale_archivers.h"
#include "tools/zipwrite.h"

namespace {

RunResult Zip(const std::vector<std::string>& args, long fileSizeLimit = 0) {
  return RunArchiver("brovale-zip", args, fileSizeLimit);
}

int Shell(const std::string& cmd) { return system(cmd.c_str()); }

// Python's view of an archive: each member's name, text flag and content, one a line.
std::string PythonView(const std::string& zip) {
  ScratchDir d;
  std::string out = d / "view";
  std::string cmd = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                    "assert z.testzip() is None; "
                    "print('\\n'.join('%s %d %r' % (i.filename, i.internal_attr & 1, z.read(i)) for i in z.infolist()))\" '" +
                    zip + "' > '" + out + "'";
  EXPECT_EQ(Shell(cmd), 0) << zip;
  return ReadFile(out);
}

std::string Random(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

TEST(Zip, CreateAddReplaceAndMove) {
  ScratchDir dir;
  mkdir((dir / "work").c_str(), 0755);
  std::string zip = dir / "EXTRACT.ZIP";
  std::string text = "First line\r\nSecond line with \x1b[1mANSI\x1b[0m\r\n";
  std::string binary = Random(70000, 7);

  WriteFile(dir / "work/README.TXT", text);
  ASSERT_EQ(Zip({"-m", zip, dir / "WORK/readme.txt"}).code, 0);  // created; paths case-insensitive
  EXPECT_EQ(ListDir(dir / "work"), std::vector<std::string>{});  // -m removed the file
  std::string first = ReadFile(zip);

  WriteFile(dir / "work/DATA.BIN", binary);
  ASSERT_EQ(Zip({"-m", zip, dir / "work/D?TA.*"}).code, 0);  // a second member, by wildcard
  std::string two = PythonView(zip);
  EXPECT_EQ(two.find("README.TXT 1 b'First line\\r\\nSecond line with \\x1b[1mANSI\\x1b[0m\\r\\n'\n"
                     "DATA.BIN 0 b'"), 0u) << two;
  // The first member's record is kept byte for byte.
  std::string second = ReadFile(zip);
  size_t record = first.find("PK\x01\x02");
  EXPECT_EQ(second.substr(0, record), first.substr(0, record));

  // A member of the same name in another case is replaced.
  std::string lines;
  for (int i = 0; i < 3000; i++) lines += "replacement line " + std::to_string(i) + "\n";
  WriteFile(dir / "work/readme.txt", lines);
  ASSERT_EQ(Zip({"-m", zip, dir / "work/readme.txt"}).code, 0);
  std::string view = PythonView(zip);
  EXPECT_EQ(view.find("README.TXT"), std::string::npos) << view;
  EXPECT_NE(view.find("readme.txt 1 b'replacement line 0\\n"), std::string::npos) << view;
  EXPECT_NE(view.find("DATA.BIN 0 "), std::string::npos);

  // Info-ZIP reads it, and brovale-unzip gives back the files exactly.
  EXPECT_EQ(Shell("unzip -tqq '" + zip + "'"), 0);
  ASSERT_EQ(RunArchiver("brovale-unzip", {"-o", zip, dir / "work"}).code, 0);
  EXPECT_EQ(ReadFile(dir / "work/DATA.BIN"), binary);
  EXPECT_EQ(ReadFile(dir / "work/readme.txt"), lines);
  // Text was deflated; random data does not shrink, so it was stored.
  EXPECT_EQ(Shell("unzip -v '" + zip + "' | grep -q 'Defl.*readme.txt'"), 0);
  EXPECT_EQ(Shell("unzip -v '" + zip + "' | grep -q 'Stored.*DATA.BIN'"), 0);

  // Two files whose names differ only in case are one member: the first in byte order.
  WriteFile(dir / "work/TWIN.TXT", "upper");
  WriteFile(dir / "work/twin.txt", "lower");
  ASSERT_EQ(Zip({zip, dir / "work/t*"}).code, 0);
  view = PythonView(zip);
  EXPECT_NE(view.find("TWIN.TXT 1 b'upper'"), std::string::npos) << view;
  EXPECT_EQ(view.find("twin.txt"), std::string::npos) << view;
}

// Files past the size held in the run's buffers are deflated between
// mappings: text is deflated, random data stored, and both read back sound.
TEST(Zip, LargeFilesBetweenMappings) {
  ScratchDir dir;
  std::string zip = dir / "EXTRACT.ZIP";
  std::string text;
  for (int i = 0; text.size() <= kWholeFileMost; i++) text += "a long text, line " + std::to_string(i) + "\r\n";
  WriteFile(dir / "TEXT.TXT", text);
  WriteFile(dir / "NOISE.BIN", Random(kWholeFileMost + 1, 5));
  ASSERT_EQ(Zip({zip, dir / "TEXT.TXT", dir / "NOISE.BIN"}).code, 0);
  EXPECT_EQ(Shell("unzip -tqq '" + zip + "'"), 0);
  EXPECT_EQ(Shell("unzip -v '" + zip + "' | grep -q 'Defl.*TEXT.TXT'"), 0);
  EXPECT_EQ(Shell("unzip -v '" + zip + "' | grep -q 'Stored.*NOISE.BIN'"), 0);
  EXPECT_EQ(RunArchiver("brovale-unzip", {"-t", zip}).code, 0);
}

// A file that would be deflated whole streams instead when the memory to
// hold it is not there. (A sanitizer's own mappings do not fit such a limit.)
TEST(Zip, WholeFileStreamsWhenMemoryIsShort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits and the sanitizer do not mix";
#endif
  ScratchDir dir;
  std::string text;
  for (int i = 0; text.size() < (48u << 20); i++) text += "line " + std::to_string(i) + "\r\n";
  WriteFile(dir / "M.TXT", text);
  const char* build = getenv("BROVALE_BUILD_DIR");
  std::string program = std::string(build ? build : BROVALE_ARCHIVER_BUILD_DIR) + "/brovale-zip";
  // 40 MB of address space: enough to stream, too little to hold 48 MiB.
  EXPECT_EQ(Shell("ulimit -v 40000; exec '" + program + "' '" + dir / "M.ZIP" + "' '" + dir / "M.TXT" + "' > /dev/null"), 0);
  EXPECT_EQ(Shell("unzip -tqq '" + dir / "M.ZIP" + "'"), 0);
}

// A large file keeps the fast deflate, and the same archive, with only a
// little private memory: it is deflated between mappings of the file and of
// the archive, never held whole in the run's own memory.
TEST(Zip, LargeFileNeedsNoMemoryOfItsSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "memory limits and the sanitizer do not mix";
#endif
  ScratchDir dir;
  std::string text;
  for (int i = 0; text.size() < (64u << 20); i++) text += "line " + std::to_string(i) + "\r\n";
  text.resize(64u << 20);
  WriteFile(dir / "M.TXT", text);
  text.clear();
  const char* build = getenv("BROVALE_BUILD_DIR");
  std::string program = std::string(build ? build : BROVALE_ARCHIVER_BUILD_DIR) + "/brovale-zip";
  std::string add = "exec '" + program + "' '" + dir / "%s.ZIP" + "' '" + dir / "M.TXT" + "' > /dev/null";
  auto run = [&](const std::string& zip, const std::string& limit) {
    std::string cmd = add;
    cmd.replace(cmd.find("%s"), 2, zip);
    return Shell(limit + cmd);
  };
  ASSERT_EQ(run("FREE", ""), 0);
  // 24 MiB of private memory (RLIMIT_DATA): not enough to hold a third of the file.
  ASSERT_EQ(run("SMALL", "ulimit -d 24576; "), 0);
  EXPECT_EQ(Shell("unzip -tqq '" + dir / "SMALL.ZIP" + "'"), 0);
  EXPECT_TRUE(ReadFile(dir / "SMALL.ZIP") == ReadFile(dir / "FREE.ZIP"));
}

TEST(Zip, ExitCodes) {
  ScratchDir dir;
  WriteFile(dir / "FILE.TXT", "some text");
  WriteFile(dir / "BAD.ZIP", "PK\x03\x04 this is no archive");
  std::string bad = ReadFile(dir / "BAD.ZIP");
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"-m", dir / "BAD.ZIP", dir / "FILE.TXT"}, 3},
      {{"-m", dir / "NEW.ZIP", dir / "NOTHING.*"}, 12},
      {{"-m", dir / "NOWHERE/NEW.ZIP", dir / "FILE.TXT"}, 15},
      {{"-q", dir / "NEW.ZIP", dir / "FILE.TXT"}, 16},
      {{"-m", dir / "NEW.ZIP"}, 16},
  };
  for (const Case& c : cases) {
    RunResult r = Zip(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[1] << "\n" << r.out;
  }
  EXPECT_EQ(ReadFile(dir / "BAD.ZIP"), bad);
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"BAD.ZIP", "FILE.TXT"}));
}

TEST(Zip, FullDiskKeepsTheOldArchive) {
  ScratchDir dir;
  WriteFile(dir / "SMALL.TXT", "small text");
  std::string zip = dir / "EXTRACT.ZIP";
  ASSERT_EQ(Zip({"-m", zip, dir / "SMALL.TXT"}).code, 0);
  std::string before = ReadFile(zip);
  WriteFile(dir / "LARGE.BIN", Random(300000, 3));
  RunResult r = Zip({"-m", zip, dir / "LARGE.BIN"}, 100000);
  EXPECT_EQ(r.code, 14) << r.out;
  EXPECT_EQ(ReadFile(zip), before);
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"EXTRACT.ZIP", "LARGE.BIN"}));
}

}  // namespace
