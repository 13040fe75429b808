#include "fitting/peak_detection.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "fitting/histogram.h"
#include "fitting/synthetic_histogram.h"
#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct TBaseOrderGuard {
  int saved = GetBaseOrder();
  ~TBaseOrderGuard() { SetBaseOrder(saved); }
};

std::vector<double> Range(int n, double x0 = 0, double dx = 1) {
  std::vector<double> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[i] = x0 + i * dx;
  return x;
}

// Σ A·exp(−((x − B)/C)²) over the triples, sampled at X.
std::vector<double> Gaussians(const std::vector<double>& X,
                              std::initializer_list<std::array<double, 3>> peaks) {
  std::vector<double> y(X.size(), 0.0);
  for (size_t i = 0; i < X.size(); ++i)
    for (const auto& p : peaks) y[i] += p[0] * std::exp(-std::pow((X[i] - p[1]) / p[2], 2));
  return y;
}

TGaussPars Peak(double a, double b, double c) {
  TGaussPars g;
  g.A = a;
  g.B = b;
  g.C = c;
  return g;
}

// ---- Records and lists ------------------------------------------------------------------------

TEST(TGaussPars, ValueIsCutOffAtFiveWidthsAndZeroForZeroWidth) {
  const TGaussPars g = Peak(200, 50, 4);
  EXPECT_EQ(g.GaussValue(50), 200);
  EXPECT_TRUE(Near(g.GaussValue(58), 200 * std::exp(-4.0), 1e-15));
  EXPECT_GT(g.GaussValue(50 + 4.99 * 4), 0);
  EXPECT_EQ(g.GaussValue(70), 0);  // |x − B|/C = 5
  EXPECT_EQ(g.GaussValue(30), 0);
  EXPECT_EQ(Peak(200, 50, 0).GaussValue(50), 0);  // 0/0 is an arithmetic failure: 0
  EXPECT_EQ(Peak(200, 50, 0).GaussValue(51), 0);
}

TEST(TGaussPars, AreaSigmaAndCV) {
  TGaussPars g = Peak(100, 80, 6);
  EXPECT_TRUE(Near(g.GaussArea(), 100 * 6 * std::sqrt(M_PI), 1e-15));
  EXPECT_TRUE(Near(g.GaussSigma(), 6 / std::sqrt(2.0), 1e-15));
  g.SetGaussSigma(4);
  EXPECT_TRUE(Near(g.C, 4 * std::sqrt(2.0), 1e-15));
  EXPECT_DOUBLE_EQ(g.GaussCV(), 5.0);  // σ·100/B = 4·100/80
  g.SetGaussSigma(1.23456);
  EXPECT_DOUBLE_EQ(g.GaussCV(), 1.5);  // 1.5432 % shown with one decimal
  g.B = 0;
  EXPECT_EQ(g.GaussCV(), 100);
  g.B = -3;
  EXPECT_EQ(g.GaussCV(), 100);
}

TEST(TGaussPars, EnabledUnlessBannedOrBelowTheNoiseButAllowWins) {
  struct TRow {
    bool ban, allow, below, enabled;
  };
  const TRow rows[] = {{false, false, false, true}, {true, false, false, false}, {false, false, true, false},
                       {true, true, true, true},    {true, true, false, true},   {false, true, true, true}};
  for (const TRow& r : rows) {
    TGaussPars g;
    g.Ban = r.ban;
    g.Allow = r.allow;
    g.Below = r.below;
    EXPECT_EQ(g.IsEnabled(), r.enabled) << r.ban << r.allow << r.below;
  }
}

TEST(TGaussPars, MeanTestsAgainstAReferenceValue) {
  TGaussPars g;
  g.Count = 100;
  g.Average = 10;
  // s = √(2·2/100) = 0.2: a reference 0.2 below the mean is one s away.
  EXPECT_DOUBLE_EQ(g.MeanLeftP(10, 2), 0.5);
  const double left = (std::erf(1.0) + 1) / 2;
  EXPECT_TRUE(Near(g.MeanLeftP(9.8, 2), left, 1e-6));
  EXPECT_TRUE(Near(g.MeanRightP(9.8, 2), 1 - left, 1e-5));
  EXPECT_TRUE(Near(g.MeanBothP(9.8, 2), 2 * (1 - left), 1e-5));   // reference below the mean
  EXPECT_TRUE(Near(g.MeanBothP(10.2, 2), 2 * (1 - left), 1e-5));  // and above: the same tail
  EXPECT_EQ(g.MeanLeftP(9.8, 0), 0);
  EXPECT_EQ(g.MeanRightP(9.8, -1), 0);
  g.Count = 0;
  EXPECT_EQ(g.MeanLeftP(9.8, 2), 0);
  EXPECT_EQ(g.MeanBothP(9.8, 2), 0);
  g.Count = 100;
  EXPECT_EQ(g.MeanLeftP(kNaN, 2), 0);
}

