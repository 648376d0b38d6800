// DOS file services over host files. Paths are DOS paths (host/dos/dospath.h);
// results are DOS error numbers: 0 success, 2 file not found, 3 path not
// found, 5 access denied, 18 no more files.
#pragma once

#include <cstdint>

// An open byte-addressed file, read through a buffer: the central-directory
// walk reads a few bytes at a time and skips over the rest.
struct DosFile {
  int handle = -1;
  uint32_t position = 0;      // where the next read starts
  uint32_t bufferStart = 0;   // file position of buffer[0]
  uint32_t bufferLength = 0;  // bytes held in buffer
  uint8_t buffer[4096];
};

enum class DosOpenMode { kRead, kReadWrite };

// Opens an existing file.
int DosOpen(const char* path, DosOpenMode mode, DosFile* file);
// Reads up to count bytes; *got receives the count read (short at the end).
int DosRead(DosFile* file, void* buffer, uint32_t count, uint32_t* got);
// Moves to an absolute position (positions beyond the end are allowed: reads there come up short).
int DosSeek(DosFile* file, uint32_t position);
int DosPosition(DosFile* file, uint32_t* position);
int DosFileSize(DosFile* file, uint32_t* size);
int DosClose(DosFile* file);
// Deletes a file.
int DosDelete(const char* path);

// A text file read through a buffer, by the byte or by the stretch. Get
// returns the next byte or -1 at the physical end; the door's readers apply
// the DOS text rules.
struct TextFile {
  int handle = -1;
  uint8_t buffer[65536];  // a text read to the end goes in reads of this size
  int length = 0;
  int position = 0;
  int error = 0;  // DOS error of a failed read (the data then ends)
  // How the door's readers take a CR that no LF follows: as a line end (the
  // DOS rule, the default) or as text (a drop file, where it may be typed).
  bool loneCrEndsLine = true;
};
int TextOpen(const char* path, TextFile* file);
// Opens only a regular file and never through a symbolic link (files shown to callers).
int TextOpenRegular(const char* path, TextFile* file);
int TextPeek(TextFile* file);  // next byte without taking it, or -1
int TextGet(TextFile* file);   // next byte, or -1
// The byte after the next one without taking either, or -1.
int TextPeekSecond(TextFile* file);
// Whether the byte occurs anywhere in the file, read apart from the read
// position: 1 it does, 0 it does not, -1 the file cannot be read so (a pipe).
int TextContains(TextFile* file, uint8_t byte);
// The bytes buffered from the read position on, the next buffer read when
// none are left: *data points at them, the result is their count (0 at the
// end). They stay until TextSkip takes count of them or the next read.
int TextSpan(TextFile* file, const uint8_t** data);
void TextSkip(TextFile* file, int count);
int TextClose(TextFile* file);

// The DOS find record: what find-first and find-next report.
struct DosFindRecord {
  uint8_t attribute = 0;
  uint16_t time = 0;  // DOS packed time
  uint16_t date = 0;  // DOS packed date
  int32_t size = 0;   // sizes of 2 GiB and more are reported as 2^31 - 1
  char name[256] = {}; // as DOS gives it, upper case (longer than 8.3 when the host name is)
  // The search in progress.
  char directory[4096] = {};
  char pattern[256] = {};
  char last[256] = {};  // host name of the entry last reported
  uint8_t searchAttribute = 0;
  int index = 0;
};

// Find-first: the first entry of the pattern's directory that matches the
// pattern (8.3 wildcard rules, case ignored) and the attribute. Attribute 20h
// finds ordinary and read-only files, never directories or dot-files (which
// count as hidden). Entries come in order of their upper-cased names (ties by
// the host name), the same in every run. No match: 18
// for a pattern with wildcards, 2 for a plain name; 3 when the directory is
// missing; find-next past the last match: 18.
int DosFindFirst(const char* pattern, uint8_t attribute, DosFindRecord* rec);
int DosFindNext(DosFindRecord* rec);

// True when the 8.3 pattern matches the name (both split at their first dot;
// "?" one character, "*" the rest of the base name or extension; case ignored).
bool DosNameMatches(const char* pattern, const char* name);

// The current directory as a host path, and changing it (0 or a DOS error).
int HostGetCurrentDir(char* out, int size);
int HostSetCurrentDir(const char* path);
