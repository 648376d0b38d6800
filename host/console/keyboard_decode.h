// Inside the local keyboard: turning the bytes a terminal sends into DOS
// console input.
#pragma once

#include <cstdint>

// What one call of DecodeKey found at the front of the bytes.
enum class KeyDecode {
  kKey,       // a key: *keyLength DOS bytes in key, *used bytes taken
  kDropped,   // *used bytes that make no key (an unknown sequence)
  kNeedMore,  // the bytes may be the start of a longer sequence
};

// Decodes the key at the front of bytes[0..length). With final set, no more
// bytes will follow soon, so an Esc or a sequence's start is taken as it is.
KeyDecode DecodeKey(const uint8_t* bytes, int length, bool final, uint8_t key[2], int* keyLength,
                    int* used);

// Makes fd the keyboard; a terminal descriptor is already in raw mode.
void HostKeyboardAttach(int fd, bool isTerminal);
// In a local call nothing watches a carrier, so SIGTERM and SIGHUP (the host
// taking the node down, the sysop's terminal closing) are noticed at the next
// poll of the keyboard and end the call normally, through the exit handler.
void HostWatchLocalStop();