TEST(TGaussList, AreasPercentagesAndWidths) {
  TGaussList gl;
  EXPECT_EQ(gl.Add(10, 50, 2), 0);
  EXPECT_EQ(gl.Add(5, 100, 4), 1);
  EXPECT_EQ(gl.Add(1, 150, 1), 2);
  const double a0 = 20 * std::sqrt(M_PI), a1 = 20 * std::sqrt(M_PI), a2 = std::sqrt(M_PI);
  EXPECT_TRUE(Near(gl.Area(), a0 + a1 + a2, 1e-14));
  const std::vector<double> areas = gl.VectorArea();
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_TRUE(Near(areas[2], a2, 1e-14));
  EXPECT_DOUBLE_EQ(gl.AreaPercent(0), 48.8);  // 20/41 = 48.78 %
  EXPECT_DOUBLE_EQ(gl.AreaPercent(2), 2.4);
  EXPECT_EQ(gl.AreaPercent(3), 0);
  EXPECT_DOUBLE_EQ(gl.MeanC(), 7.0 / 3);
  EXPECT_TRUE(Near(gl.MeanCweighed(), (10 * 2 + 5 * 4 + 1 * 1) / 16.0, 1e-15));
  gl.SetSigma(3);
  for (const TGaussPars& g : gl.Items) EXPECT_TRUE(Near(g.C, 3 * std::sqrt(2.0), 1e-15));
  gl.SetC(2.5);
  EXPECT_EQ(gl[1].C, 2.5);

  TGaussList empty;
  EXPECT_EQ(empty.MeanC(), 0);
  EXPECT_EQ(empty.MeanCweighed(), 0);
  TGaussList flat;  // total area 0
  flat.Add(0, 10, 1);
  flat.Add(5, 20, 0);
  EXPECT_EQ(flat.AreaPercent(1), 0);
}

TEST(TGaussList, ValueSumsEnabledPeaksAndTheBasePolynomial) {
  TGaussList gl;
  gl.Add(100, 10, 2);
  gl.Add(50, 20, 2);
  gl.Add(70, 15, 2);
  gl[2].Ban = true;
  gl.Base = {1, 0.5, 0.25};
  const double x = 11;
  EXPECT_TRUE(Near(gl.G(x), gl[0].GaussValue(x) + gl[1].GaussValue(x) + 1 + 0.5 * x + 0.25 * x * x, 1e-15));
  const std::vector<double> X = {9, 11, 21};
  const std::vector<double> v = gl.G(X);
  ASSERT_EQ(v.size(), 3u);
  for (size_t i = 0; i < X.size(); ++i) EXPECT_EQ(v[i], gl.G(X[i]));
}

TEST(TGaussList, SortsAscendingWithBrokenValuesLast) {
  TGaussList gl;
  gl.Add(3, kNaN, 1);
  gl.Add(1, 30, 3);
  gl.Add(2, 10, 2);
  gl.SortByB();
  EXPECT_EQ(gl[0].B, 10);
  EXPECT_EQ(gl[1].B, 30);
  EXPECT_TRUE(std::isnan(gl[2].B));
  gl.SortByA();
  EXPECT_EQ(gl[0].A, 1);
  gl.SortByC();
  EXPECT_EQ(gl[2].C, 3);
}

