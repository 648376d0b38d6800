// The in-memory screen drawn on the sysop's terminal with ncursesw: changed
// cells only, at most every kDrawIntervalMs, and whenever the door flushes.
// The terminal is given back on every way out of the process.
#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/console/console_lock.h"
#include "host/system/exit.h"
#include "host/system/system_log.h"
#include "host/console/keyboard_decode.h"
#include "host/line/tty_identity.h"
#include "host/console/video.h"
#include "host/console/video_screen.h"

// Last: curses defines macros with common names.
#include <curses.h>
#include <term.h>

namespace {

// Drawing more often than this costs the caller's output time and shows nothing more.
constexpr long kDrawIntervalMs = 40;

// PC colour number to curses colour number: blue and red, cyan and brown swap places.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool started = false;         // HostConsoleStart has run
bool headless = false;        // ... for a remote call, and found no terminal
bool endHookSet = false;
int callerLineFd = -1;        // the caller's line, as HostConsoleStart was told
bool attached = false;        // a terminal is drawn on
bool suspended = false;       // a child has the terminal
int terminalFd = -1;          // the terminal's input side, for its modes
int terminalOutFd = -1;       // where the terminal is written
FILE* terminalIn = nullptr;
FILE* terminalOut = nullptr;
SCREEN* screen = nullptr;
bool savedModeValid = false;
termios savedMode;            // the terminal as we found it, put back at the end
char resetText[128];          // leaves the alternate screen and resets attributes
size_t resetLength = 0;
bool sixteenColours = false;  // the terminal has bright colours of its own
int busyTerminalFd = -1;      // a terminal that another door has as its console
bool pairReady[256];

// What the terminal shows now; a cell that differs from VideoCells is drawn.
VideoCell drawnCells[kScreenRows][kScreenColumns];
long lastDrawMs = 0;

// Changes to the screen between two looks at the drawing clock.
constexpr int kChangesPerClockLook = 32;

long NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The colour pair for an attribute's foreground and background, made on first use.
short PairFor(uint8_t attribute, attr_t* extra) {
  int fg = attribute & 0x07, bg = (attribute >> 4) & 0x07;
  bool bright = (attribute & 0x08) != 0;
  *extra = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  int index;
  short fgColour = kCursesColour[fg];
  if (sixteenColours) {
    index = 1 + (fg + (bright ? 8 : 0)) * 8 + bg;
    if (bright) fgColour = static_cast<short>(fgColour + 8);
  } else {
    index = 1 + fg * 8 + bg;
    if (bright) *extra |= A_BOLD;
  }
  if (index >= COLOR_PAIRS || index >= 256) return 0;
  if (!pairReady[index]) {
    init_pair(static_cast<short>(index), fgColour, kCursesColour[bg]);
    pairReady[index] = true;
  }
  return static_cast<short>(index);
}

void DrawCell(int row, int column, VideoCell cell) {
  wchar_t text[2] = {static_cast<wchar_t>(kCp437Unicode[cell.character]), 0};
  attr_t extra = A_NORMAL;
  short pair = 0;
  if (has_colors()) {
    pair = PairFor(cell.attribute, &extra);
  } else {
    if (cell.attribute & 0x08) extra |= A_BOLD;
    if (cell.attribute & 0x70) extra |= A_REVERSE;
    if (cell.attribute & 0x80) extra |= A_BLINK;
  }
  cchar_t cc;
  setcchar(&cc, text, extra, pair, nullptr);
  mvadd_wch(row, column, &cc);
}

// Draws every changed cell and places the cursor.
void Draw() {
  for (int r = 0; r < kScreenRows; r++) {
    if (!VideoRowDirty[r]) continue;
    VideoRowDirty[r] = false;
    for (int c = 0; c < kScreenColumns; c++) {
      VideoCell cell = VideoCells[r][c];
      VideoCell& drawn = drawnCells[r][c];
      if (cell.character == drawn.character && cell.attribute == drawn.attribute) continue;
      drawn = cell;
      DrawCell(r, c, cell);
    }
  }
  VideoDirty = false;
  if (VideoCursorRow < kScreenRows && VideoCursorColumn < kScreenColumns) {
    curs_set(1);
    move(VideoCursorRow, VideoCursorColumn);
  } else {
    curs_set(0);
  }
  refresh();
  lastDrawMs = NowMs();
}

// Forgets what the terminal shows, so that the next drawing covers every cell.
void InvalidateDrawn() {
  for (auto& row : drawnCells)
    for (auto& cell : row) cell = {0, 0xFF};
  for (bool& dirty : VideoRowDirty) dirty = true;
  VideoDirty = true;
}

// Appends the screen's rows, up to the last one with text on it, as UTF-8
// lines with their trailing blanks cut, to out (size bytes).
size_t ScreenText(char* out, size_t size) {
  int lastRow = -1;
  for (int r = 0; r < kScreenRows; r++)
    for (int c = 0; c < kScreenColumns; c++)
      if (VideoCells[r][c].character != ' ' && VideoCells[r][c].character != 0) lastRow = r;
  size_t n = 0;
  for (int r = 0; r <= lastRow; r++) {
    int end = kScreenColumns;
    while (end > 0 && (VideoCells[r][end - 1].character == ' ' || VideoCells[r][end - 1].character == 0))
      end--;
    for (int c = 0; c < end && n + 4 < size; c++) {
      char32_t u = kCp437Unicode[VideoCells[r][c].character];
      if (u < 0x80) {
        out[n++] = static_cast<char>(u);
      } else if (u < 0x800) {
        out[n++] = static_cast<char>(0xC0 | (u >> 6));
        out[n++] = static_cast<char>(0x80 | (u & 0x3F));
      } else {
        out[n++] = static_cast<char>(0xE0 | (u >> 12));
        out[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (u & 0x3F));
      }
    }
    if (n + 1 < size) out[n++] = '\n';
  }
  return n;
}

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t done = write(fd, text, length);
    if (done <= 0) return;
    text += done;
    length -= static_cast<size_t>(done);
  }
}

