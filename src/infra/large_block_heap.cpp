#include "infra/large_block_heap.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "infra/large_buffer.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <sys/mman.h>
#endif

// The sanitizer builds keep their allocator: it checks every block, these included.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORIX_LARGE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUORIX_LARGE_BLOCKS 0
#endif
#endif
#if !defined(QUORIX_LARGE_BLOCKS)
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
#define QUORIX_LARGE_BLOCKS 1
#else
#define QUORIX_LARGE_BLOCKS 0
#endif
#endif

namespace quorix {

#if QUORIX_LARGE_BLOCKS

namespace {

// Address space only (no memory is committed until a block is mapped in it): a long desktop
// session of many plates reuses freed ranges; should it still run out, malloc takes over.
constexpr size_t kRegionBytes = size_t{256} << 30;
constexpr size_t kRegionPages = kRegionBytes / kHugePageBytes;
constexpr size_t kMaxFreeBlocks = 256;

// The range, set once; read without the lock by every delete.
std::atomic<uintptr_t> gBegin{0};
std::atomic<uintptr_t> gEnd{0};

struct TFreeBlock {
  uintptr_t Address;
  uint32_t Pages;
  bool Mapped;  // still holds its pages (kept for reuse); otherwise handed back
};

class TBlockHeap {
 public:
  void* Allocate(size_t bytes) {
    if (bytes > kRegionBytes / 4) return nullptr;
    const size_t pages = (bytes + kHugePageBytes - 1) / kHugePageBytes;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Reserve()) return nullptr;
    // A freed block of at least the size and at most twice it, mapped ones first, then the
    // smallest.
    size_t best = freeCount_;
    for (size_t i = 0; i < freeCount_; ++i) {
      const TFreeBlock& f = free_[i];
      if (f.Pages < pages || f.Pages > 2 * pages) continue;
      if (best == freeCount_ || (f.Mapped && !free_[best].Mapped) ||
          (f.Mapped == free_[best].Mapped && f.Pages < free_[best].Pages))
        best = i;
    }
    if (best < freeCount_) {
      const TFreeBlock f = free_[best];
      free_[best] = free_[--freeCount_];
      if (f.Mapped) {
        keptFree_ -= size_t{f.Pages} * kHugePageBytes;
        ++reused_;
      } else {
        if (!MapPages(f.Address, f.Pages)) return nullptr;
        ++fresh_;
      }
      pagesAt_[Index(f.Address)] = f.Pages;
      mapped_ += size_t{f.Pages} * kHugePageBytes;
      return reinterpret_cast<void*>(f.Address);
    }
    if (pages > (end_ - top_) / kHugePageBytes) return nullptr;
    const uintptr_t address = top_;
    if (!MapPages(address, static_cast<uint32_t>(pages))) return nullptr;
    top_ += pages * kHugePageBytes;
    pagesAt_[Index(address)] = static_cast<uint32_t>(pages);
    mapped_ += pages * kHugePageBytes;
    ++fresh_;
    return reinterpret_cast<void*>(address);
  }

  void Free(void* p) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t& slot = pagesAt_[Index(address)];
    const uint32_t pages = slot;
    if (pages == 0) std::abort();  // not a block of this heap: a double or wrong delete
    slot = 0;
    const size_t bytes = size_t{pages} * kHugePageBytes;
    mapped_ -= bytes;
    bool keep = keptFree_ + bytes <= kLargeBlockKeepBytes;
    if (!keep) Unmap(address, bytes);
    if (freeCount_ == kMaxFreeBlocks) {
      // The list is full: the range is given up (address space is plentiful).
      if (keep) Unmap(address, bytes);
      return;
    }
    if (keep) keptFree_ += bytes;
    free_[freeCount_++] = {address, pages, keep};
  }