TEST(TGaussList, VectorHoldsTheTriplesAndTheBaseCoefficients) {
  TBaseOrderGuard guard;
  SetBaseOrder(1);
  TGaussList gl;
  gl.Add(5, 40, 2);
  gl.Add(9, 20, 3);
  gl.Base = {7};  // the missing coefficient reads as 0
  EXPECT_EQ(gl.GetVector(), (std::vector<double>{5, 40, 2, 9, 20, 3, 7, 0}));

  gl.SetVector(std::vector<double>{1, 90, 4, 2, 30, 5, 3, 60, 6, 0.5, -0.01});
  ASSERT_EQ(gl.Count(), 3);  // (11 − 2)/3 records, sorted by position
  EXPECT_EQ(gl[0].B, 30);
  EXPECT_EQ(gl[1].B, 60);
  EXPECT_EQ(gl[2].A, 1);
  EXPECT_EQ(gl.Base, (std::vector<double>{0.5, -0.01}));
  gl.SetVector(std::vector<double>{1});  // too short for one record
  EXPECT_EQ(gl.Count(), 0);
  EXPECT_EQ(gl.Base, (std::vector<double>{1, 0}));
}

TEST(TGaussList, StreamRoundTripsByteForByte) {
  TGaussList gl;
  gl.Add(1200.5, 64.25, 3.5);
  gl.Add(300, 128, 7);
  gl[0].B0 = 63;
  gl[0].Band = {60.5f, 68.25f};
  gl[0].Count = 12000;
  gl[0].Average = 64.1;
  gl[0].Variance = 6.2;
  gl[0].PValue = 0.31;
  gl[0].Name = "G1 \xc3\xa9";  // non-ASCII name through UTF-16
  gl[1].Ban = true;
  gl[1].Below = true;
  TByteWriter w;
  gl.SaveToStream(w);
  TByteReader r(w.Bytes());
  TGaussList back;
  back.LoadFromStream(r);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(back.Items, gl.Items);
  TByteWriter w2;
  back.SaveToStream(w2);
  EXPECT_EQ(w2.Bytes(), w.Bytes());
}

TEST(TGaussList, ReadsVersionOneRecordsWithoutTheLastFlags) {
  // List version 1, one record of version 1: no Allow and Below bytes.
  test::Bytes b;
  b.UInt(1, 4).UInt(1, 4);
  b.UInt(1, 4).F64(2).F64(500).F64(64).F64(3);
  b.F32(60).F32(68).F64(9000).F64(64.2).F64(7.5).F64(0.8);
  b.UInt(2, 4).UInt('G', 2).UInt('1', 2).U8(1);
  TByteReader r(b.str());
  TGaussList gl;
  gl.LoadFromStream(r);
  EXPECT_EQ(r.Remaining(), 0u);
  ASSERT_EQ(gl.Count(), 1);
  const TGaussPars& g = gl[0];
  EXPECT_EQ(g.B0, 2);
  EXPECT_EQ(g.A, 500);
  EXPECT_EQ(g.B, 64);
  EXPECT_EQ(g.C, 3);
  EXPECT_EQ(g.Band, (TBandRange{60, 68}));
  EXPECT_EQ(g.Count, 9000);
  EXPECT_EQ(g.PValue, 0.8);
  EXPECT_EQ(g.Name, "G1");
  EXPECT_TRUE(g.Ban);
  EXPECT_FALSE(g.Allow);
  EXPECT_FALSE(g.Below);
}

TEST(TGaussList, ShortOrAbsurdStreamsFailAndLeaveTheListAlone) {
  TGaussList gl;
  gl.Add(1, 2, 3);
  TByteWriter w;
  gl.SaveToStream(w);
  const std::vector<uint8_t>& full = w.Bytes();
  for (size_t cut : {size_t{0}, size_t{6}, size_t{40}, full.size() - 1}) {
    TByteReader r(full.data(), cut);
    TGaussList back;
    back.Add(9, 9, 9);
    EXPECT_THROW(back.LoadFromStream(r), EStreamReadError) << cut;
    EXPECT_EQ(back.Count(), 1);
    EXPECT_EQ(back[0].A, 9);
  }
  test::Bytes huge;
  huge.UInt(1, 4).UInt(0x7FFFFFFF, 4);  // a count no stream of this size can hold
  TByteReader r(huge.str());
  EXPECT_THROW(gl.LoadFromStream(r), EStreamReadError);
}

// ---- Model callbacks --------------------------------------------------------------------------

