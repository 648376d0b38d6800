// The walk of a current zipfile that is an archive of another format,
// through that format's reader: the entries come out as the central
// directory's do, in DirEntry and MemberName, so that the listing and the
// Process menu treat every format alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/str.h"

// Entries the reader handed out in this walk, members or not, and whether
// the walk is over: where a suspended walk resumes.
extern uint32_t OtherEntriesRead;
extern bool OtherWalkOver;

// The next member (directories and links are passed over); false at the end,
// or after the fault's message.
bool NextOtherEntry();
void SuspendOtherWalk();
// Up to n of the current entry's first bytes through the reader, *got of
// them; false (the walk still standing on the entry) when the entry is
// encrypted or its data cannot be read.
bool ReadOtherMemberHead(uint8_t* head, size_t n, size_t* got);
void ResumeOtherWalk();
// The method's name in the 8 columns of the listing, centred as " Stored " is.
Str<8> OtherMethodName(const Str<8>& method);
