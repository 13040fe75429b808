#pragma once
// Small plates built in memory for the gate tests: wells laid out row by row, each a run of events
// with values from a function, optionally with display scales.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "plate_events/plate_data.h"
#include "scales/scale.h"

namespace quorix::test {

// value(well index in row-major order, event within the well, parameter).
using GateValueFn = std::function<float(int32_t well, int32_t event, int32_t par)>;

// rows x cols wells; well i (row-major) holds counts[i] events (missing entries: none).
inline std::unique_ptr<Tdata> SmallPlate(int32_t rows, int32_t cols, const std::vector<int32_t>& counts,
                                         int32_t pars, const GateValueFn& value) {
  int32_t events = 0;
  for (int32_t c : counts) events += c;
  auto d = std::make_unique<Tdata>("gates", events, pars);
  d->Wells.SetSize(cols, rows);
  int32_t offset = 0;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      const auto i = static_cast<size_t>(r * cols + c);
      const int32_t n = i < counts.size() ? counts[i] : 0;
      d->Wells.At(r, c)->SetOffsetCount(offset, n, {c, r});
      for (int32_t e = 0; e < n; ++e)
        for (int32_t p = 0; p < pars; ++p)
          d->data[static_cast<size_t>(p)][static_cast<size_t>(offset + e)] =
              value(static_cast<int32_t>(i), e, p);
      offset += n;
    }
  return d;
}

// One well holding the given (x, y) events on two parameters.
inline std::unique_ptr<Tdata> PointsPlate(const std::vector<std::pair<float, float>>& points) {
  return SmallPlate(1, 1, {static_cast<int32_t>(points.size())}, 2, [&points](int32_t, int32_t e, int32_t p) {
    return p == 0 ? points[static_cast<size_t>(e)].first : points[static_cast<size_t>(e)].second;
  });
}

// Gives the plate a data set holding `scales` (its linear matrix sized like the display one).
inline void WithScales(Tdata& d, std::vector<TScale> scales) {
  d.dataset = std::make_unique<TDataSet>();
  d.dataset->data.SetSize(d.data.ParCount(), d.data.EventCount());
  d.dataset->Scales = std::move(scales);
}

}  // namespace quorix::test