// Central differences of a model callback against its derivative matrix.
void ExpectDerivatives(void (*model)(std::span<const double>, std::span<const double>, std::span<double>,
                                     TMatrix*),
                       const std::vector<double>& X, const std::vector<double>& P) {
  const size_t n = X.size(), np = P.size();
  std::vector<double> yt(n), yp(n), ym(n);
  TMatrix d(static_cast<int>(np), static_cast<int>(n), 99.0);
  model(X, P, yt, &d);
  for (size_t k = 0; k < np; ++k) {
    const double h = 1e-6 * std::max(1.0, std::fabs(P[k]));
    std::vector<double> pp = P, pm = P;
    pp[k] += h;
    pm[k] -= h;
    model(X, pp, yp, nullptr);
    model(X, pm, ym, nullptr);
    for (size_t i = 0; i < n; ++i) {
      const double numeric = (yp[i] - ym[i]) / (2 * h);
      EXPECT_TRUE(Near(d(static_cast<int>(k), static_cast<int>(i)), numeric, 1e-5, 1e-6))
          << "parameter " << k << " at x = " << X[i];
    }
  }
}

TEST(TEval, DerivativesMatchDifferencesWithAndWithoutTheBase) {
  TBaseOrderGuard guard;
  SetBaseOrder(2);
  const std::vector<double> X = {10, 14, 19.5, 23, 30, 47};
  ExpectDerivatives(TEval::Eval, X, {300, 20, 5, 80, 31, 7, 4, 0.5, -0.01});
  ExpectDerivatives(TEval::EvalNoBase, X, {300, 20, 5, 80, 31, 7});
}

TEST(TEval, PeaksContributeWithinTenWidthsOnly) {
  TBaseOrderGuard guard;
  SetBaseOrder(0);
  const std::vector<double> X = {0, 40, 50.5};
  const std::vector<double> P = {1e12, 50, 1, 3};  // huge height: the tail would show at 10 widths
  std::vector<double> yt(3);
  TMatrix d(4, 3, 99.0);
  TEval::Eval(X, P, yt, &d);
  EXPECT_EQ(yt[0], 3);                                           // 50 widths away: only the base
  EXPECT_TRUE(Near(yt[1], 3 + 1e12 * std::exp(-100.0), 1e-12));  // exactly ten widths: still in
  EXPECT_EQ(d(0, 0), 0);
  EXPECT_EQ(d(1, 0), 0);
  EXPECT_EQ(d(3, 0), 1);
  EXPECT_TRUE(Near(yt[2], 3 + 1e12 * std::exp(-0.25), 1e-14));
}

// ---- Noise and windows ------------------------------------------------------------------------

TEST(NoiseSigma, SuccessiveDifferencesForShortInput) {
  EXPECT_EQ(NoiseSigma(std::vector<double>{}), 0);
  EXPECT_EQ(NoiseSigma(std::vector<double>{5}), 0);
  // Differences 2, −1, 3: √(14·0.5/3).
  EXPECT_TRUE(Near(NoiseSigma(std::vector<double>{1, 3, 2, 5}), std::sqrt(7.0 / 3), 1e-15));
}

TEST(NoiseSigma, MeasuresWhiteNoiseOnASmoothLevel) {
  // A level with a broad bump plus white noise of standard deviation 5.
  test::TSplitMix rnd(7);
  std::vector<double> y(1024);
  for (size_t i = 0; i < y.size(); ++i)
    y[i] = 100 + 50 * std::exp(-std::pow((i - 500.0) / 150, 2)) + 5 * rnd.Normal();
  EXPECT_TRUE(Near(NoiseSigma(y), 5, 0.1));
}

TEST(FindBestGauss, RecoversAnExactGaussian) {
  const std::vector<double> X = Range(128, 10, 0.5);
  const std::vector<double> Y = Gaussians(X, {{500, 41.3, 3}});
  double A, B, C;
  ASSERT_TRUE(FindBestGauss(X, Y, A, B, C));
  EXPECT_TRUE(Near(A, 500, 1e-9));
  EXPECT_TRUE(Near(B, 41.3, 1e-9));
  EXPECT_TRUE(Near(C, 3, 1e-9));
}

TEST(FindBestGauss, NeedsTwentyThreeBinsAndElevenPositiveCounts) {
  double A, B, C;
  std::vector<double> X = Range(22);
  std::vector<double> Y = Gaussians(X, {{100, 11, 4}});
  EXPECT_FALSE(FindBestGauss(X, Y, A, B, C));
  X = Range(23);
  Y = Gaussians(X, {{100, 11, 4}});
  EXPECT_TRUE(FindBestGauss(X, Y, A, B, C));
  X = Range(64);
  Y.assign(64, 0.0);
  for (int i = 20; i < 30; ++i) Y[i] = 50 - (i - 25) * (i - 25);  // ten positive counts
  EXPECT_FALSE(FindBestGauss(X, Y, A, B, C));
  EXPECT_EQ(A, 0);
  EXPECT_EQ(B, 0);
  EXPECT_EQ(C, 1);
}

