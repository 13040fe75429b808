#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fitting/band_list.h"
#include "fitting/band_test_support.h"
#include "fitting/stat_tests.h"
#include "fitting/synthetic_histogram.h"
#include "infra/error_list.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Band;
using test::Near;
using test::TBandFitSettingsGuard;
using test::THisto;

TEST(TGaussMixture, PreFitAddsGaussiansUntilTheResidualsLookRandom) {
  TBandFitSettingsGuard guard;
  SetMinimizerKind(0);
  test::TSyntheticCase c;
  c.Peaks = {{60, 0.04, 8000}, {75, 0.04, 3000}, {130, 0.04, 4000}};
  c.Seed = 21;
  const test::TSyntheticHistogram h = test::MakeHistogram(c);
  TGaussMixture m;
  EXPECT_EQ(m.MaxGaussNumber, 50);
  m.Band = {40, 160};
  ASSERT_TRUE(m.PreFit(h.X, h.Y));
  EXPECT_TRUE(TErrorList::TakeAll().empty());
  ASSERT_GE(m.List.Count(), 3);
  EXPECT_EQ(m.GetParCount(), 3 * m.List.Count());
  EXPECT_EQ(m.XValues, h.X);
  std::vector<double> residuals;
  for (size_t i = 0; i < h.X.size(); ++i)
    if (h.X[i] >= 40 && h.X[i] <= 160) residuals.push_back(h.Y[i] - m.Eval(h.X[i]));
  EXPECT_GT(RunsSignP(residuals), 0.05);
  // Statistics over the sub-bands.
  EXPECT_TRUE(Near(m.Area(), m.List.Area(), 1e-15));
  EXPECT_TRUE(Near(m.Area() / h.Step, 15000, 0.03));
  EXPECT_TRUE(Near(m.Mode(), 60, 0.02));
  const double mean = (8000 * 60 + 3000 * 75 + 4000 * 130) / 15000.0;
  EXPECT_TRUE(Near(m.PeakMean(), mean, 0.01));
  // The position is the top of the highest peak, not the mean of the whole band.
  EXPECT_TRUE(Near(m.GetPosition(), 60, 0.01));
  EXPECT_EQ(m.GetPosition(), m.Mode());
  EXPECT_GT(m.PeakVariance(), 25 * 25);
  // Writing the position moves every sub-band by the same amount.
  const double before = m.GetPosition(), first = m.List[0]->GetPosition();
  m.SetPosition(before + 10);
  EXPECT_TRUE(Near(m.GetPosition(), before + 10, 1e-9));
  EXPECT_TRUE(Near(m.List[0]->GetPosition(), first + 10, 1e-12));
  m.SetPosition(before);
  {
    // A fit that wandered off its band: the position stays inside the band, at the curve's top.
    TGaussMixture off;
    off.Band = {100, 200};
    off.List.Add(50, 80, 30);
    off.SetParCount(3);
    EXPECT_TRUE(Near(off.GetPosition(), 100, 0, 0.2));
  }
  EXPECT_TRUE(Near(m.PeakMedian(), 63.7, 0.02));  // inside G1: 7500 of 15000 events
  // Parameter n is parameter n mod 3 of sub-band n div 3.
  EXPECT_EQ(m.GetPar(4), m.List[1]->GetPar(1));
  m.SetPar(5, 3.25);
  EXPECT_EQ(m.List[1]->GetPar(2), 3.25);
  EXPECT_EQ(m.GetAmax(3), m.List[1]->GetAmax(0));
  EXPECT_EQ(m.GetPar(3 * m.List.Count()), 0);  // beyond the sub-bands
}

TEST(TGaussMixture, PreFitStopsAtMaxGaussNumber) {
  TBandFitSettingsGuard guard;
  SetMinimizerKind(0);
  const THisto h({{500, 60, 4}, {400, 90, 4}, {450, 120, 4}});
  TGaussMixture m;
  m.Band = {40, 140};
  m.MaxGaussNumber = 2;
  ASSERT_TRUE(m.PreFit(h.X, h.Y));
  EXPECT_EQ(m.List.Count(), 2);
  m.MaxGaussNumber = 0;  // one round at least
  ASSERT_TRUE(m.PreFit(h.X, h.Y));
  EXPECT_EQ(m.List.Count(), 1);
}

