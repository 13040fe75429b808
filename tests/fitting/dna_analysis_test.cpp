// The population analysis on wells of nuclei with known truth (dna_wells.h): each population's G1
// within 0.5 % of where its events are, its G2 where it has one, two populations told apart from a
// population and its G2, the debris hump above the threshold and the off-scale pile-up taken for
// no peak, whole channels in bins of three or four channels.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fitting/dna_analysis.h"
#include "fitting/dna_wells.h"
#include "infra/error_list.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::TTruePopulation;
using test::TWellSpec;

struct TCase {
  const char* Name;
  TWellSpec Well;
  std::vector<bool> G2Found;  // per population: whether its G2 is reported
  TDebrisModel Debris = dmSingleCutExponential;
};

TWellSpec Spec(std::vector<TTruePopulation> pops, uint64_t seed) {
  TWellSpec s;
  s.Populations = std::move(pops);
  s.Seed = seed;
  return s;
}

std::vector<TCase> Cases() {
  std::vector<TCase> c;
  c.push_back(
      {"one population: G1, S phase, G2 over debris", Spec({{200, 0.03, 5000, 0.12, 0.1}}, 1), {true}});
  {
    // The standard's G2 lies beyond the top channel: it piles up there and is no peak.
    TCase k{"a 2C sample and its internal standard",
            Spec({{90, 0.04, 6000, 0.1, 0.1}, {800, 0.03, 1000, 0.1, 0}}, 2),
            {true, false}};
    c.push_back(k);
  }
  c.push_back({"two populations 1.37 apart (a sample and a standard)",
               Spec({{395, 0.023, 2000, 0.15, 0.05}, {543, 0.02, 3000, 0.02, 0.05}}, 3),
               {true, false}});
  {
    // A peak at 1.97 times the first holding 70 % of its events is a population, not its G2.
    TCase k{"a second population near twice the first",
            Spec({{200, 0.038, 1100, 0.02, 0.02}, {395, 0.03, 750, 0.02, 0.05}}, 4),
            {false, false}};
    c.push_back(k);
  }
  {
    TCase k{"whole channels, three or four to a bin",
            Spec({{309, 0.027, 2800, 0.3, 0.02}, {785, 0.026, 3100, 0, 0.02}}, 5),
            {true, false}};
    k.Well.Integer = true;
    k.Well.Threshold = 50;
    k.Well.Debris = 5000;
    c.push_back(k);
  }
  {
    TCase k{"an off-scale pile-up and zeros", Spec({{150, 0.035, 4000, 0.1, 0.06}}, 6), {true}};
    k.Well.OffScale = 1500;
    k.Well.Zeros = 300;
    c.push_back(k);
  }
  c.push_back({"a G1 CV of 6 %", Spec({{120, 0.06, 5000, 0.12, 0.1}}, 7), {true}});
  {
    TCase k{"aggregates of two nuclei", Spec({{100, 0.03, 5000, 0.1, 0.08}}, 8), {true}};
    k.Well.Aggregates = 200;
    c.push_back(k);
  }
  c.push_back(
      {"the single-cut debris curve alone", Spec({{200, 0.03, 5000, 0.12, 0.1}}, 10), {true}, dmSingleCut});
  {
    TCase k{"the exponential debris curve", Spec({{200, 0.03, 5000, 0.12, 0.1}}, 9), {true}, dmExponential};
    k.Well.ExponentialDebris = true;
    c.push_back(k);
  }
  return c;
}