TEST(FindBestGauss, CountsEmptyBinsAsOneAndPicksTheLeftmostOfEqualWindows) {
  const std::vector<double> X = Range(120);
  // Two identical peaks on the same grid offsets: their windows fit exactly alike.
  std::vector<double> Y = Gaussians(X, {{400, 30.25, 4}, {400, 80.25, 4}});
  for (double& y : Y) y = std::round(y);
  double A, B, C;
  ASSERT_TRUE(FindBestGauss(X, Y, A, B, C));
  EXPECT_NEAR(B, 30.25, 0.5);
  // Empty bins and bins holding 1 have the same logarithm: the result does not change.
  std::vector<double> ones = Y;
  for (double& y : ones)
    if (y == 0) y = 1;
  double A1, B1, C1;
  ASSERT_TRUE(FindBestGauss(X, ones, A1, B1, C1));
  EXPECT_EQ(A1, A);
  EXPECT_EQ(B1, B);
  EXPECT_EQ(C1, C);
}

// ---- Detection --------------------------------------------------------------------------------

TEST(DetectPeaks, FindsG1AndG2OfASingleWell) {
  // 8000 events: G1 at 60 and G2 at 120 (CV 5 %). Once G1 is taken, stretches of the far tails
  // holding 0, 1 or 2 counts fit a parabola of their logarithms almost perfectly; such windows
  // stand for no peak and must not end the search before G2.
  test::TSyntheticCase c;
  c.Peaks = {{60, 0.05, 6000}, {120, 0.05, 2000}};
  c.Seed = 12;
  const test::TSyntheticHistogram h = test::MakeHistogram(c);
  TGaussList gl = DetectPeaks(h.X, h.Y, 4, 0);
  gl.SortByB();
  ASSERT_EQ(gl.Count(), 2);
  EXPECT_TRUE(Near(gl[0].B, 60, 0.005));
  EXPECT_TRUE(Near(gl[1].B, 120, 0.005));
  EXPECT_TRUE(Near(gl[0].GaussSigma(), 3, 0.1));
  EXPECT_TRUE(Near(gl[1].GaussSigma(), 6, 0.1));
  EXPECT_TRUE(Near(gl[0].GaussArea(), 6000, 0.05));
  EXPECT_TRUE(Near(gl[1].GaussArea(), 2000, 0.05));
  EXPECT_EQ(gl[0].B0, 0);
  EXPECT_EQ(gl[0].Count, 0);

  const TGaussList first = DetectPeaks(h.X, h.Y, 4, 1);  // the best window alone: G1
  ASSERT_EQ(first.Count(), 1);
  EXPECT_TRUE(Near(first[0].B, 60, 0.005));
}

TEST(DetectPeaks, FindsAWeakPeakBesideAStrongAndNarrowOne) {
  // Narrow peaks make the autocorrelation noise estimate of the whole histogram large; the
  // estimate of what is left after G1 is what the weaker peaks have to beat.
  test::TSyntheticCase c;
  c.Peaks = {{50, 0.03, 9000}, {75, 0.03, 3000}, {100, 0.03, 5000}, {200, 0.03, 3000}};
  c.Seed = 6;
  const test::TSyntheticHistogram h = test::MakeHistogram(c);
  EXPECT_GT(4 * NoiseSigma(h.Y), 300);  // above the 4C peak's height (about 190)
  TGaussList gl = DetectPeaks(h.X, h.Y, 4, 0);
  gl.SortByB();
  ASSERT_EQ(gl.Count(), 4);
  const double truth[4] = {50, 75, 100, 200};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(gl[i].B, truth[i], 0.005)) << i;
}

TEST(DetectPeaks, BroadPeaksLeaveNoGhostBesideThem) {
  // CV 8 %: G2 is about 20 bins wide, its 11-bin window sees only its top and misjudges its
  // width; subtracted as found, it would leave a bump that passes for a third peak.
  test::TSyntheticCase c;
  c.Peaks = {{60, 0.08, 14000}, {120, 0.08, 6000}};
  for (uint64_t seed : {5001, 5002, 5003}) {
    c.Seed = seed;
    const test::TSyntheticHistogram h = test::MakeHistogram(c);
    TGaussList gl = DetectPeaks(h.X, h.Y, 4, 0);
    gl.SortByB();
    ASSERT_EQ(gl.Count(), 2) << seed;
    EXPECT_TRUE(Near(gl[1].B, 120, 0.005)) << seed;
    EXPECT_TRUE(Near(gl[1].GaussSigma(), 9.6, 0.1)) << seed;
  }
}

