// The listing of real archives: made at test time by Info-ZIP zip and
// Python's zipfile, and the public corpus.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "call/settings.h"
#include "zip/centraldir.h"
#include "zip/listing.h"
#include "zip/ziptest.h"

namespace {

constexpr size_t kHeadingLines = 7;  // blank, title, blank, keys, blank, column titles, dashes

class ArchivesTest : public ziptest::ZipCallerTest {
 protected:
  std::vector<std::string> List(const std::string& path, const std::string& name) {
    ZipName = name.c_str();
    ZipPath = path.c_str();
    LocateNeeded = true;
    NotZip = false;
    EXPECT_FALSE(EndsProcess([] { ListContents(); })) << path;
    return SentLines();
  }
};

// Member lines, totals dashes and totals as zipfile's own reading of each
// archive says they must be.
TEST_F(ArchivesTest, ListingsMatchTheArchivesOwnReading) {
  const char* source = std::getenv("BROVALE_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string out = ziptest::Shell("python3 '" + std::string(source) + "/zip/make_archives.py' '" + dir_ + "'");
  std::istringstream in(out);
  std::string text, archive;
  std::vector<std::string> expected;
  int archives = 0;
  while (std::getline(in, text)) {
    if (text.starts_with("ARCHIVE ")) {
      archive = text.substr(8);
      expected.clear();
    } else if (text == "END") {
      SCOPED_TRACE(archive);
      std::vector<std::string> got = List(dir_ + "/" + archive, archive);
      ASSERT_GE(got.size(), kHeadingLines + 1);
      EXPECT_EQ(got[1], "Displaying contents of " + archive + ": ");
      EXPECT_EQ(std::vector<std::string>(got.begin() + kHeadingLines, got.end() - 1), expected);
      EXPECT_EQ(got.back(), "");
      archives++;
    } else {
      expected.push_back(text);
    }
  }
  EXPECT_EQ(archives, 4) << out;
}

// Every file of the corpus, archive or not, lists or gives one of the two
// messages, and nothing else.
TEST_F(ArchivesTest, PublicCorpus) {
  const char* source = std::getenv("BROVALE_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string root = std::string(source) + "/tests/fixtures/zip-corpus";
  std::vector<std::string> files;
  for (const char* sub : {"zip2", "libzip"}) {
    DIR* d = opendir((root + "/" + sub).c_str());
    if (!d) continue;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(root + "/" + sub + "/" + e->d_name);
    closedir(d);
  }
  if (files.empty()) GTEST_SKIP() << "no corpus at " << root;
  std::sort(files.begin(), files.end());
  int listed = 0, invalid = 0, damaged = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    // A copy under a short name: the door's paths hold 80 characters.
    ziptest::Shell("cp '" + path + "' '" + dir_ + "/C.ZIP'");
    std::vector<std::string> got = List(dir_ + "/C.ZIP", "C.ZIP");
    ASSERT_GE(got.size(), kHeadingLines + 2);
    size_t i = kHeadingLines;
    while (i < got.size() && got[i].size() >= 60 && !got[i].starts_with(" -------")) i++;  // member lines
    std::vector<std::string> rest(got.begin() + static_cast<long>(i), got.end());
    if (rest.size() == 3 && rest[0].starts_with(" -------")) {
      listed++;
    } else if (rest == std::vector<std::string>{"", "C.ZIP is not a valid Zipfile!", ""}) {
      invalid++;
    } else {
      EXPECT_EQ(rest, (std::vector<std::string>{"", "Error in C.ZIP!", ""}));
      damaged++;
    }
  }
  std::cout << files.size() << " files: " << listed << " listed, " << invalid << " not valid, " << damaged
            << " with an error\n";
}

// One call lists an ARC, a 7z and the ARC again: each walk ends the reader
// the one before it left open as that reader's own format (a sanitizer build
// sees a reader freed as another format's).
TEST_F(ArchivesTest, EachWalkClosesTheLastReaderAsItsOwnFormat) {
  const char* source = std::getenv("BROVALE_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string top(source);
  ziptest::Shell("cp '" + top + "/fuzz/formats.corpus/dos_q.arc' '" + dir_ + "/Q.ARC'");
  ziptest::Shell("cp '" + top + "/tests/fixtures/libarchive/7zip_copy.7z' '" + dir_ + "/C.7Z'");
  char bad[16];
  ASSERT_TRUE(ParseFormats("all", &ArchiveFormats, bad, sizeof bad));
  for (const char* name : {"Q.ARC", "C.7Z", "Q.ARC"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> got = List(dir_ + "/" + name, name);
    ASSERT_GE(got.size(), kHeadingLines + 3);
    EXPECT_TRUE(got[got.size() - 3].starts_with(" -------")) << got[got.size() - 3];
  }
  ArchiveFormats = kZipOnly;
}

}  // namespace
