#include "proliferation/prol_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fitting/synthetic_histogram.h"
#include "infra/error_list.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

// A histogram over x = 0 .. n - 1 with these counts.
std::unique_ptr<Thistogram> Counts(const std::vector<double>& y) {
  auto h = std::make_unique<Thistogram>();
  h->CreateXScale(-0.5, static_cast<double>(y.size()) - 0.5, static_cast<int32_t>(y.size()));
  h->Yvalue = y;
  double n = 0, sx = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    n += y[i];
    sx += y[i] * h->Xvalue[i];
  }
  h->Total = static_cast<int32_t>(n);
  h->SumX = sx;
  return h;
}

// A Gaussian peak of `events` counts at `centre` with sigma `sd` on 256 bins over 0 .. 512, drawn
// with Poisson noise.
std::unique_ptr<Thistogram> Peak(double centre, double sd, double events, uint64_t seed) {
  test::TSplitMix rng(seed);
  std::vector<double> y(256);
  for (size_t i = 0; i < y.size(); ++i) {
    const double x = 2.0 * static_cast<double>(i) + 1;
    y[i] = rng.Poisson(events * 2 / (sd * std::sqrt(2 * M_PI)) *
                       std::exp(-0.5 * std::pow((x - centre) / sd, 2)));
  }
  auto h = std::make_unique<Thistogram>();
  h->CreateXScale(0, 512, 256);
  h->Yvalue = y;
  h->GetStats();
  return h;
}

// An item whose mixture is one Gaussian at `position` (nothing fitted).
std::unique_ptr<TProlData> Fitted(double position, double time, const void* parent = nullptr) {
  auto d = std::make_unique<TProlData>(parent, 0, 0, Counts({1, 1}));
  d->Time = time;
  d->GaussMixture = std::make_unique<TGaussMixture>();
  d->GaussMixture->List.Add(10, position, 1);
  return d;
}

TEST(ShortestBand, FindsTheShortestRunHoldingTheFraction) {
  struct Case {
    std::vector<double> y;
    double fraction;
    int32_t first, last;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0.99, 0, 3},            // no counts: every bin
      {{0, 0, 5, 0}, 0.99, 2, 2},            // one bin holds everything
      {{1, 98, 1, 0, 0}, 0.99, 0, 1},        // 99 of 100 reached first on the left
      {{0, 50, 0, 50, 0}, 0.99, 1, 3},       // two halves: the run between them
      {{10, 0, 0, 0, 0, 90, 0}, 0.9, 5, 5},  // the big peak alone is enough
      {{30, 40, 30}, 0.7, 0, 1},             // two runs as short: the first one
  };
  for (const Case& c : cases) {
    int32_t first = -1, last = -1;
    ASSERT_TRUE(ShortestBand(*Counts(c.y), c.fraction, first, last));
    EXPECT_EQ(first, c.first) << ::testing::PrintToString(c.y);
    EXPECT_EQ(last, c.last) << ::testing::PrintToString(c.y);
  }
  int32_t first = 0, last = 0;
  EXPECT_FALSE(ShortestBand(Thistogram(), 0.99, first, last));
}

TEST(ProlList, KeepsTimeOrderAndNumbersPlatesWithoutTimeByFallingIntensity) {
  TProlList l;
  auto item = [](std::vector<double> y, double time) {
    auto d = std::make_unique<TProlData>(nullptr, 0, 0, Counts(y));
    d->Time = time;
    return d;
  };
  l.Add(item({0, 1}, 0));     // mean 1
  l.Add(item({1, 0, 0}, 0));  // mean 0
  l.Add(item({0, 0, 1}, 0));  // mean 2
  EXPECT_FALSE(l.IsTimeSet());
  // At equal time the brighter plate comes first.
  EXPECT_EQ(l[0].Average(), 2);
  EXPECT_EQ(l[1].Average(), 1);
  EXPECT_EQ(l[2].Average(), 0);
  l.AutoTime();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(l[i].Time, i);
  EXPECT_TRUE(l.IsTimeSet());

  TProlList timed;
  timed.Add(item({0, 0, 1}, 5));
  timed.Add(item({1, 0, 0}, 2));
  timed.Add(item({0, 1}, 5));
  EXPECT_EQ(timed[0].Time, 2);
  EXPECT_EQ(timed[1].Average(), 2);  // time 5, brighter
  EXPECT_EQ(timed[2].Average(), 1);
  timed[0].Time = 9;
  timed.SortByTime();
  EXPECT_EQ(timed[2].Time, 9);
  timed.SortByIntensity();
  EXPECT_EQ(timed[2].Average(), 0);
}

