#pragma once
// Splits [0, n) into fixed chunks and runs a function on each, on the worker pool when one is
// given, else in order on the calling thread. The partition does not depend on the pool, so
// results combined per chunk in chunk order are the same either way. An exception of the
// function is passed on to the caller (the first one, by chunk order).

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorix {

class TMultiThread;

using TChunkFn = std::function<void(size_t chunk, size_t first, size_t last)>;

size_t ChunkCount(size_t n, size_t chunkSize);
void ForEachChunk(TMultiThread* pool, size_t n, size_t chunkSize, const TChunkFn& fn);

}  // namespace quorix
