#include "scales/simple_histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "infra/binary_stream.h"

namespace quorix {

int32_t RoundToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(v));
}

namespace {

std::vector<double> Flatten(const TSimplehistogram::TMatrixD& m) {
  std::vector<double> out;
  for (const auto& row : m) out.insert(out.end(), row.begin(), row.end());
  return out;
}

template <typename T>
std::vector<T> Head(const std::vector<T>& v, int32_t size) {
  if (size < 0 || static_cast<size_t>(size) >= v.size()) return v;
  return std::vector<T>(v.begin(), v.begin() + size);
}

// Smallest and largest finite value and how many there are.
template <typename T>
size_t FiniteRange(const std::vector<T>& v, T& lo, T& hi) {
  size_t n = 0;
  for (T x : v) {
    if (!std::isfinite(x)) continue;
    if (n == 0 || x < lo) lo = x;
    if (n == 0 || x > hi) hi = x;
    ++n;
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TSimplehistogram::TSimplehistogram(const std::vector<float>& v, int32_t maxpoints, int32_t size) {
  HistoPoints = maxpoints;
  CreateXScale(Head(v, size), maxpoints);
  EndUpdate();
}

TSimplehistogram::TSimplehistogram(const std::vector<double>& v, int32_t maxpoints, int32_t size) {
  HistoPoints = maxpoints;
  CreateXScale(Head(v, size), maxpoints);
  EndUpdate();
}

TSimplehistogram::TSimplehistogram(const float* s, int32_t size, int32_t maxpoints)
    : TSimplehistogram(s && size > 0 ? std::vector<float>(s, s + size) : std::vector<float>(), maxpoints) {}

TSimplehistogram::TSimplehistogram(const uint8_t* s, int32_t size, int32_t maxpoints)
    : TSimplehistogram(s && size > 0 ? std::vector<float>(s, s + size) : std::vector<float>(), maxpoints) {}

TSimplehistogram::TSimplehistogram(const std::vector<int32_t>& v, int32_t resolution) {
  HistoPoints = resolution;
  CreateXScale(std::vector<double>(v.begin(), v.end()), resolution);
}

TSimplehistogram::TSimplehistogram(const std::vector<int64_t>& v, int32_t resolution) {
  HistoPoints = resolution;
  std::vector<double> d(v.size());
  std::transform(v.begin(), v.end(), d.begin(), [](int64_t x) { return static_cast<double>(x); });
  CreateXScale(d, resolution);
}

TSimplehistogram::TSimplehistogram(const TMatrixD& m, int32_t maxpoints)
    : TSimplehistogram(Flatten(m), maxpoints) {}

TSimplehistogram::TSimplehistogram(const TMatrixS& m, int32_t maxpoints) {
  std::vector<float> all;
  for (const auto& r : m) all.insert(all.end(), r.begin(), r.end());
  HistoPoints = maxpoints;
  CreateXScale(all, maxpoints);
  EndUpdate();
}

TSimplehistogram::TSimplehistogram(const TMatrixD& m, double sigma, int32_t maxpoints) {
  const std::vector<double> all = Flatten(m);
  double sum = 0;
  size_t n = 0;
  for (double x : all)
    if (std::isfinite(x)) sum += x, ++n;
  const double mean = n ? sum / static_cast<double>(n) : 0;
  double ss = 0;
  for (double x : all)
    if (std::isfinite(x)) ss += (x - mean) * (x - mean);
  const double sd = n > 1 ? std::sqrt(ss / static_cast<double>(n - 1)) : 0;
  const double lo = mean - sigma * sd, hi = mean + sigma * sd;
  HistoPoints = maxpoints;
  CreateXScale(lo, hi, maxpoints);
  for (double x : all)
    if (x >= lo && x <= hi) AddValue(x);
  EndUpdate();
}

TSimplehistogram::TSimplehistogram(const TMatrixD& m, double minx, double maxx, int32_t maxpoints)
    : TSimplehistogram(Flatten(m), minx, maxx, maxpoints) {}

TSimplehistogram::TSimplehistogram(const std::vector<double>& v, double minx, double maxx,
                                   int32_t maxpoints) {
  HistoPoints = maxpoints;
  CreateXScale(minx, maxx, maxpoints);
  for (double x : v)
    if (x >= minx && x <= maxx) AddValue(x);
  EndUpdate();
}

TSimplehistogram::TSimplehistogram(double vmin, double vmax, int32_t npoints) {
  HistoPoints = npoints;
  CreateXScale(vmin, vmax, npoints);
}

TSimplehistogram TSimplehistogram::CreateGaussian(double mean, double sigma, double nsigma,
                                                  int32_t maxpoints) {
  TSimplehistogram h;
  h.HistoPoints = maxpoints;
  if (sigma == 0) {
    h.SetDegenerate({mean - 1, mean, mean + 1}, {0, 1, 0}, mean - 1, mean + 1, 1);
  } else {
    h.CreateXScale(mean - nsigma * sigma, mean + nsigma * sigma, maxpoints);
    for (size_t i = 0; i < h.Xvalue.size(); ++i) {
      const double t = (h.Xvalue[i] - mean) / sigma;
      h.Yvalue[i] = std::exp(-0.5 * t * t);
    }
  }
  h.MaxY = 1;
  return h;
}

TSimplehistogram TSimplehistogram::CreateWithIndices(const std::vector<double>& v, int32_t maxpoints) {
  TSimplehistogram h;
  h.HistoPoints = maxpoints;
  double lo = 0, hi = 0;
  const size_t n = FiniteRange(v, lo, hi);
  if (n == 0 || lo == hi) {
    h.SetDegenerate({n ? lo : 0.0}, {0}, n ? lo : 0.0, n ? lo : 0.0, 0);
  } else {
    h.CreateXScale(lo, hi, maxpoints);
  }
  h.Indices.emplace();
  for (double x : h.Xvalue) h.Indices->emplace_back(x);
  h.Yvalue.assign(h.Xvalue.size(), 0.0);
  h.Total = 0;
  h.SumX = 0;
  h.MaxY = 0;
  for (size_t i = 0; i < v.size() && i <= static_cast<size_t>(std::numeric_limits<int32_t>::max()); ++i)
    h.AddValue(static_cast<int32_t>(i), v[i]);
  return h;
}

TSimplehistogram TSimplehistogram::CreateWithIndices(const std::vector<uint16_t>& v, int32_t maxpoints) {
  return CreateWithIndices(std::vector<double>(v.begin(), v.end()), maxpoints);
}

void TSimplehistogram::CreateXScale(double x_min, double x_max, int32_t maxpoints) {
  const size_t n = maxpoints > 0 ? static_cast<size_t>(maxpoints) : 0;
  Xvalue.assign(n, 0.0);
  Yvalue.assign(n, 0.0);
  if (Indices) Indices->assign(n, TIndexList());
  xmin = x_min;
  xmax = x_max;
  delta = x_max - x_min;
  fstep = n ? delta / static_cast<double>(n) : 0;
  halfstep = fstep / 2;
  if (fstep != 0 && std::isfinite(fstep)) {
    scale = 1 / fstep;
    for (size_t i = 0; i < n; ++i) Xvalue[i] = xmin + fstep * (static_cast<double>(i) + 0.5);
  } else {
    scale = 1;
  }
  if (Indices)
    for (size_t i = 0; i < n; ++i) (*Indices)[i].XValue = Xvalue[i];
}

void TSimplehistogram::SetDegenerate(const std::vector<double>& centres, const std::vector<double>& counts,
                                     double x_min, double x_max, double step) {
  Xvalue = centres;
  Yvalue = counts;
  xmin = x_min;
  xmax = x_max;
  delta = x_max - x_min;
  fstep = step;
  halfstep = step / 2;
  scale = 1;
  Total = 0;
  SumX = 0;
  MaxY = 0;
  for (size_t i = 0; i < centres.size(); ++i) {
    Total = RoundToInt32(static_cast<double>(Total) + counts[i]);
    SumX += centres[i] * counts[i];
    MaxY = std::max(MaxY, counts[i]);
  }
  if (Indices) {
    Indices->clear();
    for (double c : Xvalue) Indices->emplace_back(c);
  }
}

// Single data: no values gives two empty bins at 0 and 1; n equal values v give centres v-1, v, v+1
// holding 0, n, 0. Otherwise a regular range over min..max filled with every value.
void TSimplehistogram::CreateXScale(const std::vector<float>& v, int32_t maxpoints) {
  float lo = 0, hi = 0;
  const size_t n = FiniteRange(v, lo, hi);
  if (n == 0) {
    SetDegenerate({0, 1}, {0, 0}, -0.5, 1.5, 1);
  } else if (lo == hi) {
    SetDegenerate({lo - 1.0, static_cast<double>(lo), lo + 1.0}, {0, static_cast<double>(n), 0}, lo - 1.0,
                  lo + 1.0, 1);
  } else {
    CreateXScale(static_cast<double>(lo), static_cast<double>(hi), maxpoints);
    Total = 0;
    SumX = 0;
    MaxY = 0;
    AddValues(v);
  }
}

// Double data: equal values (or none) give one bin at the value holding their number.
void TSimplehistogram::CreateXScale(const std::vector<double>& v, int32_t maxpoints) {
  double lo = 0, hi = 0;
  const size_t n = FiniteRange(v, lo, hi);
  if (n == 0 || lo == hi) {
    SetDegenerate({n ? lo : 0.0}, {static_cast<double>(n)}, n ? lo : 0.0, n ? lo : 0.0, 0);
  } else {
    CreateXScale(lo, hi, maxpoints);
    Total = 0;
    SumX = 0;
    MaxY = 0;
    AddValues(v);
  }
}

// ---------------------------------------------------------------------------------------------
// Filling

int32_t TSimplehistogram::BinOf(double a) const {
  const int32_t n = GetCount();
  if (n == 0 || std::isnan(a)) return -1;
  if (a < 0) return 0;
  if (a < static_cast<double>(n - 1)) return static_cast<int32_t>(a);  // trunc
  return n - 1;
}

void TSimplehistogram::AddToBin(int32_t bin, double x) {
  double& y = Yvalue[static_cast<size_t>(bin)];
  y += 1;
  MaxY = std::max(MaxY, y);
  if (Total < std::numeric_limits<int32_t>::max()) ++Total;
  SumX += x;
}

void TSimplehistogram::AddValue(float x) {
  if (!std::isfinite(x)) return;
  const float a = static_cast<float>((static_cast<double>(x) - xmin) * scale - 0.5);
  const int32_t bin = BinOf(a);
  if (bin >= 0) AddToBin(bin, x);
}

void TSimplehistogram::AddValue(double x) {
  if (!std::isfinite(x)) return;
  const int32_t bin = BinOf((x - xmin) * scale - 0.5);
  if (bin >= 0) AddToBin(bin, x);
}

void TSimplehistogram::AddValue(int32_t index, double x) {
  if (!std::isfinite(x)) return;
  const int32_t bin = BinOf((x - xmin) * scale - 0.5);
  if (bin < 0) return;
  AddToBin(bin, x);
  if (!Indices || Indices->size() != Xvalue.size()) {
    Indices.emplace();
    for (double c : Xvalue) Indices->emplace_back(c);
  }
  (*Indices)[static_cast<size_t>(bin)].Items.push_back(index);
}

void TSimplehistogram::AddValues(const float* x, size_t n) {
  const int32_t bins = GetCount();
  if (bins == 0 || n == 0) return;
  // Counted per bin first and added once: every count stays a whole number, so the bins, MaxY and
  // Total come out as adding the values one by one gives them; SumX keeps their order.
  thread_local std::vector<int64_t> counts;
  counts.assign(static_cast<size_t>(bins), 0);
  const double lo = xmin, sc = scale, last = static_cast<double>(bins - 1);
  double sum = SumX;
  int64_t added = 0;
  for (size_t i = 0; i < n; ++i) {
    const float v = x[i];
    if (!std::isfinite(v)) continue;
    const float a = static_cast<float>((static_cast<double>(v) - lo) * sc - 0.5);
    if (std::isnan(a)) continue;
    const int32_t bin = a < 0 ? 0 : (a < last ? static_cast<int32_t>(a) : bins - 1);
    ++counts[static_cast<size_t>(bin)];
    sum += static_cast<double>(v);
    ++added;
  }
  constexpr double kExact = 9007199254740992.0;  // 2^53: whole numbers up to here add exactly
  for (size_t b = 0; b < counts.size(); ++b) {
    const int64_t c = counts[b];
    if (c == 0) continue;
    double& y = Yvalue[b];
    if (y == std::nearbyint(y) && std::fabs(y) + static_cast<double>(c) <= kExact)
      y += static_cast<double>(c);
    else
      for (int64_t k = 0; k < c; ++k) y += 1;
    MaxY = std::max(MaxY, y);
  }
  Total =
      static_cast<int32_t>(std::min<int64_t>(std::numeric_limits<int32_t>::max(), int64_t{Total} + added));
  SumX = sum;
}

void TSimplehistogram::AddValues(const std::vector<float>& x) { AddValues(x.data(), x.size()); }

void TSimplehistogram::AddValues(const std::vector<double>& x) {
  for (double v : x) AddValue(v);
}

void TSimplehistogram::AddValues(const std::vector<float>& x, int32_t start, int32_t stop) {
  const int64_t last = std::min<int64_t>(stop, static_cast<int64_t>(x.size()) - 1);
  const int64_t first = std::max(start, 0);
  if (first <= last) AddValues(x.data() + first, static_cast<size_t>(last - first + 1));
}

void TSimplehistogram::AddValues(const std::vector<double>& x, int32_t start, int32_t stop) {
  const int64_t last = std::min<int64_t>(stop, static_cast<int64_t>(x.size()) - 1);
  for (int64_t i = std::max(start, 0); i <= last; ++i) AddValue(x[static_cast<size_t>(i)]);
}

void TSimplehistogram::Reset() {
  Total = 0;
  SumX = 0;
  MaxY = 0;
  std::fill(Yvalue.begin(), Yvalue.end(), 0.0);
  if (Indices)
    for (auto& list : *Indices) list.Items.clear();
}

// YSigma = sqrt(sum (Y[i] - Y[i-1])^2 / 2 / (n - 1)): the noise of the counts from neighbour
// differences, insensitive to the slow shape of the peaks.
void TSimplehistogram::EndUpdate() {
  const size_t n = Yvalue.size();
  if (n < 2) {
    YSigma = 0;
    return;
  }
  double s = 0;
  for (size_t i = 1; i < n; ++i) s += (Yvalue[i] - Yvalue[i - 1]) * (Yvalue[i] - Yvalue[i - 1]);
  YSigma = std::sqrt(s * 0.5 / static_cast<double>(n - 1));
}

void TSimplehistogram::GetStats() {
  double sxy = 0, sy = 0, my = 0;
  for (size_t i = 0; i < Yvalue.size() && i < Xvalue.size(); ++i) {
    sxy += Xvalue[i] * Yvalue[i];
    sy += Yvalue[i];
    if (Yvalue[i] > my) my = Yvalue[i];
  }
  SumX = sxy;
  Total = RoundToInt32(sy);
  MaxY = my;
}

void TSimplehistogram::CalcDerivative() {
  const size_t n = Yvalue.size();
  Derivative.assign(n, 0.0);
  if (n < 3) return;
  for (size_t i = 1; i + 1 < n; ++i) Derivative[i] = Yvalue[i + 1] - Yvalue[i - 1];
  Derivative[0] = Derivative[1];
  Derivative[n - 1] = Derivative[n - 2];
}

void TSimplehistogram::Shift(int32_t n) {
  const int32_t count = GetCount();
  if (count < 2) return;
  if (Shadow.size() != Yvalue.size()) {
    Shadow = Yvalue;
    fFullShift = 0;
  }
  const int64_t full = std::clamp<int64_t>(int64_t{fFullShift} + n, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
  fFullShift = static_cast<int32_t>(full);
  std::fill(Yvalue.begin(), Yvalue.end(), 0.0);
  for (int64_t i = 0; i < count; ++i) {
    const int64_t j = i + full;
    if (j >= 0 && j < count) Yvalue[static_cast<size_t>(j)] = Shadow[static_cast<size_t>(i)];
  }
  GetStats();
  EndUpdate();
}

void TSimplehistogram::SetFullShift(int32_t v) {
  Shift(static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} - fFullShift, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max())));
}

std::unique_ptr<TSimplehistogram> TSimplehistogram::Clone() const {
  return std::make_unique<TSimplehistogram>(*this);
}

void TSimplehistogram::Assign(const TSimplehistogram& source) {
  if (this != &source) *this = source;
}

float TSimplehistogram::GetAverage() const { return Total == 0 ? 0.0f : static_cast<float>(SumX / Total); }

// ---------------------------------------------------------------------------------------------
// Queries

int32_t TSimplehistogram::Xindex(double val) const {
  const auto it = std::upper_bound(Xvalue.begin(), Xvalue.end(), val);
  if (it == Xvalue.end()) return GetCount() - 1;
  return static_cast<int32_t>(it - Xvalue.begin());
}

double TSimplehistogram::GetBinLeft(int32_t i) const {
  if (Xvalue.empty()) return 0;
  if (i >= 0 && i < GetCount()) return Xvalue[static_cast<size_t>(i)] - halfstep;
  return Xvalue[0] + fstep * i - halfstep;
}

double TSimplehistogram::GetBinRight(int32_t i) const {
  if (Xvalue.empty()) return 0;
  if (i >= 0 && i < GetCount()) return Xvalue[static_cast<size_t>(i)] + halfstep;
  return Xvalue[0] + fstep * i + halfstep;
}

double TSimplehistogram::Value(double x) const {
  const size_t n = std::min(Xvalue.size(), Yvalue.size());
  if (n == 0 || !(x >= xmin && x <= xmax)) return 0;
  if (x <= Xvalue[0]) return Yvalue[0];
  if (x >= Xvalue[n - 1]) return Yvalue[n - 1];
  // Centres ascend: find i with Xvalue[i] <= x < Xvalue[i + 1].
  const size_t above =
      static_cast<size_t>(std::upper_bound(Xvalue.begin(), Xvalue.begin() + n, x) - Xvalue.begin());
  if (above == 0) return Yvalue[0];
  if (above >= n) return Yvalue[n - 1];
  const size_t i = above - 1;
  const double dx = Xvalue[i + 1] - Xvalue[i];
  if (!(dx > 0)) return Yvalue[i];
  return Yvalue[i] + (x - Xvalue[i]) / dx * (Yvalue[i + 1] - Yvalue[i]);
}

double TSimplehistogram::ValueX(double x) const {
  const size_t n = Xvalue.size();
  if (n == 0) return 0;
  if (!(x > 0)) return Xvalue[0];
  if (x >= static_cast<double>(n - 1)) return Xvalue[n - 1];
  const size_t i = static_cast<size_t>(x);
  return Xvalue[i] + (x - static_cast<double>(i)) * (Xvalue[i + 1] - Xvalue[i]);
}

double TSimplehistogram::XSigma() const {
  if (Total < 2) return 0;
  const double mean = SumX / Total;
  double s = 0;
  for (size_t i = 0; i < Xvalue.size() && i < Yvalue.size(); ++i)
    s += (Xvalue[i] - mean) * (Xvalue[i] - mean) * Yvalue[i];
  return std::sqrt(s / (Total - 1));
}

// The bins with x1 <= Xvalue <= x2; false when there are none.
bool TSimplehistogram::IntervalBins(double x1, double x2, int32_t& n1, int32_t& n2) const {
  const int32_t n = static_cast<int32_t>(std::min(Xvalue.size(), Yvalue.size()));
  n1 = 0;
  while (n1 < n && !(Xvalue[static_cast<size_t>(n1)] >= x1)) ++n1;
  n2 = n - 1;
  while (n2 >= 0 && !(Xvalue[static_cast<size_t>(n2)] <= x2)) --n2;
  return n1 <= n2;
}

double TSimplehistogram::IntervalMax(double x1, double x2, double& x0) const {
  double best = 0;
  bool found = false;
  x0 = x1;
  for (size_t i = 0; i < Xvalue.size() && i < Yvalue.size(); ++i) {
    if (!(Xvalue[i] >= x1 && Xvalue[i] <= x2)) continue;
    if (!found || Yvalue[i] > best) {
      best = Yvalue[i];
      x0 = Xvalue[i];
      found = true;
    }
  }
  return best;
}

double TSimplehistogram::IntervalAverage(double x1, double x2) const {
  int32_t n1, n2;
  if (!IntervalBins(x1, x2, n1, n2)) return 0;
  double sxy = 0, sy = 0;
  for (int32_t i = n1; i <= n2; ++i) {
    sxy += Xvalue[static_cast<size_t>(i)] * Yvalue[static_cast<size_t>(i)];
    sy += Yvalue[static_cast<size_t>(i)];
  }
  return sy == 0 ? 0 : sxy / sy;
}

double TSimplehistogram::IntervalAverageAndSigma(double x1, double x2, double& sigma) const {
  if (x1 > x2) std::swap(x1, x2);
  int32_t n1, n2;
  if (!IntervalBins(x1, x2, n1, n2)) {
    sigma = 0;
    return 0;
  }
  return IntervalAverageAndSigma(n1, n2, sigma);
}

// Weighted incremental (West) mean and standard deviation; bins without content are skipped.
double TSimplehistogram::IntervalAverageAndSigma(int32_t n1, int32_t n2, double& sigma) const {
  const int32_t n = static_cast<int32_t>(std::min(Xvalue.size(), Yvalue.size()));
  n1 = std::max(n1, 0);
  n2 = std::min(n2, n - 1);
  double s = 0, mean = 0, t = 0;
  for (int32_t i = n1; i <= n2; ++i) {
    const double w = Yvalue[static_cast<size_t>(i)];
    if (!(w > 0)) continue;
    const double x = Xvalue[static_cast<size_t>(i)];
    s += w;
    const double next = mean + (w / s) * (x - mean);
    t += w * (x - mean) * (x - next);
    mean = next;
  }
  sigma = s > 1 ? std::sqrt(t / (s - 1)) : 0;
  return mean;
}

double TSimplehistogram::IntervalAverageAndSigma1(int32_t n1, int32_t n2, double& sigma) const {
  const int32_t n = static_cast<int32_t>(std::min(Xvalue.size(), Yvalue.size()));
  n1 = std::max(n1, 0);
  n2 = std::min(n2, n - 1);
  double sxy = 0, sy = 0;
  for (int32_t i = n1; i <= n2; ++i) {
    sxy += Xvalue[static_cast<size_t>(i)] * Yvalue[static_cast<size_t>(i)];
    sy += Yvalue[static_cast<size_t>(i)];
  }
  sigma = 0;
  if (sy <= 1) return sxy;
  const double mean = sxy / sy;
  double ss = 0;
  for (int32_t i = n1; i <= n2; ++i) {
    const double d = Xvalue[static_cast<size_t>(i)] - mean;
    ss += d * d * Yvalue[static_cast<size_t>(i)];
  }
  sigma = std::sqrt(ss / (sy - 1));
  return mean;
}

void TSimplehistogram::IntervalStats(double x1, double x2, double& aCount, double& mean,
                                     double& variance) const {
  aCount = 0;
  mean = 0;
  variance = 0;
  int32_t n1, n2;
  if (!IntervalBins(x1, x2, n1, n2)) return;
  double sxy = 0;
  for (int32_t i = n1; i <= n2; ++i) {
    aCount += Yvalue[static_cast<size_t>(i)];
    sxy += Xvalue[static_cast<size_t>(i)] * Yvalue[static_cast<size_t>(i)];
  }
  if (aCount <= 1) {
    mean = sxy;
    return;
  }
  mean = sxy / aCount;
  double ss = 0;
  for (int32_t i = n1; i <= n2; ++i) {
    const double d = Xvalue[static_cast<size_t>(i)] - mean;
    ss += d * d * Yvalue[static_cast<size_t>(i)];
  }
  variance = ss / (aCount - 1);
}

double TSimplehistogram::CV(double x1, double x2) const {
  double sigma = 0;
  const double mean = IntervalAverageAndSigma(x1, x2, sigma);
  return mean == 0 ? mean : sigma / std::fabs(mean);
}

// Counts by position along the centres (first to last centre), so that a band drawn in display
// units picks the same bins whatever the bin width.
double TSimplehistogram::IntervalCount(double x1, double x2) const {
  const size_t n = std::min(Xvalue.size(), Yvalue.size());
  if (n == 0 || Total == 0) return 0;
  const double first = Xvalue[0], last = Xvalue[n - 1];
  if (n == 1 || first == last) return Yvalue[0];
  if (std::isnan(x1) || std::isnan(x2)) return 0;
  const double lo = std::max(first, x1), hi = std::min(last, x2);
  const double f = static_cast<double>(n - 1) / (last - first);
  // Positions beyond the centres are clamped one bin outside, which keeps them empty.
  const double limit = static_cast<double>(n);
  const int32_t i1 = RoundToInt32(std::clamp(f * (lo - first), -1.0, limit));
  const int32_t i2 = RoundToInt32(std::clamp(f * (hi - first), -1.0, limit));
  if (i2 < i1) return 0;
  double s = 0;
  for (int32_t i = std::max(i1, 0); i <= std::min<int32_t>(i2, static_cast<int32_t>(n) - 1); ++i)
    s += Yvalue[static_cast<size_t>(i)];
  return s;
}

double TSimplehistogram::IntervalPercent(double x1, double x2) const {
  if (Total == 0) return 0;
  return IntervalCount(x1, x2) * 100 / Total;
}

void TSimplehistogram::GetInterval(double x1, double x2, std::vector<double>& x0,
                                   std::vector<double>& y0) const {
  x0.clear();
  y0.clear();
  int32_t n1, n2;
  if (!IntervalBins(x1, x2, n1, n2)) return;
  x0.assign(Xvalue.begin() + n1, Xvalue.begin() + n2 + 1);
  y0.assign(Yvalue.begin() + n1, Yvalue.begin() + n2 + 1);
}

std::vector<double> TSimplehistogram::GetSortedValues(double x1, double x2) const {
  std::vector<double> out(1, 0.0);
  int32_t n1, n2;
  if (!IntervalBins(x1, x2, n1, n2)) return out;
  // Counted first, so that a bin holding an absurd content cannot make the vector grow unchecked.
  int64_t total = 0;
  for (int32_t i = n1; i <= n2; ++i) total += std::max(RoundToInt32(Yvalue[static_cast<size_t>(i)]), 0);
  if (total >= std::numeric_limits<int32_t>::max()) return out;
  out.reserve(static_cast<size_t>(total) + 1);
  for (int32_t i = n1; i <= n2; ++i) {
    const int32_t k = RoundToInt32(Yvalue[static_cast<size_t>(i)]);
    out.insert(out.end(), static_cast<size_t>(std::max(k, 0)), Xvalue[static_cast<size_t>(i)]);
  }
  return out;
}

// Trimmed CV: percent/2 of the in-range events is cut from each side (the end bins hold the
// out-of-range values and are left out).
double TSimplehistogram::AutoCV(double percent, int32_t& n1, int32_t& n2) const {
  const int32_t n = static_cast<int32_t>(std::min(Xvalue.size(), Yvalue.size()));
  n1 = 0;
  n2 = n - 1;
  if (n < 3) return 0;
  const auto Y = [this](int32_t i) { return Yvalue[static_cast<size_t>(i)]; };
  const double target = percent / 200 * (Total - Y(0) - Y(n - 1));
  double sum = 0;
  for (n1 = 1; n1 <= n - 2; ++n1) {
    sum += Y(n1);
    if (sum >= target) {
      if ((sum - target) > (target - sum + Y(n1 - 1))) --n1;
      break;
    }
  }
  n1 = std::min(n1, n - 2);
  sum = 0;
  for (n2 = n - 2; n2 >= 1; --n2) {
    sum += Y(n2);
    if (sum >= target) {
      if ((sum - target) > (target - sum + Y(n2 + 1))) ++n2;
      break;
    }
  }
  n2 = std::max(n2, 1);
  if (n1 >= n2) return 0;
  double sigma = 0;
  const double mean = IntervalAverageAndSigma(n1, n2, sigma);
  return mean > 0 ? sigma / mean : mean;
}

double TSimplehistogram::AutoCV(double percent, double& x1, double& x2) const {
  int32_t n1 = 0, n2 = 0;
  const double cv = AutoCV(percent, n1, n2);
  if (n1 < n2) {
    x1 = Xvalue[static_cast<size_t>(n1)];
    x2 = Xvalue[static_cast<size_t>(n2)];
  }
  return cv;
}

// Symmetric trimming: always eat the lower of the two edge bins, until percent of the in-range
// events is gone.
double TSimplehistogram::AutoCVSimm(double percent, double& x1, double& x2) const {
  const int32_t n = static_cast<int32_t>(std::min(Xvalue.size(), Yvalue.size()));
  if (n < 3) return 0;
  const auto Y = [this](int32_t i) { return Yvalue[static_cast<size_t>(i)]; };
  const double target = percent / 100 * (Total - Y(0) - Y(n - 1));
  int32_t n1 = 1, n2 = n - 2;
  double sum = 0;
  while (n1 < n2) {
    if (Y(n2) <= Y(n1)) {
      sum += Y(n2);
      if (sum >= target) break;
      --n2;
    } else {
      sum += Y(n1);
      if (sum >= target) break;
      ++n1;
    }
  }
  x1 = Xvalue[static_cast<size_t>(n1)];
  x2 = Xvalue[static_cast<size_t>(n2)];
  double sigma = 0;
  const double mean = IntervalAverageAndSigma(n1, n2, sigma);
  return mean > 0 ? sigma / mean : mean;
}

namespace {

// Output k averages the bins from round(k m) to round((k + 1) m), m = (Count - 1) / (n - 1); one
// output is the first bin. `checked` turns a mean that overflows into the assertion failure.
template <typename T>
std::vector<T> Resample(const std::vector<double>& y, int32_t n, bool checked) {
  if (n <= 0) return {};
  const int32_t count = static_cast<int32_t>(y.size());
  if (n == 1) return {y.empty() ? T(0) : static_cast<T>(y[0])};
  std::vector<T> out(static_cast<size_t>(n), T(0));
  if (count == 0) return out;
  const double m = static_cast<double>(count - 1) / (n - 1);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t b = RoundToInt32(k * m);
    const int32_t e = std::min(count - 1, RoundToInt32((k + 1) * m));
    if (e < b) continue;
    double s = 0;
    for (int32_t i = b; i <= e; ++i) s += y[static_cast<size_t>(i)];
    double mean = s / (e - b + 1);
    if (checked && !std::isfinite(mean)) throw EAssertionFailed("Histo RescaleD overflow");
    if (std::fabs(mean) > std::numeric_limits<T>::max()) mean = std::copysign(HUGE_VAL, mean);
    out[static_cast<size_t>(k)] = static_cast<T>(mean);
  }
  return out;
}

}  // namespace

