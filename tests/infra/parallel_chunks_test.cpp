#include "infra/parallel_chunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "infra/error_list.h"
#include "infra/multi_thread.h"

namespace quorix {

TEST(ParallelChunks, EveryItemOnceInTheSameChunksWithOrWithoutThePool) {
  TMultiThread pool(3);
  for (TMultiThread* p : {static_cast<TMultiThread*>(nullptr), &pool}) {
    std::vector<std::atomic<int>> seen(1001);
    std::vector<std::pair<size_t, size_t>> chunks(ChunkCount(1001, 100));
    ForEachChunk(p, 1001, 100, [&](size_t c, size_t first, size_t last) {
      chunks[c] = {first, last};
      for (size_t i = first; i < last; ++i) ++seen[i];
    });
    for (const auto& s : seen) EXPECT_EQ(s.load(), 1);
    ASSERT_EQ(chunks.size(), 11u);
    EXPECT_EQ(chunks[10], (std::pair<size_t, size_t>{1000, 1001}));
  }
}

TEST(ParallelChunks, AnExceptionReachesTheCaller) {
  TMultiThread pool(2);
  TakeShownMessages();
  for (TMultiThread* p : {static_cast<TMultiThread*>(nullptr), &pool}) {
    EXPECT_THROW(ForEachChunk(p, 50, 5,
                              [](size_t c, size_t, size_t) {
                                if (c == 7) throw std::runtime_error("chunk 7");
                              }),
                 std::runtime_error);
  }
  EXPECT_TRUE(TakeShownMessages().empty()) << "the pool's run itself did not fail";
}

}  // namespace quorix
