#include "fitting/histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

Thistogram WithContents(double lo, double hi, const std::vector<double>& y) {
  Thistogram h(lo, hi, static_cast<int32_t>(y.size()));
  h.Yvalue = y;
  h.GetStats();
  return h;
}

// exp(-j^2 / 2) for j = -5..5 sums to 2.50662825 (sqrt(2 pi) to 7 digits).
double KernelWeight(int j) {
  double sum = 0;
  for (int k = -5; k <= 5; ++k) sum += std::exp(-0.5 * k * k);
  return std::abs(j) > 5 ? 0 : std::exp(-0.5 * j * j) / sum;
}

TEST(SmoothGauss, ImpulseGivesTheElevenPointKernel) {
  std::vector<double> y(31, 0.0);
  y[15] = 1;
  const std::vector<double> out = SmoothGauss(y, 1);
  ASSERT_EQ(out.size(), y.size());
  EXPECT_TRUE(Near(out[15], 0.398942283122, 1e-11));  // 1 / 2.50662825...
  for (int j = -7; j <= 7; ++j)
    EXPECT_TRUE(Near(out[static_cast<size_t>(15 + j)], KernelWeight(j), 1e-15)) << j;
  EXPECT_EQ(out[21], 0.0);  // six bins away: outside the kernel
}

TEST(SmoothGauss, EdgesReflectWithoutRepeatingTheEndValue) {
  // Position -1 mirrors y[1], so a 1 at index 1 reaches index 0 twice.
  std::vector<double> y(20, 0.0);
  y[1] = 1;
  const std::vector<double> out = SmoothGauss(y, 1);
  EXPECT_TRUE(Near(out[0], 2 * KernelWeight(1), 1e-15));
  EXPECT_TRUE(Near(out[1], KernelWeight(0) + KernelWeight(2), 1e-15));  // position -1 -> y[1]
  // At the right end position 20 mirrors y[18], not the end value y[19].
  std::vector<double> z(20, 0.0);
  z[19] = 1;
  const std::vector<double> outz = SmoothGauss(z, 1);
  EXPECT_TRUE(Near(outz[19], KernelWeight(0), 1e-15));
  EXPECT_TRUE(Near(outz[18], KernelWeight(1), 1e-15));
}

TEST(SmoothGauss, ConstantStaysConstantAndDegenerateInputPassesThrough) {
  for (size_t n : {1u, 2u, 3u, 12u, 40u}) {
    const std::vector<double> out = SmoothGauss(std::vector<double>(n, 4.0), 1);
    ASSERT_EQ(out.size(), n);
    for (double v : out) EXPECT_TRUE(Near(v, 4.0, 1e-14)) << n;  // kernel wider than the data too
  }
  const std::vector<double> y = {1, 5, 2};
  EXPECT_EQ(SmoothGauss(y, 0), y);
  EXPECT_EQ(SmoothGauss(y, -2), y);
  EXPECT_EQ(SmoothGauss(y, NAN), y);
  EXPECT_EQ(SmoothGauss(y, 0.05), y);  // half width round(0.25) = 0: the identity kernel
  EXPECT_TRUE(SmoothGauss({}, 1).empty());
  const std::vector<double> wide = SmoothGauss(y, 1e12);  // capped kernel: a finite, flat result
  for (double v : wide) EXPECT_TRUE(Near(v, wide[0], 1e-6));
}

TEST(QuantileIndex, KnownSets) {
  std::vector<double> single(10, 0.0);
  single[4] = 10;
  const std::vector<double> flat = {1, 1, 1, 1};
  struct Case {
    const std::vector<double>* y;
    double p, q;
  };
  const Case cases[] = {
      {&single, 0.5, 4.0}, {&single, 0.0, 3.5}, {&single, 1.0, 4.5}, {&flat, 0.5, 1.5},
      {&flat, 0.25, 0.5},  {&flat, 0.3, 0.7},   {&flat, 1.0, 3.5},   {&flat, 0.0, -0.5},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(QuantileIndex(*c.y, c.p), c.q, 1e-15)) << c.p;
  EXPECT_EQ(QuantileIndex(std::vector<double>(5, 0.0), 0.5), 0.0);
  EXPECT_EQ(QuantileIndex({}, 0.5), 0.0);
}

