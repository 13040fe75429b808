#pragma once
// Decoding of fixed-width DATA events (every layout except bit-packed integers): a plan made once per
// data set from its TEXT, then whole blocks of events turned into the selected columns with one tight
// loop per column (or one transposing tile for runs of common columns). Integer values are masked
// with their $PnR mask on every path.

#include <array>
#include <cstdint>
#include <vector>

#include "fcs/keyword_store.h"

namespace quorix {

enum class TValueKind : uint8_t {
  kZero,  // nothing decodable (width 0 or above 64 bits): reads as 0
  kIntLE1,
  kIntLE2,
  kIntBE2,
  kIntLE4,
  kIntBE4,
  kIntAny,  // any width up to 8 bytes in any byte order
  kFloatLE,
  kFloatBE,
  kFloatAny,
  kDoubleLE,
  kDoubleBE,
  kDoubleAny,
  kAscii,  // fixed-width text holding an integer
};

struct TColumnPlan {
  int32_t column = 0;  // output column
  int64_t offset = 0;  // byte offset inside the event
  int32_t width = 0;   // bytes (characters for text)
  TValueKind kind = TValueKind::kZero;
  uint64_t mask = ~uint64_t{0};    // integers only
  std::array<uint8_t, 8> order{};  // kIntAny/kFloatAny/kDoubleAny: byte i goes to bit 8*order[i]
  bool prism = false;              // the "PRISM" parameter keeps its low 6 bits
};

class TEventDecoder {
 public:
  // `kept` lists the file parameter numbers (0-based) of the output columns, in column order.
  TEventDecoder(const TText& text, const std::vector<int32_t>& kept);

  int64_t EventBytes() const { return eventBytes_; }
  // Decodes `count` consecutive events starting at `src` into out[j][0 .. count - 1] for each output
  // column j. Non-finite floating values are stored as 0.
  void DecodeBlock(const uint8_t* src, int64_t count, float* const* out) const;
  // One value of file parameter `par` from `src` (used between bit-packed values).
  float DecodeOne(const uint8_t* src, int32_t par) const;
  // Bytes one value of file parameter `par` occupies.
  int32_t ValueWidth(int32_t par) const { return all_[static_cast<size_t>(par)].width; }
  const std::vector<TColumnPlan>& Columns() const { return columns_; }

  // Position of each input byte in a little-endian word for values `width` bytes wide.
  static std::array<uint8_t, 8> ByteOrderFor(const TText& text, int32_t width);

 private:
  std::vector<TColumnPlan> all_;      // every file parameter
  std::vector<TColumnPlan> columns_;  // the kept ones
  int64_t eventBytes_ = 0;
};

}  // namespace quorix
