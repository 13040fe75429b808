#include "infra/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quorix {
namespace {

TEST(LargeBuffer, LargeReservationsFillWholeHugePages) {
  for (size_t n : {size_t{1}, size_t{1000}, kLargeBufferBytes / 4 - 1, kLargeBufferBytes / 4, size_t{1000000},
                   size_t{3840000}, kHugePageBytes * 3 / 4 - 8, kHugePageBytes * 3 / 4})
    for (size_t elem : {size_t{1}, size_t{4}, size_t{8}}) {
      const size_t c = HugePageCapacity(n, elem);
      EXPECT_GE(c, n) << n << " x " << elem;
      if (n * elem < kLargeBufferBytes) {
        EXPECT_EQ(c, n) << n << " x " << elem << ": small buffers are left as asked";
      } else {
#if defined(__GLIBC__) && defined(__linux__)
        // The allocator's 16-byte header and its rounding to 16 bytes still fit in the last page.
        const size_t mapped = (c * elem + 32 + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        EXPECT_LE(c * elem + 24, mapped) << n << " x " << elem;
        EXPECT_LT(mapped - c * elem, 32 + elem) << n << " x " << elem << ": no more than the header is left";
        EXPECT_LT(c * elem - n * elem, kHugePageBytes) << n << " x " << elem;
#endif
      }
    }
  std::vector<float> v;
  ReserveLarge(v, 1000000);
  EXPECT_GE(v.capacity(), 1000000u);
  const float* before = v.data();
  v.assign(1000000, 2.0f);
  EXPECT_EQ(v.data(), before) << "filling the reservation does not move the buffer";
}

TEST(LargeBuffer, FaultingInAheadKeepsWhatTheMemoryHolds) {
  // Unaligned ends and a range only partly written: every byte keeps its value, written or not.
  std::vector<uint8_t> v(3 * kHugePageBytes + 12345);
  for (size_t i = 0; i < v.size(); i += 4093) v[i] = static_cast<uint8_t>(i % 251 + 1);
  const std::vector<uint8_t> before = v;
  PopulateForWrite(v.data() + 7, v.size() - 100);
  PopulateForWrite(nullptr, 10);
  PopulateForWrite(v.data(), 0);
  EXPECT_EQ(v, before);
}

}  // namespace
}  // namespace quorix
