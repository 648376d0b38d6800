#include "host/console/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "host/console/keyboard_decode.h"

namespace {

// Decodes a whole sequence the way the keyboard does once nothing more
// arrives, and gives the DOS bytes of every key it holds.
std::string Decode(const std::string& bytes) {
  std::string out;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  int left = static_cast<int>(bytes.size());
  while (left > 0) {
    uint8_t key[2];
    int keyLength = 0, used = 0;
    KeyDecode r = DecodeKey(p, left, true, key, &keyLength, &used);
    EXPECT_NE(r, KeyDecode::kNeedMore);
    if (r == KeyDecode::kKey) out.append(reinterpret_cast<char*>(key), static_cast<size_t>(keyLength));
    p += used;
    left -= used;
  }
  return out;
}

std::string Ext(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(KeyboardTest, TerminalSequencesBecomeDosKeys) {
  struct Case {
    const char* what;
    std::string bytes, dos;
  } cases[] = {
      {"a letter", "a", "a"},
      {"Enter", "\r", "\r"},
      {"Backspace", "\b", "\b"},
      {"DEL from the Backspace key", "\x7f", "\b"},
      {"Ctrl-C as a byte", "\x03", "\x03"},
      {"a lone Esc", "\x1b", "\x1b"},
      {"Alt-C", "\x1b" "c", Ext(0x2E)},
      {"Alt-J", "\x1bj", Ext(0x24)},
      {"Alt-H", "\x1bh", Ext(0x23)},
      {"Alt with a capital", "\x1bH", Ext(0x23)},
      {"Alt-Q and Alt-M", "\x1bq\x1bm", Ext(0x10) + Ext(0x32)},
      {"Alt-1 and Alt-0", "\x1b" "1\x1b" "0", Ext(0x78) + Ext(0x81)},
      {"meta bit h", "\xe8", Ext(0x23)},
      {"Esc then Esc", "\x1b\x1b", "\x1b\x1b"},
      {"Esc then a blank", "\x1b ", "\x1b "},
      {"up, down, right, left", "\x1b[A\x1b[B\x1b[C\x1b[D", Ext(0x48) + Ext(0x50) + Ext(0x4D) + Ext(0x4B)},
      {"application cursor keys", "\x1bOA\x1bOD", Ext(0x48) + Ext(0x4B)},
      {"with a modifier", "\x1b[1;5C", Ext(0x4D)},
      {"home and end", "\x1b[H\x1b[F\x1b[1~\x1b[4~", Ext(0x47) + Ext(0x4F) + Ext(0x47) + Ext(0x4F)},
      {"insert, delete, page up, page down", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       Ext(0x52) + Ext(0x53) + Ext(0x49) + Ext(0x51)},
      {"F1 and F4, xterm", "\x1bOP\x1bOS", Ext(0x3B) + Ext(0x3E)},
      {"F1, F5, F10, F12", "\x1b[11~\x1b[15~\x1b[21~\x1b[24~", Ext(0x3B) + Ext(0x3F) + Ext(0x44) + Ext(0x86)},
      {"F1 and F5, Linux console", "\x1b[[A\x1b[[E", Ext(0x3B) + Ext(0x3F)},
      {"an unknown sequence is dropped", "\x1b[99~x\x1b[?1;2cy", "xy"},
      {"UTF-8 typed: CP437 code", "\xc3\xa9\xe2\x96\x91", "\x82\xb0"},
      {"UTF-8 without a CP437 code is dropped", "\xe2\x82\xacz", "z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.dos) << c.what;
}

TEST(KeyboardTest, EscAndSequenceStartsWaitForMore) {
  const char* starts[] = {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xc3"};
  for (const char* s : starts) {
    uint8_t key[2];
    int keyLength, used;
    EXPECT_EQ(DecodeKey(reinterpret_cast<const uint8_t*>(s), static_cast<int>(strlen(s)), false, key,
                        &keyLength, &used),
              KeyDecode::kNeedMore)
        << s + 1;
  }
}

TEST(KeyboardTest, ScriptedKeysAreReadInOrder) {
  HostScriptLocalKeys("a\0.", 3);
  std::string got;
  while (DosKeyReady()) got += static_cast<char>(DosReadKey());
  EXPECT_EQ(got, std::string("a\0.", 3));
  EXPECT_EQ(HostKeyboardFd(), -1);
  HostScriptLocalKeys(nullptr, 0);
}

}  // namespace
