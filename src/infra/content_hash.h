#pragma once
// A fast 64-bit hash of the contents of values (not for security): results that were computed from
// the same inputs are recognised by it and not computed again.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace quorix {

class TContentHash {
 public:
  TContentHash& Add(uint64_t v) {
    h_ = (h_ ^ v) * 0x9E3779B97F4A7C15ull;
    h_ ^= h_ >> 29;
    return *this;
  }
  TContentHash& Add(double v) { return Add(std::bit_cast<uint64_t>(v)); }
  TContentHash& Add(int64_t v) { return Add(static_cast<uint64_t>(v)); }
  TContentHash& Add(int32_t v) { return Add(static_cast<uint64_t>(static_cast<uint32_t>(v))); }
  TContentHash& Add(bool v) { return Add(uint64_t(v ? 1 : 2)); }
  TContentHash& Add(std::span<const double> v) {
    Add(static_cast<uint64_t>(v.size()));
    for (double d : v) Add(d);
    return *this;
  }
  // Eight bytes at a time.
  TContentHash& AddBytes(const void* data, size_t n) {
    Add(static_cast<uint64_t>(n));
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      Add(w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i);
    return Add(tail);
  }
  TContentHash& Add(std::string_view s) { return AddBytes(s.data(), s.size()); }
  uint64_t Value() const { return h_ ? h_ : 1; }  // never 0, which stands for "nothing yet"

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

}  // namespace quorix
