// Reporter histograms of the N-well plate: the plate histogram over the enabled wells and one
// histogram per well on the same binning.

#include <cmath>
#include <limits>

#include "fcs/event_matrix.h"
#include "infra/parallel_chunks.h"
#include "plate_layout/nwell_plate.h"
#include "plate_layout/vial_list.h"

namespace quorix {

namespace {

// The events [first, first + count) of a vial that lie inside the matrix.
bool VialRange(const TNSingleMatrix& events, const TVial& v, size_t& first, size_t& last) {
  // EventCount is clamped at 0, so a negative count cannot wrap when cast to size_t.
  const size_t count = static_cast<size_t>(std::max(events.EventCount(), 0));
  if (v.Count <= 0 || v.Offset < 0) return false;
  first = static_cast<size_t>(v.Offset);
  // Example: Offset 90, Count 20 and 100 events give [90, 100). If Offset is at or past the event
  // count, first ≥ last and the vial is skipped.
  last = std::min(count, first + static_cast<size_t>(v.Count));
  return first < last;
}

// Without a mask every event is taken. Events past the mask's end are never taken.
bool Taken(const std::vector<bool>* mask, size_t k) { return !mask || (k < mask->size() && (*mask)[k]); }

// The values [first, last) the mask takes, in their order.
void AddRange(Thistogram& h, const std::vector<float>& values, size_t first, size_t last,
              const std::vector<bool>* mask) {
  // Without a mask the whole contiguous range is added in one call.
  if (!mask) {
    h.AddValues(values.data() + first, last - first);
    return;
  }
  for (size_t k = first; k < last; ++k)
    if (Taken(mask, k)) h.AddValue(values[k]);
}

}  // namespace

std::unique_ptr<Thistogram> TNWellPlate::GetHistogram(const TNSingleMatrix& events, const TVialList& wells,
                                                      int32_t parIndex, int32_t bins,
                                                      const std::vector<bool>* mask,
                                                      TMultiThread* pool) const {
  // A bad parameter index or a bin count of 0 or less gives no histogram.
  if (parIndex < 0 || parIndex >= events.ParCount() || bins <= 0) return nullptr;
  const auto& values = events[size_t(parIndex)];
  std::vector<std::pair<size_t, size_t>> ranges;
  for (int32_t r = 0; r < wells.Height(); ++r)
    for (int32_t c = 0; c < wells.Width(); ++c) {
      const TGridCell* cell = Cell(r, c);
      const TVial* v = wells.At(r, c);
      size_t first, last;
      // Wells whose cell is disabled are skipped. So are wells with no vial or an empty event
      // range. A position with no grid cell is still counted.
      if ((cell && !cell->GetEnabled()) || !v || !VialRange(events, *v, first, last)) continue;
      ranges.emplace_back(first, last);
    }
  // The range of the values taken: each well's on the workers, then the widest (exact in any order).
  std::vector<std::pair<double, double>> extents(ranges.size());
  // Wells are processed in chunks of 8. Each well writes only its own extents slot, so the workers
  // share nothing mutable.
  ForEachChunk(pool, ranges.size(), 8, [&](size_t, size_t a, size_t b) {
    for (size_t i = a; i < b; ++i) {
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (size_t k = ranges[i].first; k < ranges[i].second; ++k)
        if (Taken(mask, k) && std::isfinite(values[k])) {
          lo = std::min(lo, double(values[k]));
          hi = std::max(hi, double(values[k]));
        }
      extents[i] = {lo, hi};
    }
  });
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const auto& [a, b] : extents) {
    lo = std::min(lo, a);
    hi = std::max(hi, b);
  }
  // If no finite taken value exists anywhere, lo stays infinite and the plate histogram is not
  // built.
  if (!(lo <= hi)) return nullptr;
  if (lo == hi) hi = lo + 1;  // one value: a range of one unit above it
  auto h = std::make_unique<Thistogram>();
  h->CreateXScale(lo, hi, bins);
  // The values are added only after the scale is fixed, so every well is binned on the same axis.
  for (const auto& [first, last] : ranges) AddRange(*h, values, first, last, mask);
  h->EndUpdate();
  return h;
}

std::unique_ptr<Thistogram> TNWellPlate::GetHistogram(const TNSingleMatrix& events, const TVialList& wells,
                                                      int32_t parIndex, int32_t row, int32_t col, double xmin,
                                                      double xmax, int32_t bins,
                                                      const std::vector<bool>* mask) {
  // Once the parameter and bin count are valid, a histogram is always returned, possibly empty, on
  // the caller's scale. This keeps each well on the plate's binning. The enabled flag is not
  // consulted here.
  if (parIndex < 0 || parIndex >= events.ParCount() || bins <= 0) return nullptr;
  const TVial* v = wells.At(row, col);
  auto h = std::make_unique<Thistogram>();
  h->CreateXScale(xmin, xmax, bins);
  size_t first, last;
  if (v && VialRange(events, *v, first, last)) AddRange(*h, events[size_t(parIndex)], first, last, mask);
  h->EndUpdate();
  return h;
}

std::unique_ptr<Thistogram> TNWellPlate::BuildHistograms(const TNSingleMatrix& events, const TVialList& wells,
                                                         int32_t parIndex, int32_t bins,
                                                         const std::vector<bool>* mask, TMultiThread* pool) {
  auto plate = GetHistogram(events, wells, parIndex, bins, mask, pool);
  // The wells' histograms are independent of one another: built on the workers, handed to the
  // wells in order.
  const int32_t cols = ColCount();
  // Without a plate histogram the vector is empty, so the lambda never runs and plate is never
  // dereferenced inside it.
  std::vector<std::unique_ptr<Thistogram>> histos(plate ? size_t(RowCount()) * size_t(cols) : 0);
  ForEachChunk(pool, histos.size(), 8, [&](size_t, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i)
      histos[i] = GetHistogram(events, wells, parIndex, int32_t(i) / cols, int32_t(i) % cols,
                               plate->GetMinXValue(), plate->GetMaxXValue(), bins, mask);
  });
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < cols; ++c) {
      TWell& w = *Well(r, c);
      const TVial* v = wells.At(r, c);
      // The data count and offset are set from the vial for every well, even when there is no
      // plate histogram.
      w.DataCount = v ? v->Count : 0;
      w.DataOffset = v ? v->Offset : 0;
      w.Pars.TotalCount = w.DataCount;
      if (!plate) {
        w.SetHisto(nullptr);
        w.Pars.Count = 0;
        continue;
      }
      w.Add(std::move(histos[size_t(r) * size_t(cols) + size_t(c)]));
      // Count is the histogram's total. This includes disabled wells, because the per-well
      // histograms ignore the enabled flag.
      w.Pars.Count = w.GetHisto()->Total;
    }
  return plate;
}

}  // namespace quorix