TEST(Histogram, PercentileLiesAtTheQuantilePosition) {
  std::vector<double> y(10, 0.0);
  y[4] = 10;
  const Thistogram h = WithContents(0, 10, y);
  int32_t index = -1;
  EXPECT_EQ(h.Percentile(0.5, &index), 4.5f);  // the centre of bin 4
  EXPECT_EQ(index, 4);
  const Thistogram flat = WithContents(100, 140, {1, 1, 1, 1});
  EXPECT_TRUE(Near(flat.Percentile(0.3), 100 + (0.7 + 0.5) * 10, 1e-6));
  EXPECT_EQ(WithContents(0, 10, std::vector<double>(10, 0.0)).Percentile(0.5, &index), 0.5f);
  EXPECT_EQ(index, 0);
}

TEST(Histogram, SmoothReplacesTheContents) {
  Thistogram h = WithContents(0, 20, std::vector<double>(20, 0.0));
  h.Yvalue[10] = 1;
  h.Smooth();
  EXPECT_TRUE(Near(h.Yvalue[10], KernelWeight(0), 1e-15));
  EXPECT_TRUE(Near(h.Yvalue[13], KernelWeight(3), 1e-15));
}

// 100 bins over [0, 100] (centres i + 0.5), smoothing sigma 1: a V-shaped valley of slope 10
// bottoming at bin 30, a peak with a spike at bin 50 (the median bin), and a valley of slope 5
// bottoming at bin 70. The smoothed V keeps its bottom; the shallower right valley is lower.
std::vector<double> TwoValleys() {
  std::vector<double> y(100);
  for (int i = 0; i < 100; ++i) {
    double v;
    if (i <= 40)
      v = 10.0 * std::abs(i - 30);
    else if (i <= 50)
      v = 100 + 20.0 * (i - 40);
    else if (i <= 60)
      v = 300 - 25.0 * (i - 50);
    else
      v = 5.0 * std::abs(i - 70);
    y[static_cast<size_t>(i)] = v;
  }
  y[50] += 10000;
  return y;
}

TEST(Histogram, GuessThresholdTakesTheLowerMinimumAndMovesIntoTheTail) {
  const Thistogram h = WithContents(0, 100, TwoValleys());
  int32_t m = -1;
  h.Percentile(0.5, &m);
  ASSERT_EQ(m, 50);
  // Right minimum at 70; tail 0, 5, 10, ... reaches 2.5 % (54.375 of 2175) at 5.5 - 20.625 / 25.
  EXPECT_TRUE(Near(h.GuessThreshold(), 70.5 + (4.675 + 0.5), 1e-6));

  // Mirrored, the lower minimum is on the left (bin 29).
  std::vector<double> mirrored = TwoValleys();
  std::reverse(mirrored.begin(), mirrored.end());
  const Thistogram g = WithContents(0, 100, mirrored);
  const std::vector<double> tail(mirrored.begin() + 29, mirrored.end());
  EXPECT_TRUE(Near(g.GuessThreshold(), 29.5 + QuantileIndex(tail, 0.025) + 0.5, 1e-6));
}

TEST(Histogram, GuessThresholdBreaksTiesToTheLeft) {
  // A lone spike at bin 50: the smoothed curve is exactly 0 from six bins away, so both descents
  // stop on a 0 (bins 56 and 44) and the left one wins. Tail from 44: the spike reaches 2.5 % at
  // 6.5 - 975 / 1000.
  std::vector<double> y(100, 0.0);
  y[50] = 1000;
  const Thistogram h = WithContents(0, 100, y);
  EXPECT_TRUE(Near(h.GuessThreshold(), 44.5 + (5.525 + 0.5), 1e-6));
}

TEST(Histogram, GuessThresholdOnTinyHistograms) {
  EXPECT_EQ(Thistogram().GuessThreshold(), 0.0f);
  EXPECT_EQ(WithContents(0, 2, {5}).GuessThreshold(), 1.0f);
  const Thistogram zeros = WithContents(0, 10, std::vector<double>(10, 0.0));
  EXPECT_EQ(zeros.GuessThreshold(), 0.5f);  // median index 0: no descent, no tail move
}

