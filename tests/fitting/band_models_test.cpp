#include "fitting/band_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "fitting/band_list.h"
#include "fitting/histogram.h"
#include "fitting/synthetic_histogram.h"
#include "infra/binary_stream.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::unique_ptr<TBandPars> Gauss(double a, double b, double c) {
  auto g = std::make_unique<TGaussBand>();
  g->pars = {a, b, c};
  return g;
}

// Trapezoidal ∫ of g over [lo, hi] with n steps.
double Integral(const std::function<double(double)>& g, double lo, double hi, int n = 200000) {
  const double h = (hi - lo) / n;
  double s = (g(lo) + g(hi)) / 2;
  for (int i = 1; i < n; ++i) s += g(lo + i * h);
  return s * h;
}

// Analytic derivatives against central differences at each x.
void ExpectDerivatives(TEvalFunction& f, const std::vector<double>& xs) {
  const int np = f.GetParCount();
  std::vector<double> d(static_cast<size_t>(np));
  for (double x : xs) {
    std::fill(d.begin(), d.end(), 99.0);
    const double v = f.Eval(x, d.data());
    EXPECT_EQ(v, f.Eval(x)) << f.GetParCount() << " at " << x;
    for (int k = 0; k < np; ++k) {
      const double p = f.GetPar(k), h = 1e-6 * std::max(1.0, std::fabs(p));
      f.SetPar(k, p + h);
      const double up = f.Eval(x);
      f.SetPar(k, p - h);
      const double down = f.Eval(x);
      f.SetPar(k, p);
      EXPECT_TRUE(Near(d[k], (up - down) / (2 * h), 1e-5, 1e-7 * std::max(1.0, std::fabs(v))))
          << "parameter " << k << " at x = " << x;
    }
  }
}

// ---- Shapes and derivatives -------------------------------------------------------------------

TEST(BandModels, DerivativesMatchDifferences) {
  TGaussBand gauss;
  gauss.pars = {300, 50, 6};
  ExpectDerivatives(gauss, {38, 44.5, 50.3, 57, 63});

  TLogGaussBand log;
  log.pars = {300 * 60, std::log(60.0), 0.12};
  ExpectDerivatives(log, {45, 55, 60.5, 70, 80});

  TFlatTopBand flat;
  flat.pars = {200, 50, 8, 1.7};
  ExpectDerivatives(flat, {38, 44.5, 50.3, 57, 61});

  TMultiGBand multi(4);
  multi.pars = {40, 70, 5, 100, 80, 60, 30};
  ExpectDerivatives(multi, {35, 44.5, 52, 61, 72});

  TBaseLine base(2);
  base.pars = {3, 0.2, -0.001};
  ExpectDerivatives(base, {0, 10, 100});

  TGaussMixture mix;
  mix.List.Add(Gauss(100, 40, 5));
  mix.List.Add(Gauss(60, 52, 7));
  mix.SetParCount(6);
  ExpectDerivatives(mix, {33, 41, 47.5, 55, 60});
}

TEST(BandModels, ValuesFollowTheirFormulas) {
  TGaussBand gauss;
  gauss.pars = {300, 50, 6};
  EXPECT_TRUE(Near(gauss.Eval(53), 300 * std::exp(-0.25), 1e-15));

  TLogGaussBand log;
  log.pars = {1000, std::log(60.0), 0.2};
  const double t = (std::log(66.0) - std::log(60.0)) / 0.2;
  EXPECT_TRUE(Near(log.Eval(66), 1000 * std::exp(-t * t) / 66, 1e-14));

  TFlatTopBand flat;
  flat.pars = {200, 50, 8, 3};
  EXPECT_TRUE(Near(flat.Eval(54), 200 * std::exp(-std::pow(0.25, 3)), 1e-15));
  flat.pars[3] = 1;  // p = 1: the normal band
  TGaussBand same;
  same.pars = {200, 50, 8};
  for (double x : {42.0, 50.0, 57.5}) EXPECT_TRUE(Near(flat.Eval(x), same.Eval(x), 1e-15)) << x;

  TMultiGBand multi(3);
  multi.pars = {40, 60, 4, 10, 20, 30};  // centres 40, 50, 60
  const double expected = 10 * std::exp(-std::pow(13 / 4.0, 2)) + 20 * std::exp(-std::pow(3 / 4.0, 2)) +
                          30 * std::exp(-std::pow(7 / 4.0, 2));
  EXPECT_TRUE(Near(multi.Eval(53), expected, 1e-14));

  TBaseLine base(3);
  base.pars = {1, 2, 3, 4};
  EXPECT_EQ(base.Eval(2), 1 + 4 + 12 + 32);
}