// Whether standard error reaches the caller. Once the line is known it is
// the line's terminal or file under any name. Before that, a descriptor shared
// with standard input or output counts as the line unless it is the sysop's
// terminal: a pty that a host made our controlling terminal (forkpty,
// node-pty) is the caller's; the terminal a shell started us on by hand, or
// the one a board runs in, is the sysop's.
bool StderrIsCallersLine() {
  if (started) return callerLineFd >= 0 && HostSameTerminal(2, callerLineFd);
  if (!HostSameTerminal(2, 0) && !HostSameTerminal(2, 1)) return false;
  if (isatty(2)) return HostIsCallersPty(2);
  return true;
}

// At the end of the process, however it ends (also from a fault's signal
// handler, so only async-signal-safe calls): the terminal goes back to how it
// was found and the last screen is left on it as text; with no terminal the
// screen goes to standard error, so that a fault in the set-up reaches the sysop.
void AtProcessEnd() {
  static char text[kScreenRows * (kScreenColumns * 3 + 1) + 1];
  HostVideoCatchUp();
  size_t length = ScreenText(text, sizeof text);
  if (attached) {
    WriteAll(terminalOutFd, resetText, resetLength);
    if (savedModeValid) tcsetattr(terminalFd, TCSADRAIN, &savedMode);
    attached = false;
    WriteAll(terminalOutFd, text, length);
    return;
  }
  // Nor on a terminal whose screen another door draws.
  if (busyTerminalFd >= 0 && HostSameTerminal(2, busyTerminalFd)) return;
  if (length > 0 && !StderrIsCallersLine()) WriteAll(2, text, length);
}

void SetEndHook() {
  if (endHookSet) return;
  endHookSet = true;
  HostOnProcessEnd(AtProcessEnd);
}

// Chooses the sysop's terminal: -1 for none, or a descriptor (*ownFd true
// when opened here). It is never the caller's line, however it is reached,
// nor a pty that a host made our controlling terminal, whatever the line is:
// a board that names its socket in the drop file may still pump that pty to
// the caller.
int ChooseTerminal(bool remote, int lineFd, bool* ownFd) {
  *ownFd = false;
  const char* setting = std::getenv("BROVALE_CONSOLE");
  if (!setting || !*setting) setting = "auto";
  if (std::strcmp(setting, "none") == 0) return -1;
  bool automatic = std::strcmp(setting, "auto") == 0;
  if (automatic && !remote) return (isatty(0) && isatty(1)) ? 0 : -1;
  int fd = open(automatic ? "/dev/tty" : setting, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!isatty(fd) || (remote && HostSameTerminal(fd, lineFd)) || HostIsCallersPty(fd)) {
    close(fd);
    return -1;
  }
  *ownFd = true;
  return fd;
}

// Takes the terminal as this door's console, unless another door has it
// (several nodes of a board run in one terminal): this door then runs
// without a console, and the system log says so.
bool Claim(int fd) {
  char name[256];
  if (HostLockConsole(fd, name, sizeof name)) return true;
  busyTerminalFd = fd;  // kept open, so that the end of the process leaves it alone
  char text[320];
  std::snprintf(text, sizeof text, "Sysop: %s is another door's console: this call runs without one", name);
  HostLogNotice(text);
  return false;
}

