/*
 * Builds the per-well statistics of a well gate. GetWellStats clears the list, then walks the
 * chosen wells row by row and takes each well's slice of events. It counts the events that pass
 * CAT and those that also pass MaskedCells. For each parameter it histograms the gated values over
 * the registrar's range to get the bin counts, the mean and a percentile, and it can also fill a
 * joint grid over several parameters. Each record goes through TWellStatsList::AddWell, which
 * keeps the list in ascending concentration and merges non-control records of equal concentration.
 */
#include "gates/stat_gate.h"

#include <algorithm>
#include <cmath>

#include "fitting/histogram.h"
#include "gates/gate_registrar.h"
#include "infra/error_list.h"
#include "plate_events/plate_data.h"
#include "plate_layout/nwell_plate.h"

namespace quorix {

namespace {

// The cap on the cells of one joint grid: 2^22 = 4,194,304 cells, which is 32 MiB of doubles per
// well record.
constexpr size_t kMaxJointCells = size_t{1} << 22;

// Mean of a and b weighted by their record counts, element by element; the longer tail is kept.
void WeightedMerge(std::vector<double>& into, const std::vector<double>& from, double wInto, double wFrom) {
  // Only the shared prefix is averaged; extra elements of `from` are appended and extra ones of
  // `into` are kept. Example: into {2}, from {4, 6}, weights 1 and 3 give {(2 + 12) / 4, 6} =
  // {3.5, 6}.
  const size_t n = std::min(into.size(), from.size());
  for (size_t i = 0; i < n; ++i) into[i] = (into[i] * wInto + from[i] * wFrom) / (wInto + wFrom);
  for (size_t i = n; i < from.size(); ++i) into.push_back(from[i]);
}

// Bin of v among `bins` equal bins over [lo, hi]; -1 when v is no number.
int32_t AxisBin(double v, double lo, double hi, int32_t bins) {
  // Infinite values are rejected too, since isfinite fails for both NaN and infinity.
  if (!std::isfinite(v)) return -1;
  const double span = hi - lo;
  // An empty or reversed range (span <= 0) puts every value into bin 0.
  const double t = span > 0 ? (v - lo) / span * bins : 0;
  // Values outside [lo, hi] are clamped into the first or last bin, not dropped. Example: lo 0, hi
  // 10, bins 4 puts 7.5 in bin 3 and 10 in bin 3 (t = 4, clamped), and -2 in bin 0.
  return static_cast<int32_t>(std::clamp(std::floor(t), 0.0, static_cast<double>(bins - 1)));
}

}  // namespace

void TWellStatsList::AddWell(TWellStats s) {
  auto it = Items.begin();
  for (; it != Items.end(); ++it) {
    // A control never matches, so it goes after every entry of equal concentration, before the
    // first larger one.
    if (!s.Control && !it->Control && it->Concentration == s.Concentration) break;
    if (it->Concentration > s.Concentration) {
      Items.insert(it, std::move(s));
      return;
    }
  }
  // Reaching the end means no merge partner and no larger concentration was found.
  if (it == Items.end()) {
    Items.push_back(std::move(s));
    return;
  }
  TWellStats& t = *it;
  // This is true when either record has a joint grid, so a joint record meeting a plain one also
  // throws. The check runs before any field changes.
  const bool bothJoint = !t.MultiHisto.Dims.empty() || !s.MultiHisto.Dims.empty();
  if (bothJoint &&
      (t.MultiHisto.Dims != s.MultiHisto.Dims || t.MultiHisto.Counts.size() != s.MultiHisto.Counts.size()))
    throw std::runtime_error(kWellStatsShapeError);
  t.TotalCount += s.TotalCount;
  t.FilteredCount += s.FilteredCount;
  t.GatedCount += s.GatedCount;
  // After a merge, Percent is the gated share of the filtered events.
  t.Percent = t.FilteredCount > 0 ? 100.0 * t.GatedCount / t.FilteredCount : 0.0;
  // The weights are the wells already merged into each side, at least 1. Example: t from 2 wells
  // with mean 10 and s from 1 well with mean 16 give (20 + 16) / 3 = 12.
  const double wt = std::max(t.AverageCount, 1), ws = std::max(s.AverageCount, 1);
  WeightedMerge(t.Averages, s.Averages, wt, ws);
  WeightedMerge(t.Medians, s.Medians, wt, ws);
  // Per-parameter histograms are summed bin by bin, and the shorter side is first grown with
  // zeros.
  if (t.YValues.size() < s.YValues.size()) t.YValues.resize(s.YValues.size());
  for (size_t p = 0; p < s.YValues.size(); ++p) {
    auto& a = t.YValues[p];
    const auto& b = s.YValues[p];
    if (a.size() < b.size()) a.resize(b.size(), 0.0);
    for (size_t i = 0; i < b.size(); ++i) a[i] += b[i];
  }
  // This runs after the weights were taken, so they reflect the counts before this merge.
  t.AverageCount += s.AverageCount;
  for (size_t i = 0; i < s.MultiHisto.Counts.size(); ++i) t.MultiHisto.Counts[i] += s.MultiHisto.Counts[i];
}

void TStatGate::GetWellStats(const std::vector<int32_t>& pars, int32_t bins) {
  // The list is rebuilt from scratch on every call, and it stays empty when the gate has no data.
  WellstatsList->Clear();
  const Tdata* d = GetData();
  if (!d) return;
  const TGateRegistrarBase& reg = *FRegistrar;
  const int32_t parCount = std::min(d->GetCaseSize(), d->data.ParCount());
  // Events beyond the shorter of the two flag arrays are never read; each well's slice is clamped
  // to this.
  const auto events = static_cast<int64_t>(std::min(CAT.size(), MaskedCells.size()));
  bool joint = !pars.empty() && bins > 0;
  for (int32_t p : pars) joint = joint && p >= 0 && p < parCount;
  // A joint histogram is held per well: its cells are capped so a request cannot exhaust memory.
  size_t cells = 1;
  // Cells multiply per axis. Example: 64 bins over 3 axes give 262,144 cells, and 2048 bins over 2
  // axes give exactly the cap, which is allowed. One more axis exceeds it, drops the joint grid
  // and ends the loop.
  for (size_t a = 0; joint && a < pars.size(); ++a) {
    cells *= static_cast<size_t>(bins);
    if (cells > kMaxJointCells) {
      ReportWarning("The joint histogram of the well statistics is too large");
      joint = false;
    }
  }

  // The range of parameter p: its 128-bin histogram of the registrar, else the plate's values.
  auto range = [&](int32_t p, double& lo, double& hi) {
    const auto i = static_cast<size_t>(p);
    if (i < reg.Scales.size() && reg.Scales[i]) {
      lo = reg.Scales[i]->GetMinXValue();
      hi = reg.Scales[i]->GetMaxXValue();
    } else if (i < reg.ParMin.size() && i < reg.ParMax.size()) {
      lo = reg.ParMin[i];
      hi = reg.ParMax[i];
    } else {
      // With neither a registrar histogram nor plate bounds, the range falls back to [0, 1].
      lo = 0;
      hi = 1;
    }
  };

  // Wells is indexed by row, so rows are limited both by the data and by the gate's own row count.
  const int32_t rows = std::min(d->GetMaxWellRow(), GetRowCount() - 1);
  for (int32_t r = 0; r <= rows; ++r) {
    const auto& chosen = Wells[static_cast<size_t>(r)];
    const int32_t cols = std::min(d->GetMaxWellCol(), static_cast<int32_t>(chosen.size()) - 1);
    for (int32_t c = 0; c <= cols; ++c) {
      if (!chosen[static_cast<size_t>(c)]) continue;
      const TWell* well = reg.Plate ? reg.Plate->Well(r, c) : nullptr;
      // With a plate, a well it lacks or one that is disabled is skipped; without a plate, every
      // chosen well counts with concentration 0.
      if (reg.Plate && (!well || !well->GetEnabled())) continue;
      if (OnFilterWell && !OnFilterWell(c, r)) continue;
      const TVial& v = d->Wells.GetWell(r, c);
      const int64_t first = std::clamp<int64_t>(v.Offset, 0, events);
      // A negative Count acts as 0, and last never falls below first. Example: offset 100, count
      // 50, 120 events give [100, 120).
      const int64_t last = std::clamp<int64_t>(int64_t{v.Offset} + std::max(0, v.Count), first, events);

      TWellStats s;
      s.row = r;
      s.col = c;
      s.Color = FColor;
      s.TotalCount = std::max(0, v.Count);
      std::vector<int64_t> gated;
      for (int64_t k = first; k < last; ++k) {
        if (CAT[static_cast<size_t>(k)] == 0) continue;
        ++s.FilteredCount;
        if (MaskedCells[static_cast<size_t>(k)] != 0) gated.push_back(k);
      }
      s.GatedCount = static_cast<int32_t>(gated.size());
      // Here Percent is taken against TotalCount, all events of the well, not the filtered ones.
      s.Percent = s.TotalCount > 0 ? 100.0 * s.GatedCount / s.TotalCount : 0.0;
      s.Concentration = well ? well->Pars.Concentration : 0.0;
      s.Averages.assign(static_cast<size_t>(parCount), 0.0);
      s.Medians.assign(static_cast<size_t>(parCount), 0.0);
      s.YValues.resize(static_cast<size_t>(parCount));
      for (int32_t p = 0; p < parCount; ++p) {
        const std::vector<float>& x = d->data[static_cast<size_t>(p)];
        double lo, hi;
        range(p, lo, hi);
        Thistogram h;
        h.CreateXScale(lo, hi, kRegistrarScaleBins);
        double sum = 0;
        int64_t n = 0;
        // Missing or non-finite values are skipped, so n can be below GatedCount and the mean is
        // over n only.
        for (int64_t k : gated)
          if (static_cast<size_t>(k) < x.size() && std::isfinite(x[static_cast<size_t>(k)])) {
            h.AddValue(x[static_cast<size_t>(k)]);
            sum += x[static_cast<size_t>(k)];
            ++n;
          }
        h.EndUpdate();
        s.YValues[static_cast<size_t>(p)] = h.Yvalue;
        s.Averages[static_cast<size_t>(p)] = n > 0 ? sum / static_cast<double>(n) : 0.0;
        // PercentileValue is a percentage (50: the median).
        s.Medians[static_cast<size_t>(p)] = n > 0 ? h.Percentile(reg.PercentileValue / 100) : 0.0;
      }
      if (joint) {
        s.MultiHisto.Dims.assign(pars.size(), bins);
        s.MultiHisto.Counts.assign(cells, 0.0);
        std::vector<double> lo(pars.size()), hi(pars.size());
        for (size_t a = 0; a < pars.size(); ++a) range(pars[a], lo[a], hi[a]);
        for (int64_t k : gated) {
          // The first axis varies fastest, as in TMultiHisto. Example: 4 bins with axis bins 1 and
          // 2 give index 1 + 2 * 4 = 9.
          size_t index = 0, stride = 1;
          bool ok = true;
          for (size_t a = 0; a < pars.size() && ok; ++a) {
            const std::vector<float>& x = d->data[static_cast<size_t>(pars[a])];
            const int32_t b = static_cast<size_t>(k) < x.size()
                                  ? AxisBin(x[static_cast<size_t>(k)], lo[a], hi[a], bins)
                                  : -1;
            // One missing or non-finite coordinate drops the whole event from the joint grid.
            ok = b >= 0;
            index += static_cast<size_t>(b) * stride;
            stride *= static_cast<size_t>(bins);
          }
          if (ok) s.MultiHisto.Counts[index] += 1;
        }
      }
      WellstatsList->AddWell(std::move(s));
    }
  }
}

}  // namespace quorix
