#include "door/door.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "door/config.h"
#include "line/line_testing.h"
#include "members/process.h"
#include "select/zipname.h"
#include "zip/centraldir.h"

namespace {

const std::string kSignOff = "Brovale 2.5 - a look inside Zipfiles before you download\r\n";

class Door : public CallerTest {
 protected:
  void SetUp() override {
    CallerTest::SetUp();
    ZipName = "TEST.ZIP";
    BoardName = "My Board";
    MemberFile = "";
    RebuildExtract = true;
    NoZipYet = false;
    // The exit handler is the hook in force, as after start-up.
    SavedExitProc = nullptr;
    HostExitProc = ExitHandler;
  }
};

std::string Prompt(int minutes) {
  return "[" + std::to_string(minutes) + " min] <V>iew, <P>rocess, <T>est, <N>ew, <H>elp, <Q>uit: ";
}

const std::string kHelp =
    "\r\n"
    "Descriptions of commands:\r\n"
    "\r\n"
    "<V>iew ....... View the contents of TEST.ZIP\r\n"
    "<P>rocess .... Process the files in TEST.ZIP\r\n"
    "<T>est ....... Test all files in TEST.ZIP\r\n"
    "<N>ew ........ Choose a new Zipfile to view\r\n"
    "<H>elp ....... Display the help you are reading\r\n"
    "<Q>uit ....... Return to My Board\r\n"
    "\r\n";

// A caller who takes a minute over every key.
class SlowLine : public TestLine {
 public:
  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if (function == kFossilReceive) HostSetTicks(HostTicks() + 1092);
    return TestLine::Call(function, al, port);
  }
};

TEST_F(Door, MainMenuRepeatsIgnoresAndRecomputes) {
  SlowLine slow;
  HostSetFossilDriver(&slow);
  slow.input = "\rxz!h\rq";
  MainMenu();
  EXPECT_EQ(slow.sent, Prompt(61) + "\r\r\n" + Prompt(60) + "H\r\n" + kHelp + Prompt(56) + "\r\r\n" +
                           Prompt(55) + "Q\r\n");
}

TEST_F(Door, MainMenuPromptInColour) {
  Colours();
  line.input = "Q";
  MainMenu();
  const std::string w = "\x1b[37m", g = "\x1b[32m";
  EXPECT_EQ(line.sent, "\x1b[1m" + g + "[" + w + "61 min" + g + "] <" + w + "V" + g + ">iew, <" + w + "P" + g +
                           ">rocess, <" + w + "T" + g + ">est, <" + w + "N" + g + ">ew, <" + w + "H" + g +
                           ">elp, <" + w + "Q" + g + ">uit: " + w + "Q\r\n");
}

TEST_F(Door, HelpScreenByteForByte) {
  ShowHelp();
  EXPECT_EQ(line.sent, kHelp);
  line.sent.clear();
  Colours();
  ShowHelp();
  EXPECT_NE(line.sent.find("\x1b[32m<\x1b[37mQ\x1b[32m>uit\x1b[36m ....... \x1b[33mReturn to My Board\r\n"),
            std::string::npos);
  EXPECT_EQ(line.sent.substr(0, 7), "\x1b[35m\r\n");
}

TEST_F(Door, ClosingMessagesForEachCode) {
  struct Case {
    uint8_t code;
    std::string sent;
    int deinits;
    const char* local;  // a line only the sysop sees, or null
  } cases[] = {
      {1, "", 1, "No carrier!"},
      {2, "\r\n\r\nTime limit exceeded!\r\n\r\n" + kSignOff, 1, nullptr},
      {3, "\r\n\r\nYou waited too long to press a key!\r\n\r\n" + kSignOff, 1, nullptr},
      {6, "\r\n\r\n" + kSignOff, 1, "Sysop: Carrier could not be dropped!"},
  };
  for (const Case& c : cases) {
    TestLine fresh;
    HostSetFossilDriver(&fresh);
    FreshConsole();
    RemoteActive = true;
    HostExitProc = ExitHandler;
    ExpectEnd(c.code, [&] { Terminate(c.code); });
    EXPECT_EQ(fresh.sent, c.sent) << int(c.code);
    EXPECT_EQ(fresh.deinitCalls, c.deinits) << int(c.code);
    if (c.local) {
      EXPECT_TRUE(OnScreen(c.local)) << int(c.code) << "\n" << ScreenText();
    }
    EXPECT_TRUE(OnScreen("Brovale 2.5 - a look inside")) << int(c.code);
  }
}

TEST_F(Door, NoDriverAndNoDropFileSayItLocallyAndStop) {
  for (uint8_t code : {4, 5}) {
    FreshConsole();
    RemoteActive = false;
    HostExitProc = ExitHandler;
    ExpectEnd(code, [&] { Terminate(code); });
    EXPECT_EQ(line.sent, "");
    EXPECT_TRUE(OnScreen(code == 4 ? "Aborting - Fossil Driver not detected" : "Aborting - Could not find DORINFO1.DEF"));
    EXPECT_FALSE(OnScreen("Brovale 2.5"));
  }
}