TEST(DetectPeaks, NoPeaksInNoiseOrBrokenInput) {
  test::TSplitMix rnd(3);
  std::vector<double> noise(256);
  for (double& v : noise) v = 3 * rnd.Normal();
  const std::vector<double> X = Range(256);
  EXPECT_EQ(DetectPeaks(X, noise, 4, 0).Count(), 0);

  const std::vector<double> peak = Gaussians(X, {{500, 100, 5}});
  EXPECT_EQ(DetectPeaks(X, peak, 4, 0).Count(), 1);
  for (double bad : {kNaN, kInf, -kInf}) {
    std::vector<double> y = peak;
    y[3] = bad;
    EXPECT_EQ(DetectPeaks(X, y, 4, 0).Count(), 0) << bad;
  }
  EXPECT_EQ(DetectPeaks(Range(255), peak, 4, 0).Count(), 0);  // lengths differ
  EXPECT_EQ(DetectPeaks(Range(22), std::vector<double>(22, 5.0), 4, 0).Count(), 0);
  EXPECT_EQ(DetectPeaks({}, {}, 4, 0).Count(), 0);
  EXPECT_EQ(DetectPeaks(X, std::vector<double>(256, 0.0), 4, 0).Count(), 0);
}

TEST(DetectPeaks, EndsOnNoiselessDataWithoutRunningAway) {
  // Exact Gaussians leave a residue of rounding errors only; the noise estimate is 0, so any
  // window could pass the height rule. Detection still ends, and the two peaks come first.
  const std::vector<double> X = Range(256);
  const TGaussList gl = DetectPeaks(X, Gaussians(X, {{1000, 60, 6}, {400, 150, 9}}), 4, 0);
  ASSERT_GE(gl.Count(), 2);
  EXPECT_LE(gl.Count(), kMaxDetectedPeaks);
  TGaussList first;
  first.Items.assign(gl.Items.begin(), gl.Items.begin() + 2);
  first.SortByB();
  EXPECT_TRUE(Near(first[0].B, 60, 1e-6));
  EXPECT_TRUE(Near(first[1].B, 150, 1e-6));
  EXPECT_TRUE(Near(first[1].A, 400, 1e-6));
}

// ---- Maximum and width ------------------------------------------------------------------------

TEST(FindMaxAndWidth, DistanceBetweenTheCrossingsOfTheOneSigmaLevel) {
  std::vector<double> y(101);
  for (int i = 0; i <= 100; ++i) y[i] = 1000 * std::exp(-0.5 * std::pow((i - 40) / 5.0, 2));
  int centre = -1, half = -1;
  FindMaxAndWidth(y, centre, half);
  EXPECT_EQ(centre, 40);
  // At ±1σ (bins 35 and 45) the ratio e^(−1/2) = 0.6065307 is still above 0.60653.
  EXPECT_EQ(half, 46 - 34);
  // Near an end the width is limited by the distance to it.
  std::vector<double> edge(30);
  for (int i = 0; i < 30; ++i) edge[i] = 1000 * std::exp(-0.5 * std::pow((i - 6) / 5.0, 2));
  edge[0] = 0;  // a crossing below the maximum exists
  FindMaxAndWidth(edge, centre, half);
  EXPECT_EQ(centre, 6);
  EXPECT_EQ(half, 6);
}

TEST(FindMaxAndWidth, WithoutBothCrossingsTakesTheMiddleOfTheRange) {
  int centre = -1, half = -1;
  std::vector<double> y(101);
  for (int i = 0; i <= 100; ++i) y[i] = 1000 - 5 * i;  // maximum in the first bin
  FindMaxAndWidth(y, centre, half);
  EXPECT_EQ(centre, 50);
  EXPECT_EQ(half, 25);
  for (int i = 0; i <= 100; ++i) y[i] = 500 + i;  // no crossing above it (the last bin does not count)
  y[100] = 0;
  FindMaxAndWidth(y, centre, half);
  EXPECT_EQ(centre, 50);
  FindMaxAndWidth(std::vector<double>{}, centre, half);
  EXPECT_EQ(centre, 0);
  EXPECT_EQ(half, 0);
}

