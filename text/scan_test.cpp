#include "text/scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every position of one stopping byte among plain ones, bytes from 80h up
// among them (which must not stop the scan), at every length around a word
// and two 16-byte blocks.
TEST(ScanTest, FirstBelowFindsTheFirstStoppingByteWhereverItIs) {
  for (int length = 0; length <= 40; length++) {
    for (int at = -1; at < length; at++) {
      std::string text;
      for (int i = 0; i < length; i++) text += static_cast<char>(i % 3 == 0 ? 0xB0 : 'a' + i);
      if (at >= 0) text[static_cast<size_t>(at)] = '\r';
      const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
      EXPECT_EQ(FirstBelow(data, length, 27), at < 0 ? length : at) << length << " " << at;
      EXPECT_EQ(FirstBelow(data, length, 13), length) << length << " " << at;  // CR is not below 13
    }
  }
  const uint8_t edges[] = {' ', 0x1F, 0x7F, 0xFF, 0x00};
  EXPECT_EQ(FirstBelow(edges, 5, 32), 1);
  EXPECT_EQ(FirstBelow(edges + 2, 3, 32), 2);
}

}  // namespace
