// The stacked charts and the division chart of the view, built over the generated plates whose
// A1 peak moves by known factors.

#include "proliferation/prol_charts.h"

#include <gtest/gtest.h>

#include <array>

#include "infra/error_list.h"
#include "prol_plates.h"

namespace quorix {
namespace {

// Gathers the histograms of well A1 from the moving plates into one list and fits it, so that each
// test reads prols_[0] with its mixtures in place.
class ProlCharts : public ::testing::Test {
 protected:
  void SetUp() override {
    // One well position gives exactly one list, holding that well's histogram from every plate.
    CollectHistos(prols_, plates_.Plates(), TWellPoint{0, 0});
    ASSERT_EQ(prols_.Count(), 1);
    // Only list 0 is fitted; the division values and the Gaussian series both need the mixtures.
    prols_.Decompose(0);
    // Empties the shared error list, which the fit may have filled.
    TErrorList::TakeAll();
  }
  test::MovingPlates plates_;
  TProlListList prols_;
};

TEST_F(ProlCharts, DivisionChartPlotsTheDivisionValues) {
  TProlList& l = prols_[0];
  // Numbers the plates 0, 1 and 2 in list order, which become the x values of the points.
  l.AutoTime();
  TVPChart chart;
  SetupDivisionChart(chart);
  EXPECT_EQ(chart.GetBackColor(), kDivisionBackColor);
  EXPECT_EQ(chart.GetTitleColor(), kDivisionBackColor);
  EXPECT_EQ(chart.GetFontColor(), kDivisionFontColor);
  FillDivisionChart(chart, &l);
  ASSERT_EQ(chart.Series.size(), 1u);
  const TVPSeries& s = *chart.Series[0];
  EXPECT_EQ(s.PointSize, kDivisionPointSize);
  ASSERT_EQ(s.Count(), 2);
  // The values are (first − last)/(peak − last): for peaks 400, 200 and 100 that is 300/300 = 1
  // and 300/100 = 3, and the last plate gives no point.
  const double expected[] = {1, test::ExpectedDivision(400, 200, 100)};
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(s.fXValues[size_t(i)], static_cast<float>(i));
    EXPECT_NEAR(s.fYValues[size_t(i)], expected[i], 0.03 * expected[i]);
  }
  // No point sits on the frame.
  ASSERT_TRUE(chart.XMinMan && chart.XMaxMan && chart.YMinMan && chart.YMaxMan);
  // The manual ranges are padded past the points on both axes.
  EXPECT_LT(chart.MinXMan, 0);
  EXPECT_GT(chart.MaxXMan, 1);
  EXPECT_LT(chart.MinYMan, s.MinYVal);
  EXPECT_GT(chart.MaxYMan, s.MaxYVal);
  // Another well, then none: the points go.
  TProlList one;
  // A list of one plate has no distinct first and last, so the series stays but empties and the
  // manual x range is dropped.
  one.Add(std::make_unique<TProlData>(nullptr, 0, 0, l[0].Histo->Clone()));
  one.Decompose();
  FillDivisionChart(chart, &one);
  ASSERT_EQ(chart.Series.size(), 1u);
  EXPECT_EQ(chart.Series[0]->Count(), 0);
  EXPECT_FALSE(chart.XMinMan);
  // With no list at all the series itself goes.
  FillDivisionChart(chart, nullptr);
  EXPECT_TRUE(chart.Series.empty());
}

TEST_F(ProlCharts, StackedChartsShareOneRangeAndShowTheMixture) {
  TProlList& l = prols_[0];
  ASSERT_EQ(l.Count(), 3);
  std::array<TVPChart, 3> charts;
  std::array<TVPChart*, 3> ptrs{};
  for (int32_t i = 0; i < 3; ++i) {
    // The index sets the chart's Tag and the "day i" title.
    SetupProlChart(charts[size_t(i)], l[i], i);
    ptrs[size_t(i)] = &charts[size_t(i)];
  }
  // Gives every chart one x range, from the lowest first x to the highest last x of all the
  // histograms.
  AlignProlCharts(ptrs);
  float lo = 1e30f, hi = 0;
  for (int32_t i = 0; i < 3; ++i) {
    const TVPChart& c = charts[size_t(i)];
    const TProlData& d = l[i];
    EXPECT_EQ(c.Tag, i);
    EXPECT_EQ(c.GetTitle(), "day " + std::to_string(i) + "  (" + d.PlateName + ")");
    EXPECT_EQ(c.GetBackColor(), kProlChartBackColor);
    EXPECT_EQ(c.GetFontColor(), kProlTitleColor);
    // One area series for the histogram, then one line per Gaussian of the mixture.
    ASSERT_EQ(c.Series.size(), 1u + size_t(d.GaussMixture->List.Count()));
    const TVPSeries& area = *c.Series[0];
    EXPECT_TRUE(area.IsArea());
    EXPECT_EQ(area.GetColor(), kProlHistogramColor);
    ASSERT_EQ(area.Count(), d.Histo->GetCount());
    // Every 17th bin is sampled against the raw counts.
    for (int32_t b = 0; b < area.Count(); b += 17)
      EXPECT_EQ(area.fYValues[size_t(b)], static_cast<float>(d.Histo->Yvalue[size_t(b)]));
    // Each Gaussian in green at the histogram's x values.
    for (size_t g = 1; g < c.Series.size(); ++g) {
      const TVPSeries& line = *c.Series[g];
      EXPECT_EQ(line.GetColor(), kProlGaussColor);
      ASSERT_EQ(line.Count(), d.Histo->GetCount());
      const TBandPars& band = *d.GaussMixture->List[int(g - 1)];
      // Compared at the bin holding the band's position, where its Gaussian must be positive.
      const size_t peak = size_t(d.Histo->Xindex(band.GetPosition()));
      EXPECT_FLOAT_EQ(line.fYValues[peak], static_cast<float>(band.Eval(d.Histo->Xvalue[peak])));
      EXPECT_GT(line.fYValues[peak], 0);
    }
    lo = std::min(lo, static_cast<float>(d.Histo->Xvalue.front()));
    hi = std::max(hi, static_cast<float>(d.Histo->Xvalue.back()));
    EXPECT_FALSE(c.GetXAutoScale());
    EXPECT_TRUE(c.XAxes->GetLog());
    // Only the bottom chart of the stack shows its x axis.
    EXPECT_EQ(c.XAxes->Visible, i == 2);  // only the last chart shows its x axis
    EXPECT_FALSE(c.YAxes->Visible);
  }
  for (const TVPChart& c : charts) {
    EXPECT_EQ(c.MinX, lo);
    EXPECT_EQ(c.MaxX, hi);
  }
}

}  // namespace
}  // namespace quorix
