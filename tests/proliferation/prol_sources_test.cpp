// The proliferation lists filled from main-window cores over generated plate folders: one well
// whose peak moves by known factors from plate to plate.

#include "proliferation/prol_sources.h"

#include <gtest/gtest.h>

#include "infra/error_list.h"
#include "plate_analysis/vare.h"
#include "prol_plates.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

TEST(ProlSources, DivisionValuesFollowThePeakThatMovesByKnownFactors) {
  test::MovingPlates plates;
  TProlListList prols;
  GetHistos(prols, plates.Plates());
  TErrorList::TakeAll();
  EXPECT_EQ(prols.Count(), 3);  // A1, A2 and B1
  const int32_t k = prols.IndexOf(0, 0);
  ASSERT_GE(k, 0);
  TProlList& a1 = prols[k];
  ASSERT_EQ(a1.Count(), 3);
  // Without times the plates go by falling intensity: 400, 200, 100 (handed over as 200, 400, 100).
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a1[i].Parent, plates.ParentOf(size_t(i)));
    EXPECT_EQ(a1[i].Caption, "day " + std::to_string(i));
    EXPECT_EQ(a1[i].ParName, "DAPI-A_DNA");  // the reporter as its list shows it
    ASSERT_TRUE(a1[i].Scale.has_value());
    EXPECT_TRUE(Near(a1[i].Position(), test::MovingPeaks()[size_t(i)], 0.01)) << i;
  }
  EXPECT_EQ(a1[0].GaussMixture->List.Count(), 1);
  EXPECT_FALSE(a1.IsTimeSet());
  a1.AutoTime();

  const auto points = a1.DivisionPoints();
  ASSERT_EQ(points.size(), 2u);  // the last plate lies not above itself
  EXPECT_EQ(points[0].Time, 0);
  EXPECT_EQ(points[1].Time, 1);
  EXPECT_TRUE(Near(points[0].Value, 1, 1e-12));
  // 400 -> 200 -> 100: (400 - 100) / (200 - 100) = 3, to within the fits' precision ...
  EXPECT_TRUE(Near(points[1].Value, test::ExpectedDivision(400, 200, 100), 0.03));
  // ... and exactly what the fitted positions give.
  EXPECT_TRUE(Near(points[1].Value,
                   test::ExpectedDivision(a1[0].Position(), a1[1].Position(), a1[2].Position()), 1e-5));

  // The well that stays put: every plate's peak at the last one's, no division point.
  const int32_t k2 = prols.IndexOf(1, 0);
  ASSERT_GE(k2, 0);
  EXPECT_EQ(prols[k2].Count(), 3);
  EXPECT_EQ(prols[k2][0].Caption, "P_A02");
}

TEST(ProlSources, AWellOfOnePlateOnlyGivesOneItemWithOneGaussianAndNoDivision) {
  test::MovingPlates plates;
  TProlListList prols;
  CollectHistos(prols, plates.Plates(), TWellPoint{0, 1});
  ASSERT_EQ(prols.Count(), 1);
  EXPECT_EQ(prols.IndexOf(0, 1), 0);
  EXPECT_EQ(prols[0].Count(), 1);
  EXPECT_EQ(prols[0][0].Parent, plates.ParentOf(0));
  EXPECT_FALSE(prols[0].Decomposed());  // collecting fits nothing
  prols.Decompose(0);
  EXPECT_EQ(prols[0][0].GaussMixture->List.Count(), 1);
  EXPECT_TRUE(Near(prols[0][0].Position(), 120, 0.01));
  EXPECT_TRUE(prols[0].DivisionPoints().empty());

  // A well no plate has: nothing.
  TProlListList none;
  CollectHistos(none, plates.Plates(), TWellPoint{5, 5});
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(none.IndexOf(5, 5), -1);
  // A core without a plate gives nothing.
  TVare empty(nullptr, false);
  EXPECT_EQ(ProlDataOf(TProlPlate{nullptr, &empty}, 0, 0), nullptr);
  TErrorList::TakeAll();
}

}  // namespace
}  // namespace quorix