  TLargeBlockStats Stats() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {begin_ != 0, mapped_, keptFree_, reused_, fresh_};
  }

 private:
  size_t Index(uintptr_t address) const { return (address - begin_) / kHugePageBytes; }

  // The range, reserved on first use; false when the system refuses it.
  bool Reserve() {
    if (begin_ != 0) return true;
    if (failed_) return false;
    void* p = mmap(nullptr, kRegionBytes + kHugePageBytes, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      failed_ = true;
      return false;
    }
    const auto raw = reinterpret_cast<uintptr_t>(p);
    begin_ = (raw + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    end_ = begin_ + kRegionBytes;
    top_ = begin_;
    pagesAt_ = static_cast<uint32_t*>(std::calloc(kRegionPages, sizeof(uint32_t)));
    if (!pagesAt_) {
      munmap(p, kRegionBytes + kHugePageBytes);
      begin_ = end_ = top_ = 0;
      failed_ = true;
      return false;
    }
    gBegin.store(begin_, std::memory_order_release);
    gEnd.store(end_, std::memory_order_release);
    return true;
  }

  // Readable and writable pages over [address, address + pages huge pages), advised before any
  // is written, so that each is faulted in whole.
  static bool MapPages(uintptr_t address, uint32_t pages) {
    const size_t bytes = size_t{pages} * kHugePageBytes;
    void* p = mmap(reinterpret_cast<void*>(address), bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p == MAP_FAILED) return false;
    madvise(p, bytes, MADV_HUGEPAGE);  // advice only
    return true;
  }

  // The pages go back to the system; the range stays reserved.
  static void Unmap(uintptr_t address, size_t bytes) {
    mmap(reinterpret_cast<void*>(address), bytes, PROT_NONE,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  }

  std::mutex mutex_;
  uintptr_t begin_ = 0, end_ = 0, top_ = 0;
  bool failed_ = false;
  uint32_t* pagesAt_ = nullptr;  // huge pages of the block starting at each huge page, 0 elsewhere
  TFreeBlock free_[kMaxFreeBlocks] = {};
  size_t freeCount_ = 0;
  size_t mapped_ = 0, keptFree_ = 0;
  uint64_t reused_ = 0, fresh_ = 0;
};

// Never destroyed: blocks may be freed by destructors of static objects after main returns.
TBlockHeap& Heap() {
  alignas(TBlockHeap) static unsigned char storage[sizeof(TBlockHeap)];
  static TBlockHeap* heap = new (storage) TBlockHeap;
  return *heap;
}

bool InRange(const void* p) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  return a >= gBegin.load(std::memory_order_acquire) && a < gEnd.load(std::memory_order_acquire);
}

void* AllocateOrNull(size_t bytes) noexcept {
  if (bytes >= kLargeBufferBytes)
    if (void* p = Heap().Allocate(bytes)) return p;
  for (;;) {
    if (void* p = std::malloc(bytes > 0 ? bytes : 1)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) return nullptr;
    try {
      handler();
    } catch (...) {
      return nullptr;
    }
  }
}

void* Allocate(size_t bytes) {
  if (bytes >= kLargeBufferBytes)
    if (void* p = Heap().Allocate(bytes)) return p;
  for (;;) {
    if (void* p = std::malloc(bytes > 0 ? bytes : 1)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  if (InRange(p))
    Heap().Free(p);
  else
    std::free(p);
}

}  // namespace

TLargeBlockStats LargeBlockStats() { return Heap().Stats(); }
bool IsLargeBlock(const void* p) { return p != nullptr && InRange(p); }

#else

TLargeBlockStats LargeBlockStats() { return {}; }
bool IsLargeBlock(const void*) { return false; }

#endif

}  // namespace quorix

#if QUORIX_LARGE_BLOCKS

// The replaceable global allocation functions (the aligned forms stay the C++ library's: they
// allocate and free on their own).
void* operator new(std::size_t n) { return quorix::Allocate(n); }
void* operator new[](std::size_t n) { return quorix::Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return quorix::AllocateOrNull(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return quorix::AllocateOrNull(n); }
void operator delete(void* p) noexcept { quorix::Release(p); }
void operator delete[](void* p) noexcept { quorix::Release(p); }
void operator delete(void* p, std::size_t) noexcept { quorix::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { quorix::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { quorix::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { quorix::Release(p); }

#endif
