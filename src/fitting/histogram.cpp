/*
 * Implements Gaussian smoothing and fractional quantiles as free functions, and the Thistogram
 * methods that build on them. GuessThreshold chains Percentile, a wider SmoothGauss and
 * QuantileIndex on the tail beyond the chosen minimum. FitTwoGauss hands the bins to the
 * chi-square fitter. The PutInRect overloads all end in the static one that averages bins per
 * pixel column and scales to the rectangle. MeanHistogram averages bin-wise across histograms.
 */
#include "fitting/histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fitting/chi_square_fit.h"
#include "fitting/peak_detection.h"

namespace quorix {

namespace {

// Widest kernel half width SmoothGauss builds; far beyond any histogram of the system.
constexpr int64_t kMaxSmoothHalfWidth = 1'000'000;

// Position p of a sequence of length n reflected about both ends without repeating the end values
// (... y2 y1 | y0 y1 ... yn-1 | yn-2 yn-3 ...), for any p.
size_t Reflect(int64_t p, int64_t n) {
  // Guards the period below, which would be zero for a single value.
  if (n == 1) return 0;
  // With n = 4 the period is 6: p = −1 maps to 5 and then to 6 − 5 = 1, and p = 4 maps to 6 − 4 =
  // 2, giving y1 and y2 without repeating y0 or y3.
  const int64_t period = 2 * (n - 1);
  p %= period;
  if (p < 0) p += period;
  return static_cast<size_t>(p < n ? p : period - p);
}

}  // namespace

std::vector<double> SmoothGauss(const std::vector<double>& values, double sigma) {
  const int64_t n = static_cast<int64_t>(values.size());
  if (n == 0 || !(sigma > 0) || !std::isfinite(sigma)) return values;
  // sigma = 1 gives a = 5 and 11 weights. The 2e9 bound keeps the rounding within int32 before the
  // cap applies.
  const int64_t a = std::min<int64_t>(RoundToInt32(std::min(5 * sigma, 2e9)), kMaxSmoothHalfWidth);
  std::vector<double> k(static_cast<size_t>(2 * a + 1));
  double sum = 0;
  for (int64_t j = -a; j <= a; ++j) {
    const double t = static_cast<double>(j) / sigma;
    sum += k[static_cast<size_t>(j + a)] = std::exp(-0.5 * t * t);
  }
  // Normalising to unit sum keeps a constant input constant despite the truncated kernel.
  for (double& w : k) w /= sum;
  std::vector<double> out(static_cast<size_t>(n), 0.0);
  for (int64_t i = 0; i < n; ++i) {
    double s = 0;
    for (int64_t j = -a; j <= a; ++j) s += k[static_cast<size_t>(j + a)] * values[Reflect(i + j, n)];
    out[static_cast<size_t>(i)] = s;
  }
  return out;
}

double QuantileIndex(const std::vector<double>& values, double p) {
  double total = 0;
  for (double y : values) total += y;
  const double target = p * total;
  double t = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    t += values[i];
    // The result interpolates within the bin that crosses the target. For {1, 2, 1} and p = 0.5
    // the target is 2, t reaches 3 at i = 1, giving 1 + 0.5 − 1/2 = 1.0. Zero bins are passed
    // over, which also avoids dividing by zero.
    if (t >= target && values[i] != 0) return static_cast<double>(i) + 0.5 - (t - target) / values[i];
  }
  return 0;
}

void Thistogram::Smooth() { Yvalue = SmoothGauss(Yvalue, 1); }

float Thistogram::Percentile(double p, int32_t* index) const {
  const double q = QuantileIndex(Yvalue, p);
  if (index) *index = RoundToInt32(q);
  // Index −0.5, the lower edge of bin 0, maps to xmin.
  return static_cast<float>(xmin + (q + 0.5) * fstep);
}

// Walks from the median bin down the smoothed curve to the nearest minimum on each side, takes the
// lower one and moves it into the tail by the 2.5 % point of what lies beyond it.
float Thistogram::GuessThreshold() const {
  const int32_t n = static_cast<int32_t>(std::min(Xvalue.size(), Yvalue.size()));
  if (n == 0) return 0;
  int32_t m = 0;
  Percentile(0.5, &m);
  // round(q) can fall outside the bins, for example 0 from an all-zero histogram or n from q near
  // n − 0.5.
  m = std::clamp(m, 0, n - 1);
  // Smoothing over 1 % of the bin count hides small dips. The bounds in both walks keep i + 1 and
  // e − 1 in range, so a median at an end bin does not move.
  const std::vector<double> d = SmoothGauss(Yvalue, n / 100.0);
  const auto D = [&d](int32_t i) { return d[static_cast<size_t>(i)]; };
  int32_t i = m;
  while (i >= 1 && i <= n - 2 && D(i + 1) < D(i)) ++i;
  int32_t e = m;
  while (e >= 1 && e <= n - 2 && D(e - 1) < D(e)) --e;
  // On a tie the lower-side minimum e is taken.
  const int32_t c = D(i) < D(e) ? i : e;
  double result = Xvalue[static_cast<size_t>(c)];
  // A minimum at an end bin is returned unshifted.
  if (c >= 1 && c <= n - 2) {
    const std::vector<double> tail(Yvalue.begin() + c, Yvalue.begin() + n);
    result += fstep * (QuantileIndex(tail, 0.025) + 0.5);
  }
  return static_cast<float>(result);
}

