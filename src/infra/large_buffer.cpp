#include "infra/large_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "infra/large_block_heap.h"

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
#if defined(MADV_POPULATE_WRITE)
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14; older kernels refuse it (EINVAL)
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
  if (IsLargeBlock(p)) return;  // whole huge pages, advised when they were mapped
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

void PopulateForWrite(const void* p, size_t bytes) {
#if defined(__linux__)
  if (p == nullptr || bytes == 0) return;
  // Whole pages: the kernel wants an aligned start; the partial pages at both ends keep their
  // contents like the rest.
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(p) / page * page;
  const auto end = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) / page * page;
  madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite);  // a hint: failure is harmless
#else
  (void)p;
  (void)bytes;
#endif
}

THugeBuffer::THugeBuffer(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kLargeBufferBytes && bytes <= SIZE_MAX - 2 * kHugePageBytes) {
    // A mapping one huge page longer than needed, trimmed to the aligned part.
    const size_t len = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* p = mmap(nullptr, len + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      const auto raw = reinterpret_cast<uintptr_t>(p);
      const uintptr_t aligned = (raw + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
      if (aligned > raw) munmap(p, aligned - raw);
      if (const uintptr_t tail = raw + len + kHugePageBytes - (aligned + len); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + len), tail);
      madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);  // advice only
      data_ = reinterpret_cast<uint8_t*>(aligned);
      size_ = len;
      mapped_ = true;
      return;
    }
  }
#endif
  data_ = new uint8_t[bytes > 0 ? bytes : 1];
  size_ = bytes;
}

THugeBuffer::~THugeBuffer() { Release(); }

THugeBuffer& THugeBuffer::operator=(THugeBuffer&& o) noexcept {
  if (this != &o) {
    Release();
    data_ = o.data_;
    size_ = o.size_;
    mapped_ = o.mapped_;
    o.data_ = nullptr;
    o.size_ = 0;
    o.mapped_ = false;
  }
  return *this;
}

void THugeBuffer::Release() {
  if (data_ == nullptr) return;
#if defined(__linux__)
  if (mapped_) {
    munmap(data_, size_);
    data_ = nullptr;
    return;
  }
#endif
  delete[] data_;
  data_ = nullptr;
}

namespace {
constexpr size_t kSmallHeapBytes = size_t{64} << 20;
constexpr int kDefaultTopPad = 128 * 1024;  // glibc's own
}  // namespace

void KeepHeapForRepeatedBuffers() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBufferBytes));
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The main heap grows once by kSmallHeapBytes, advised for huge pages: the many small arrays
    // of a plate's analysis (histograms, fits, cluster rows) then fault in 2 MiB at a time
    // instead of 4 KiB.
    mallopt(M_TOP_PAD, static_cast<int>(kSmallHeapBytes));
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    // Written to, so that the compiler keeps the allocation.
    auto* grow = static_cast<volatile char*>(std::malloc(kLargeBufferBytes / 2));
    if (grow) grow[0] = 0;
    const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
    std::free(const_cast<char*>(grow));
    mallopt(M_TOP_PAD, kDefaultTopPad);
    const uintptr_t begin = (before + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const uintptr_t end = after / kHugePageBytes * kHugePageBytes;
    if (before != uintptr_t(-1) && end > begin)
      madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
#endif
  });
#endif
}

}  // namespace quorix
