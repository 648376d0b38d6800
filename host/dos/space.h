// Moving a file within a directory tree, and the room left on a disk: what
// the door needs to keep an archive it opened inside another apart from the
// members extracted beside it.
#pragma once

#include <cstdint>

// Renames from to to (both DOS paths), replacing a file of that name; 0 or a DOS error.
int DosRename(const char* from, const char* to);

// Makes a directory only the door may enter, and removes an empty one; 0 or a DOS error.
int DosMakeDir(const char* path);
int DosRemoveDir(const char* path);

// The bytes free for the door in the directory's file system; 0 or a DOS error.
int DosFreeSpace(const char* directory, uint64_t* bytes);
// The whole size of the directory's file system in bytes; 0 or a DOS error.
int DosDiskSize(const char* directory, uint64_t* bytes);