TEST(BandModels, CutOffsAndDegenerateWidthsGiveZeroNotNaN) {
  double d[7];
  TGaussBand gauss;
  gauss.pars = {300, 50, 4};
  EXPECT_EQ(gauss.Eval(70), 0);  // t² = 25 exactly
  EXPECT_EQ(gauss.Eval(30), 0);
  EXPECT_GT(gauss.Eval(69.99), 0);
  std::fill(d, d + 3, 99.0);
  EXPECT_EQ(gauss.Eval(71, d), 0);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 0);
  EXPECT_EQ(d[2], 0);
  for (double c : {0.0, kNaN}) {
    gauss.pars[2] = c;
    for (double x : {50.0, 50.5}) {
      std::fill(d, d + 3, 99.0);
      EXPECT_EQ(gauss.Eval(x, d), 0) << c << " " << x;
      EXPECT_EQ(d[1], 0);
    }
  }

  TLogGaussBand log;
  log.pars = {1000, std::log(60.0), 0.2};
  for (double x : {0.0, -5.0}) {
    std::fill(d, d + 3, 99.0);
    EXPECT_EQ(log.Eval(x, d), 0);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 0);
    EXPECT_EQ(d[2], 0);
  }
  log.pars[2] = 0;
  EXPECT_EQ(log.Eval(60, d), 0);
  EXPECT_EQ(d[2], 0);

  TFlatTopBand flat;
  flat.pars = {10, 0, 1, 2};  // g = t⁴ reaches 25 at |t| = √5
  EXPECT_EQ(flat.Eval(2.3), 0);
  EXPECT_GT(flat.Eval(2.2), 0);
  std::fill(d, d + 4, 99.0);
  EXPECT_EQ(flat.Eval(0, d), 10);  // at the centre: finite derivatives
  EXPECT_EQ(d[1], 0);
  EXPECT_EQ(d[3], 0);
  flat.pars[2] = 0;
  EXPECT_EQ(flat.Eval(0, d), 0);

  TMultiGBand multi(3);
  multi.pars = {40, 60, 0, 10, 20, 30};
  std::fill(d, d + 6, 99.0);
  EXPECT_EQ(multi.Eval(50, d), 0);
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(std::isfinite(d[k])) << k;
}

// ---- Statistics -------------------------------------------------------------------------------

TEST(TGaussBand, StatisticsInClosedForm) {
  TGaussBand g;
  g.pars = {150, 80, 4 * std::sqrt(2.0)};
  EXPECT_TRUE(Near(g.Area(), 150 * 4 * std::sqrt(2 * M_PI), 1e-14));
  EXPECT_EQ(g.Mode(), 80);
  EXPECT_EQ(g.PeakMean(), 80);
  EXPECT_EQ(g.PeakMedian(), 80);
  EXPECT_TRUE(Near(g.Sigma(), 4, 1e-15));
  EXPECT_TRUE(Near(g.PeakVariance(), 16, 1e-14));
  EXPECT_DOUBLE_EQ(g.CV(), 5.0);
  EXPECT_TRUE(Near(g.GetHeight(), 150, 1e-15));
  g.pars[1] = 0;
  EXPECT_EQ(g.CV(), 100);
  // The vector form sums the values at the given points.
  g.pars = {10, 5, 2};
  const std::vector<double> X = {4, 5, 6};
  EXPECT_TRUE(Near(g.Area(X), 10 + 20 * std::exp(-0.25), 1e-15));
}

