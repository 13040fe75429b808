/*
 * Tests TSimplehistogram, a set of bins over [xmin, xmax] with centres Xvalue, contents Yvalue and
 * running statistics Total, SumX and MaxY. Most tests build a histogram from a range or from data,
 * fill it through AddValue or AddValues, and check the bins, the statistics or the interval
 * queries read from them. WithContents writes Yvalue directly and then calls GetStats, so queries
 * that read Total or sigma see matching statistics. Tests that need YSigma or Derivative call
 * EndUpdate or CalcDerivative themselves. AddValue puts a value at position a = (x - xmin) * scale
 * - 0.5 and clamps it to the end bins.
 */
#include "scales/simple_histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A histogram with the given contents over [lo, hi], statistics refreshed.
TSimplehistogram WithContents(double lo, double hi, const std::vector<double>& y) {
  TSimplehistogram h(lo, hi, static_cast<int32_t>(y.size()));
  h.Yvalue = y;
  h.GetStats();
  return h;
}

// Takes the histogram by value, so the caller's empty histogram is never filled. Returns the first
// nonempty bin, or -1 when the value was not counted.
int BinOfDouble(TSimplehistogram h, double x) {
  h.AddValue(x);
  for (size_t i = 0; i < h.Yvalue.size(); ++i)
    if (h.Yvalue[i] != 0) return static_cast<int>(i);
  return -1;
}

// Separate from the double helper because the single overload does its own rounding (see
// SingleOverloadRoundsTheBinPositionToSingle).
int BinOfSingle(TSimplehistogram h, float x) {
  h.AddValue(x);
  for (size_t i = 0; i < h.Yvalue.size(); ++i)
    if (h.Yvalue[i] != 0) return static_cast<int>(i);
  return -1;
}

TEST(SimpleHistogram, ValuesFallIntoHalfOpenBinsShiftedByHalfABin) {
  // 10 bins over [0, 10] give step 1, scale 1 bin per unit and centres 0.5 through 9.5.
  const TSimplehistogram h(0.0, 10.0, 10);
  ASSERT_EQ(h.GetCount(), 10);
  EXPECT_EQ(h.Xvalue[0], 0.5);
  EXPECT_EQ(h.Xvalue[9], 9.5);
  EXPECT_EQ(h.scale, 1.0);
  struct Case {
    double x;
    int bin;
  };
  // Trace: 1.6 gives a = 1.1, so bin 1; 1.4999999 gives 0.9999999, so bin 0; -5 and 25 are clamped
  // to bins 0 and 9. Bin k therefore takes x in [k + 0.5, k + 1.5).
  const Case cases[] = {
      {1.2, 0}, {1.6, 1},       {-5, 0},  {9.7, 9}, {25, 9},  // the documented examples
      {1.5, 1}, {1.4999999, 0}, {2.5, 2}, {8.5, 8}, {9.4999, 8}, {9.5, 9}, {0.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BinOfDouble(h, c.x), c.bin) << "double " << c.x;
    EXPECT_EQ(BinOfSingle(h, static_cast<float>(c.x)), c.bin) << "single " << c.x;
  }
}

TEST(SimpleHistogram, SingleOverloadRoundsTheBinPositionToSingle) {
  // Over [0, 3] in 10 bins this single value has a = 4.99999992 in double but 5.0 in single.
  const TSimplehistogram h(0.0, 3.0, 10);
  const float x = 1.649999976158142f;
  // The two overloads are not interchangeable for values that sit on a bin edge.
  EXPECT_EQ(BinOfSingle(h, x), 5);
  EXPECT_EQ(BinOfDouble(h, static_cast<double>(x)), 4);
}

TEST(SimpleHistogram, AddingUpdatesTotalSumAndMaxButSkipsNonFiniteValues) {
  TSimplehistogram h(0.0, 10.0, 10);
  // NaN and the infinities are skipped. 1.6 and 1.7 share bin 1, giving MaxY 2, and SumX is 1.6 +
  // 1.7 + 8.0.
  for (double x : {1.6, 1.7, 8.0, kNaN, kInf, -kInf}) h.AddValue(x);
  EXPECT_EQ(h.Total, 3);
  EXPECT_TRUE(Near(h.SumX, 11.3, 1e-15));
  EXPECT_EQ(h.MaxY, 2.0);
  EXPECT_TRUE(Near(h.GetAverage(), 11.3 / 3, 1e-6));
  // With Total 0, GetAverage gives 0 rather than 0/0.
  EXPECT_EQ(TSimplehistogram(0.0, 1.0, 4).GetAverage(), 0.0f);

  TSimplehistogram r(0.0, 10.0, 10);
  // 2 + 3 + 4 = 9.
  r.AddValues(std::vector<double>{1, 2, 3, 4, 5}, 1, 3);  // elements 1..3 inclusive
  EXPECT_EQ(r.Total, 3);
  EXPECT_EQ(r.SumX, 9.0);
  // The range -4..99 is clipped to indices 0..1, so both values are added and Total goes from 3 to
  // 5.
  r.AddValues(std::vector<float>{1, 2}, -4, 99);  // clipped to the vector
  EXPECT_EQ(r.Total, 5);
}