TEST(TGaussMixture, FailedPreFitReportsFittingErrorAndKeepsTheLastMixture) {
  TBandFitSettingsGuard guard;
  SetMinimizerKind(0);
  TGaussMixture m;
  m.Band = {40, 140};
  const THisto zero({});
  EXPECT_FALSE(m.PreFit(zero.X, zero.Y));
  const std::vector<std::string> lines = TErrorList::TakeAll();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "ERROR: Fitting Error");
  EXPECT_EQ(m.List.Count(), 0);
  EXPECT_EQ(m.GetParCount(), 0);

  // Sub-intervals narrower than a bin leave a Gaussian without points: the round fails, the
  // mixture of the round before stays.
  const THisto h({{500, 60, 4}, {400, 62, 4}});
  m.Band = {55, 66};
  m.MaxGaussNumber = 40;
  EXPECT_TRUE(m.PreFit(h.X, h.Y));
  EXPECT_GE(m.List.Count(), 1);
  EXPECT_EQ(m.GetParCount(), 3 * m.List.Count());
  for (int i = 0; i < m.GetParCount(); ++i) EXPECT_TRUE(std::isfinite(m.GetPar(i)));
  TErrorList::TakeAll();

  m.Band = {300, 400};  // no point inside: no fit, no message
  EXPECT_FALSE(m.PreFit(h.X, h.Y));
  EXPECT_TRUE(TErrorList::TakeAll().empty());
}

TEST(TGaussMixture, SplitCutsAtTheMinimaBetweenMaxima) {
  TGaussMixture m;
  m.Band = {20, 200};
  m.List.Add(Band(0, 0));
  m.List.Add(Band(0, 0));
  m.List.Add(Band(0, 0));
  m.List[0]->pars = {100, 50, 5};
  m.List[1]->pars = {40, 58, 6};
  m.List[2]->pars = {80, 150, 8};
  m.SetParCount(9);
  const THisto grid({});
  const TBandList parts = m.Split(grid.X);
  ASSERT_EQ(parts.Count(), 2);
  const auto* first = dynamic_cast<const TGaussMixture*>(parts[0]);
  const auto* second = dynamic_cast<const TGaussMixture*>(parts[1]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->Band.Left, 20.5f);
  // The minimum between the peaks closes the first part; the second starts one bin later and
  // runs to the last point inside the band.
  const float cut = first->Band.Right;
  EXPECT_GT(cut, 70);
  EXPECT_LT(cut, 130);
  EXPECT_EQ(second->Band.Left, cut + 1);
  EXPECT_EQ(second->Band.Right, 199.5f);
  ASSERT_EQ(first->List.Count(), 2);
  ASSERT_EQ(second->List.Count(), 1);
  EXPECT_EQ(second->List[0]->GetPar(1), 150);
  EXPECT_EQ(second->GetParCount(), 3);
  EXPECT_EQ(first->List[1]->ClassName(), "TGaussBand");

  // A sub-band centred between two points has two equal highest values: still a maximum. The
  // valley between the peaks is exactly 0 over many points (beyond both cut-offs): cut in its
  // middle.
  TGaussMixture flat;
  flat.Band = {20, 200};
  flat.List.Add(100, 60, 4);
  flat.List.Add(100, 140, 4);
  flat.SetParCount(6);
  const TBandList halves = flat.Split(grid.X);
  ASSERT_EQ(halves.Count(), 2);
  EXPECT_EQ(halves[0]->Band.Right, 99.5f);  // zeros from 80.5 to 119.5
  EXPECT_EQ(halves[1]->Band.Left, 100.5f);

  // Debris falling from the band's start is a part of its own, cut at the valley before the peak.
  TGaussMixture debris;
  debris.Band = {20, 200};
  debris.List.Add(300, 10, 15);
  debris.List.Add(100, 90, 5);
  debris.SetParCount(6);
  const TBandList twoParts = debris.Split(grid.X);
  ASSERT_EQ(twoParts.Count(), 2);
  EXPECT_GT(twoParts[0]->Band.Right, 40);
  EXPECT_LT(twoParts[0]->Band.Right, 85);
  ASSERT_EQ(dynamic_cast<const TGaussMixture*>(twoParts[1])->List.Count(), 1);
  EXPECT_EQ(dynamic_cast<const TGaussMixture*>(twoParts[1])->List[0]->GetPar(1), 90);

  TGaussMixture single;
  single.Band = {20, 200};
  single.List.Add(100, 50, 5);
  single.SetParCount(3);
  EXPECT_EQ(single.Split(grid.X).Count(), 1);
  EXPECT_EQ(single.Split({}).Count(), 0);
}

TEST(TGaussMixture, TakesPartInAJointFit) {
  TBandFitSettingsGuard guard;
  SetMinimizerKind(0);
  const THisto h({{600, 60, 4}, {300, 68, 4}, {200, 130, 6}});
  TBandList bl;
  auto mix = std::make_unique<TGaussMixture>();
  mix->Band = {45, 85};
  mix->MaxGaussNumber = 2;
  bl.Add(std::move(mix));
  bl.Add(Band(115, 145));
  ASSERT_TRUE(bl.Fit(h.X, h.Y));
  const auto* m = dynamic_cast<const TGaussMixture*>(bl[0]);
  ASSERT_EQ(m->List.Count(), 2);
  for (size_t i = 40; i < 150; ++i) EXPECT_TRUE(Near(bl.Eval(h.X[i]), h.Y[i], 1e-3, 1e-3)) << i;
}

}  // namespace
}  // namespace quorix
