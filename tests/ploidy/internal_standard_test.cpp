// The internal standard found among the populations of a plate's wells: where every tube holds it
// beside a sample of its own, and not where a population is alone in every tube or missing from
// too many.

#include "ploidy/internal_standard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorix {
namespace {

TPopulationSummary Population(int32_t band, double g1, double cv = 3) {
  TPopulationSummary p;
  p.Band = band;
  p.G1 = g1;
  p.G1CV = cv;
  p.G1Events = 3000;
  return p;
}

// Ten wells; well i holds what `make` gives it.
template <class F>
std::vector<TWellSummary> Plate(F make) {
  std::vector<TWellSummary> wells(10);
  for (int i = 0; i < 10; ++i) wells[static_cast<size_t>(i)].Populations = make(i);
  return wells;
}

TEST(InternalStandard, FoundBesideTheSamplesOfEveryWell) {
  // Samples of several levels below and above a standard at 200 (its band 1).
  const double levels[] = {90, 135, 180, 270};
  const auto plate = Plate([&](int i) {
    std::vector<TPopulationSummary> p = {Population(0, levels[i % 4] * (1 + 0.004 * (i % 3))),
                                         Population(1, 200 * (1 + 0.002 * (i % 2)), 2.5)};
    std::sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.G1 < b.G1; });
    return p;
  });
  const auto found = FindInternalStandard(plate);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(found->Position, 200, 0.5);
  EXPECT_EQ(found->Wells, 10);
  EXPECT_EQ(found->Band, 1);
  EXPECT_NEAR(found->CV, 2.5, 1e-9);
  ASSERT_NE(StandardPopulation(plate[0], *found), nullptr);
  EXPECT_NEAR(StandardPopulation(plate[0], *found)->G1, 200, 0.5);
}

TEST(InternalStandard, NotFoundWhereNoPopulationStandsBesideOthersEverywhere) {
  struct TCase {
    const char* Name;
    std::vector<TWellSummary> Wells;
  };
  const TCase cases[] = {
      {"one diploid population alone in every well", Plate([](int i) {
         return std::vector<TPopulationSummary>{Population(0, 90 * (1 + 0.003 * i))};
       })},
      {"a second population in only seven wells", Plate([](int i) {
         std::vector<TPopulationSummary> p = {Population(0, 90 + 45 * (i % 3))};
         if (i < 7) p.push_back(Population(1, 400));
         return p;
       })},
      {"too few wells", std::vector<TWellSummary>(2, TWellSummary{{Population(0, 90), Population(1, 400)}})},
  };
  for (const TCase& k : cases) EXPECT_FALSE(FindInternalStandard(k.Wells).has_value()) << k.Name;
}

// A uniform plate of diploids with a standard: both sit in every well; the standard is the one
// that does not move between tubes.
TEST(InternalStandard, TheSteadierOfTwoEverywhereIsTheStandard) {
  const auto plate = Plate([](int i) {
    return std::vector<TPopulationSummary>{Population(0, 90 * (1 + 0.006 * (i - 5))),
                                           Population(1, 300 * (1 + 0.001 * (i % 2)))};
  });
  const auto found = FindInternalStandard(plate);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(found->Position, 300, 1);
}

}  // namespace
}  // namespace quorix
