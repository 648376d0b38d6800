#include "line/sysop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "host/console.h"
#include "line/line_testing.h"

namespace {

// A line on which the caller and the sysop take turns: whenever neither side
// has a key left, the next turn's keys arrive, on the line ('c') or at the
// local keyboard ('s').
struct ChatLine : TestLine {
  std::vector<std::pair<char, std::string>> turns;
  size_t next = 0;
  uint16_t Call(uint8_t function, uint8_t al, uint16_t port) override {
    if (function == kFossilStatus && input.empty() && !DosKeyReady() && next < turns.size()) {
      auto& [side, keys] = turns[next++];
      if (side == 'c')
        input = keys;
      else
        HostScriptLocalKeys(keys.data(), static_cast<int>(keys.size()));
    }
    return TestLine::Call(function, al, port);
  }
};

class SysopTest : public CallerTest {
 protected:
  ChatLine chat;
  void SetUp() override {
    CallerTest::SetUp();
    HostSetFossilDriver(&chat);
    HostScriptLocalKeys("", 0);
    InChat = false;
    UserFirstName = "JANE";
    UserLastName = "DOE";
    BaudRate = 2400;
    SecurityLevel = 50;
    LocalWindow(1, 1, 80, 23);
  }
  void TearDown() override {
    HostScriptLocalKeys(nullptr, 0);
    unsetenv("COMSPEC");
    CallerTest::TearDown();
  }
  // What the caller received after the chat's opening lines.
  std::string ChatPart() {
    const std::string opening = "Entering chat mode with the sysop.\r\n\r\n";
    size_t at = chat.sent.find(opening);
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? "" : chat.sent.substr(at + opening.size());
  }
  static constexpr const char* kClosing = "\r\n\r\nThe sysop has ended chat mode.\r\n\r\n";
};

TEST_F(SysopTest, AltCStartsTheChatAndEscEndsItWithTheKeyUsedUp) {
  chat.turns = {{'c', "hi\r"}, {'s', "yo\x1b"}};
  HostScriptLocalKeys("\0\x2e", 2);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_FALSE(InChat);
  EXPECT_EQ(chat.sent.substr(0, 2), "\r\n");
  EXPECT_EQ(ChatPart(), std::string("hi\r\nyo") + kClosing);
  // The sysop alone read how to end it.
  EXPECT_TRUE(OnScreen("Sysop: Press <Esc> to end chat.")) << ScreenText();
  EXPECT_EQ(chat.sent.find("Sysop:"), std::string::npos);
}

TEST_F(SysopTest, EnterBackspaceAndIgnoredCodesFromEitherSide) {
  // The caller's Esc, NUL, BEL, TAB and LF do nothing; Backspace erases even
  // on an empty line; only the sysop's Esc ends the chat.
  chat.turns = {{'c', std::string("\b\x1b\0\a\t\na\bb\r", 10)},
                {'s', std::string("\0\x3b\t\a\ns", 6)},  // F1 is used up
                {'c', "\x1bq"},
                {'s', "\x1b"}};
  SysopChat();
  EXPECT_EQ(ChatPart(), std::string("\b \ba\b \bb\r\nsq") + kClosing);
}

TEST_F(SysopTest, SideColoursAreSentOncePerChangeOfSide) {
  Colours();
  chat.turns = {{'c', "ab"}, {'s', "cd"}, {'s', "e"}, {'c', "f"}, {'s', "\x1b"}};
  LocalAttr = 0x1F;
  SysopChat();
  Text colours = AnsiCyan + "ab" + AnsiYellow + "cde" + AnsiCyan + "f";
  std::string expected(colours.Data(), static_cast<size_t>(colours.Length()));
  ASSERT_FALSE(AnsiCyan.Empty());
  EXPECT_EQ(ChatPart().substr(0, expected.size()), expected);
}

TEST_F(SysopTest, WordWrapAtTheEightiethCharacter) {
  const std::string x79(79, 'x');
  struct Case {
    const char* what;
    std::string typed, received;
  } cases[] = {
      {"no blank: the 80th character is lost", x79 + "yz", x79 + "\r\nz"},
      {"a blank as the 80th character starts a new line", x79 + " z", x79 + "\r\nz"},
      {"the word being typed moves to the next line", "hello " + std::string(73, 'w') + "z!",
       "hello " + std::string(73, 'w') + [] {
         std::string erase;
         for (int i = 0; i < 74; i++) erase += "\b \b";
         return erase;
       }() + "\r\n" + std::string(73, 'w') + "z!"},
      {"Enter starts the count again", std::string(50, 'a') + "\r" + std::string(50, 'b'),
       std::string(50, 'a') + "\r\n" + std::string(50, 'b')},
  };
  for (const Case& c : cases) {
    chat.sent.clear();
    chat.next = 0;
    chat.turns = {{'c', c.typed}, {'s', "\x1b"}};
    SysopChat();
    EXPECT_EQ(ChatPart(), c.received + kClosing) << c.what;
  }
}

TEST_F(SysopTest, AltCInsideTheChatWarnsTheSysopOnly) {
  chat.turns = {{'s', std::string("\0\x2e", 2)}, {'c', "k"}, {'s', "\x1b"}};
  SysopChat();
  EXPECT_EQ(ChatPart(), std::string("k") + kClosing);
  EXPECT_TRUE(OnScreen("You're already in chat!"));
  EXPECT_EQ(chat.sent.find("already"), std::string::npos);
  // The warning is light red.
  for (int r = 1; r <= 23; r++)
    if (RowText(r).rfind("You're", 0) == 0) {
      EXPECT_EQ(VideoCells[r - 1][0].attribute, 0x0C);
    }
}

TEST_F(SysopTest, AltHHangsUp) {
  HostScriptLocalKeys("\0\x23", 2);
  ExpectEnd(1, [] { SysopKey(); });  // the scripted line drops with DTR
}

TEST_F(SysopTest, OtherKeysPassAndExtendedKeysGiveZero) {
  HostScriptLocalKeys("a\0\x48\r", 4);
  EXPECT_EQ(SysopKey(), 'a');
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_EQ(SysopKey(), '\r');
  EXPECT_TRUE(chat.sent.empty());
}

// A command interpreter for the shell tests: a script that changes its
// directory and leaves.
std::string WriteShellScript() {
  // One script a process: tests run in parallel, and a script being run by one
  // cannot be rewritten by another.
  std::string path = testing::TempDir() + "brovale_shell_" + std::to_string(getpid()) + ".sh";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return "";
  std::fputs("#!/bin/sh\ncd /\nexit 3\n", f);
  std::fclose(f);
  chmod(path.c_str(), 0755);
  return path;
}

std::string CurrentDir() {
  char dir[4096];
  return getcwd(dir, sizeof dir) ? dir : "";
}

TEST_F(SysopTest, ShellTellsTheCallerAndComesBackToTheSameDirectory) {
  setenv("COMSPEC", WriteShellScript().c_str(), 1);
  std::string before = CurrentDir();
  chat.input = "typed ahead";
  LocalGoto(1, 10);
  LocalAttr = 0x1A;
  DosShell();
  EXPECT_EQ(CurrentDir(), before);
  EXPECT_EQ(chat.sent,
            "\r\n\r\nThe sysop has shelled to DOS. Please wait ... \r\n"
            "\r\nThe sysop has returned!\r\n\r\n");
  EXPECT_EQ(chat.purgeCalls, 1);
  EXPECT_TRUE(chat.input.empty());
  EXPECT_EQ(RowText(24).substr(0, 8), "JANE.DOE");
  EXPECT_EQ(RowAttributes(24), "70*80");
  EXPECT_FALSE(OnScreen("Could not execute"));
  EXPECT_EQ(LocalAttr, 0x1A);
}

TEST_F(SysopTest, ShellThatCannotStartIsReportedLocally) {
  setenv("COMSPEC", "/nonexistent/brovale/command.com", 1);
  RemoteActive = false;  // local mode: nothing to purge
  DosShell();
  EXPECT_EQ(RowText(1).substr(0, 29), "Could.not.execute.COMMAND.COM");
  EXPECT_EQ(VideoCells[0][0].attribute, 0x07);
  EXPECT_EQ(chat.purgeCalls, 0);
  EXPECT_TRUE(OnScreen("The sysop has returned!"));
}

TEST_F(SysopTest, ShellFromTheChatSaysToChatSomeMore) {
  setenv("COMSPEC", WriteShellScript().c_str(), 1);
  chat.turns = {{'s', std::string("ab\0\x24" "c", 5)}, {'s', "\x1b"}};
  SysopChat();
  std::string part = ChatPart();
  EXPECT_EQ(part.substr(0, 2), "ab");
  EXPECT_NE(part.find("The sysop has returned to chat some more!\r\n\r\nc"), std::string::npos);
}

}  // namespace
