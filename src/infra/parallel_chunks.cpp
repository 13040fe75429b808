#include "infra/parallel_chunks.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "infra/multi_thread.h"

namespace quorix {

size_t ChunkCount(size_t n, size_t chunkSize) { return chunkSize == 0 ? 0 : (n + chunkSize - 1) / chunkSize; }

void ForEachChunk(TMultiThread* pool, size_t n, size_t chunkSize, const TChunkFn& fn) {
  const size_t chunks = ChunkCount(n, chunkSize);
  auto run = [&](size_t c) { fn(c, c * chunkSize, std::min(n, (c + 1) * chunkSize)); };
  if (pool == nullptr || chunks < 2 || pool->GetNumberOfThreads() < 2) {
    for (size_t c = 0; c < chunks; ++c) run(c);
    return;
  }
  std::vector<std::exception_ptr> errors(chunks);
  pool->Process(
      [&](int32_t, int32_t first, int32_t length, std::atomic<int32_t>& count, std::atomic<bool>&) {
        for (int32_t i = first; i < first + length; ++i) {
          try {
            run(static_cast<size_t>(i));
          } catch (...) {
            errors[static_cast<size_t>(i)] = std::current_exception();
          }
          ++count;
        }
      },
      nullptr, static_cast<int32_t>(chunks), 1);
  for (const auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace quorix
