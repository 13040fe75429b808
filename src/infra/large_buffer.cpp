#include "infra/large_buffer.h"

#include <cstdint>
#include <mutex>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quorix {

namespace {

#if defined(__linux__)
#if defined(MADV_COLLAPSE)
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25;  // Linux 6.1; older kernels refuse it (EINVAL), which changes nothing
#endif
#endif

}  // namespace

size_t HugePageCapacity(size_t n, size_t elemSize) {
#if defined(__GLIBC__) && defined(__linux__)
  if (elemSize == 0 || n > (SIZE_MAX - 2 * kHugePageBytes) / elemSize) return n;
  const size_t bytes = n * elemSize;
  if (bytes < kLargeBufferBytes) return n;
  // glibc maps a request of r bytes as r + 16 rounded up to whole pages (its chunk header first);
  // a mapping of whole huge pages is placed on a huge-page boundary by the kernel.
  constexpr size_t kHeader = 32;
  size_t mapped = (bytes + kHeader + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  return (mapped - kHeader) / elemSize;
#else
  (void)elemSize;
  return n;
#endif
}

void AdviseHugePages(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (p == nullptr || bytes < kLargeBufferBytes) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // The whole pages the buffer touches: a huge page is only used where the advice covers all of
  // it, and the page holding the allocator's header belongs to the same mapping.
  const auto begin = reinterpret_cast<uintptr_t>(p) / page * page;
  const auto end = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) / page * page;
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
  // The allocator wrote its header before the advice, so the first huge page already holds one
  // small page and would stay small pages (511 more faults); collapsing turns it into a huge page.
  const auto head = begin / kHugePageBytes * kHugePageBytes;
  if (head == begin && head + kHugePageBytes <= end)
    madvise(reinterpret_cast<void*>(head), kHugePageBytes, kCollapse);
#else
  (void)p;
  (void)bytes;
#endif
}

void KeepHeapForRepeatedBuffers() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBufferBytes));
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  });
#endif
}

}  // namespace quorix
