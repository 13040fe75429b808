#pragma once
// Sum, smallest and largest value of an event column in one pass over the values.

#include <cstddef>

namespace quorix {

struct TColumnStats {
  double Sum = 0;          // compensated: within a few units in the last place of the exact sum
  float Min = 0, Max = 0;  // 0 for an empty column
};

TColumnStats ColumnStats(const float* values, size_t n);

}  // namespace quorix
