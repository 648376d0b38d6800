#include "door/door.h"

#include "call/workdir.h"
#include "console/local.h"
#include "console/status.h"
#include "door/config.h"
#include "door/dropfile.h"
#include "archive/archive.h"
#include "call/settings.h"
#include "door/version.h"
#include "host/line.h"
#include "host/system.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "line/sysop.h"
#include "members/archiver.h"
#include "members/crctest.h"
#include "members/download.h"
#include "members/nested.h"
#include "members/process.h"
#include "select/zipname.h"
#include "text/format.h"
#include "zip/listing.h"

namespace {

constexpr uint8_t kEnter = 13;
const char kCredit[] = " - a look inside Zipfiles before you download";

// The main menu's commands, in the order the prompt names them.
struct MenuCommand {
  char key;
  const char* rest;  // the rest of the command's name
  bool download;     // offered only when the call offers downloads
};
const MenuCommand kMenu[] = {
    {'V', ">iew, <", false},     {'P', ">rocess, <", false}, {'T', ">est, <", false},
    {'D', ">ownload, <", true}, {'N', ">ew, <", false},     {'H', ">elp, <", false},
    {'Q', ">uit: ", false},
};

// The help screen: key, rest of the name, the dots that line the
// descriptions up, the description, and whether the zipfile or the board's
// name follows it.
enum HelpTail { kNothing, kZipName, kBoardName };
struct HelpLine {
  const char* key;
  const char* rest;
  const char* dots;
  const char* description;
  HelpTail tail;
  bool download;  // shown only when the call offers downloads
  // The description inside an archive opened from another, where the key
  // goes back out; null: the same as outside.
  const char* inner = nullptr;
};
const HelpLine kHelp[] = {
    {"V", ">iew", " ....... ", "View the contents of ", kZipName, false},
    {"P", ">rocess", " .... ", "Process the files in ", kZipName, false},
    {"T", ">est", " ....... ", "Test all files in ", kZipName, false},
    {"D", ">ownload", " ... ", "Download EXTRACT.ZIP to your computer now", kNothing, true},
    {"N", ">ew", " ........ ", "Choose a new Zipfile to view", kNothing, false, "Go back to the archive this one is in"},
    {"H", ">elp", " ....... ", "Display the help you are reading", kNothing, false},
    {"Q", ">uit", " ....... ", "Return to ", kBoardName, false, "Go back to the archive this one is in"},
};

void ResetState() {
  InChat = false;
  RemoteActive = false;
  Terminating = false;
  AbortCode = 0;
  Str<7>* colours[] = {&AnsiRed, &AnsiGreen, &AnsiYellow, &AnsiMagenta, &AnsiCyan, &AnsiWhite, &AnsiBold, &AnsiReset};
  for (Str<7>* s : colours) *s = "";
}

void ReadCommandLine(int argc, char** argv) {
  CommandLineDir = argc > 1;
  CommandLineParam = CommandLineDir ? argv[1] : "";
  RebuildExtract = true;
  NoZipYet = true;
}

void SetUpCaller() {
  if (VideoMode != 2 && VideoMode != 3 && VideoMode != 7) LocalSetMode(3);
  FindBbsDir();
  ReadDropFile();
  StartCallClock();
  OpenPort();
  SetColourStrings();
  LinesPerPage = RemoteActive ? 23 : 22;
  SendText(AnsiBold);
}

// The word of BROVALE_FORMATS that names no format.
Str<20> BadFormatWord;

// A host setting of a number of kilobytes, into *bytes when it is set; any
// other text is the set-up fault kind.
void ReadKilobytes(const char* name, uint64_t* bytes, uint8_t kind) {
  const char* value = HostGetEnv(name);
  if (!value || !*value) return;
  uint64_t k = 0;
  for (const char* p = value; *p; p++) {
    if (*p < '0' || *p > '9' || k > (1ull << 40)) ConfigError(kind);
    k = k * 10 + static_cast<uint64_t>(*p - '0');
  }
  *bytes = k << 10;
}

// The archive formats the sysop enabled; a word that names none is a set-up fault.
void ReadFormatsSetting() {
  char bad[21] = "";
  if (!ParseFormats(HostGetEnv("BROVALE_FORMATS"), &ArchiveFormats, bad, sizeof bad)) {
    BadFormatWord = bad;
    ConfigError(7);
  }
  // What archives opened inside others may take in the work directory.
  ReadKilobytes("BROVALE_NESTED_LIMIT", &NestedLimit, 8);
  // What extractions leave free on the work directory's disk, and the largest member Read shows.
  ReadKilobytes("BROVALE_WORK_RESERVE", &WorkReserve, 9);
  ReadKilobytes("BROVALE_READ_LIMIT", &ReadLimit, 10);
}

// A form feed to the caller alone, then the local window.
void ClearScreens() {
  SendRemoteChar(12);
  LocalClearWindow();
}

// A fault of the set-up, on the local screen and in the system log: with no
// sysop screen, the log is where the sysop finds it.
void ReportSetupFault(const Text& fault) {
  LocalWrite("Aborting - ");
  LocalWriteLn(fault);
  HostLogSetupFault(("Aborting - " + fault).CStr());
}

// BROVALE_SEND names a protocol the door can send by, or none; anything else
// is a fault of the set-up, found before a caller sees anything.
void CheckSendSetting() {
  Text fault = ReadSendSetting();
  if (fault.Empty()) return;
  LocalWriteLn(AnsiRed);
  ReportSetupFault(fault);
  HostExitProc = SavedExitProc;
  HostHalt();
}

// At the end of a call that built EXTRACT.ZIP, when the door can send it.
void OfferExtractDownload() {
  SendText(AnsiYellow + "Download EXTRACT.ZIP now <" + AnsiWhite + "Y" + AnsiYellow + "/" + AnsiWhite + "n" +
           AnsiYellow + ">? " + AnsiWhite);
  uint8_t key = GetKeyIn(CharSet().Add(kEnter).Add("NY"));
  if (key == kEnter) key = 'Y';
  SendLine(Text(reinterpret_cast<const char*>(&key), 1));
  if (key == 'Y') {
    SendExtract();
    SendLine("");
  }
}

Text MenuPrompt() {
  Text prompt = AnsiBold + AnsiGreen + "[" + AnsiWhite + IntToStr(MinutesLeft()) + " min" + AnsiGreen + "] <";
  for (const MenuCommand& c : kMenu) {
    if (c.download && !DownloadOffered()) continue;
    prompt += AnsiWhite;
    prompt += c.key;
    prompt += AnsiGreen;
    prompt += c.rest;
  }
  prompt += AnsiWhite;
  return prompt;
}

}  // namespace

