#include "zip/listing.h"

#include "host/system.h"
#include "line/callerio.h"
#include "line/prompts.h"
#include "text/format.h"
#include "zip/centraldir.h"
#include "zip/membername.h"
#include "zip/otherformat.h"

namespace {

// The names of compression methods 0 to 6, eight characters each, back to back.
constexpr char kMethodNames[] =
    " Stored "   // 0
    " Shrunk "   // 1
    "Reduced1"   // 2
    "Reduced2"   // 3
    "Reduced3"   // 4
    "Reduced4"   // 5
    "Imploded";  // 6
constexpr int kMethodNameWidth = 8;
constexpr int kKnownMethods = 7;

// The check value in 8 columns: a CRC-32 in full, a CRC-16 in the low four
// digits, blanks where the format stores none.
Str<8> CrcText() {
  if (ZipFormat != kZipFormat && EntryCrcKind == CrcKind::kNone) return "        ";
  Str<8> text = EntryCrcKind == CrcKind::kCrc16 && ZipFormat != kZipFormat
                    ? Str<8>("    ")
                    : Str<8>(HexWord(static_cast<uint16_t>(DirEntry.crc32 >> 16)));
  text += HexWord(static_cast<uint16_t>(DirEntry.crc32));
  return text;
}

// One member line up to its name, column for column under the titles of ListHeader.
Text MemberColumns() {
  uint32_t packed = static_cast<uint32_t>(DirEntry.date) << 16 | DirEntry.time;
  Text line = PadLeft(IntToStr(static_cast<int32_t>(DirEntry.uncompressedSize)), 8);
  line += "  ";
  line += ZipFormat == kZipFormat ? MethodName(DirEntry.method) : OtherMethodName(EntryMethod);
  line += PadLeft(IntToStr(static_cast<int32_t>(DirEntry.compressedSize)), 8);
  line += "  ";
  line += AttrText(DirEntry.externalAttributes);
  line += "  ";
  line += CrcText();
  line += "  ";
  line += PackedDateText(packed);
  line += "  ";
  line += PackedTimeText(packed);
  line += "  ";
  return line;
}

}  // namespace

Str<8> MethodName(uint16_t method) {
  if (method >= kKnownMethods) return "New Type";
  return Str<8>(kMethodNames + method * kMethodNameWidth, kMethodNameWidth);
}

// System, hidden and read-only as "shr" over the default "--w".
Str<3> AttrText(uint32_t attributes) {
  Str<3> text = "--w";
  if (attributes & 0x04) text.Set(0, 's');
  if (attributes & 0x02) text.Set(1, 'h');
  if (attributes & 0x01) text.Set(2, 'r');
  return text;
}

// The heading and column titles; false when the caller stopped before or during them.
bool ListHeader() {
  SendLine("");
  SendLine(AnsiMagenta + "Displaying contents of " + ZipName + ": ");
  SendLine("");
  SendLine(AnsiGreen + "Press " + AnsiWhite + "S" + AnsiGreen + " to Stop, " + AnsiWhite + "P" +
           AnsiGreen + " to Pause.");
  if (CheckPause()) return false;
  SendLine(AnsiYellow);
  ResetPaging();
  if (PagedLine("  Length   Method    Size   Att   CRC-32     Date    Time    Name")) return false;
  return !PagedLine(AnsiMagenta + " -------  --------  ------  ---  --------  --------  -----  ------" +
                    AnsiCyan);
}

void ListContents() {
  RecordSig = 0;
  FirstEntry = true;
  // The sums wrap like the 16- and 32-bit signed counters they stand for.
  uint16_t fileCount = 0;
  uint32_t totalLength = 0, totalSize = 0;

  bool stop = !ListHeader();
  if (!stop) {
    while (NextEntry()) {
      // The entry read after a stop is not shown.
      if (stop) break;
      fileCount++;
      totalLength += DirEntry.uncompressedSize;
      totalSize += DirEntry.compressedSize;
      SendWithName(MemberColumns(), MemberName, "");
      stop = PagedLine("");
    }
    if (DosClose(&ZipFile) != 0) HostHalt();
  }

  if (!stop && RecordSig == kEndSignature &&
      !PagedLine(AnsiMagenta + " -------            ------                                  ------")) {
    Text totals = AnsiYellow;
    totals += PadLeft(IntToStr(static_cast<int32_t>(totalLength)), 8);
    totals += PadLeft(IntToStr(static_cast<int32_t>(totalSize)), 18);
    totals += PadLeft(IntToStr(static_cast<int16_t>(fileCount)), 40);
    SendLine(totals);
  }
  SendLine("");
}