TEST_F(Door, LocalHangUpEndsWithTheSignOffOnly) {
  RemoteActive = false;
  ExpectEnd(6, [] { Terminate(6); });
  EXPECT_FALSE(OnScreen("Sysop: Carrier"));
  EXPECT_TRUE(OnScreen("Brovale 2.5"));
}

TEST_F(Door, NormalEndWithAndWithoutTheExtractNotice) {
  EXPECT_TRUE(EndsProcess([] { ExitHandler(); }));
  EXPECT_EQ(line.sent, "\r\n" + kSignOff);
  EXPECT_EQ(line.deinitCalls, 1);

  TestLine collected;
  collected.input = "x\r";
  HostSetFossilDriver(&collected);
  RebuildExtract = false;
  HostExitProc = ExitHandler;
  EXPECT_TRUE(EndsProcess([] { ExitHandler(); }));
  std::string erase;
  for (int i = 0; i < 27; i++) erase += "\b \b";
  EXPECT_EQ(collected.sent,
            "\r\nEXTRACT.ZIP will be re-built next time an extraction is\r\n"
            "made. So, download it before extracting any more files.\r\n\r\n"
            "Press [Enter] to continue: " + erase + kSignOff);
  EXPECT_EQ(AbortCode, 0);
}

TEST_F(Door, NoTimeEndsTheCallAtTheFirstOutput) {
  for (int32_t minutes : {0, -5}) {
    TestLine fresh;
    HostSetFossilDriver(&fresh);
    RemoteActive = true;
    Terminating = false;
    HostExitProc = ExitHandler;
    MinutesAllowed = minutes;
    StartCallClock();
    ExpectEnd(2, [] { SendRemoteChar(12); });
    EXPECT_EQ(fresh.sent, "\f\r\n\r\nTime limit exceeded!\r\n\r\n" + kSignOff) << minutes;
  }
}

// A line that loses its carrier after a few bytes.
class FailingLine : public TestLine {
 public:
  size_t after = 3;
  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if (function == kFossilSend && sent.size() >= after) carrier = false;
    return TestLine::Call(function, al, port);
  }
};

TEST_F(Door, CarrierLossDuringTheClosingMessagesEndsAtOnce) {
  FailingLine failing;
  HostSetFossilDriver(&failing);
  ExpectEnd(1, [] { Terminate(3); });
  EXPECT_EQ(failing.sent, "\r\n\r");
  EXPECT_EQ(failing.deinitCalls, 0);  // the handler did not go on
  EXPECT_FALSE(OnScreen("Brovale 2.5"));
}

TEST_F(Door, ConfigErrorSpeaksLocallyAndSkipsTheExitHandler) {
  BadDirectory = "C:\\NOWHERE\\";
  EXPECT_TRUE(EndsProcess([] { ConfigError(3); }));
  EXPECT_TRUE(OnScreen("Aborting - C:\\NOWHERE\\ is not a directory"));
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(line.deinitCalls, 0);
  EXPECT_FALSE(OnScreen("Brovale 2.5"));
}

TEST_F(Door, LostCarrierRemovesTheMemberFileItsDashLookalikesAndTheReport) {
  char templ[] = "/tmp/brovale-door-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string work = std::string(templ) + "/";
  // -dash.txt was extracted as ?dash.txt, which brought xdash.txt, -DASH.TXT
  // and .dash.txt along; other.txt does not match and is not the door's to remove.
  for (const char* name : {"-dash.txt", "xdash.txt", "-DASH.TXT", ".dash.txt", "other.txt", "ZIPTEST.LOG"}) {
    FILE* f = std::fopen((work + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  WorkDir = work.c_str();
  MemberName = "-dash.txt";
  MemberFile = "-dash.txt";
  ExpectEnd(1, [] { Terminate(1); });
  struct stat st;
  EXPECT_NE(stat((work + "-dash.txt").c_str(), &st), 0);
  for (const char* name : {"xdash.txt", "-DASH.TXT", ".dash.txt"}) EXPECT_NE(stat((work + name).c_str(), &st), 0) << name;
  EXPECT_NE(stat((work + "ZIPTEST.LOG").c_str(), &st), 0);  // a report cut off by the end
  EXPECT_EQ(stat((work + "other.txt").c_str(), &st), 0);
  unlink((work + "other.txt").c_str());
  rmdir(templ);
  MemberName = "";
  MemberFile = "";
}

TEST_F(Door, FileFaultEndsNormallyThroughTheHandler) {
  CheckIoResult(0);
  EXPECT_TRUE(EndsProcess([] { CheckIoResult(5); }));
  EXPECT_EQ(AbortCode, 0);
  EXPECT_EQ(line.sent, "\r\n" + kSignOff);
}

}  // namespace
