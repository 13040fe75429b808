#include "fitting/stat_tests.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "fitting/probability_functions.h"
#include "infra/error_list.h"

namespace quorix {

namespace {

// ln C(n, k); -inf when the coefficient is 0 (k outside 0..n).
double LnChoose(int n, int k) {
  if (n < 0 || k < 0 || k > n) return -INFINITY;
  return GammaLn(n + 1.0) - GammaLn(k + 1.0) - GammaLn(n - k + 1.0);
}

// Number of runs of a two-way labelling; 0 for no values.
template <typename Label>
int CountRuns(std::span<const double> v, Label label) {
  if (v.empty()) return 0;
  int runs = 1;
  bool prev = label(v[0]);
  for (size_t i = 1; i < v.size(); ++i) {
    const bool cur = label(v[i]);
    if (cur != prev) ++runs;
    prev = cur;
  }
  return runs;
}

// Upper tail of the standard normal distribution, accurate in the far tail too.
double NormalUpperTail(double z) {
  const double half = 0.5 * z * z;
  return z >= 0 ? 0.5 * GammaQ(0.5, half) : 1 - 0.5 * GammaQ(0.5, half);
}

// c[0] + c[1]·x + … (the ascending polynomials of the W test).
double PolyAsc(const double* c, int n, double x) {
  double r = 0;
  for (int i = n - 1; i >= 0; --i) r = r * x + c[i];
  return r;
}

constexpr double kSmall = 1e-19;
constexpr double kC1[6] = {0.0, 0.221157, -0.147981, -2.07119, 4.434685, -2.706056};
constexpr double kC2[6] = {0.0, 0.042981, -0.293762, -1.752461, 5.682633, -3.582633};
constexpr double kC3[4] = {0.544, -0.39978, 0.025054, -6.714e-4};
constexpr double kC4[4] = {1.3822, -0.77857, 0.062767, -0.0020322};
constexpr double kC5[4] = {-1.5861, -0.31082, -0.083751, 0.0038915};
constexpr double kC6[3] = {-0.4803, -0.082676, 0.0030302};
constexpr double kG[2] = {-2.273, 0.459};

}  // namespace

double RunsMedianP(std::span<const double> values) {
  if (values.empty()) return 0;
  for (double v : values)
    if (!std::isfinite(v)) return 0;
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
  int n1 = 0;
  for (double v : values)
    if (v <= median) ++n1;
  const int n2 = static_cast<int>(n) - n1;
  const int R = CountRuns(values, [median](double v) { return v <= median; });
  if (R <= 0) return 0;

  const double lnTotal = LnChoose(n1 + n2, n1);
  double sum = 0;
  for (int r = 1; r <= R; ++r) {
    const int k = r / 2;
    if (2 * k >= n1 + n2) continue;
    double p;
    if (r % 2 == 0) {
      p = 2 * std::exp(LnChoose(n1 - 1, k - 1) + LnChoose(n2 - 1, k - 1) - lnTotal);
    } else {
      p = std::exp(LnChoose(n1 - 1, k) + LnChoose(n2 - 1, k - 1) - lnTotal) +
          std::exp(LnChoose(n1 - 1, k - 1) + LnChoose(n2 - 1, k) - lnTotal);
    }
    sum += p;
  }
  return std::clamp(1 - sum, 0.0, 1.0);
}

double RunsSignP(std::span<const double> residuals) {
  const size_t n = residuals.size();
  if (n < 2) return 1;
  for (double v : residuals)
    if (std::isnan(v)) return 1;
  const int R = CountRuns(residuals, [](double v) { return v <= 0; });
  const double mean = (n + 1) / 2.0;
  const double sd = std::sqrt((n - 1) / 4.0);
  const double z = (R - mean) / sd;
  const double tail = z <= 0 ? NormalUpperTail(-z) : NormalUpperTail(z);
  return std::min(1.0, 2 * tail);
}

namespace {

// p-value from W and w1 = 1 − W (kept separately: w1 carries the digits when W is near 1).
double PValueOfW(double W, double w1, int n) {
  if (n < 3 || !(W >= 0 && W <= 1)) return 1;
  if (n == 3) {
    // Exact for three values: (6/π)(asin √W − asin √(3/4)).
    const double pw = 6 / std::numbers::pi * (std::asin(std::sqrt(W)) - std::numbers::pi / 3);
    return std::max(pw, 0.0);
  }
  if (w1 <= 0) return 1;
  double y = std::log(w1);
  const double an = n;
  double m, s;
  if (n <= 11) {
    const double gamma = PolyAsc(kG, 2, an);
    if (y >= gamma) return kSmall;
    y = -std::log(gamma - y);
    m = PolyAsc(kC3, 4, an);
    s = std::exp(PolyAsc(kC4, 4, an));
  } else {
    const double xx = std::log(an);
    m = PolyAsc(kC5, 4, xx);
    s = std::exp(PolyAsc(kC6, 3, xx));
  }
  return NormalUpperTail((y - m) / s);
}

}  // namespace

double ShapiroWilkPValue(double W, int n) { return PValueOfW(W, 1 - W, n); }

TShapiroWilk ShapiroWilk(std::span<const double> x1, int n) {
  TShapiroWilk res;
  if (n < 3 || x1.size() < static_cast<size_t>(n) + 1) {
    res.Fault = 1;
    return res;
  }
  const double* x = x1.data() + 1;  // x[0..n-1]
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) {
      res.Fault = 8;
      return res;
    }
  const double range = x[n - 1] - x[0];
  if (range < kSmall) {
    res.Fault = 6;
    return res;
  }
  for (int i = 1; i < n; ++i)
    if (x[i - 1] / range - x[i] / range > kSmall) {
      ReportError("[SWILKS] Problem in the precision test (XX- XI > SMALL)");
      res.Fault = 7;
      return res;
    }