TEST(Histogram, PutInRectAveragesClippedWindowsOverTheFullWidth) {
  // 256 bins into 100 columns: w = ceiling(2.56) = 3, g = 2, so 5 bins divided by 5.
  const std::vector<double> ones(256, 1.0);
  const TPixelRect rect{0, 0, 100, 101};
  const std::vector<int32_t> cols = Thistogram::PutInRect(rect, ones, 1.0);
  ASSERT_EQ(cols.size(), 100u);
  EXPECT_EQ(cols[0], 40);  // bins 0..2 only: 3 / 5 of full height 100 below bottom - 1 = 100
  EXPECT_EQ(cols[99], 40);
  for (size_t i = 1; i < 99; ++i) EXPECT_EQ(cols[i], 0) << i;
  EXPECT_EQ(Thistogram::PutInRect(rect, ones), cols);       // maxY = largest value
  EXPECT_EQ(Thistogram::PutInRect(rect, ones, 0.0), cols);  // maxY = largest column average (1)
  const TPixelRect flipped{100, 101, 0, 0};
  EXPECT_EQ(Thistogram::PutInRect(flipped, ones, 1.0), cols);
  const Thistogram h = WithContents(0, 256, ones);
  EXPECT_EQ(h.PutInRect(rect), cols);
}

TEST(Histogram, PutInRectPlacesValuesOnTheVerticalScale) {
  // 3 values into 3 columns: w = 1, g = 1, so each average is over 3 positions.
  const std::vector<double> v = {0, 3, 0};
  const std::vector<int32_t> cols = Thistogram::PutInRect({10, 20, 13, 31}, v, 3.0);
  // Averages 1, 1, 1; factor 10 / 3; bottom - 1 = 30.
  EXPECT_EQ(cols, (std::vector<int32_t>{27, 27, 27}));
  EXPECT_EQ(Thistogram::PutInRect({0, 0, 3, 11}, {0, 0, 0}), (std::vector<int32_t>{10, 10, 10}));
}

TEST(Histogram, PutInRectDrawsNothingWithoutRoom) {
  const std::vector<double> v(10, 1.0);
  EXPECT_TRUE(Thistogram::PutInRect({0, 0, 100, 1}, v).empty());  // 1 pixel high
  EXPECT_TRUE(Thistogram::PutInRect({0, 0, 1, 100}, v).empty());
  EXPECT_TRUE(Thistogram::PutInRect({0, 0, 100, 100}, {1.0}).empty());
  EXPECT_TRUE(Thistogram().PutInRect({0, 0, 100, 100}).empty());
}

TEST(Histogram, MeanHistogramAveragesBinWise) {
  const Thistogram a = WithContents(0, 3, {1, 2, 3});
  const Thistogram b = WithContents(0, 3, {3, 4, 5});
  const Thistogram shorter = WithContents(0, 2, {3, 4});
  EXPECT_EQ(Thistogram::MeanHistogram({&a, &b}), (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(Thistogram::MeanHistogram({&a, nullptr, &b}), (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(Thistogram::MeanHistogram({&a, &shorter}), (std::vector<double>{2, 3, 1.5}));
  EXPECT_EQ(Thistogram::MeanHistogram({&shorter, &a}), (std::vector<double>{2, 3}));
  EXPECT_TRUE(Thistogram::MeanHistogram({}).empty());
}

TEST(Histogram, CloneIsADeepCopyOwnedByTheCaller) {
  Thistogram h = WithContents(0, 3, {1, 2, 3});
  h.StringTag = "C7";
  const std::unique_ptr<Thistogram> c = h.Clone();
  EXPECT_EQ(*c, h);
  h.Yvalue[0] = 99;
  h.Shift(1);
  EXPECT_EQ(c->Yvalue, (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(c->Shadow.empty());
  EXPECT_EQ(c->StringTag, "C7");
}

}  // namespace
}  // namespace quorix