TEST(DnaAnalysis, FindsAndFitsThePopulationsOfKnownWells) {
  for (const TCase& k : Cases()) {
    SCOPED_TRACE(k.Name);
    const Thistogram h = test::WellHistogram(test::WellEvents(k.Well));
    TDnaOptions o;
    o.Debris = k.Debris;
    o.Grain = k.Well.Integer ? 1 : 0;
    TDnaFit fit;
    const TBandList list = FitDnaSlots(h.Xvalue, h.Yvalue, {}, o, &fit);
    EXPECT_TRUE(fit.Ok);
    EXPECT_EQ(TErrorList::TakeAll(), std::vector<std::string>{});
    EXPECT_LT(fit.Rcs, 3);
    ASSERT_EQ(list.Count(), static_cast<int>(k.Well.Populations.size()));
    for (size_t i = 0; i < k.Well.Populations.size(); ++i) {
      const TTruePopulation& truth = k.Well.Populations[i];
      const auto* b = dynamic_cast<const TCellCycleBand*>(list[static_cast<int>(i)]);
      ASSERT_NE(b, nullptr);
      SCOPED_TRACE("population " + std::to_string(i + 1));
      EXPECT_TRUE(test::Near(b->GetPar(1), truth.G1, 0.005));
      EXPECT_TRUE(test::Near(b->GetPar(2) / b->GetPar(1), truth.CV, 0.15));
      EXPECT_TRUE(test::Near(b->GetPar(0), truth.Events, 0.1));
      EXPECT_GT(b->PositionSE, 0);
      if (k.G2Found[i]) {
        EXPECT_TRUE(test::Near(b->G2Position(), truth.G2Ratio * truth.G1, 0.01));
      }
    }
    // Aggregates of two G1 nuclei lie where G2 lies: the fit shares those events between the two,
    // and their sum is what it finds there.
    const TTruePopulation& p = k.Well.Populations.front();
    const double atTwice = p.Events * p.G2Share + k.Well.Aggregates;
    if (k.G2Found[0]) {
      EXPECT_TRUE(test::Near(list[0]->GetPar(3) + list.Aggregates.GetPar(0), atTwice, 0.2));
    }
    EXPECT_TRUE(list.Debris.GetEnabled());
    EXPECT_TRUE(test::Near(list.Debris.Area(), k.Well.Debris, 0.25));
  }
}

// The standard error of a G1 position is about what it scatters by from one well to the next: never
// less (a call must not look surer than it is), and not much more (it is scaled by the reduced
// chi-square, which the debris model's approximations raise a little).
TEST(DnaAnalysis, StandardErrorsMatchTheScatterOfPositions) {
  double sum = 0, sum2 = 0, se = 0;
  constexpr int kWells = 40;
  for (int seed = 1; seed <= kWells; ++seed) {
    const Thistogram h =
        test::WellHistogram(test::WellEvents(Spec({{200, 0.03, 3000, 0.12, 0.1}}, 100 + seed)));
    const TBandList list = FitDnaSlots(h.Xvalue, h.Yvalue, {}, TDnaOptions{});
    ASSERT_EQ(list.Count(), 1);
    const auto& b = dynamic_cast<const TCellCycleBand&>(*list[0]);
    sum += b.GetPar(1);
    sum2 += b.GetPar(1) * b.GetPar(1);
    se += b.PositionSE;
  }
  const double mean = sum / kWells, scatter = std::sqrt((sum2 - kWells * mean * mean) / (kWells - 1));
  EXPECT_TRUE(test::Near(mean, 200, 0.001));
  EXPECT_GT(se / kWells, 0.8 * scatter);
  EXPECT_LT(se / kWells, 2 * scatter);
}

TEST(DnaAnalysis, PeakFindingAndPairing) {
  // Debris falling from a threshold is no peak; each population's G1 and G2 are; the pile-up of
  // the top channel lies in the last bin, which takes no part.
  TWellSpec s = Spec({{100, 0.03, 5000, 0.12, 0.1}, {330, 0.03, 2000, 0.12, 0.05}}, 11);
  s.OffScale = 2000;
  const Thistogram h = test::WellHistogram(test::WellEvents(s));
  size_t first, last;
  ASSERT_TRUE(DnaFitRange(h.Yvalue, first, last));
  EXPECT_GT(h.Yvalue.back(), 1999) << "the pile-up";
  EXPECT_LT(last, h.Yvalue.size() - 1);
  const TDnaOptions o;
  const std::vector<TDnaPeak> peaks = FindDnaPeaks(h.Xvalue, h.Yvalue, first, last, o);
  ASSERT_EQ(peaks.size(), 4u);
  const double expected[] = {100, 200, 330, 660};
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(test::Near(peaks[i].Position, expected[i], 0.02)) << i;
  const std::vector<TDnaSeed> seeds = PairPopulations(peaks, o);
  ASSERT_EQ(seeds.size(), 2u);
  ASSERT_TRUE(seeds[0].G2 && seeds[1].G2);
  EXPECT_TRUE(test::Near(seeds[0].G2->Position, 200, 0.02));
  EXPECT_TRUE(test::Near(seeds[1].G2->Position, 660, 0.02));
  // Too few bins, or none counted: no range.
  EXPECT_FALSE(DnaFitRange(std::vector<double>(9, 5.0), first, last));
  EXPECT_FALSE(DnaFitRange(std::vector<double>(256, 0.0), first, last));
}

