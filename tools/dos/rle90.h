// ARC's run-length packing, undone into a window: a byte, 90h and a count n
// stand for the byte n times in all; 90h and 0 stand for 90h itself.
#pragma once

#include <cstdint>

#include "tools/legacy/bitreader.h"

struct Rle90 {
  Window<4096>* out;
  bool afterMarker;  // the last byte in was 90h
  bool haveLast;     // a byte has been written that a count may repeat
  uint8_t last;

  void Start(Window<4096>& window) {
    out = &window;
    afterMarker = haveLast = false;
    last = 0;
  }

  // Takes n packed bytes; false as Put.
  bool PutMany(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i++) {
      uint8_t byte = bytes[i];
      // The common case: a plain byte, with room for it.
      if (!afterMarker && byte != 0x90 && !out->Full()) {
        out->Put(byte);
        last = byte;
        haveLast = true;
      } else if (!Put(byte)) {
        return false;
      }
    }
    return true;
  }

  // Takes one packed byte; false when it makes more than the declared size,
  // or repeats with nothing before it.
  bool Put(uint8_t byte) {
    if (!afterMarker) {
      if (byte == 0x90) {
        afterMarker = true;
        return true;
      }
      return Emit(byte, 1);
    }
    afterMarker = false;
    if (byte == 0) {
      // The marker itself, which a count does not repeat: the byte before it stays the one repeated.
      if (out->Full()) return false;
      out->Put(0x90);
      return true;
    }
    if (!haveLast) return false;
    return Emit(last, byte - 1u);
  }

 private:
  bool Emit(uint8_t byte, unsigned times) {
    if (times > out->Room()) return false;
    while (times-- > 0) out->Put(byte);
    last = byte;
    haveLast = true;
    return true;
  }
};