std::vector<double> TSimplehistogram::RescaleD(int32_t n) const { return Resample<double>(Yvalue, n, true); }

std::vector<float> TSimplehistogram::Rescale(int32_t n) const { return Resample<float>(Yvalue, n, false); }

std::vector<double> TSimplehistogram::Equalized() const { return Equalized(Yvalue); }

// Cumulative distribution scaled to 0 .. n - 1; all zero when there is nothing past the first bin.
std::vector<double> TSimplehistogram::Equalized(const std::vector<double>& yValue) {
  const size_t n = yValue.size();
  std::vector<double> c(n);
  std::partial_sum(yValue.begin(), yValue.end(), c.begin());
  if (n == 0) return c;
  const double span = c[n - 1] - c[0];
  std::vector<double> e(n, 0.0);
  if (span == 0 || !std::isfinite(span)) return e;
  for (size_t i = 0; i < n; ++i) e[i] = (c[i] - c[0]) / span * static_cast<double>(n - 1);
  return e;
}

// The mean event index of the lowest `fraction` of the events, weighted by bin position.
double TSimplehistogram::OutcastLocation(double fraction) const {
  if (!Indices) return 0;
  std::vector<const TIndexList*> lists;
  for (const auto& l : *Indices) lists.push_back(&l);
  std::stable_sort(lists.begin(), lists.end(),
                   [](const TIndexList* a, const TIndexList* b) { return a->XValue < b->XValue; });
  const int64_t k = RoundToInt32(fraction * Total);
  int64_t seen = 0;
  double num = 0, den = 0;
  for (const TIndexList* l : lists) {
    double s = 0;
    for (int32_t idx : l->Items) s += idx;
    num += s * l->XValue;
    den += static_cast<double>(l->Items.size()) * l->XValue;
    seen += static_cast<int64_t>(l->Items.size());
    if (seen >= k) break;
  }
  return den == 0 ? num : num / den;
}

