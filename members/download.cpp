// Downloads from inside the door: the sender runs through the host's relay
// while the status bar shows its progress, and one line before and one after
// tell the caller what is happening.
#include "members/download.h"

#include "call/call.h"
#include "call/settings.h"
#include "console/local.h"
#include "console/status.h"
#include "host/dos.h"
#include "host/line.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "members/archiver.h"
#include "members/process.h"
#include "members/readmember.h"
#include "select/search.h"
#include "text/format.h"
#include "zip/membername.h"

uint8_t SendProtocolInUse = kSendNone;

namespace {

constexpr uint8_t kAltH = 0x23;  // scan code of the sysop's hang-up key
constexpr int32_t kTicksPerMinute = 1092;

// The sysop pressed Alt-H while a file went out.
bool SysopHangUp = false;

Text ExtractFilePath() { return ExtractDir + "EXTRACT.ZIP"; }

// The sysop's keys during a transfer: Alt-H hangs up; the others are
// dropped, since nothing waits for them.
bool SysopWantsHangUp() {
  while (LocalKeyReady()) {
    if (LocalReadKey() == 0 && LocalReadKey() == kAltH) return true;
  }
  return false;
}

// Four times a second while the file goes: bytes and rate on the status bar.
bool OnSendTick(uint64_t bytes, uint64_t elapsedMs) {
  uint64_t rate = elapsedMs > 0 ? bytes * 1000 / elapsedMs : 0;
  ShowTransferStatus("Sent " + UnsignedToStr(static_cast<uint32_t>(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes)) +
                     " at " + UnsignedToStr(static_cast<uint32_t>(rate > 0xFFFFFFFFu ? 0xFFFFFFFFu : rate)) + " cps");
  SysopHangUp = SysopWantsHangUp();
  return !SysopHangUp;
}

// The time part of the line before a send: at the drop file's speed when
// the line has one of its own.
Text EstimateText(const SendEstimate& estimate) {
  if (estimate.seconds < 60) return "under a minute at " + UnsignedToStr(BaudRate) + " bps";
  return "about " + IntToStr(static_cast<int32_t>((estimate.seconds + 59) / 60)) + " min at " +
         UnsignedToStr(BaudRate) + " bps";
}

enum class Sent { kYes, kNo };

// Sends the file at the DOS path, shown to the caller as name: the line
// before, the transfer, the line after. An end of the call during it ends
// the call here.
Sent SendToCaller(const char* dosPath, const Text& name) {
  const SendProtocol protocol = static_cast<SendProtocol>(SendProtocolInUse);
  DosFile file;
  uint32_t size = 0;
  if (DosOpen(dosPath, DosOpenMode::kRead, &file) != 0) {
    SendWithName(AnsiRed + "Aborting Request - Could not open ", name, "");
    SendLine("");
    return Sent::kNo;
  }
  int sizeError = DosFileSize(&file, &size);
  if (DosClose(&file) != 0 || sizeError != 0) HostHalt();

  const bool realSpeed = HostLineHasRealSpeed() && BaudRate > 0;
  SendEstimate estimate = EstimateSend(size, BaudRate, TicksLeft());
  if (realSpeed && !estimate.fits) {
    SendWithName(AnsiRed + "Sorry, ", name,
                 " needs " + EstimateText(estimate) + " and you have " + IntToStr(MinutesLeft()) + " min left.");
    SendLine("");
    return Sent::kNo;
  }
  SendWithName(AnsiYellow + SendProtocolName(protocol) + ": ", name,
               ", " + UnsignedToStr(size) + " bytes, " + (realSpeed ? EstimateText(estimate) : Text("telnet: no real speed")) +
                   ". " + AnsiWhite + "Ctrl-X" + AnsiYellow + " 5 times cancels.");
  SendLine("");

  static char hostPath[kHostPathMax];
  if (HostPath(dosPath, hostPath) != 0) hostPath[0] = '\0';
  SysopHangUp = false;
  SendResult result = HostSendFile(protocol, hostPath, ArchiverWatch(), OnSendTick);
  ShowTransferStatus("");
  StatusRestore();
  CheckArchiverStopped(result.exec);
  if (result.exec.stopped == kExecStoppedByDoor) HangUp();

  if (result.exec.dosError != 0) {
    LastDosError = result.exec.dosError;
    SendText(AnsiRed + "Aborting Request - ");
    ReportExecFailure("Sz");
    return Sent::kNo;
  }
  if (result.exec.stopped == kExecCancelled) {
    SendWithName(AnsiRed + "The download of ", name, " was cancelled.");
    SendLine("");
    return Sent::kNo;
  }
  if (result.exec.exitCode != 0) {
    SendWithName(AnsiRed + "Aborting Request - The download of ", name, " failed.");
    SendLine("");
    return Sent::kNo;
  }
  SendWithName(AnsiMagenta, name, " has been sent.");
  SendLine("");
  return Sent::kYes;
}

}  // namespace

Text ReadSendSetting() {
  SendProtocol protocol = HostSendSetting();
  SendProtocolInUse = kSendNone;
  if (protocol == kSendInvalid) return "BROVALE_SEND must be zmodem, ymodem, xmodem or none";
  if (protocol == kSendNone) return "";
  static char path[kHostPathMax];
  if (!HostFindSender(protocol, path, sizeof path))
    return Text("BROVALE_SEND needs lrzsz's ") + (protocol == kSendZmodem ? "sz" : protocol == kSendYmodem ? "sb" : "sx") +
           ", which is not installed";
  SendProtocolInUse = protocol;
  return "";
}

bool DownloadOffered() { return SendProtocolInUse != kSendNone && RemoteActive; }

SendEstimate EstimateSend(int64_t bytes, uint32_t bps, int32_t ticksLeft) {
  SendEstimate estimate{0, true};
  if (bps == 0) return estimate;
  estimate.seconds = (bytes * 10 + bps - 1) / bps;
  // Ticks the transfer takes: 1092 a minute.
  estimate.fits = estimate.seconds * kTicksPerMinute / 60 <= ticksLeft;
  return estimate;
}

bool SendExtract() {
  return SendToCaller(ExtractFilePath().CStr(), "EXTRACT.ZIP") == Sent::kYes;
}

void DownloadExtract() {
  LastDosError = static_cast<uint8_t>(DosFindFirst(ExtractFilePath().CStr(), 0x20, &FindRec));
  if (LastDosError != 0 || FindRec.size == 0) {
    SendLine(AnsiRed + "Sorry, there is nothing in EXTRACT.ZIP to download yet.");
  } else {
    SendExtract();
  }
  SendLine("");
}

void DownloadMember() {
  SendLine(AnsiWhite + "Download");
  if (UnzipToWork()) {
    SendToCaller(WorkPath(MemberFile).text, MemberFile);
    DeleteWorkFile(MemberFile);
  }
  SendLine("");
}
