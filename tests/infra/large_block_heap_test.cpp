#include "infra/large_block_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <numeric>
#include <thread>
#include <vector>

#include "infra/large_buffer.h"

namespace quorix {
namespace {

bool HeapActive() {
  auto probe = std::make_unique<uint8_t[]>(kLargeBufferBytes);
  return IsLargeBlock(probe.get()) && LargeBlockStats().Active;
}

TEST(LargeBlockHeap, LargeBlocksAreAlignedReusedAndSmallOnesAreNot) {
  if (!HeapActive()) GTEST_SKIP() << "no large-block heap in this build (sanitizers, or not glibc on Linux)";
  auto small = std::make_unique<uint8_t[]>(kLargeBufferBytes - 1);
  EXPECT_FALSE(IsLargeBlock(small.get()));

  const size_t bytes = 3840000;  // a gate's verdicts on a 384-well plate
  auto* a = new uint8_t[bytes];
  EXPECT_TRUE(IsLargeBlock(a));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % kHugePageBytes, 0u);
  a[0] = 1;
  a[bytes - 1] = 2;
  delete[] a;
  const TLargeBlockStats afterFree = LargeBlockStats();
  EXPECT_GE(afterFree.KeptFree, bytes);

  // The next block of about that size is the one given back, without new pages; one of more than
  // twice its size is not served from it.
  auto* b = new uint8_t[bytes - 1000];
  EXPECT_TRUE(IsLargeBlock(b));
  EXPECT_EQ(LargeBlockStats().Reused, afterFree.Reused + 1);
  EXPECT_EQ(LargeBlockStats().Fresh, afterFree.Fresh);
  auto* big = new uint8_t[5 * bytes];
  EXPECT_NE(big, b);
  EXPECT_TRUE(IsLargeBlock(big));
  delete[] big;
  delete[] b;

  // nothrow new takes the same path; a vector growing through large sizes keeps its values.
  auto* c = new (std::nothrow) uint8_t[bytes];
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(IsLargeBlock(c));
  operator delete[](c, std::nothrow);
  std::vector<int32_t> v;
  for (int32_t i = 0; i < 3000000; ++i) v.push_back(i);
  EXPECT_TRUE(IsLargeBlock(v.data()));
  std::vector<int32_t> expected(v.size());
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(v, expected);
}

TEST(LargeBlockHeap, ThreadsAllocatingAndFreeingKeepTheirOwnContents) {
  if (!HeapActive()) GTEST_SKIP() << "no large-block heap in this build (sanitizers, or not glibc on Linux)";
  const TLargeBlockStats before = LargeBlockStats();
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 50; ++round) {
        const size_t n =
            (size_t{1} << 18) * static_cast<size_t>(1 + (t + round) % 5);  // 1 to 5 MiB of floats
        std::vector<float> a(n, float(t)), b(n / 2, float(round));
        for (size_t i = 0; i < n; i += 4096) failures[size_t(t)] += a[i] != float(t);
        for (size_t i = 0; i < n / 2; i += 4096) failures[size_t(t)] += b[i] != float(round);
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
  const TLargeBlockStats after = LargeBlockStats();
  EXPECT_EQ(after.Mapped, before.Mapped) << "every block was given back";
  EXPECT_LE(after.KeptFree, kLargeBlockKeepBytes);
  EXPECT_GT(after.Reused, before.Reused);
}

}  // namespace
}  // namespace quorix