TEST(ProlList, DivisionValuesCompareEachPeakWithTheFirstAndTheLast) {
  TProlList l;
  l.Add(Fitted(400, 0));
  l.Add(Fitted(200, 1));
  l.Add(Fitted(150, 2));
  l.Add(Fitted(100, 3));
  l.Add(Fitted(90, 4));               // below the last plate's peak: no point
  l.Items.push_back(Fitted(100, 5));  // the last plate; the one at time 3 equals it: no point
  const auto points = l.DivisionPoints();
  ASSERT_EQ(points.size(), 3u);
  const double expected[] = {1, 3, 6};
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].Time, static_cast<double>(i));
    EXPECT_TRUE(Near(points[i].Value, expected[i], 1e-12));
  }

  // On a logarithmic reporter the positions are decades: the values compare intensities.
  TProlList log;
  for (double p : {3.0, 2.0, 1.0}) {
    log.Add(Fitted(p, 3 - p));
    TScale s;
    TMinMax range;
    range.Minimum = 1;
    range.Maximum = 10000;
    s.SetScale(range, stLog);
    log[log.Count() - 1].Scale = s;
  }
  const auto lp = log.DivisionPoints();
  ASSERT_EQ(lp.size(), 2u);
  EXPECT_TRUE(Near(lp[0].Value, 1, 1e-6));
  EXPECT_TRUE(Near(lp[1].Value, (1000.0 - 10) / (100 - 10), 1e-5));
}

TEST(ProlList, OnePlateOrUnfittedEndsGiveNoDivisionPoints) {
  TProlList one;
  one.Add(std::make_unique<TProlData>(nullptr, 3, 2, Peak(200, 6, 5000, 1)));
  one.Decompose();
  ASSERT_TRUE(one.Decomposed());
  EXPECT_EQ(one[0].GaussMixture->List.Count(), 1);
  EXPECT_TRUE(one.DivisionPoints().empty());

  TProlList unfitted;
  unfitted.Add(Fitted(400, 0));
  auto bare = std::make_unique<TProlData>(nullptr, 0, 0, Counts({1, 2}));
  bare->Time = 1;
  unfitted.Add(std::move(bare));
  EXPECT_FALSE(unfitted.Decomposed());
  EXPECT_TRUE(unfitted.DivisionPoints().empty());
  EXPECT_TRUE(std::isnan(unfitted[1].Position()));
}

TEST(ProlList, FitsTheFirstPlateWithOneGaussianAndFollowsTheOthers) {
  // The first plate's peak; the second has two peaks of which the brighter moved to half.
  TProlList l;
  l.Add(std::make_unique<TProlData>(nullptr, 0, 0, Peak(300, 8, 8000, 2)));
  auto two = Peak(150, 5, 6000, 3);
  const auto g2 = Peak(300, 8, 2000, 4);
  for (size_t i = 0; i < two->Yvalue.size(); ++i) two->Yvalue[i] += g2->Yvalue[i];
  two->GetStats();
  l.Add(std::make_unique<TProlData>(nullptr, 0, 0, std::move(two)));
  ASSERT_GT(l[0].Average(), l[1].Average());
  l.Decompose();
  EXPECT_EQ(l[0].GaussMixture->List.Count(), 1);
  EXPECT_TRUE(Near(l[0].Position(), 300, 0.01));
  EXPECT_GE(l[1].GaussMixture->List.Count(), 2);
  // The position of a mixture is the top of its highest peak.
  EXPECT_TRUE(Near(l[1].Position(), 150, 0.01));
  TErrorList::TakeAll();
}

TEST(ProlListList, FindsAndFillsTheListOfEachWellPosition) {
  TProlListList prols;
  EXPECT_EQ(prols.IndexOf(0, 0), -1);
  int parentA = 0, parentB = 0;
  auto at = [](const void* parent, int32_t col, int32_t row, double peak) {
    return std::make_unique<TProlData>(parent, col, row, Peak(peak, 5, 3000, uint64_t(col * 7 + row)));
  };
  prols.Add(at(&parentA, 2, 1, 100));
  prols.Add(at(&parentA, 0, 0, 100));
  prols.Add(at(&parentB, 2, 1, 200));
  ASSERT_EQ(prols.Count(), 2);
  EXPECT_EQ(prols.IndexOf(2, 1), 0);
  EXPECT_EQ(prols.IndexOf(0, 0), 1);
  EXPECT_EQ(prols.IndexOf(1, 2), -1);
  EXPECT_EQ(prols[0].Count(), 2);
  EXPECT_EQ(prols[0][0].Parent, &parentB);  // the brighter first

  // An emptied list is skipped.
  prols.Lists.insert(prols.Lists.begin(), std::make_unique<TProlList>());
  EXPECT_EQ(prols.IndexOf(2, 1), 1);
  prols.Decompose(1);
  EXPECT_TRUE(prols[1].Decomposed());
  EXPECT_FALSE(prols[2].Decomposed());
  prols.Decompose(7);  // out of range: nothing
  prols.Decompose();
  EXPECT_TRUE(prols[2].Decomposed());
}

}  // namespace
}  // namespace quorix