// Many single values at once give bit for bit what adding them one by one gives: bins, Total,
// MaxY and the order-dependent SumX, over ranges of every kind and onto bins already filled.
TEST(SimpleHistogram, AddingManySinglesEqualsAddingThemOneByOne) {
  constexpr float kF = std::numeric_limits<float>::infinity();
  std::vector<float> values;
  uint32_t seed = 7;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The values run from below the lower end to past the upper end of most cases, so clamping
    // into the end bins is exercised heavily.
    values.push_back(static_cast<float>(seed >> 8) * (1.0f / 65536.0f) - 10.0f);  // -10 .. 246
  }
  values.insert(values.end(), {std::nanf(""), kF, -kF, 1e30f, -1e30f, 0.1f, 255.9f});
  struct TCase {
    double lo, hi;
    int32_t bins;
    double prefill;  // added to every bin before (a fraction forces the one-by-one path)
  };
  for (const TCase& c : {TCase{0, 256, 256, 0}, TCase{17.25, 80.5, 1000, 0}, TCase{0, 256, 7, 0.5},
                         TCase{-5, 300, 64, 3}, TCase{3, 3, 10, 0}, TCase{0, 1e-30, 5, 0}}) {
    TSimplehistogram one(c.lo, c.hi, c.bins), many(c.lo, c.hi, c.bins);
    for (auto* h : {&one, &many})
      for (double& y : h->Yvalue) y += c.prefill;
    for (float v : values) one.AddValue(v);
    many.AddValues(values.data(), values.size());
    SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi << " in " << c.bins << " bins");
    EXPECT_EQ(many.Yvalue, one.Yvalue);
    EXPECT_EQ(many.Total, one.Total);
    // SumX is compared by its bits because the rounding of a floating sum depends on the order of
    // addition.
    EXPECT_EQ(std::memcmp(&many.SumX, &one.SumX, sizeof(double)), 0) << many.SumX << " vs " << one.SumX;
    EXPECT_EQ(many.MaxY, one.MaxY);
  }
  // A default histogram has no bins, so bulk adding counts nothing.
  TSimplehistogram empty;
  empty.AddValues(values.data(), values.size());
  EXPECT_EQ(empty.Total, 0);
}

