// The central directory of the current zipfile, read one entry a call.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "host/dos.h"
#include "text/str.h"

// The fixed part of a central-directory entry (the 42 bytes after its signature).
struct CentralEntry {
  uint16_t versionMadeBy;
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t time;  // DOS packed
  uint16_t date;  // DOS packed
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
  uint16_t commentLength;
  uint16_t diskStart;
  uint16_t internalAttributes;  // bit 0: the archiver judged the member text
  uint32_t externalAttributes;
  uint32_t localHeaderOffset;
};

constexpr uint32_t kEntrySignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;

// The current zipfile: its name as the search reported it, and its path (the
// area's directory followed by the name).
extern PathStr ZipName;
extern PathStr ZipPath;

extern DosFile ZipFile;
extern bool LocateNeeded, NotZip, FirstEntry;
extern uint32_t CentralDirOffset;
extern uint32_t RecordSig;
extern CentralEntry DirEntry;
extern Text MemberName;
// The current entry's place in the central directory, counted from 1.
extern uint32_t EntryNumber;

// The row of kArchiveFormats the current zipfile is read as: ZIP, unless
// ArchiveFormats enables others and the file's contents show one of them.
extern size_t ZipFormat;
// What a format other than ZIP tells of the current entry beside DirEntry:
// its method's name and what its check value is.
extern Str<8> EntryMethod;
extern CrcKind EntryCrcKind;

// The current zipfile and where its walk stands, kept while an archive
// inside it is the current one.
struct ZipState {
  PathStr name, path;
  size_t format;
  bool locateNeeded, notZip, firstEntry;
  uint32_t centralDirOffset, recordSig, suspendedAt, entriesRead, entryNumber;
  bool walkOver;
  CentralEntry entry;
  Text memberName;
  Str<8> method;
  CrcKind crcKind;
};
void SaveZipState(ZipState* state);
void RestoreZipState(const ZipState& state);

bool NextEntry();
// Closes the zipfile around a member action, and reopens it with the walk
// going on behind the current entry.
void SuspendWalk();
void ResumeWalk();
// How many entries of the current zipfile's central directory (ZIP; 0 for
// another format) are named name, letters compared without regard to case (as archivers match the
// names they are given). Reads quietly with a file of its own, so that a walk
// in progress is undisturbed; it stops at the first record that is not an entry.
int EntriesNamed(const Text& name);
void LocateCentralDir();
bool CheckRead(bool readFailed);