  // Coefficients a[0..nn2): the lower half of the antisymmetric weight vector (with sign flipped).
  const int nn2 = n / 2;
  std::vector<double> a(nn2);
  if (n == 3) {
    a[0] = std::sqrt(0.5);
  } else {
    const double an25 = n + 0.25;
    std::vector<double> m(nn2);
    double summ2 = 0;
    for (int i = 0; i < nn2; ++i) {
      m[i] = InvNormal01((i + 1 - 0.375) / an25);
      summ2 += m[i] * m[i];
    }
    summ2 *= 2;
    const double ssumm2 = std::sqrt(summ2);
    const double rsn = 1 / std::sqrt(static_cast<double>(n));
    const double a1 = PolyAsc(kC1, 6, rsn) - m[0] / ssumm2;
    int i1;
    double fac;
    if (n > 5) {
      i1 = 2;
      const double a2 = -m[1] / ssumm2 + PolyAsc(kC2, 6, rsn);
      fac = std::sqrt((summ2 - 2 * m[0] * m[0] - 2 * m[1] * m[1]) / (1 - 2 * a1 * a1 - 2 * a2 * a2));
      a[1] = a2;
    } else {
      i1 = 1;
      fac = std::sqrt((summ2 - 2 * m[0] * m[0]) / (1 - 2 * a1 * a1));
    }
    a[0] = a1;
    for (int i = i1; i < nn2; ++i) a[i] = -m[i] / fac;
  }

  // W as the squared correlation of the weights with the data, computed as 1 − W directly so
  // that values near 1 keep their digits for the p-value.
  auto weight = [&](int i) {  // weight of the i-th smallest value
    if (i < nn2) return -a[i];
    if (i >= n - nn2) return a[n - 1 - i];
    return 0.0;  // middle value of an odd sample
  };
  double sa = 0, sx = 0;
  for (int i = 0; i < n; ++i) {
    sa += weight(i);
    sx += x[i] / range;
  }
  sa /= n;
  sx /= n;
  double ssa = 0, ssx = 0, sax = 0;
  for (int i = 0; i < n; ++i) {
    const double asa = weight(i) - sa;
    const double xsx = x[i] / range - sx;
    ssa += asa * asa;
    ssx += xsx * xsx;
    sax += asa * xsx;
  }
  const double ssassx = std::sqrt(ssa * ssx);
  const double w1 = (ssassx - sax) * (ssassx + sax) / (ssa * ssx);
  res.W = 1 - w1;
  res.P = PValueOfW(res.W, w1, n);
  return res;
}

double ShapiroWilkP(std::span<const double> sortedValues1Based, int n) {
  return ShapiroWilk(sortedValues1Based, n).P;
}

}  // namespace quorix
