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
  // Eight bytes at a time; long inputs in four interleaved lanes, so that the multiplications do
  // not wait for one another (a plate's column of millions of values is hashed in a few ms).
  TContentHash& AddBytes(const void* data, size_t n) {
    Add(static_cast<uint64_t>(n));
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    if (n >= 64) {
      uint64_t lane[4] = {h_, h_ ^ 1, h_ ^ 2, h_ ^ 3};
      for (; i + 32 <= n; i += 32)
        for (size_t k = 0; k < 4; ++k) {
          uint64_t w;
          std::memcpy(&w, p + i + 8 * k, 8);
          lane[k] = (lane[k] ^ w) * 0x9E3779B97F4A7C15ull;
          lane[k] ^= lane[k] >> 29;
        }
      for (uint64_t l : lane) Add(l);
    }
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
