#pragma once
// Sum, smallest and largest value of an event column in one pass over the values. The values may
// come in pieces, one block after the other (TColumnStatsAccumulator): the result is the same, bit
// for bit, as for the whole column at once.

#include <cstddef>

namespace quorix {

struct TColumnStats {
  double Sum = 0;          // compensated: within a few units in the last place of the exact sum
  float Min = 0, Max = 0;  // 0 for an empty column
};

class TColumnStatsAccumulator {
 public:
  static constexpr size_t kStep = 16;  // values a step: four sums of four lanes

  void Add(const float* values, size_t n);
  TColumnStats Result() const;
  size_t Count() const { return count_; }

  // The lanes (used by the vectorised step functions).
  struct TLanes {
    double s[kStep] = {}, c[kStep] = {};  // sums and their compensations
    float lo[4] = {}, hi[4] = {};
  };

 private:
  TLanes lanes_;
  float pending_[kStep] = {};  // the values of an incomplete step, until the next piece completes it
  size_t pendingCount_ = 0;
  size_t count_ = 0;
};

TColumnStats ColumnStats(const float* values, size_t n);

}  // namespace quorix
