// The population analysis on wells of nuclei with known truth (dna_wells.h): each population's G1
// within 0.5 % of where its events are, its G2 where it has one (larger than the G1 or not, at
// the instrument's ratio), two populations told apart from a population and its G2, the debris
// hump above the threshold and the off-scale pile-up taken for no peak, whole channels in bins
// of three or four channels, combed data, endopolyploid series.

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
  // In one tube a peak at twice a G1 is its G2 however large: dividing nuclei can outnumber
  // resting ones.
  c.push_back({"a G2 that outnumbers its G1", Spec({{200, 0.035, 1500, 1.3, 0.1}}, 4), {true}});
  // An amplifier that is not linear: G2 at 1.75 times G1, found and fitted there.
  c.push_back({"a G2 at 1.75 times its G1", Spec({{150, 0.03, 4000, 0.3, 0.1, 1.75}}, 13), {true}});
  // A G2 at 2.02 and a second population at 2.23 times the first G1: the nearer one to the
  // instrument's ratio is the G2, the other a population.
  c.push_back({"a G2 beside a population at 2.23 times the G1",
               Spec({{307, 0.025, 3000, 0.35, 0.05, 2.02}, {684.5, 0.025, 2500, 0.02, 0.02}}, 14),
               {true, false}});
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

// Pairing as a cytometrist reads peaks: each case is a list of peaks (position, events) and the
// populations expected (G1 positions; the G2 and endopolyploid peaks of the first population).
TEST(DnaAnalysis, PairingFollowsTheInstrumentsLinearity) {
  struct TPairCase {
    const char* Name;
    std::vector<std::pair<double, double>> Peaks;
    double Linearity;
    bool Mixture;
    std::vector<double> G1;
    double FirstG2;                // 0: none
    std::vector<double> FirstEndo;
  };
  const std::vector<TPairCase> cases = {
      {"a G2 larger than its G1", {{150, 400}, {325, 900}}, 0, false, {150}, 325, {}},
      {"the peak nearer twice the G1 is the G2", {{307, 3000}, {622, 900}, {686, 2500}}, 0, false, {307, 686}, 622, {}},
      {"a known linearity of 1.75", {{100, 4000}, {175, 800}, {200, 3000}}, 1.75, false, {100, 200}, 175, {}},
      {"an endopolyploid series", {{100, 4000}, {198, 1500}, {395, 700}, {790, 100}}, 0, false, {100}, 198, {395, 790}},
      {"a mixture of tubes keeps a large peak at twice a G1 apart", {{100, 4000}, {200, 3500}, {400, 300}}, 0, true,
       {100, 200}, 0, {}},
  };
  for (const TPairCase& k : cases) {
    SCOPED_TRACE(k.Name);
    std::vector<TDnaPeak> peaks;
    for (const auto& [x, n] : k.Peaks) {
      TDnaPeak p;
      p.Position = x;
      p.Events = n;
      p.Sigma = 0.03 * x;
      peaks.push_back(p);
    }
    TDnaOptions o;
    o.Linearity = k.Linearity;
    o.Mixture = k.Mixture;
    const std::vector<TDnaSeed> seeds = PairPopulations(peaks, o);
    ASSERT_EQ(seeds.size(), k.G1.size());
    for (size_t i = 0; i < seeds.size(); ++i) EXPECT_DOUBLE_EQ(seeds[i].G1.Position, k.G1[i]);
    EXPECT_EQ(seeds[0].G2.has_value(), k.FirstG2 > 0);
    if (seeds[0].G2) {
      EXPECT_DOUBLE_EQ(seeds[0].G2->Position, k.FirstG2);
    }
    ASSERT_EQ(seeds[0].Endo.size(), k.FirstEndo.size());
    for (size_t i = 0; i < k.FirstEndo.size(); ++i) EXPECT_DOUBLE_EQ(seeds[0].Endo[i].Position, k.FirstEndo[i]);
  }
}

TEST(DnaAnalysis, LinearityIsTheMedianVoteOfTheTubes) {
  auto tube = [](std::vector<std::pair<double, double>> peaks) {
    std::vector<TDnaPeak> out;
    for (const auto& [x, n] : peaks) {
      TDnaPeak p;
      p.Position = x;
      p.Events = n;
      out.push_back(p);
    }
    return out;
  };
  const TDnaOptions o;
  // Three tubes at 1.75: one with a standard 2.3 times its G1 (farther from 2), one whose G2
  // outnumbers its G1 and has its aggregates at twice its position, one with debris below.
  const std::vector<std::vector<TDnaPeak>> tubes = {tube({{100, 5000}, {175, 900}}),
                                                    tube({{120, 5000}, {210, 700}, {276, 3000}}),
                                                    tube({{30, 200}, {80, 1500}, {140, 4000}, {280, 400}}),
                                                    tube({{500, 100}})};
  EXPECT_NEAR(EstimateLinearity(tubes, o), 1.75, 1e-9);
  // Too few tubes vote: unknown.
  EXPECT_EQ(EstimateLinearity({tubes[0], tubes[3]}, o), 0);
}

// Data recorded at fewer values than the histogram has bins leave every other bin empty; the peaks
// are found all the same. A spike in one bin is the instrument's, not nuclei.
TEST(DnaAnalysis, CombedCountsAndSpikes) {
  TWellSpec s = Spec({{150, 0.04, 3000, 0.4, 0.1}}, 15);
  std::vector<float> v = test::WellEvents(s);
  for (float& x : v) x = 8 * std::floor(x / 8);  // recorded in steps of 8 channels
  Thistogram h;
  h.CreateXScale(0, 1023, 512);
  for (float x : v) h.AddValue(x);
  h.EndUpdate();
  size_t first, last;
  ASSERT_TRUE(DnaFitRange(h.Yvalue, first, last));
  TDnaOptions o;
  const std::vector<TDnaPeak> peaks = FindDnaPeaks(h.Xvalue, h.Yvalue, first, last, o);
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_TRUE(test::Near(peaks[0].Position, 150, 0.04));
  EXPECT_TRUE(test::Near(peaks[1].Position, 300, 0.04));

  const Thistogram clean = test::WellHistogram(test::WellEvents(Spec({{150, 0.03, 4000, 0.1, 0.1}}, 16)));
  std::vector<double> y = clean.Yvalue;
  y[y.size() - 3] += 3000;  // a pile-up one bin below the top
  ASSERT_TRUE(DnaFitRange(y, first, last));
  for (const TDnaPeak& p : FindDnaPeaks(clean.Xvalue, y, first, last, o)) EXPECT_LT(p.Position, 400);
}

}  // namespace
}  // namespace quorix