bool Thistogram::FitTwoGauss(TGaussList& peaks) const {
  const size_t n = std::min(Xvalue.size(), Yvalue.size());
  if (n < 2) return false;
  const double x0 = Xvalue[0], R = Xvalue[n - 1] - x0;
  if (!(R > 0) || !std::isfinite(R)) return false;
  std::vector<double> P = {1, x0 + R / 4, R / 4, 1, x0 + 3 * R / 4, R / 4};
  const std::vector<double> lo = {0, xmin, R / 10, 0, xmin, R / 10};
  const std::vector<double> hi = {2 * MaxY, xmax, R, 2 * MaxY, xmax, R};
  std::vector<bool> free(P.size(), true);
  int iter = 0;
  const std::span<const double> X(Xvalue.data(), n), Y(Yvalue.data(), n);
  // On failure peaks is left untouched.
  if (ChiSquareFit(X, Y, P, lo, hi, free, TEval::EvalNoBase, {}, iter) < 0) return false;
  peaks.Clear();
  peaks.Add(P[0], P[1], P[2]);
  peaks.Add(P[3], P[4], P[5]);
  peaks.SortByB();
  return true;
}

std::vector<int32_t> Thistogram::PutInRect(const TPixelRect& rect, const std::vector<double>& values,
                                           double maxY) {
  const int64_t n = static_cast<int64_t>(values.size());
  int64_t left = rect.Left, right = rect.Right, top = rect.Top, bottom = rect.Bottom;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const int64_t width = right - left, height = bottom - top;
  if (n <= 1 || width <= 1 || height <= 1) return {};
  // With n = 1000 bins and width 300, w = 4 and g = 2, so each column sums 5 bins. Column centres
  // are round(3.341·i), which puts the first and last columns on bins 0 and n − 1.
  const int64_t w = (n + width - 1) / width;  // averaging window, ceiling(n / width)
  const int64_t g = (w + 1) / 2;
  std::vector<double> avg(static_cast<size_t>(width));
  const double step = static_cast<double>(n - 1) / static_cast<double>(width - 1);
  for (int64_t i = 0; i < width; ++i) {
    const int64_t f = RoundToInt32(step * static_cast<double>(i));
    double s = 0;
    for (int64_t j = std::max<int64_t>(0, f - g); j <= std::min(n - 1, f + g); ++j)
      s += values[static_cast<size_t>(j)];
    // Divided by the full window even where it is clipped, so edge columns come out lower.
    avg[static_cast<size_t>(i)] = s / static_cast<double>(2 * g + 1);
  }
  if (!(maxY > 0)) maxY = *std::max_element(avg.begin(), avg.end());
  // Zero maps to row bottom − 1 and maxY to top. A maxY that is still not positive makes the
  // factor 0, which draws a flat line on the bottom row.
  const double factor = maxY > 0 ? static_cast<double>(height - 1) / maxY : 0;
  std::vector<int32_t> out(static_cast<size_t>(width));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = RoundToInt32(static_cast<double>(bottom - 1) - avg[i] * factor);
  return out;
}

std::vector<int32_t> Thistogram::PutInRect(const TPixelRect& rect, const std::vector<double>& values) {
  // Column averages never exceed the largest raw bin, so an averaged curve drawn against it may
  // stay below the top row. For empty values maxY is 0, and the inner call returns an empty
  // result.
  const double maxY = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  return PutInRect(rect, values, maxY);
}

std::vector<int32_t> Thistogram::PutInRect(const TPixelRect& rect) const { return PutInRect(rect, Yvalue); }

std::vector<double> Thistogram::MeanHistogram(const std::vector<const TSimplehistogram*>& list) {
  // The first non-null histogram fixes the bin count. Reaching the division below, count is at
  // least 1.
  const auto first = std::find_if(list.begin(), list.end(), [](const TSimplehistogram* h) { return h; });
  if (first == list.end()) return {};
  std::vector<double> sum((*first)->Yvalue.size(), 0.0);
  size_t count = 0;
  for (const TSimplehistogram* h : list) {
    if (!h) continue;
    ++count;
    for (size_t i = 0; i < sum.size() && i < h->Yvalue.size(); ++i) sum[i] += h->Yvalue[i];
  }
  for (double& s : sum) s /= static_cast<double>(count);
  return sum;
}

}  // namespace quorix