// ---------------------------------------------------------------------------------------------
// Stream record (version 1): scale, fstep, halfstep, delta (doubles); HistoPoints (int32); Shadow
// (int32 count + doubles); fFullShift (int32); a bool for Indices, when true an int32 count of lists,
// each a double XValue and an int32 count + int32 indices; xmax, xmin, SumX (doubles); Total
// (int32); YSigma, MaxY (doubles); Xvalue, Yvalue, Derivative (int32 count + doubles each);
// ProbMaxInd (int32); LeftSigma, RightSigma (doubles); Tag (int32); StringTag (string); col, row
// (int32). Xvalue and Yvalue have the same length; Indices, when present, one list per bin.

namespace {

constexpr int32_t kHistogramStreamVersion = 1;

void WriteDoubles(TByteWriter& w, const std::vector<double>& v) {
  w.WriteInt32(static_cast<int32_t>(v.size()));
  for (double x : v) w.WriteDouble(x);
}

std::vector<double> ReadDoubles(TByteReader& r) {
  const int32_t n = r.ReadCount(sizeof(double));
  std::vector<double> v(static_cast<size_t>(n));
  for (double& x : v) x = r.ReadDouble();
  return v;
}

}  // namespace

void TSimplehistogram::SaveToStream(TByteWriter& w) const {
  w.WriteInt32(kHistogramStreamVersion);
  w.WriteDouble(scale);
  w.WriteDouble(fstep);
  w.WriteDouble(halfstep);
  w.WriteDouble(delta);
  w.WriteInt32(HistoPoints);
  WriteDoubles(w, Shadow);
  w.WriteInt32(fFullShift);
  w.WriteBool(Indices.has_value());
  if (Indices) {
    w.WriteInt32(static_cast<int32_t>(Indices->size()));
    for (const auto& l : *Indices) {
      w.WriteDouble(l.XValue);
      w.WriteInt32(static_cast<int32_t>(l.Items.size()));
      for (int32_t i : l.Items) w.WriteInt32(i);
    }
  }
  w.WriteDouble(xmax);
  w.WriteDouble(xmin);
  w.WriteDouble(SumX);
  w.WriteInt32(Total);
  w.WriteDouble(YSigma);
  w.WriteDouble(MaxY);
  WriteDoubles(w, Xvalue);
  WriteDoubles(w, Yvalue);
  WriteDoubles(w, Derivative);
  w.WriteInt32(ProbMaxInd);
  w.WriteDouble(LeftSigma);
  w.WriteDouble(RightSigma);
  w.WriteInt32(Tag);
  w.WriteString(StringTag);
  w.WriteInt32(col);
  w.WriteInt32(row);
}

