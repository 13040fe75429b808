#pragma once
// Where the program's large allocations live. Every `new` of kLargeBufferBytes or more (the
// plate's matrices, a gate's per-event verdicts, a histogram matrix) takes whole 2 MiB-aligned huge
// pages, advised before anything is written, from one reserved range of address space; blocks that
// are given back stay mapped (up to kLargeBlockKeepBytes) for the next allocation of about their
// size. On the virtual machines we measure on each first write of a 4 KiB page costs 10-20 us: a
// 3.7 MB array that glibc maps on its own costs over 900 faults, in huge pages two, and a block used
// again none. Smaller allocations go to malloc as before. Only with glibc on Linux and outside the
// sanitizer builds (which keep their own allocator to check every block); elsewhere nothing changes.

#include <cstddef>
#include <cstdint>

namespace quorix {

// Freed blocks kept mapped for reuse, at most (the rest is handed back to the system).
inline constexpr size_t kLargeBlockKeepBytes = size_t{256} << 20;

struct TLargeBlockStats {
  bool Active = false;  // the range is reserved: large allocations come from it
  size_t Mapped = 0;    // bytes of blocks in use
  size_t KeptFree = 0;  // bytes of freed blocks kept mapped
  uint64_t Reused = 0;  // allocations served by a freed block
  uint64_t Fresh = 0;   // allocations that mapped new pages
};

// What the large-block heap holds now (for tests and benchmarks).
TLargeBlockStats LargeBlockStats();

// True when p was handed out by the large-block heap (and is still in its range).
bool IsLargeBlock(const void* p);

}  // namespace quorix
