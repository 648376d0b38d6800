#include "members/download.h"

#include <gtest/gtest.h>

namespace {

TEST(Download, EstimatesAtTheLineSpeed) {
  struct Case {
    const char* what;
    int64_t bytes;
    uint32_t bps;
    int32_t ticksLeft;
    int64_t seconds;
    bool fits;
  } cases[] = {
      {"ten bits a byte", 2400, 2400, 1092, 10, true},
      {"a part second counts whole", 2401, 2400, 1092, 11, true},
      {"an hour at 2400 bps with an hour left", 1080000, 2400, 60 * 1092, 4500, false},
      {"the same with two hours left", 1080000, 2400, 120 * 1092, 4500, true},
      {"no time left", 1, 9600, 0, 1, false},
      {"nothing to send fits even then", 0, 9600, 0, 0, true},
      {"no speed: no estimate, never refused", 1 << 30, 0, 1, 0, true},
      {"4 GiB at 300 bps does not overflow", 0xFFFFFFFFll, 300, 0x7FFFFFFF, 143165577, false},
  };
  for (const Case& c : cases) {
    SendEstimate e = EstimateSend(c.bytes, c.bps, c.ticksLeft);
    EXPECT_EQ(e.seconds, c.seconds) << c.what;
    EXPECT_EQ(e.fits, c.fits) << c.what;
  }
}

}  // namespace