TEST(SimpleHistogram, DegenerateDataGivesTheFixedBins) {
  // Single data, all equal: centres v-1, v, v+1 holding 0, n, 0.
  const TSimplehistogram same(std::vector<float>(5, 3.0f), 64);
  // With equal single data the range is widened by 1 on each side. HistoPoints still records the
  // 64 bins that were asked for.
  EXPECT_EQ(same.Xvalue, (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(same.Yvalue, (std::vector<double>{0, 5, 0}));
  EXPECT_EQ(same.xmin, 2.0);
  EXPECT_EQ(same.xmax, 4.0);
  EXPECT_EQ(same.Total, 5);
  EXPECT_EQ(same.HistoPoints, 64);
  // Single data, none: two empty bins at 0 and 1 with step 1.
  const TSimplehistogram none(std::vector<float>{}, 64);
  EXPECT_EQ(none.Xvalue, (std::vector<double>{0, 1}));
  EXPECT_EQ(none.Yvalue, (std::vector<double>{0, 0}));
  EXPECT_EQ(none.fstep, 1.0);
  EXPECT_EQ(none.Total, 0);
  // Double data, all equal or none: one bin at the value.
  const TSimplehistogram sameD(std::vector<double>(4, 7.0), 64);
  // Double data takes a different degenerate path from single data: one bin rather than three.
  EXPECT_EQ(sameD.Xvalue, (std::vector<double>{7}));
  EXPECT_EQ(sameD.Yvalue, (std::vector<double>{4}));
  const TSimplehistogram noneD(std::vector<double>{}, 64);
  EXPECT_EQ(noneD.Xvalue, (std::vector<double>{0}));
  EXPECT_EQ(noneD.Yvalue, (std::vector<double>{0}));
  // NaN and infinities neither widen the range nor count.
  const TSimplehistogram mixed(std::vector<float>{3.0f, NAN, INFINITY, 3.0f}, 64);
  // The range comes only from the two finite 3s, so this matches the all-equal case with n = 2.
  EXPECT_EQ(mixed.Yvalue, (std::vector<double>{0, 2, 0}));
}

TEST(SimpleHistogram, ConstructorsTakeTheirRangesAndValues) {
  // First `size` values only; range 1..4 in 3 bins of width 1.
  const TSimplehistogram head(std::vector<float>{1, 2, 3, 4, 100}, 3, 4);
  EXPECT_EQ(head.Xvalue, (std::vector<double>{1.5, 2.5, 3.5}));
  // Trace with step 1: 1 gives a = -0.5, clamped to bin 0; 2 gives 0.5, bin 0; 3 gives 1.5, bin 1;
  // 4 gives 2.5, bin 2.
  EXPECT_EQ(head.Yvalue, (std::vector<double>{2, 1, 1}));
  const float raw[] = {1, 2, 3, 4};
  EXPECT_EQ(TSimplehistogram(raw, 4, 3).Yvalue, head.Yvalue);
  const uint8_t bytes[] = {1, 2, 3, 4};
  // The pointer and byte overloads bin the same four values the same way.
  EXPECT_EQ(TSimplehistogram(bytes, 4, 3).Yvalue, head.Yvalue);

  // Range mean +- 1 sample standard deviation (3 +- 1.58): only 2, 3 and 4 are inside.
  const TSimplehistogram::TMatrixD m = {{1, 2, 3}, {4, 5}};
  const TSimplehistogram bySigma(m, 1.0, 4);
  EXPECT_TRUE(Near(bySigma.xmin, 3 - std::sqrt(2.5), 1e-15));
  EXPECT_TRUE(Near(bySigma.xmax, 3 + std::sqrt(2.5), 1e-15));
  // 1 and 5 lie outside the range and are dropped, not clamped into the end bins, so Total is 3
  // and SumX is 2 + 3 + 4.
  EXPECT_EQ(bySigma.Total, 3);
  EXPECT_EQ(bySigma.SumX, 9.0);
  // Explicit range: the ends are inside.
  const TSimplehistogram byRange(std::vector<double>{-1, 0, 5, 10, 11}, 0.0, 10.0, 5);
  EXPECT_EQ(byRange.Total, 3);
  // Step 2 over [0, 10]: 0 gives a = -0.5, bin 0; 5 gives 2, bin 2; 10 gives 4.5, bin 4. -1 and 11
  // are dropped.
  EXPECT_EQ(byRange.Yvalue, (std::vector<double>{1, 0, 1, 0, 1}));
  EXPECT_EQ(TSimplehistogram(TSimplehistogram::TMatrixD{{-1, 0, 5}, {10, 11}}, 0.0, 10.0, 5).Yvalue,
            byRange.Yvalue);
  // Whole matrix (double and single).
  EXPECT_EQ(TSimplehistogram(m, 4).Total, 5);
  // The range is 1..3 in 2 bins of width 1: 1 and 2 have a = -0.5 and 0.5 (bin 0), and 3 has a =
  // 1.5 (bin 1).
  EXPECT_EQ(TSimplehistogram(TSimplehistogram::TMatrixS{{1, 2}, {3}}, 2).Yvalue, (std::vector<double>{2, 1}));
}

TEST(SimpleHistogram, IntegerDataSkipsEndUpdate) {
  // Same data, contents (1, 0, 0, 0, 1): with EndUpdate YSigma = sqrt(2 * 0.5 / 4) = 0.5.
  const TSimplehistogram ints(std::vector<int32_t>{0, 10}, 5);
  const TSimplehistogram longs(std::vector<int64_t>{0, 10}, 5);
  const TSimplehistogram doubles(std::vector<double>{0, 10}, 5);
  EXPECT_EQ(ints.Yvalue, (std::vector<double>{1, 0, 0, 0, 1}));
  EXPECT_EQ(longs.Yvalue, ints.Yvalue);
  // The integer constructors leave YSigma at 0, while the double constructor runs EndUpdate and
  // gets 0.5.
  EXPECT_EQ(ints.YSigma, 0.0);
  EXPECT_EQ(longs.YSigma, 0.0);
  EXPECT_TRUE(Near(doubles.YSigma, 0.5, 1e-15));
}

TEST(SimpleHistogram, GaussianShapeAndItsZeroWidthForm) {
  // Mean 2, sigma 1 and a span of 3 sigma give the range -1..5 in 7 bins of 6/7. The middle centre
  // sits on the mean, and its content is 1 because the shape is exp(-t^2 / 2) without normalising.
  const TSimplehistogram g = TSimplehistogram::CreateGaussian(2.0, 1.0, 3.0, 7);
  EXPECT_EQ(g.xmin, -1.0);
  EXPECT_EQ(g.xmax, 5.0);
  EXPECT_TRUE(Near(g.Yvalue[3], 1.0, 1e-15));
  const double t = (g.Xvalue[0] - 2.0) / 1.0;  // -2.571
  EXPECT_TRUE(Near(g.Yvalue[0], std::exp(-0.5 * t * t), 1e-15));
  EXPECT_EQ(g.MaxY, 1.0);

  // With sigma 0 the result has three unit bins at mean - 1, mean and mean + 1, with only the
  // middle one set.
  const TSimplehistogram z = TSimplehistogram::CreateGaussian(4.0, 0.0, 3.0, 7);
  EXPECT_EQ(z.Xvalue, (std::vector<double>{3, 4, 5}));
  EXPECT_EQ(z.Yvalue, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(z.xmin, 3.0);
  EXPECT_EQ(z.xmax, 5.0);
  EXPECT_EQ(z.scale, 1.0);
}

TEST(SimpleHistogram, IndicesRecordTheEventsAndLocateTheOutcasts) {
  // Range 1..5 in 2 bins (centres 2 and 4): events 1, 2, 3 in bin 0, event 0 in bin 1.
  const TSimplehistogram h = TSimplehistogram::CreateWithIndices(std::vector<double>{5, 1, 3, 1}, 2);
  ASSERT_TRUE(h.Indices.has_value());
  ASSERT_EQ(h.Indices->size(), 2u);
  EXPECT_EQ((*h.Indices)[0].Items, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ((*h.Indices)[1].Items, (std::vector<int32_t>{0}));
  EXPECT_EQ((*h.Indices)[1].XValue, 4.0);
  // Half of 4 events are reached in bin 0: (1 + 2 + 3) * 2 / (3 * 2).
  EXPECT_TRUE(Near(h.OutcastLocation(0.5), 2.0, 1e-15));
  // All: (6 * 2 + 0 * 4) / (3 * 2 + 1 * 4).
  EXPECT_TRUE(Near(h.OutcastLocation(1.0), 1.2, 1e-15));
  // A histogram built without indices has no events to locate and returns 0.
  EXPECT_EQ(TSimplehistogram(std::vector<double>{5, 1, 3, 1}, 2).OutcastLocation(0.5), 0.0);

  const TSimplehistogram u = TSimplehistogram::CreateWithIndices(std::vector<uint16_t>{5, 1, 3, 1}, 2);
  // Integer input gives the same bins and index lists as the equal double input.
  EXPECT_EQ(u.Indices, h.Indices);
  // Equal values: one bin holding every index.
  const TSimplehistogram one = TSimplehistogram::CreateWithIndices(std::vector<double>{2, 2}, 8);
  EXPECT_EQ(one.Yvalue, (std::vector<double>{2}));
  EXPECT_EQ((*one.Indices)[0].Items, (std::vector<int32_t>{0, 1}));
}

TEST(SimpleHistogram, NoiseEstimateAndCentralDifferences) {
  TSimplehistogram h = WithContents(0, 4, {1, 3, 2, 6});
  h.EndUpdate();
  // Differences 2, -1, 4: sqrt((4 + 1 + 16) * 0.5 / 3).
  EXPECT_TRUE(Near(h.YSigma, std::sqrt(3.5), 1e-15));
  h.CalcDerivative();
  // Interior values are y[i+1] - y[i-1] at step 1 (2 - 1 = 1, 6 - 3 = 3), and each end copies its
  // neighbour.
  EXPECT_EQ(h.Derivative, (std::vector<double>{1, 1, 3, 3}));
  TSimplehistogram one = WithContents(0, 1, {5});
  one.EndUpdate();
  one.CalcDerivative();
  EXPECT_EQ(one.YSigma, 0.0);
  // One bin has no neighbour differences, so both the noise estimate and the derivative are 0.
  EXPECT_EQ(one.Derivative, (std::vector<double>{0}));
}

TEST(SimpleHistogram, ShiftIsAbsoluteAgainstTheUnshiftedCopy) {
  const std::vector<double> y = {1, 2, 3, 4, 5};
  TSimplehistogram h = WithContents(0, 5, y);
  // Contents move right by 3 bins, and those pushed past the end are lost from Yvalue. The
  // unshifted copy in Shadow keeps them.
  h.Shift(3);
  EXPECT_EQ(h.Yvalue, (std::vector<double>{0, 0, 0, 1, 2}));
  EXPECT_EQ(h.GetFullShift(), 3);
  EXPECT_EQ(h.Total, 3);  // statistics follow the shifted contents
  // The shift adds to the full shift (3 - 1 = 2) and is applied to Shadow, so the 3 that Shift(3)
  // lost comes back.
  h.Shift(-1);
  EXPECT_EQ(h.Yvalue, (std::vector<double>{0, 0, 1, 2, 3}));
  h.SetFullShift(0);
  EXPECT_EQ(h.Yvalue, y);
  EXPECT_EQ(h.Total, 15);
  h.Shift(-7);  // beyond the bins: empty, but the copy is kept
  EXPECT_EQ(h.Yvalue, std::vector<double>(5, 0.0));
  EXPECT_EQ(h.Shadow, y);
  // SetFullShift sets the total directly, where Shift adds to it.
  h.SetFullShift(-2);
  EXPECT_EQ(h.Yvalue, (std::vector<double>{3, 4, 5, 0, 0}));
  h.Shift(std::numeric_limits<int32_t>::min());  // saturates instead of overflowing
  EXPECT_EQ(h.Yvalue, std::vector<double>(5, 0.0));

  TSimplehistogram single = WithContents(0, 1, {4});
  single.Shift(1);
  // With one bin no Shadow copy is made and shifting leaves the content in place.
  EXPECT_EQ(single.Yvalue, (std::vector<double>{4}));
  EXPECT_TRUE(single.Shadow.empty());
}

TEST(SimpleHistogram, PositionQueries) {
  const TSimplehistogram h = WithContents(0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Centre 4.5 is bin 4, so a value equal to it reports the next bin; out-of-range values clamp to
  // 0 and 9.
  EXPECT_EQ(h.Xindex(4.5), 5);  // first centre above the value
  EXPECT_EQ(h.Xindex(4.4), 4);
  EXPECT_EQ(h.Xindex(-100), 0);
  EXPECT_EQ(h.Xindex(100), 9);
  EXPECT_EQ(h.GetBinLeft(3), 3.0);
  EXPECT_EQ(h.GetBinRight(3), 4.0);
  struct Case {
    double x, value;
  };
  // Value interpolates linearly between neighbouring centres: 5.25 lies a quarter past centre 4.5
  // (content 4) toward 5.5 (content 5), giving 4.75. Beyond xmax or for NaN it gives 0.
  const Case values[] = {{5.25, 4.75}, {0.2, 0}, {0.5, 0}, {9.9, 9}, {-1, 0}, {10.5, 0}, {kNaN, 0}, {3.5, 3}};
  for (const Case& c : values) EXPECT_TRUE(Near(h.Value(c.x), c.value, 1e-15)) << c.x;
  // These cases fit ValueX being the position where the interpolated contents reach the value: 2.5
  // lies midway between contents 2 and 3 at centres 2.5 and 3.5, giving 3.0. It clamps to the
  // first and last centres.
  EXPECT_EQ(h.ValueX(2.5), 3.0);
  EXPECT_EQ(h.ValueX(-3), 0.5);
  EXPECT_EQ(h.ValueX(100), 9.5);
  EXPECT_EQ(h.ValueX(9), 9.5);
}

TEST(SimpleHistogram, IntervalStatisticsOfSmallData) {
  // Centres 0.5, 1.5, 2.5, 3.5 holding 1, 2, 3, 0: mean 11/6, sample variance (10/3)/5.
  const TSimplehistogram h = WithContents(0, 4, {1, 2, 3, 0});
  const double mean = 11.0 / 6, sd = std::sqrt(2.0 / 3);
  EXPECT_TRUE(Near(h.IntervalAverage(0, 4), mean, 1e-15));
  double sigma = -1;
  EXPECT_TRUE(Near(h.IntervalAverageAndSigma(0.0, 4.0, sigma), mean, 1e-15));
  EXPECT_TRUE(Near(sigma, sd, 1e-14));
  sigma = -1;
  EXPECT_TRUE(Near(h.IntervalAverageAndSigma(4.0, 0.0, sigma), mean, 1e-15));  // swapped ends
  EXPECT_TRUE(Near(sigma, sd, 1e-14));
  sigma = -1;
  // This overload takes bin indices 0..3 inclusive rather than positions.
  EXPECT_TRUE(Near(h.IntervalAverageAndSigma1(0, 3, sigma), mean, 1e-15));
  EXPECT_TRUE(Near(sigma, sd, 1e-14));
  EXPECT_TRUE(Near(h.CV(0, 4), sd / mean, 1e-14));
  EXPECT_TRUE(Near(h.XSigma(), sd, 1e-14));  // WithContents ran GetStats

  double count = 0, m = 0, var = 0;
  // Worked: mean (3 + 7.5) / 5 = 2.1, and variance (2 * 0.36 + 3 * 0.16) / 4 = 0.3, which is the
  // sample variance.
  h.IntervalStats(1, 3, count, m, var);  // bins 1.5 (2) and 2.5 (3)
  EXPECT_EQ(count, 5.0);
  EXPECT_TRUE(Near(m, 2.1, 1e-15));
  EXPECT_TRUE(Near(var, 0.3, 1e-14));

  double x0 = 0;
  EXPECT_EQ(h.IntervalMax(0, 4, x0), 3.0);
  EXPECT_EQ(x0, 2.5);
  EXPECT_EQ(h.IntervalMax(5, 6, x0), 0.0);  // no bin: x0 = x1
  EXPECT_EQ(x0, 5.0);
  const TSimplehistogram tie = WithContents(0, 3, {3, 3, 1});
  // On a tie the first bin with the highest content wins.
  EXPECT_EQ(tie.IntervalMax(0, 3, x0), 3.0);
  EXPECT_EQ(x0, 0.5);

  std::vector<double> xs, ys;
  h.GetInterval(1, 3, xs, ys);
  EXPECT_EQ(xs, (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(ys, (std::vector<double>{2, 3}));
  // No centre lies in [1.6, 2.4], so both outputs are cleared.
  h.GetInterval(1.6, 2.4, xs, ys);
  EXPECT_TRUE(xs.empty() && ys.empty());
}

TEST(SimpleHistogram, OneEventIntervalsGiveTheWeightedSumAndNoSpread) {
  const TSimplehistogram h = WithContents(0, 4, {0, 1, 0, 0});
  double count = 0, mean = 0, var = -1;
  h.IntervalStats(1, 2, count, mean, var);
  EXPECT_EQ(count, 1.0);
  EXPECT_EQ(mean, 1.5);
  // With one event there is nothing to divide by n - 1, so the spread is 0 rather than 0/0.
  EXPECT_EQ(var, 0.0);
  // Below one event the "mean" is the plain weighted sum, not a mean.
  const TSimplehistogram half = WithContents(0, 4, {0, 0.5, 0, 0});
  half.IntervalStats(0, 4, count, mean, var);
  // 0.5 * 1.5 = 0.75.
  EXPECT_EQ(mean, 0.75);
  double sigma = -1;
  EXPECT_EQ(half.IntervalAverageAndSigma1(0, 3, sigma), 0.75);
  EXPECT_EQ(sigma, 0.0);
  EXPECT_EQ(half.IntervalAverageAndSigma(0, 3, sigma), 1.5);  // the incremental form is a true mean
  EXPECT_EQ(sigma, 0.0);
  // Zero mean gives a CV of 0 rather than a division by zero.
  EXPECT_EQ(WithContents(0, 4, {0, 0, 0, 0}).CV(0, 4), 0.0);
}

TEST(SimpleHistogram, IntervalCountRoundsPositionsAlongTheCentres) {
  const TSimplehistogram h = WithContents(0, 4, {1, 2, 3, 0});
  struct Case {
    double x1, x2, count;
  };
  const Case cases[] = {
      {1.5, 2.5, 5}, {1.9, 2.1, 5},  // positions 1.4 and 1.6 round to bins 1 and 2
      {-10, 100, 6}, {5, 6, 0},      // beyond the last centre
      {-3, -1, 0},   {2.5, 1.5, 0},  // reversed
      {kNaN, 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(h.IntervalCount(c.x1, c.x2), c.count) << c.x1 << ".." << c.x2;
  // IntervalPercent is the count over Total times 100: 5 * 100 / 6.
  EXPECT_TRUE(Near(h.IntervalPercent(1.5, 2.5), 500.0 / 6, 1e-15));
  // Total = 0 gives 0 whatever the bins hold; one bin gives its content.
  TSimplehistogram stale = h;
  stale.Total = 0;
  EXPECT_EQ(stale.IntervalCount(-10, 100), 0.0);
  EXPECT_EQ(stale.IntervalPercent(-10, 100), 0.0);
  // Equal double data gives one bin, and its content is returned even for an interval far past it.
  EXPECT_EQ(TSimplehistogram(std::vector<double>{7, 7, 7}, 8).IntervalCount(100, 200), 3.0);
}

TEST(SimpleHistogram, SortedValuesAreOneBasedRepeatsOfTheCentres) {
  const TSimplehistogram h = WithContents(4.5, 6.5, {2, 1});  // centres 5 and 6
  // Index 0 holds a placeholder 0. After it comes each centre inside [x1, x2], repeated as often
  // as its content says.
  EXPECT_EQ(h.GetSortedValues(0, 10), (std::vector<double>{0, 5, 5, 6}));
  EXPECT_EQ(h.GetSortedValues(5.5, 10), (std::vector<double>{0, 6}));
  EXPECT_EQ(h.GetSortedValues(7, 8), (std::vector<double>{0}));
  const TSimplehistogram odd = WithContents(4.5, 6.5, {1.6, -3});  // rounded, negatives give nothing
  EXPECT_EQ(odd.GetSortedValues(0, 10), (std::vector<double>{0, 5, 5}));
  const TSimplehistogram huge = WithContents(4.5, 6.5, {1e300, kNaN});
  // A content too large to repeat, or NaN, adds nothing past the placeholder.
  EXPECT_EQ(huge.GetSortedValues(0, 10), (std::vector<double>{0}));
}

TEST(SimpleHistogram, TrimmedCVLeavesTheEndBinsOut) {
  // Centres 0.5 .. 6.5; the end bins (100 each) hold out-of-range values. In range: 10 events.
  const TSimplehistogram h = WithContents(0, 7, {100, 1, 2, 4, 2, 1, 100});
  struct Case {
    double percent;
    int32_t n1, n2;
    double cv;
  };
  const Case cases[] = {
      {20, 1, 5, std::sqrt(12.0 / 9) / 3.5},  // T = 1: nothing trimmed
      {60, 2, 4, std::sqrt(4.0 / 7) / 3.5},   // T = 3: one bin off each side
      {200, 5, 1, 0.0},                       // the edges cross
  };
  for (const Case& c : cases) {
    int32_t n1 = -1, n2 = -1;
    EXPECT_TRUE(Near(h.AutoCV(c.percent, n1, n2), c.cv, 1e-14)) << c.percent;
    EXPECT_EQ(n1, c.n1) << c.percent;
    EXPECT_EQ(n2, c.n2) << c.percent;
  }
  double x1 = -1, x2 = -1;
  // The double overload reports the kept edge centres instead of bin indices.
  h.AutoCV(60, x1, x2);
  EXPECT_EQ(x1, 2.5);
  EXPECT_EQ(x2, 4.5);

  // An edge moves back one bin when its overshoot sum - T exceeds T - sum + Y[n1 - 1] (the bin
  // before it). 16 events in range, T = 4. Left: sums 1, 7 at bin 2; 3 > 4 - 7 + 1, so n1 = 1.
  // Right: 6 at bin 6; 2 > 4 - 6 + 0, so n2 = 7.
  const TSimplehistogram skew = WithContents(0, 8, {0, 1, 6, 1, 1, 1, 6, 0});
  int32_t n1 = -1, n2 = -1;
  skew.AutoCV(50, n1, n2);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 7);
}

TEST(SimpleHistogram, SymmetricTrimEatsTheLowerEdgeFirst) {
  const TSimplehistogram h = WithContents(0, 7, {100, 1, 2, 4, 2, 1, 100});
  // T = 2: right 1 (sum 1, n2 -> 4), then left 1 (sum 2, stop): bins 1..4.
  double x1 = -1, x2 = -1;
  const double mean = 29.5 / 9;
  const double var = ((1.5 - mean) * (1.5 - mean) + 2 * (2.5 - mean) * (2.5 - mean) +
                      4 * (3.5 - mean) * (3.5 - mean) + 2 * (4.5 - mean) * (4.5 - mean)) /
                     8;
  // The spread is the sample variance over 9 events, so it divides by 8.
  EXPECT_TRUE(Near(h.AutoCVSimm(20, x1, x2), std::sqrt(var) / mean, 1e-14));
  EXPECT_EQ(x1, 1.5);
  EXPECT_EQ(x2, 4.5);
}

TEST(SimpleHistogram, RescaleAveragesRoundedWindows) {
  const TSimplehistogram h = WithContents(0, 5, {1, 2, 3, 4, 5});
  // Five bins go into three outputs, each the mean over a window of about 5/3 bins with rounded
  // ends.
  EXPECT_EQ(h.RescaleD(3), (std::vector<double>{2, 4, 5}));
  EXPECT_EQ(h.Rescale(3), (std::vector<float>{2, 4, 5}));
  EXPECT_EQ(h.RescaleD(1), (std::vector<double>{1}));  // the first bin, not a mean
  EXPECT_EQ(h.Rescale(1), (std::vector<float>{1}));
  EXPECT_TRUE(h.RescaleD(0).empty());
  // Without bins every output is 0, at the requested length.
  EXPECT_EQ(TSimplehistogram().RescaleD(3), std::vector<double>(3, 0.0));
  EXPECT_EQ(TSimplehistogram().Rescale(1), (std::vector<float>{0}));

  const TSimplehistogram big = WithContents(0, 2, {1e308, 1e308});
  try {
    // Summing two contents of 1e308 overflows to infinity, and RescaleD reports this by throwing
    // EAssertionFailed.
    big.RescaleD(2);
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Histo RescaleD overflow");
  }
}

TEST(SimpleHistogram, EqualizedIsTheCumulativeScaledToTheBinRange) {
  const std::vector<double> e = TSimplehistogram::Equalized({1, 2, 3, 4});
  ASSERT_EQ(e.size(), 4u);
  // Cumulative 1, 3, 6, 10 minus the first gives 0, 2, 5, 9. Scaling by (4 - 1) / 9 gives 0, 2/3,
  // 5/3, 3.
  const double expected[] = {0, 2.0 / 3, 5.0 / 3, 3};
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(Near(e[i], expected[i], 1e-15)) << i;
  EXPECT_EQ(WithContents(0, 4, {1, 2, 3, 4}).Equalized(), e);
  EXPECT_TRUE(TSimplehistogram::Equalized({}).empty());
  // Nothing beyond the first bin: no spread to scale, all 0 rather than 0/0.
  EXPECT_EQ(TSimplehistogram::Equalized({5, 0, 0}), std::vector<double>(3, 0.0));
}

TEST(SimpleHistogram, ResetAndCloneKeepTheLabelsApart) {
  TSimplehistogram h = TSimplehistogram::CreateWithIndices(std::vector<double>{5, 1, 3, 1}, 2);
  h.Tag = 7;
  h.StringTag = "B3";
  h.col = 2;
  h.row = 1;
  TSimplehistogram copy;
  copy.Assign(h);
  // Assign copies the indices and the labels Tag, StringTag, col and row along with the bins.
  EXPECT_EQ(copy, h);
  const std::unique_ptr<TSimplehistogram> clone = h.Clone();
  EXPECT_EQ(*clone, h);
  // Reset zeroes contents and statistics and empties each index list, but keeps the bins.
  h.Reset();
  EXPECT_EQ(h.Total, 0);
  EXPECT_EQ(h.SumX, 0.0);
  EXPECT_EQ(h.MaxY, 0.0);
  EXPECT_EQ(h.Yvalue, (std::vector<double>{0, 0}));
  EXPECT_TRUE((*h.Indices)[0].Items.empty());
  EXPECT_EQ(copy.Yvalue, (std::vector<double>{3, 1}));  // the copy is deep
  EXPECT_EQ((*copy.Indices)[0].Items.size(), 3u);
  EXPECT_EQ(copy.StringTag, "B3");
}

TEST(SimpleHistogram, HistogramsWithoutBinsAnswerZeroEverywhere) {
  TSimplehistogram empty;                   // default: no bins
  TSimplehistogram zeroBins(0.0, 10.0, 0);  // asked for none
  TSimplehistogram negBins(0.0, 10.0, -5);
  for (TSimplehistogram* h : {&empty, &zeroBins, &negBins}) {
    h->AddValue(3.0);
    h->AddValue(3.0f);
    h->AddValue(1, 3.0);
    EXPECT_EQ(h->Total, 0);
    EXPECT_EQ(h->GetCount(), 0);
    // Xindex gives -1 rather than a clamped 0 because there is no bin to clamp to.
    EXPECT_EQ(h->Xindex(1), -1);
    EXPECT_EQ(h->Value(1), 0.0);
    EXPECT_EQ(h->ValueX(1), 0.0);
    EXPECT_EQ(h->IntervalCount(0, 10), 0.0);
    EXPECT_EQ(h->IntervalAverage(0, 10), 0.0);
    double s = -1, x0 = -1;
    EXPECT_EQ(h->IntervalAverageAndSigma(0.0, 10.0, s), 0.0);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(h->IntervalMax(0, 10, x0), 0.0);
    int32_t n1 = 0, n2 = 0;
    EXPECT_EQ(h->AutoCV(10, n1, n2), 0.0);
    double x1 = 0, x2 = 0;
    EXPECT_EQ(h->AutoCVSimm(10, x1, x2), 0.0);
    EXPECT_EQ(h->GetSortedValues(0, 10), (std::vector<double>{0}));
    EXPECT_EQ(h->GetBinLeft(0), 0.0);
    h->Shift(2);
    h->EndUpdate();
    h->CalcDerivative();
    h->GetStats();
    EXPECT_EQ(h->XSigma(), 0.0);
    EXPECT_EQ(h->OutcastLocation(0.5), 0.0);
  }
  // Zero bins leave the step at 0, and scale falls back to 1 as in the zero-width range below.
  EXPECT_EQ(zeroBins.fstep, 0.0);
  EXPECT_EQ(zeroBins.scale, 1.0);
}

TEST(SimpleHistogram, ZeroWidthRangeCountsEverythingInTheFirstBin) {
  TSimplehistogram h(5.0, 5.0, 4);  // step 0: scale 1, a = x - 5 - 0.5
  EXPECT_EQ(h.scale, 1.0);
  h.AddValue(5.0);
  h.AddValue(5.2);
  // Both values give a negative a (-0.5 and -0.3), so both are clamped into bin 0.
  EXPECT_EQ(h.Yvalue, (std::vector<double>{2, 0, 0, 0}));
}

}  // namespace
}  // namespace quorix