void TSimplehistogram::LoadFromStream(TByteReader& r) {
  const int32_t version = r.ReadInt32();
  if (version != kHistogramStreamVersion) throw EStreamReadError();
  TSimplehistogram h;
  h.scale = r.ReadDouble();
  h.fstep = r.ReadDouble();
  h.halfstep = r.ReadDouble();
  h.delta = r.ReadDouble();
  h.HistoPoints = r.ReadInt32();
  h.Shadow = ReadDoubles(r);
  h.fFullShift = r.ReadInt32();
  if (r.ReadBool()) {
    // Each list needs at least its XValue and its count.
    const int32_t lists = r.ReadCount(sizeof(double) + sizeof(int32_t));
    h.Indices.emplace();
    h.Indices->reserve(static_cast<size_t>(lists));
    for (int32_t k = 0; k < lists; ++k) {
      TIndexList l(r.ReadDouble());
      const int32_t items = r.ReadCount(sizeof(int32_t));
      l.Items.resize(static_cast<size_t>(items));
      for (int32_t& i : l.Items) i = r.ReadInt32();
      h.Indices->push_back(std::move(l));
    }
  }
  h.xmax = r.ReadDouble();
  h.xmin = r.ReadDouble();
  h.SumX = r.ReadDouble();
  h.Total = r.ReadInt32();
  h.YSigma = r.ReadDouble();
  h.MaxY = r.ReadDouble();
  h.Xvalue = ReadDoubles(r);
  h.Yvalue = ReadDoubles(r);
  h.Derivative = ReadDoubles(r);
  h.ProbMaxInd = r.ReadInt32();
  h.LeftSigma = r.ReadDouble();
  h.RightSigma = r.ReadDouble();
  h.Tag = r.ReadInt32();
  h.StringTag = r.ReadString();
  h.col = r.ReadInt32();
  h.row = r.ReadInt32();
  if (h.Xvalue.size() != h.Yvalue.size()) throw EStreamReadError();
  if (h.Indices && h.Indices->size() != h.Xvalue.size()) throw EStreamReadError();
  *this = std::move(h);
}

bool ShortestBand(const TSimplehistogram& h, double fraction, int32_t& first, int32_t& last) {
  const size_t n = std::min(h.Xvalue.size(), h.Yvalue.size());
  if (n == 0) return false;
  double total = 0;
  for (size_t i = 0; i < n; ++i) total += h.Yvalue[i];
  size_t best1 = 0, best2 = n - 1;
  if (total > 0) {
    const double need = fraction * total;
    double sum = 0;
    size_t left = 0, bestLen = n + 1;
    for (size_t right = 0; right < n; ++right) {
      sum += h.Yvalue[right];
      while (left < right && sum - h.Yvalue[left] >= need) sum -= h.Yvalue[left++];
      if (sum >= need && right - left + 1 < bestLen) {
        bestLen = right - left + 1;
        best1 = left;
        best2 = right;
      }
    }
  }
  first = static_cast<int32_t>(best1);
  last = static_cast<int32_t>(best2);
  return true;
}

}  // namespace quorix