void DoorMain(int argc, char** argv) {
  LocalInit();
  SavedExitProc = HostExitProc;
  HostExitProc = ExitHandler;
  LocalKeyReader = SysopKey;
  ResetState();
  ReadCommandLine(argc, argv);
  ReadConfig();
  ReadFormatsSetting();
  CheckSendSetting();
  ArchiveMenu = MainMenu;
  OpenCallWorkDir();
  SetUpCaller();
  CheckAreaList();
  ClearScreens();
  ShowStatus(true);
  EnterZipName();
  MainMenu();
  ExitHandler();
}

void MainMenu() {
  const CharSet keys = CharSet().Add(kEnter).Add(DownloadOffered() ? "DHNPQTV" : "HNPQTV");
  for (;;) {
    SendText(MenuPrompt());
    uint8_t key = GetKeyIn(keys);
    SendLine(Text(reinterpret_cast<const char*>(&key), 1));
    switch (key) {
      case 'V': ListContents(); break;
      case 'P': ProcessMenu(); break;
      case 'T': TestArchive(); break;
      case 'D': DownloadExtract(); break;
      case 'N':
        // Inside an archive in an archive, N and Q go back to the one around it.
        if (NestDepth > 0) return;
        EnterZipName();
        break;
      case 'H': ShowHelp(); break;
      case 'Q': return;
      default: break;  // Enter: the prompt again on the new line
    }
  }
}

