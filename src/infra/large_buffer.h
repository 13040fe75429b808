#pragma once
// Large buffers (a file's events, the plate's matrices) are written in full right after they are
// allocated. Each 4 KiB page costs a fault when it is first written, and on a virtual machine a
// fault costs 10-20 us: 30 MB of events take 100-150 ms to fault in. Huge pages cut the faults
// 512-fold, but only where the buffer covers whole 2 MiB-aligned ranges of its own mapping, so
// large buffers are sized to fill whole huge pages (the C library then maps each one on its own and
// the kernel aligns such mappings) and advised.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorix {

inline constexpr size_t kHugePageBytes = size_t{2} << 20;
// Buffers from this size on are worth huge pages; the heap hands out the smaller ones.
inline constexpr size_t kLargeBufferBytes = size_t{1} << 20;

// Elements to reserve for n elements of elemSize bytes: n itself below kLargeBufferBytes, else the
// most that fit in whole huge pages less the allocator's header (at least n). Elsewhere than with
// glibc on Linux always n.
size_t HugePageCapacity(size_t n, size_t elemSize);

// Advises the kernel to back the pages of [p, p + bytes) with huge pages where it can (Linux;
// elsewhere nothing). Buffers below kLargeBufferBytes are left alone.
void AdviseHugePages(const void* p, size_t bytes);

// Once per process (glibc; elsewhere nothing): buffers of kLargeBufferBytes and more are mapped on
// their own unless the heap's free top holds them (HugePageCapacity can then align them, whatever
// was freed before), and the heap keeps up to 64 MiB free at its top, so the buffers of one file
// after another (a plate's wells) reuse the same pages instead of going back to the system and
// being faulted in again. (A padded heap, M_TOP_PAD, would serve large buffers from its top.)
void KeepHeapForRepeatedBuffers();

// Faults in the pages of [p, p + bytes) ahead of the writes that will fill them, keeping whatever
// they hold (MADV_POPULATE_WRITE, Linux 5.14 on; elsewhere, and where the kernel refuses, nothing).
// A buffer one thread will fill can so have its faults, the costly part on a virtual machine,
// taken by the worker pool beforehand, a piece each.
void PopulateForWrite(const void* p, size_t bytes);

// A byte buffer (contents undefined until written) that the program allocates itself: from
// kLargeBufferBytes on, whole huge pages mapped on their own and advised before anything is written
// (Linux), so nothing needs collapsing; smaller ones, and elsewhere, heap memory.
class THugeBuffer {
 public:
  THugeBuffer() = default;
  explicit THugeBuffer(size_t bytes);
  ~THugeBuffer();
  THugeBuffer(THugeBuffer&& o) noexcept { *this = std::move(o); }
  THugeBuffer& operator=(THugeBuffer&& o) noexcept;
  THugeBuffer(const THugeBuffer&) = delete;
  THugeBuffer& operator=(const THugeBuffer&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }  // at least the bytes asked for

 private:
  void Release();
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

// reserve(n) sized and advised for huge pages, before the buffer is first written.
template <class T>
void ReserveLarge(std::vector<T>& v, size_t n) {
  if (v.capacity() >= n) return;
  v.reserve(HugePageCapacity(n, sizeof(T)));
  AdviseHugePages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace quorix