// ---- Start fits -------------------------------------------------------------------------------

TEST(FitGaussWithBase, RefinesOnePeakOnALinearBase) {
  TBaseOrderGuard guard;
  SetBaseOrder(1);
  const std::vector<double> X = Range(100);
  std::vector<double> Y = Gaussians(X, {{300, 47.5, 6}});
  for (size_t i = 0; i < X.size(); ++i) Y[i] += 20 - 0.1 * X[i];
  TGaussPars peak;
  peak.Band = {30, 65};
  std::vector<double> base;
  ASSERT_TRUE(FitGaussWithBase(X, Y, peak, base));
  EXPECT_TRUE(Near(peak.A, 300, 1e-4));
  EXPECT_TRUE(Near(peak.B, 47.5, 1e-6));
  EXPECT_TRUE(Near(peak.C, 6, 1e-4));
  ASSERT_EQ(base.size(), 2u);
  EXPECT_TRUE(Near(base[0], 20, 1e-4));
  EXPECT_TRUE(Near(base[1], -0.1, 1e-3));

  TGaussPars none;
  none.Band = {30, 65};
  EXPECT_FALSE(FitGaussWithBase({}, {}, none, base));
  EXPECT_FALSE(FitGaussWithBase(X, std::vector<double>(99, 1.0), none, base));
}

TEST(Thistogram, FitTwoGaussSeparatesTwoPopulations) {
  // Broad populations (σ 20 and 25 on a range of 256): widths inside [R/10, R] are recovered.
  test::TSplitMix rnd(11);
  std::vector<double> events;
  for (int i = 0; i < 60000; ++i) events.push_back(70 + 20 * rnd.Normal());
  for (int i = 0; i < 30000; ++i) events.push_back(180 + 25 * rnd.Normal());
  const Thistogram h(events, 0.0, 256.0, 256);
  TGaussList peaks;
  ASSERT_TRUE(h.FitTwoGauss(peaks));
  ASSERT_EQ(peaks.Count(), 2);
  EXPECT_TRUE(Near(peaks[0].B, 70, 0.01));
  EXPECT_TRUE(Near(peaks[1].B, 180, 0.01));
  EXPECT_TRUE(Near(peaks[0].GaussSigma(), 20, 0.03));
  EXPECT_TRUE(Near(peaks[1].GaussSigma(), 25, 0.03));
  EXPECT_TRUE(Near(peaks[0].GaussArea(), 60000, 0.03));

  // Narrow populations: positions still found, widths pressed against the lower bound R/10 (a
  // step across a bound lands halfway to it, so they end just above).
  events.clear();
  for (int i = 0; i < 6000; ++i) events.push_back(60 + 3 * rnd.Normal());
  for (int i = 0; i < 3000; ++i) events.push_back(150 + 6 * rnd.Normal());
  const Thistogram n(events, 0.0, 256.0, 256);
  ASSERT_TRUE(n.FitTwoGauss(peaks));
  const double R = n.Xvalue.back() - n.Xvalue.front();
  EXPECT_TRUE(Near(peaks[0].B, 60, 0.01));
  EXPECT_TRUE(Near(peaks[1].B, 150, 0.01));
  for (const TGaussPars& g : peaks.Items) {
    EXPECT_GE(g.C, R / 10);
    EXPECT_TRUE(Near(g.C, R / 10, 0.03));
    EXPECT_LE(g.A, 2 * n.MaxY);
  }
}

TEST(Thistogram, FitTwoGaussFailsWithoutARange) {
  TGaussList peaks;
  peaks.Add(1, 2, 3);
  EXPECT_FALSE(Thistogram().FitTwoGauss(peaks));
  EXPECT_FALSE(Thistogram(std::vector<double>{5.0, 5.0, 5.0}, 64).FitTwoGauss(peaks));  // one bin
  EXPECT_EQ(peaks.Count(), 1);                                                          // left as it was
  // No counts: the heights are bounded to 0 and the fitter meets a singular matrix.
  const Thistogram empty(0.0, 100.0, 64);
  EXPECT_FALSE(empty.FitTwoGauss(peaks));
  TErrorList::TakeAll();
}

}  // namespace
}  // namespace quorix