void ShowHelp() {
  SendLine(AnsiMagenta);
  SendLine("Descriptions of commands:");
  SendLine("");
  for (const HelpLine& h : kHelp) {
    if (h.download && !DownloadOffered()) continue;
    bool inner = NestDepth > 0 && h.inner;
    Text line = AnsiGreen + "<" + AnsiWhite + h.key + AnsiGreen + h.rest + AnsiCyan + h.dots + AnsiYellow +
                (inner ? h.inner : h.description);
    if (h.tail == kZipName) line += ZipName;
    if (h.tail == kBoardName && !inner) line += BoardName;
    SendLine(line);
  }
  SendLine("");
}

void ExitHandler() {
  // Out of the chain first: a Terminate from here on ends the process at once.
  HostExitProc = SavedExitProc;
  // A call that ends during a member action (the caller hung up while the
  // archiver ran, or the time ran out) leaves what the archiver wrote: the
  // member's file, its case variants and a masked "-"'s lookalikes.
  ClearWorkFiles();
  // So is a whole-archive report whose showing the end of the call cut off:
  // nothing of a call stays in the work directory.
  DeleteWorkFile("ZIPTEST.LOG");
  CloseCallWorkDir();
  if (AbortCode == 4 || AbortCode == 5) {
    LocalWriteLn("");
    ReportSetupFault(AbortCode == 4 ? Text("Fossil Driver not detected") : "Could not find " + DropFileName);
    HostHalt();
  }
  if (AbortCode != 0) {
    SendLine(AnsiBold + AnsiRed);
    SendLine("");
    switch (AbortCode) {
      case 1:
        SendLine("No carrier!");
        FossilCall(kFossilDeinit, 0, ComPort);
        break;
      case 2:
        SendLine("Time limit exceeded!");
        break;
      case 3:
        SendLine("You waited too long to press a key!");
        break;
      case 6:
        if (RemoteActive) {
          LocalWriteLn(AnsiReset + "Sysop: Carrier could not be dropped!");
          LocalWriteLn("");
        }
        break;
      default:
        break;
    }
  }
  if (AbortCode == 0 && !RebuildExtract) {
    SendLine(AnsiYellow);
    SendLine("EXTRACT.ZIP will be re-built next time an extraction is");
    SendLine("made. So, download it before extracting any more files.");
    SendLine("");
    if (DownloadOffered())
      OfferExtractDownload();
    else
      PressEnter();
  } else if (AbortCode != 6) {
    SendLine("");
  }
  SendLine(AnsiMagenta + kProgramVersion + kCredit + AnsiReset);
  ShowStatus(false);
  if (RemoteActive) FossilCall(kFossilDeinit, 0, ComPort);
  HostHalt();
}

void ConfigError(uint8_t kind) {
  LocalWriteLn(AnsiRed);
  switch (kind) {
    case 1: ReportSetupFault("FLSEARCH.CTL was not found in the BBS directory!"); break;
    case 2: ReportSetupFault("Incorrect format in BROVALE.CFG"); break;
    case 3: ReportSetupFault(BadDirectory + " is not a directory"); break;
    case 5: ReportSetupFault("BROVALE_BBSDIR is longer than " + IntToStr(kBbsDirMax - 1) + " characters"); break;
    case 7: ReportSetupFault("BROVALE_FORMATS names no archive format " + BadFormatWord); break;
    case 8: ReportSetupFault("BROVALE_NESTED_LIMIT is not a number of kilobytes"); break;
    case 9: ReportSetupFault("BROVALE_WORK_RESERVE is not a number of kilobytes"); break;
    case 10: ReportSetupFault("BROVALE_READ_LIMIT is not a number of kilobytes"); break;
    default: ReportSetupFault("Could not find BROVALE.CFG"); break;
  }
  HostExitProc = SavedExitProc;
  HostHalt();
}
