#include "line/prompts.h"

#include "call/call.h"
#include "call/settings.h"
#include "line/callerio.h"

Str<7> AnsiRed, AnsiGreen, AnsiYellow, AnsiMagenta, AnsiCyan, AnsiWhite, AnsiBold, AnsiReset;
uint16_t PageLines = 0;
bool MoreEnabled = true;

namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr int kMoreWidth = 14;    // More <Y/n/c>?
constexpr int kPausedWidth = 11;  // [ Paused ]
constexpr int kEnterWidth = 27;   // Press [Enter] to continue:

struct ColourSlot {
  Str<7>* slot;
  const char* sequence;
};
const ColourSlot kColours[] = {
    {&AnsiRed, "\x1b[31m"},  {&AnsiGreen, "\x1b[32m"}, {&AnsiYellow, "\x1b[33m"},
    {&AnsiMagenta, "\x1b[35m"}, {&AnsiCyan, "\x1b[36m"}, {&AnsiWhite, "\x1b[37m"},
    {&AnsiBold, "\x1b[1m"},  {&AnsiReset, "\x1b[0m"},
};

uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

// The page-end question; true to go on.
bool MorePrompt() {
  PageLines = 0;
  if (!MoreEnabled) return true;
  SendText(AnsiYellow + "More <" + AnsiWhite + "Y" + AnsiYellow + "/" + AnsiWhite + "n" + AnsiYellow +
           "/" + AnsiWhite + "c" + AnsiYellow + ">? ");
  uint8_t key = GetKeyIn(CharSet().Add(kEnter).Add("CNSY"));
  bool goOn = key != 'N' && key != 'S';
  MoreEnabled = key != 'C';
  EraseBack(kMoreWidth);
  SendText(AnsiCyan);
  return goOn;
}

}  // namespace

void SetColourStrings() {
  if (Graphics == 0) return;
  for (const ColourSlot& c : kColours) *c.slot = c.sequence;
}

void ResetPaging() {
  PageLines = 0;
  MoreEnabled = true;
}

bool PagedLine(const Text& text) {
  SendLine(text);
  return PagedLineSent();
}

bool PagedLineSent() {
  PageLines++;
  if (CheckPause()) return true;
  if (PageLines == static_cast<uint16_t>(LinesPerPage)) return !MorePrompt();
  return false;
}

bool CheckPause() {
  while (KeyWaiting()) {
    uint8_t key = Upper(GetKey());
    if (key == 'S') return true;
    if (key == 'P') {
      SendText(Highlight("Paused"));
      key = Upper(GetKey());
      EraseBack(kPausedWidth);
      SendText(AnsiCyan);
      if (key == 'S') return true;
    }
  }
  return false;
}

void PressEnter() {
  SendText(AnsiBold + AnsiGreen + "Press [" + AnsiWhite + "Enter" + AnsiGreen + "] to continue: ");
  GetKeyIn(CharSet().Add(kEnter));
  EraseBack(kEnterWidth);
}

Text LineInput(int16_t maximum, const CharSet& allowed) {
  Text text;
  SendText(AnsiWhite);
  CharSet keys = allowed + CharSet().Add(kBackspace).Add(kEnter);
  uint8_t key;
  do {
    key = GetKeyIn(keys);
    if (key == kBackspace) {
      if (!text.Empty()) {
        EraseBack(1);
        text.Truncate(text.Length() - 1);
      }
    } else if (key != kEnter && text.Length() < maximum && text.Length() < Text::Capacity()) {
      SendChar(key);
      text += key;
    }
  } while (key != kEnter);
  SendLine("");
  return text;
}

Str<80> Highlight(const Str<80>& text) {
  if (Graphics != 0) return "\x1b[35m[\x1b[5m " + text + " \x1b[0;1;35m] \x1b[1m";
  return "[ " + text + " ] ";
}
