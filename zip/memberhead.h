// The first bytes of the current member, seen where it lies in the current
// zipfile without extracting it: what decides whether it is itself an archive.
#pragma once

#include <cstddef>
#include <cstdint>

// How many of a member's first bytes are looked at: every format's
// signature stands within its first 512.
constexpr size_t kMemberHeadBytes = 4096;

// Up to n of the current entry's first bytes into head, *got of them (fewer
// for a shorter member). False when they cannot be seen without extracting
// the member: encrypted, a ZIP method other than stored or deflate, or a
// local header or data that cannot be read. Leaves the walk where it stands.
bool ReadMemberHead(uint8_t* head, size_t n, size_t* got);