TEST(DnaAnalysis, PopulationsGoToTheirSlots) {
  const TWellSpec s = Spec({{180, 0.03, 5000, 0.1, 0.08}, {800, 0.03, 1000, 0, 0}}, 12);
  const Thistogram h = test::WellHistogram(test::WellEvents(s));
  // Slots of a plate with a 2C band at 90, a 4C band at 176 and the standard at 805.
  std::vector<TDnaSlot> slots(3);
  const double at[] = {90, 176, 805};
  for (size_t i = 0; i < 3; ++i) {
    slots[i].Position = at[i];
    slots[i].Left = static_cast<float>(at[i] * 0.9);
    slots[i].Right = static_cast<float>(at[i] * 1.1);
    slots[i].Name = "G" + std::to_string(i + 1);
  }
  slots[2].Ban = true;
  TDnaFit fit;
  const TBandList list = FitDnaSlots(h.Xvalue, h.Yvalue, slots, TDnaOptions{}, &fit);
  ASSERT_TRUE(fit.Ok);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_TRUE(list[0]->Below) << "no population at 2C";
  EXPECT_FALSE(list[0]->GetEnabled());
  EXPECT_TRUE(list[1]->GetEnabled());
  EXPECT_TRUE(test::Near(list[1]->GetPosition(), 180, 0.005));
  EXPECT_EQ(list[1]->Name, "G2");
  EXPECT_EQ(list[1]->Band.Left, slots[1].Left);
  EXPECT_TRUE(list[2]->Ban) << "the user's ban stays";
  EXPECT_TRUE(test::Near(list[2]->GetPosition(), 800, 0.005)) << "a banned population is still fitted";
  // A slot the user allowed takes a population even without a peak: here a few nuclei at 2C.
  TWellSpec few = s;
  few.Populations.push_back({90, 0.03, 35, 0, 0});
  const Thistogram h2 = test::WellHistogram(test::WellEvents(few));
  slots[0].Allow = true;
  slots[2].Ban = false;
  const TBandList allowed = FitDnaSlots(h2.Xvalue, h2.Yvalue, slots, TDnaOptions{}, &fit);
  ASSERT_EQ(allowed.Count(), 3);
  EXPECT_TRUE(allowed[0]->GetEnabled());
  EXPECT_TRUE(test::Near(allowed[0]->GetPosition(), 90, 0.03));
  // A population no slot takes follows the slots.
  std::vector<TDnaSlot> one(slots.begin(), slots.begin() + 1);
  one[0].Allow = false;
  const TBandList extra = FitDnaSlots(h.Xvalue, h.Yvalue, one, TDnaOptions{}, &fit);
  ASSERT_EQ(extra.Count(), 3);
  EXPECT_TRUE(extra[0]->Below);
  EXPECT_TRUE(test::Near(extra[1]->GetPosition(), 180, 0.005));
  EXPECT_TRUE(test::Near(extra[2]->GetPosition(), 800, 0.005));
  // Nothing to find: only empty slots.
  const std::vector<double> none(256, 0.0);
  const TBandList empty = FitDnaSlots(h.Xvalue, none, slots, TDnaOptions{}, &fit);
  ASSERT_EQ(empty.Count(), 3);
  for (const auto& b : empty) EXPECT_FALSE(b->GetEnabled());
  EXPECT_FALSE(fit.Ok);
}

}  // namespace
}  // namespace quorix