// Puts the UTF-8 character type in force, which wide-character drawing needs.
void UseUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Whether a capability takes a string parameter (%s or %l), which a warm-up
// call with numbers in its place must not be given.
bool TakesString(const char* capability) {
  for (const char* p = capability; *p; p++) {
    if (*p != '%') continue;
    p++;
    while (*p && std::strchr(":-+# .0123456789", *p)) p++;
    if (*p == 's' || *p == 'l') return true;
    if (!*p) break;
  }
  return false;
}

// curses analyses a parameterised capability, on the heap, the first time it
// is used; every one is used once here so that drawing never allocates.
void AnalyseCapabilities() {
  for (int i = 0; strnames[i]; i++) {
    const char* capability = tigetstr(strnames[i]);
    if (!capability || capability == reinterpret_cast<const char*>(-1)) continue;
    if (!std::strchr(capability, '%') || TakesString(capability)) continue;
    tiparm(capability, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
}

bool Attach(int fd, bool ownFd) {
  UseUtf8();
  int inFd = ownFd ? fd : 0;
  int outFd = ownFd ? fd : 1;
  savedModeValid = tcgetattr(inFd, &savedMode) == 0;
  terminalIn = fdopen(dup(inFd), "r");
  terminalOut = fdopen(dup(outFd), "w");
  if (!terminalIn || !terminalOut) return false;
  const char* type = std::getenv("TERM");
  if (!type || !*type) type = "xterm";
  screen = newterm(type, terminalOut, terminalIn);
  if (!screen) return false;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    sixteenColours = COLORS >= 16 && COLOR_PAIRS >= 129;
  }
  // What the fault path writes to give the terminal back without curses.
  resetLength = 0;
  const char* parts[] = {tigetstr("sgr0"), tigetstr("cnorm"), tigetstr("rmcup")};
  for (const char* part : parts) {
    if (!part || part == reinterpret_cast<const char*>(-1)) continue;
    size_t n = std::strlen(part);
    if (resetLength + n >= sizeof resetText) break;
    std::memcpy(resetText + resetLength, part, n);
    resetLength += n;
  }
  AnalyseCapabilities();
  terminalFd = inFd;
  terminalOutFd = outFd;
  attached = true;
  HostKeyboardAttach(inFd, true);
  InvalidateDrawn();
  Draw();
  return true;
}

}  // namespace

void VideoChanged() {
  if (!attached) {
    if (!endHookSet) SetEndHook();
    return;
  }
  if (suspended) return;
  // The clock is looked at every few dozen changes only: a change is one
  // character, and a screenful of them arrives within a few milliseconds.
  static int changes = 0;
  if (++changes < kChangesPerClockLook) return;
  changes = 0;
  if (NowMs() - lastDrawMs >= kDrawIntervalMs) Draw();
}

void HostVideoFlush() {
  if (attached && !suspended && VideoDirty) Draw();
}

void HostVideoSuspend() {
  if (!attached || suspended) return;
  Draw();
  def_prog_mode();
  endwin();
  suspended = true;
}

void HostVideoResume() {
  if (!attached || !suspended) return;
  suspended = false;
  reset_prog_mode();
  clearok(curscr, TRUE);
  InvalidateDrawn();
  Draw();
}

void HostConsoleStart(bool remote, int lineFd) {
  if (started) return;
  started = true;
  callerLineFd = remote ? lineFd : -1;
  SetEndHook();
  if (!remote) HostWatchLocalStop();
  bool ownFd = false;
  int fd = ChooseTerminal(remote, lineFd, &ownFd);
  if (fd >= 0 && Claim(fd) && Attach(fd, ownFd)) return;
  headless = remote;
  // No terminal to draw on; in local mode a keyboard may still come on standard input.
  const char* setting = std::getenv("BROVALE_CONSOLE");
  bool automatic = !setting || !*setting || std::strcmp(setting, "auto") == 0;
  if (!remote && fd < 0 && automatic && !isatty(0)) HostKeyboardAttach(0, false);
}

int HostTerminalFd() { return attached ? terminalOutFd : -1; }
bool HostTerminalAttached() { return attached; }
bool HostVideoHeadless() { return headless; }
void HostSetVideoHeadlessForTest(bool on) { headless = on; }

void HostTerminalBell() {
  if (attached && !suspended) WriteAll(terminalOutFd, "\a", 1);
}
