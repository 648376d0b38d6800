// Test support for the member actions: a scripted caller, a temporary board
// (work, extract and area directories) and stand-in archivers written as
// small shell scripts.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "call/call.h"
#include "call/settings.h"
#include "host/line.h"
#include "host/testing.h"
#include "host/system.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "members/archiver.h"
#include "members/process.h"
#include "select/search.h"
#include "select/zipname.h"
#include "zip/centraldir.h"

// The scripted line with keys the caller types only once the door waits:
// each key of `later` arrives after the door has idled at least one tick, so
// CheckPause's look at typed-ahead keys does not take it. Keys in the inner
// line's `input` are typed ahead.
class WaitingCaller : public FossilDriver {
 public:
  explicit WaitingCaller(ScriptedLine* line) : line_(line) {}
  std::string later;

  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if ((function == kFossilReceive || function == kFossilStatus) && line_->input.empty() && !later.empty() &&
        HostTicks() != released_) {
      line_->input += later[0];
      later.erase(0, 1);
      released_ = HostTicks();
    }
    return line_->Call(function, al, port);
  }
  void Typed() { released_ = HostTicks(); }

 private:
  ScriptedLine* line_;
  int32_t released_ = 0;
};

class MemberTest : public ::testing::Test {
 protected:
  ScriptedLine line;
  WaitingCaller caller{&line};
  // Keys the caller types at the door's next waits.
  void Keys(const std::string& keys) {
    caller.later = keys;
    caller.Typed();
  }
  std::string root, work, extract, area;

  void SetUp() override {
    char templ[] = "/tmp/brovale-members-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root = templ;
    work = root + "/work/";
    extract = root + "/extract/";
    area = root + "/area/";
    for (const std::string& d : {work, extract, area}) mkdir(d.c_str(), 0755);
    WorkDir = work.c_str();
    ExtractDir = extract.c_str();
    ZipName = "FILE.ZIP";
    ZipPath = (area + "FILE.ZIP").c_str();
    MemberName = "";
    MemberFile = "";
    LastDosError = 0;
    LastExitCode = 0;
    // A dialogue that waits for more keys than scripted ends by the inactivity
    // limit on the fake clock, and an unexpected end of the process fails loudly.
    line.hangUpWhenIdle = false;
    HostFakeTicks(true);
    HostSetTicks(1000);
    HostSetProcessEndForTest([] {
      std::fprintf(stderr, "the door ended the process unexpectedly (code %d)\n", AbortCode);
      std::abort();
    });
    HostSetFossilDriver(&caller);
    RemoteActive = true;
    Graphics = 0;
    LinesPerPage = 23;
    MinutesAllowed = 60;
    StartCallClock();
    PkunzipPath = Script("unzip", "exit 0").c_str();
    PkzipPath = Script("zip", "exit 0").c_str();
  }
  void TearDown() override {
    RemoteActive = false;
    HostSetFossilDriver(nullptr);
    HostSetProcessEndForTest(nullptr);
    HostFakeTicks(false);
    std::string cmd = "rm -rf '" + root + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // A stand-in program in the board's root: a shell script.
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = root + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  // A stand-in archiver that writes its arguments, one a line, to ARGS.name and exits with code.
  void Archiver(const std::string& name, int code, const std::string& more = "") {
    std::string path = Script(name, "for a in \"$@\"; do echo \"$a\"; done > \"" + root + "/ARGS." + name +
                                        "\"\n" + more + "\nexit " + std::to_string(code));
    (name == "zip" ? PkzipPath : PkunzipPath) = path.c_str();
  }
  void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
  // What the caller received since the last call.
  std::string Sent() {
    std::string s = line.sent;
    line.sent.clear();
    return s;
  }
};

// count "\b \b" triples.
inline std::string Erase(int count) {
  std::string s;
  for (int i = 0; i < count; i++) s += "\b \b";
  return s;
}

// A central-directory entry for ZipWithEntries.
struct FakeEntry {
  std::string name;
  uint32_t size = 0;
  uint16_t internalAttributes = 0;
  uint16_t date = 0x5A21, time = 0x6000;  // 01-01-25 12:00
};

// A zipfile holding only a central directory and its end record: all that the
// directory walk reads. The directory starts at offset 0.
inline std::string ZipWithEntries(std::initializer_list<FakeEntry> entries) {
  std::string z;
  auto u16 = [&z](uint32_t v) { z += char(v & 0xFF); z += char((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  for (const FakeEntry& e : entries) {
    u32(0x02014B50);  // signature
    u16(20);          // version made by
    u16(20);          // version needed
    u16(0);           // flags
    u16(0);           // method: stored
    u16(e.time);
    u16(e.date);
    u32(0);           // CRC-32
    u32(e.size);      // compressed size
    u32(e.size);      // uncompressed size
    u16(static_cast<uint32_t>(e.name.size()));
    u16(0);           // extra field length
    u16(0);           // comment length
    u16(0);           // disk number start
    u16(e.internalAttributes);
    u32(0);           // external attributes
    u32(0);           // local header offset
    z += e.name;
  }
  uint32_t dirSize = static_cast<uint32_t>(z.size());
  u32(0x06054B50);  // end record
  u16(0);
  u16(0);
  u16(static_cast<uint32_t>(entries.size()));
  u16(static_cast<uint32_t>(entries.size()));
  u32(dirSize);
  u32(0);  // central directory offset
  u16(0);  // comment length
  return z;
}