TEST(TLogGaussBand, LogNormalStatisticsInDataUnits) {
  TLogGaussBand g;
  const double mu = std::log(100.0), c = 0.3, s2 = c * c / 2;
  g.pars = {5000, mu, c};
  const auto f = [&g](double x) { return g.Eval(x); };
  const double area = Integral(f, 1e-6, 600);
  const double mean = Integral([&](double x) { return x * f(x); }, 1e-6, 600) / area;
  const double var = Integral([&](double x) { return (x - mean) * (x - mean) * f(x); }, 1e-6, 600) / area;
  EXPECT_TRUE(Near(g.Area(), area, 1e-6));  // A·C·√π also for the log-normal shape
  EXPECT_TRUE(Near(g.PeakMean(), mean, 1e-6));
  EXPECT_TRUE(Near(g.PeakVariance(), var, 1e-5));
  EXPECT_TRUE(Near(g.PeakMedian(), 100, 1e-14));
  EXPECT_TRUE(Near(g.Mode(), 100 * std::exp(-s2), 1e-14));
  // The mode is where the curve is highest.
  EXPECT_GT(g.Eval(g.Mode()), g.Eval(g.Mode() + 0.01));
  EXPECT_GT(g.Eval(g.Mode()), g.Eval(g.Mode() - 0.01));
  EXPECT_TRUE(Near(g.Sigma(), std::sqrt(s2), 1e-15));  // log units
  EXPECT_DOUBLE_EQ(g.CV(), std::nearbyint(std::sqrt(std::expm1(s2)) * 1000) / 10);
  EXPECT_TRUE(Near(g.GetPosition(), 100, 1e-14));
  g.SetPosition(250);
  EXPECT_TRUE(Near(g.GetPar(1), std::log(250.0), 1e-15));
  g.SetPosition(-1);
  EXPECT_TRUE(Near(g.GetPar(1), std::log(250.0), 1e-15));
}

TEST(TFlatTopBand, AreaIsTheIntegralOfTheShape) {
  TFlatTopBand f;
  for (double p : {0.5, 1.0, 2.5, 10.0}) {
    f.pars = {120, 50, 7, p};
    EXPECT_TRUE(Near(f.Area(), Integral([&](double x) { return f.Eval(x); }, -200, 300), 1e-6)) << p;
  }
  f.pars[3] = 1;
  EXPECT_TRUE(Near(f.Area(), 120 * 7 * std::sqrt(M_PI), 1e-12));
  f.pars[3] = 0;  // no shape: no area, and no error from the gamma function
  EXPECT_EQ(f.Area(), 0);
  f.pars[3] = kNaN;
  EXPECT_EQ(f.Area(), 0);
  // A subnormal flatness read from a stream (found by fuzzing): 1/(2p) is infinite.
  f.pars[3] = 5e-324;
  TByteWriter w;
  f.SaveToStream(w);
  TByteReader r(w.Bytes());
  const std::unique_ptr<TBandPars> loaded = TBandPars::CreateFromStream(r);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Area(), 0);
  f.pars[3] = 1e-300;  // Γ(5e299) overflows
  EXPECT_EQ(f.Area(), 0);
}

TEST(TFlatTopBand, NumericalStatisticsOnTheXValuesOfItsFit) {
  TFlatTopBand f;
  f.pars = {100, 40, 6, 2};
  for (int i = 0; i <= 80; ++i) f.XValues.push_back(i);
  EXPECT_TRUE(Near(f.PeakMean(), 40, 1e-12));
  EXPECT_EQ(f.PeakMedian(), 40);
  const double var = Integral([&](double x) { return (x - 40) * (x - 40) * f.Eval(x); }, 0, 80) /
                     Integral([&](double x) { return f.Eval(x); }, 0, 80);
  EXPECT_TRUE(Near(f.PeakVariance(), var, 1e-3));
  EXPECT_EQ(f.Mode(), 40);
}

