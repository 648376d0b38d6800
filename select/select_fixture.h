// A board for the search tests: area directories under a scratch directory,
// FLSEARCH.CTL beside them, and the zipfile prompt run against a scripted caller.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "call/call.h"
#include "call/settings.h"
#include "select/search.h"
#include "select/zipname.h"
#include "zip/ziptest.h"

class SelectTest : public ziptest::ZipCallerTest {
 protected:
  void SetUp() override {
    ziptest::ZipCallerTest::SetUp();
    BbsDir = (dir_ + "/").c_str();
    CommandLineDir = false;
    CommandLineParam = "";
    NoZipYet = false;
    SecurityLevel = 50;
    ZipName = "OLD.ZIP";
  }

  // The area's directory as FLSEARCH.CTL names it.
  std::string AreaPath(const std::string& area) { return dir_ + "/" + area; }
  // The area's directory as the door holds it once read: upper case, backslash.
  std::string AreaDirOf(const std::string& area) {
    std::string s = AreaPath(area) + "\\";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  void AddFile(const std::string& area, const std::string& name, const std::string& bytes = ziptest::Archive({})) {
    mkdir(AreaPath(area).c_str(), 0755);
    ziptest::WriteFile(AreaPath(area) + "/" + name, bytes);
  }
  void AreaList(const std::string& text) { ziptest::WriteFile(dir_ + "/FLSEARCH.CTL", text); }

  // Runs the zipfile prompt with the caller's keys; true when the call ended.
  bool Prompt(const std::vector<ziptest::DialogueLine::Step>& steps) {
    caller.Script(steps);
    return EndsProcess([] { EnterZipName(); });
  }

  // What the caller sees for the listing of a zipfile holding the members.
  static std::vector<std::string> Listing(const std::string& name, const std::vector<std::string>& members = {}) {
    std::vector<std::string> lines = {
        "", "Displaying contents of " + name + ": ", "", "Press S to Stop, P to Pause.", "",
        "  Length   Method    Size   Att   CRC-32     Date    Time    Name",
        " -------  --------  ------  ---  --------  --------  -----  ------"};
    for (const std::string& m : members)
      lines.push_back("       0   Stored        0  --w  00000000  00-00-80  00:00  " + m);
    lines.push_back(" -------            ------                                  ------");
    std::string count = std::to_string(members.size());
    lines.push_back("       0                 0" + std::string(40 - count.size(), ' ') + count);
    lines.push_back("");
    return lines;
  }
  static std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};
