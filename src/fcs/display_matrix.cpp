// The display matrix of a data set: compensation, outlier cropping, scales, means and sigmas.

#include <algorithm>
#include <cmath>
#include <vector>

#include "fcs/fcs_reader.h"
#include "infra/large_buffer.h"
#include "infra/parallel_chunks.h"
#include "infra/progress.h"
#include "infra/text_utils.h"
#include "infra/vector_append.h"

namespace quorix {

namespace {

constexpr size_t kChunkEvents = size_t{1} << 16;

// TScale::NegativePercentile (value at rank round((n - 1) * 5 / 100) of the sorted negative
// values) by selection instead of a full sort, of the values held to [lo, hi].
float NegativePercentile5(const std::vector<float>& values, float lo, float hi) {
  std::vector<float> neg;
  for (float v : values)
    if (const float c = std::clamp(v, lo, hi); c < 0) neg.push_back(c);
  if (neg.empty()) return 0;
  const auto k = std::clamp<int64_t>(RoundHalfEven(double(neg.size() - 1) * 5.0 / 100.0), 0,
                                     static_cast<int64_t>(neg.size()) - 1);
  std::nth_element(neg.begin(), neg.begin() + k, neg.end());
  return neg[static_cast<size_t>(k)];
}

// The bounds [q1 - 1.5 d, q3 + 1.5 d] (d = q3 - q1, quartiles at n div 4 and 3n div 4 of the sorted
// values), held to the data's own range; values outside are set to the bound when the display
// column is written.
void CropBounds(const std::vector<float>& column, std::vector<float>& scratch, float mn, float mx, float& lo,
                float& hi) {
  const size_t n = column.size();
  scratch.assign(column.begin(), column.end());
  const size_t i1 = n / 4, i3 = 3 * n / 4;
  std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(i1), scratch.end());
  const float q1 = scratch[i1];
  std::nth_element(scratch.begin() + static_cast<std::ptrdiff_t>(i1),
                   scratch.begin() + static_cast<std::ptrdiff_t>(i3), scratch.end());
  const float q3 = scratch[i3];
  const double d = double(q3) - double(q1);
  lo = static_cast<float>(std::max(double(q1) - 1.5 * d, double(mn)));
  hi = static_cast<float>(std::min(double(q3) + 1.5 * d, double(mx)));
}

// Smallest and largest value of a non-empty column, in one pass the compiler can vectorise.
void MinMax(const std::vector<float>& v, float& lo, float& hi) {
  float mn = v[0], mx = v[0];
  for (float x : v) {
    mn = x < mn ? x : mn;
    mx = x > mx ? x : mx;
  }
  lo = mn;
  hi = mx;
}

// Sum of the values and sum of squared deviations from `mean`, each with four running sums so
// the additions do not wait for one another.
double SumOf(const float* v, size_t n) {
  double s[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (size_t k = 0; k < 4; ++k) s[k] += v[i + k];
  for (; i < n; ++i) s[0] += v[i];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

double SquaredDeviations(const float* v, size_t n, double mean) {
  double s[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (size_t k = 0; k < 4; ++k) {
      const double d = v[i + k] - mean;
      s[k] += d * d;
    }
  for (; i < n; ++i) s[0] += (v[i] - mean) * (v[i] - mean);
  return (s[0] + s[1]) + (s[2] + s[3]);
}

template <class T>
void CopyLarge(const std::vector<T>& from, std::vector<T>& to) {
  to.clear();
  ReserveLarge(to, from.size());
  to.assign(from.begin(), from.end());
}

// Values and event numbers; the target's buffers are reused when large enough.
void CopyMatrix(const TNSingleMatrix& from, TNSingleMatrix& to) {
  to.Values.resize(from.Values.size());
  for (size_t p = 0; p < from.Values.size(); ++p) CopyLarge(from.Values[p], to.Values[p]);
  CopyLarge(from.EventNumbers, to.EventNumbers);
}

// The sum of every chunk of kChunkEvents values of a column.
void ChunkSums(const std::vector<float>& column, std::vector<double>& sums) {
  const size_t n = column.size();
  sums.assign(ChunkCount(n, kChunkEvents), 0.0);
  for (size_t c = 0, first = 0; first < n; ++c, first += kChunkEvents)
    sums[c] = SumOf(column.data() + first, std::min(kChunkEvents, n - first));
}

// The display column of one parameter, written once: the linear values, held to [lo, hi] when
// cropped, through the scale (stLin is the identity on finite values); with the sum of every chunk
// of kChunkEvents display values, taken while the chunk is in the cache.
void DisplayColumn(const std::vector<float>& linear, const TScale& scale, bool crop, float lo, float hi,
                   std::vector<float>& column, std::vector<double>& sums) {
  const size_t n = linear.size();
  column.clear();
  ReserveLarge(column, n);
  sums.assign(ChunkCount(n, kChunkEvents), 0.0);
  for (size_t c = 0, first = 0; first < n; ++c, first += kChunkEvents) {
    const size_t count = std::min(kChunkEvents, n - first);
    const float* in = linear.data() + first;
    if (scale.Kind == stLin && !crop) {
      column.insert(column.end(), in, in + count);
    } else if (scale.Kind == stLin) {
      AppendGenerated(column, count, [in, lo, hi](size_t i) { return std::clamp(in[i], lo, hi); });
    } else {
      // Through the scale a block at a time (the scale is fastest on many values at once).
      constexpr size_t kBlock = 4096;
      float block[kBlock];
      for (size_t b = 0; b < count; b += kBlock) {
        const size_t m = std::min(kBlock, count - b);
        if (crop) {
          for (size_t i = 0; i < m; ++i) block[i] = std::clamp(in[b + i], lo, hi);
          scale.ScaleValues(block, block, m);
        } else {
          scale.ScaleValues(in + b, block, m);
        }
        column.insert(column.end(), block, block + m);
      }
    }
    sums[c] = SumOf(column.data() + first, count);
  }
}

}  // namespace

const std::vector<float>& TDataSet::LinColumn(size_t p, const TNSingleMatrix& display) const {
  if (p < LinearInDisplay.size() && LinearInDisplay[p] && p < display.Values.size()) return display.Values[p];
  return LinData().Values.at(p);
}

void TDataSet::GetDataMatrix(TNSingleMatrix& Result, TProgress* Progress, TMultiThread* Pool,
                             bool ShareUnchanged) {
  // Columns the display matrix took over last time are linear values again first.
  for (size_t p = 0; p < LinearInDisplay.size() && p < data.Values.size(); ++p)
    if (LinearInDisplay[p] && p < Result.Values.size()) data.Values[p] = std::move(Result.Values[p]);
  LinearInDisplay.clear();
  const size_t pars = data.Values.size();
  if (Progress) Progress->Restart("Processing datum matrix...", static_cast<double>(pars));

  // 1. The linear values the display starts from: the matrix itself, or its compensated copy.
  CompensatedData = TNSingleMatrix{};
  if (ApplySpillover && HasSpillover()) {
    CopyMatrix(data, CompensatedData);
    Compensate(CompensatedData);
  }
  const TNSingleMatrix& linear = CompensatedData.Values.empty() ? data : CompensatedData;
  logpar.resize(pars, false);
  mins.resize(pars, 0.0f);
  maxs.resize(pars, 0.0f);
  means.resize(pars, 0.0f);
  sigmas.resize(pars, 0.0f);
  Scales.resize(pars);
  ParData.resize(pars);

  // 2. Bounds, cropped when asked. A cancel stops the cropping; the parameters left keep their
  // plain range, so every parameter still gets a usable scale. The plain ranges are found for all
  // parameters at once (one pass over each column, the columns shared among the workers).
  ForEachChunk(Pool, pars, 1, [&](size_t p, size_t, size_t) {
    mins[p] = maxs[p] = 0;
    if (!linear.Values[p].empty()) MinMax(linear.Values[p], mins[p], maxs[p]);
  });
  std::vector<bool> cropped(pars, false);
  std::vector<float> scratch;
  bool cancelled = false;
  for (size_t p = 0; p < pars; ++p) {
    if (Progress && Progress->Cancelled()) cancelled = true;
    if (CropOutliers && !cancelled && !linear.Values[p].empty()) {
      CropBounds(linear.Values[p], scratch, mins[p], maxs[p], mins[p], maxs[p]);
      cropped[p] = true;
    }
    if (Progress && !cancelled) Progress->StepIt();
  }
  scratch = std::vector<float>();

  // 3. Scales from the ranges.
  for (size_t p = 0; p < pars; ++p) {
    TMinMax r;
    r.Minimum = mins[p];
    r.Maximum = maxs[p];
    r.NP = mins[p] < 0 ? NegativePercentile5(linear.Values[p], mins[p], maxs[p]) : 0.0f;
    r.Width = 0;
    r.PosD = static_cast<float>(Decades);
    r.NegD = static_cast<float>(NegDecades);
    ParData[p] = r;
    Scales[p].SetScale(r, logpar[p] ? ScaleType : stLin);
  }

  // 4. Display values, with their mean and standard deviation; the event numbers and colours. One
  // task per column, shared among the workers: each column is computed the same way with or
  // without them.
  if (Progress) Progress->SetTitle("Scaling data");
  const size_t events = linear.EventNumbers.size();
  Result.Values.resize(pars);
  const bool share = ShareUnchanged && &linear == &data;
  if (share) LinearInDisplay.assign(pars, 0);
  ForEachChunk(Pool, pars + 2, 1, [&](size_t task, size_t, size_t) {
    if (task == pars) {
      CopyLarge(linear.EventNumbers, Result.EventNumbers);
      return;
    }
    if (task == pars + 1) {
      Result.Colors.clear();
      ReserveLarge(Result.Colors, events);
      Result.Colors.assign(events, kNoGateColor);
      return;
    }
    const size_t p = task;
    auto& column = Result.Values[p];
    const TScale& scale = Scales[p];
    std::vector<double> sums;
    if (share && scale.Kind == stLin && !cropped[p]) {
      // The display would be an exact copy: the column itself serves as both.
      column = std::move(data.Values[p]);
      LinearInDisplay[p] = 1;
      ChunkSums(column, sums);
    } else {
      DisplayColumn(linear.Values[p], scale, cropped[p], mins[p], maxs[p], column, sums);
    }
    const size_t n = column.size();
    mins[p] = scale.Scale(mins[p]);
    maxs[p] = scale.Scale(maxs[p]);
    double total = 0;
    for (double s : sums) total += s;
    const double mean = n > 0 ? total / double(n) : 0.0;
    double ss = 0;
    for (size_t first = 0; first < n; first += kChunkEvents)
      ss += SquaredDeviations(column.data() + first, std::min(kChunkEvents, n - first), mean);
    means[p] = static_cast<float>(mean);
    sigmas[p] = n > 1 ? static_cast<float>(std::sqrt(ss / double(n - 1))) : 0.0f;
  });
}

}  // namespace quorix