TEST(TMultiGBand, HeightPositionAreaAndMode) {
  TMultiGBand m;
  EXPECT_EQ(m.GCount(), 5);
  EXPECT_EQ(m.GetParCount(), 8);
  m.SetGCount(3);
  m.Band = {30, 70};
  m.pars = {40, 60, 4, 10, 50, 30};
  EXPECT_EQ(m.GetHeight(), 50);
  EXPECT_EQ(m.GetPosition(), 50);
  EXPECT_TRUE(Near(m.Area(), 90 * 4 * std::sqrt(M_PI), 1e-14));
  for (int i = 30; i <= 70; ++i) m.XValues.push_back(i);
  EXPECT_EQ(m.Mode(), 50);  // the highest sub-peak
  m.SetHeight(7);
  EXPECT_EQ(m.pars, (std::vector<double>{40, 60, 4, 7, 7, 7}));
  m.SetPosition(100);  // the end peaks move to 100 ∓ half the band's span
  EXPECT_EQ(m.GetPar(0), 80);
  EXPECT_EQ(m.GetPar(1), 120);
  m.XValues.clear();
  EXPECT_EQ(m.Mode(), 100);
}

TEST(TBaseLine, OrderSetsTheCoefficients) {
  TBaseLine b;
  EXPECT_EQ(b.GetOrder(), 1);
  b.SetOrder(3);
  EXPECT_EQ(b.GetParCount(), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(b.GetAmin(k), -3.4028234663852886e38);
    EXPECT_EQ(b.GetAmax(k), 3.4028234663852886e38);
  }
  b.SetOrder(-1);
  EXPECT_EQ(b.GetParCount(), 0);
  EXPECT_EQ(b.Eval(5), 0);
}

// ---- Band fields ------------------------------------------------------------------------------

TEST(TBandPars, BandCVAndEnabledFlags) {
  TGaussBand b;
  b.Average = 50;
  b.Variance = 4;
  EXPECT_DOUBLE_EQ(b.BandCV(), 4.0);
  b.Variance = 2;
  EXPECT_DOUBLE_EQ(b.BandCV(), 2.8);  // 2.828…
  b.Average = 0;
  EXPECT_EQ(b.BandCV(), 100);
  b.Average = 50;
  b.Variance = -1;
  EXPECT_EQ(b.BandCV(), 100);

  EXPECT_TRUE(b.GetEnabled());
  b.Ban = true;
  EXPECT_FALSE(b.GetEnabled());
  b.Allow = true;
  EXPECT_TRUE(b.GetEnabled());
  b.SetEnabled(false);  // the base flag always counts
  EXPECT_FALSE(b.GetEnabled());
  b.SetEnabled(true);
  b.Allow = false;
  b.Ban = false;
  b.Below = true;
  EXPECT_FALSE(b.GetEnabled());
}

TEST(TBandPars, ChiSqTestsTheBandsEventsForNormality) {
  test::TSplitMix rnd(5);
  std::vector<double> normal, flat;
  for (int i = 0; i < 500; ++i) normal.push_back(100 + 15 * rnd.Normal());
  for (int i = 0; i < 2000; ++i) flat.push_back(80 + 40 * rnd.Uniform());
  const Thistogram hn(normal, 0.0, 256.0, 256), hf(flat, 0.0, 256.0, 256);
  TGaussBand b;
  b.Band = {40, 160};
  double aMax = 0, aMean = 0, x0 = 0;
  const double pNormal = b.ChiSq(hn, aMax, aMean);
  EXPECT_EQ(aMax, hn.IntervalMax(40, 160, x0));
  EXPECT_EQ(aMean, hn.IntervalAverage(40, 160));
  EXPECT_TRUE(Near(aMean, 100, 0.01));
  EXPECT_GT(pNormal, 0.01);
  EXPECT_LE(pNormal, 1);
  EXPECT_LT(b.ChiSq(hf, aMax, aMean), 1e-6);
  b.Band = {300, 400};  // nothing inside: no test
  EXPECT_EQ(b.ChiSq(hn, aMax, aMean), 1);
  EXPECT_EQ(aMax, 0);
}

// ---- Start values -----------------------------------------------------------------------------

struct TData {
  std::vector<double> X, Y;
};

TData Sampled(const TEvalFunction& f, double lo, double hi, double step = 1) {
  TData d;
  for (double x = lo; x <= hi; x += step) {
    d.X.push_back(x);
    d.Y.push_back(f.Eval(x));
  }
  return d;
}

TEST(TGaussBand, StartValuesFromTheHighestPointOfItsBand) {
  TGaussBand truth;
  truth.pars = {500, 52.3, 5};
  const TData d = Sampled(truth, 0, 100);
  TGaussBand g;
  g.Band = {40, 60};
  ASSERT_TRUE(g.Fit(d.X, d.Y));
  EXPECT_EQ(g.pars, (std::vector<double>{truth.Eval(52), 52, 5}));
  EXPECT_EQ(g.amins, (std::vector<double>{2 * g.pars[0] * 1e-4, 40, 20.0 / 21}));
  EXPECT_EQ(g.amaxs, (std::vector<double>{2 * g.pars[0], 60, 20}));
  EXPECT_EQ(g.XValues, d.X);

  g.ParFixes[2] = true;  // a width carried over from elsewhere is kept
  g.pars[2] = 3.3;
  g.amins[2] = 3.3;
  ASSERT_TRUE(g.Fit(d.X, d.Y));
  EXPECT_EQ(g.pars[2], 3.3);
  EXPECT_EQ(g.amins[2], 3.3);

  g.Band = {200, 300};
  EXPECT_FALSE(g.Fit(d.X, d.Y));
  g.Band = {60, 40};  // left above right: no point lies inside
  EXPECT_FALSE(g.Fit(d.X, d.Y));
  g.Band = {40, 60};
  EXPECT_FALSE(g.Fit(d.X, std::vector<double>(d.X.size() - 1, 1.0)));
}

TEST(TLogGaussBand, StartValuesOnTheLogScale) {
  TLogGaussBand truth;
  truth.pars = {500 * 64, std::log(64.0), 0.1};
  const TData d = Sampled(truth, 1, 200);
  TLogGaussBand g;
  g.Band = {50, 80};
  ASSERT_TRUE(g.Fit(d.X, d.Y));
  const auto lambda = [](double x) { return std::log(x + std::sqrt(x * x + 1)) - std::log(2.0); };
  const double im = 64;  // the bin nearest the mode e^(B − C²/2) = 63.7
  EXPECT_EQ(g.pars[0], truth.Eval(im) * im);
  EXPECT_TRUE(Near(g.pars[1], lambda(im), 1e-15));
  EXPECT_TRUE(Near(g.amins[1], lambda(50), 1e-15));
  EXPECT_TRUE(Near(g.amaxs[1], lambda(80), 1e-15));
  const double c = (lambda(80) - lambda(50)) / 4;
  EXPECT_TRUE(Near(g.pars[2], c, 1e-14));
  EXPECT_TRUE(Near(g.amins[2], (lambda(80) - lambda(50)) / 31, 1e-14));
  EXPECT_TRUE(Near(g.amaxs[2], 4 * c, 1e-14));
}

TEST(TFlatTopBand, FitRecoversASuperGaussian) {
  TFlatTopBand truth;
  truth.pars = {300, 101.5, 9, 2.5};
  const TData d = Sampled(truth, 0, 200);
  TFlatTopBand f;
  f.Band = {80, 125};
  ASSERT_TRUE(f.Fit(d.X, d.Y));
  EXPECT_TRUE(Near(f.pars[0], 300, 1e-4));
  EXPECT_TRUE(Near(f.pars[1], 101.5, 1e-5));
  EXPECT_TRUE(Near(f.pars[2], 9, 1e-4));
  EXPECT_TRUE(Near(f.pars[3], 2.5, 1e-3));
  EXPECT_EQ(f.amins[3], 0.5);
  EXPECT_EQ(f.amaxs[3], 10);
}

TEST(TMultiGBand, FitRecoversAnEvenComb) {
  TMultiGBand truth(3);
  truth.pars = {44, 62, 3, 100, 40, 80};
  const TData d = Sampled(truth, 0, 120, 0.5);
  TMultiGBand m(3);
  m.Band = {36, 70};
  ASSERT_TRUE(m.Fit(d.X, d.Y));
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(Near(m.pars[k], truth.pars[k], 1e-4)) << k;
  EXPECT_EQ(m.amins[0], 36);
  EXPECT_EQ(m.amaxs[1], 70);
}

}  // namespace
}  // namespace quorix
