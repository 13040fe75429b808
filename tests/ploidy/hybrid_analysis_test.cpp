/*
 * Tests the hybrid ratio analysis of a plate: its statistics helpers, the ratio of each well's
 * sample peak to its internal standard peak, and RefreshHybrid, which fills a THybridState with
 * status text, table rows, chart points, labels and flags from THybridInputs. HybridPlate builds
 * wells in row A with one small histogram and fitted peaks at given positions, and its legend
 * supplies well names. Identity is passed as the position transform so ratios are plain quotients
 * of positions. Several tests call RefreshHybrid again on the same state after changing inputs or
 * peaks, so each call must rebuild what the previous one left.
 */
#include "ploidy/hybrid_analysis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ploidy/ploidy_levels.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

// Used as the position transform, so a well with peaks at 100 and 200 gives the ratio 0.5.
double Identity(double x) { return x; }

// A 96-well plate whose wells (row A) each hold a histogram and the fitted peaks given by
// position; every well carries the internal standard flag unless told otherwise.
struct HybridPlate {
  TConTable legend;
  // The plate gets a null first argument and the fixture's legend; legend is declared before
  // plate, so it is built first.
  TNWellPlate plate{nullptr, &legend};
  HybridPlate() { plate.SetPlateType(pt96); }
  // typeBits 1 is the internal standard flag; the tests pass 3 for control wells, which keep that
  // flag too, and 0 for wells without it.
  TWell& AddWell(int32_t col, std::vector<double> positions, uint8_t typeBits = 1) {
    TWell& w = *plate.Well(0, col);
    auto h = std::make_unique<Thistogram>();
    // Every well gets the same histogram with one bin of 50 events; GetStats runs after the bin is
    // filled.
    h->CreateXScale(0, 1000, 100);
    h->Yvalue[10] = 50;
    h->GetStats();
    w.Add(std::move(h));
    // Peaks are added in the order given, and that order is the peak index that
    // InternalStandardPeak and ExternalStandardPeak refer to.
    for (double p : positions) w.Gauss.Add(10, p, 5);
    w.WellType = TWellType::FromBits(typeBits);
    return w;
  }
};

TEST(HybridAnalysis, CriticalZAndTheThreshold) {
  // CriticalZ depends on the number of values: at p = 0.05 it is 2.569 for 5 and 2.491 for 4.
  EXPECT_TRUE(Near(CriticalZ(0.05, 5), 2.569, 0, 1e-3));
  EXPECT_TRUE(Near(CriticalZ(0.05, 4), 2.491, 0, 1e-3));
  // At p = 0.05 the threshold is 2 erf^-1(0.95) = 2.7718; p = 1 gives 0 and p = 0 gives NaN.
  EXPECT_TRUE(Near(HybridZValue(0.05), 2.7718, 0, 1e-4)) << "2 erf^-1(0.95), not 1.96";
  EXPECT_TRUE(Near(HybridZValue(1), 0, 0, 1e-12));
  EXPECT_TRUE(std::isnan(HybridZValue(0)));
}

TEST(HybridAnalysis, RobustCenterDropsTheOutlierThenKeepsTheRest) {
  // 1.50 is dropped; 1.00, 1.01, 0.99 and 1.02 average to 1.005, their squared deviations sum to
  // 0.0005, and sqrt(0.0005 / 3) gives the spread 0.0129099.
  const TRobustCenter rc = RobustCenter({1.00, 1.01, 0.99, 1.02, 1.50}, 0.05);
  ASSERT_TRUE(rc.Success);
  EXPECT_TRUE(Near(rc.Center, 1.005, 1e-12));
  EXPECT_TRUE(Near(rc.Spread, 0.0129099, 1e-5));

  // A single value counts as success but leaves Center at 0.
  const TRobustCenter one = RobustCenter({3.5}, 0.05);
  EXPECT_TRUE(one.Success);
  EXPECT_EQ(one.Center, 0);
  // With p = 0.9 the limit keeps only two of the four values and the result fails.
  EXPECT_FALSE(RobustCenter({0.0, 1.0, 2.0, 10.0}, 0.9).Success) << "z = 0.78 keeps 1 and 2 only";
  // Four equal ratios have zero spread, yet their value still becomes the centre and 7.0 is
  // dropped.
  const TRobustCenter same = RobustCenter({2.0, 2.0, 2.0, 2.0, 7.0}, 0.05);
  ASSERT_TRUE(same.Success) << "identical ratios are their own centre";
  EXPECT_EQ(same.Center, 2.0);
}

TEST(HybridAnalysis, ChromosomeTextShowsTheNearestMultipleOfTheHaploidSet) {
  struct Case {
    int64_t v;
    const char* text;
    int32_t flag;
  };
  // The value is shown as the nearest multiple of 24 plus or minus the rest: 146 = 144 + 2, and
  // 180 is nearer 192 than 168, so "192-12". 156 lies 12 from both 144 and 168 and is shown from
  // the lower one. flag is the sign of the rest, 0 for an exact multiple.
  const Case cases[] = {{146, "144+2", 1},   {141, "144-3", -1}, {144, "144", 0}, {156, "144+12", 1},
                        {180, "192-12", -1}, {0, "0", 0},        {5, "0+5", 1}};
  for (const Case& c : cases) {
    int32_t flag = 7;
    EXPECT_EQ(ChromosomeText(c.v, 24, flag), c.text) << c.v;
    EXPECT_EQ(flag, c.flag) << c.v;
  }
}

TEST(HybridAnalysis, RatioTakesTheNextEnabledPeakWhenTheControlPeakIsMissing) {
  HybridPlate p;
  p.AddWell(0, {100, 200}, 3);                         // control: 100 / 200
  p.AddWell(1, {110, 200, 300});                       // sample peak 0 enabled
  p.AddWell(2, {120, 200, 300}).Gauss[0]->Ban = true;  // peak 0 banned: next above it, 300
  p.AddWell(3, {130, 200}).Gauss[1]->Ban = true;       // standard banned: no ratio
  p.AddWell(4, {140});                                 // too few peaks
  // Peak 1 is the standard and peak 0 the sample: 100 / 200 = 0.5 and 110 / 200 = 0.55; with peak
  // 0 banned well 2 takes the next enabled peak above it, 300 / 200 = 1.5. Well 3's banned
  // standard and well 4's single peak give ratio 0 but keep their entries.
  const TRatioResult r = Ratio(p.plate, 1, 0, Identity);
  ASSERT_EQ(r.Ratios.size(), 5u) << "one entry per well with data";
  EXPECT_TRUE(Near(r.Ratios[0], 0.5, 1e-12));
  EXPECT_TRUE(Near(r.Ratios[1], 0.55, 1e-12));
  EXPECT_TRUE(Near(r.Ratios[2], 1.5, 1e-12));
  EXPECT_EQ(r.Ratios[3], 0);
  EXPECT_EQ(r.Ratios[4], 0);
  // A point holds row, column and two peak indices: well 2 used peaks 1 and 2, well 3 found no
  // standard (-1) but sample peak 0, and well 4 neither.
  EXPECT_EQ(r.Points[2], (TPloidyPoint{0, 2, 1, 2}));
  EXPECT_EQ(r.Points[3], (TPloidyPoint{0, 3, -1, 0}));
  EXPECT_EQ(r.Points[4], (TPloidyPoint{0, 4, -1, -1}));
  // Only well 0 is a control, so its 0.5 is the control mean.
  EXPECT_TRUE(Near(r.ControlMean, 0.5, 1e-12));
}

TEST(HybridAnalysis, StopsWithAStatusWhenAnInputIsMissing) {
  HybridPlate p;
  p.AddWell(0, {100, 200}, 0);
  p.AddWell(1, {110, 200}, 0);
  THybridInputs in;
  THybridState st;
  // Each missing input stops the run with its own status, checked in order: no plate, no internal
  // standard peak, no control peak, and no well flagged as standard, since both wells carry type
  // bits 0.
  RefreshHybrid(in, nullptr, &p.legend, Identity, st);
  EXPECT_EQ(st.Status, "No Data loaded");
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  EXPECT_EQ(st.Status, "Set Internal Standard please. ");
  in.InternalStandardPeak = 1;
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  EXPECT_EQ(st.Status, "Set Control Peak. ");
  in.ExternalStandardPeak = 0;
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  EXPECT_EQ(st.Status, "Internal Standard not Found. ") << "no well is marked as internal standard";
  EXPECT_TRUE(st.Table.empty());
}

TEST(HybridAnalysis, ControlsCalibratePloidyAndChromosomes) {
  HybridPlate p;
  p.AddWell(0, {100, 200}, 3);
  p.AddWell(1, {100, 200}, 3);
  // 101.667 / 200 = 0.50833, which is 6.1 / 6 of the controls' 0.5, so with PloidyStd 6 this
  // well's ploidy is 6.1.
  p.AddWell(2, {101.66666666666667, 200});  // 6.1 x the controls' ploidy per 6
  p.AddWell(3, {150, 200});
  // Labels the first well, so row 0 shows "ctrl" while A2 has no label and shows its well name.
  p.legend.SetCell(1, 0, "ctrl");
  THybridInputs in;
  in.InternalStandardPeak = 1;
  in.ExternalStandardPeak = 0;
  in.PloidyStd = "6";
  THybridState st;
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  EXPECT_EQ(st.Status, "Status: Ok ");
  ASSERT_EQ(st.Table.size(), 4u);
  EXPECT_EQ(st.Table[0][0], "ctrl");
  EXPECT_EQ(st.Table[1][0], "A2");
  EXPECT_EQ(st.Table[2][1], "200");
  // Column 2 is the sample position rounded, 101.67 to 102; column 3 is the ratio to four places.
  EXPECT_EQ(st.Table[2][2], "102");
  EXPECT_EQ(st.Table[2][3], "0.5083");
  EXPECT_EQ(st.Table[2][5], "0.46") << "ratio x C-value 0.9";
  EXPECT_EQ(st.Table[2][6], "6.1");
  // Well 3's ratio 0.75 gives ploidy 9 and 216 chromosomes, 24 per level, matching 6.1 x 24 =
  // 146.4 here.
  EXPECT_EQ(st.Table[2][7], "144+2") << "rnd(146.4) = 146 chromosomes";
  EXPECT_EQ(st.Table[3][6], "9");
  EXPECT_EQ(st.Table[3][7], "216");
  // Only well 2, at the non-whole level 6.1, is flagged.
  EXPECT_EQ(st.Aneuploids, (std::vector<int32_t>{0, 0, 1, 0}));
  const double mean = (0.5 + 0.5 + 0.508333333 + 0.75) / 4;
  // In this mode HybridMedian holds the mean of all four ratios.
  EXPECT_TRUE(Near(st.HybridMedian, mean, 1e-8));
  EXPECT_EQ(st.MeanLabel, "Mean Ratio = " + FormatRoundedEven(mean, 4));
  EXPECT_EQ(st.ChartYTitle, "Ploidy Level");
  ASSERT_EQ(st.Chart.size(), 4u);
  EXPECT_TRUE(Near(st.Chart[3].second, 9, 1e-12));
  // 2.77 is HybridZValue(0.05) from the first test at two decimals.
  EXPECT_EQ(st.ZLabel, "Z-Value = 2.77");
  // Column 4 is the deviation of the well's ratio from that mean, in percent.
  EXPECT_EQ(st.Table[3][4], FormatRoundedEven((0.75 - mean) / mean * 100, 2) + "%");

  // The high ratio lies beyond the limit: red Ratio and CV cells, normal weight; the others bold.
  p.plate.Well(0, 3)->Gauss[0]->SetPosition(300);
  in.PValue = 0.5;
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  // The arguments are row and column: the out-of-limit ratio cell in row 3 is filled red and not
  // bold, while row 0's cell is bold and unfilled.
  const THybridCellStyle high = HybridCellStyle(st, 3, 3);
  EXPECT_TRUE(high.Filled);
  EXPECT_EQ(high.Background, 0xFFFF0000u);
  EXPECT_FALSE(high.Bold);
  EXPECT_TRUE(HybridCellStyle(st, 0, 3).Bold);
  EXPECT_FALSE(HybridCellStyle(st, 0, 3).Filled);
}

TEST(HybridAnalysis, WithoutControlsTheCentreIsAutodetected) {
  HybridPlate p;
  const double ratios[] = {1.00, 1.01, 0.99, 1.02, 1.50};
  // Sample peaks at 100 x ratio over a standard at 100 reproduce the RobustCenter data, so the
  // autodetected centre is 1.005.
  for (int c = 0; c < 5; ++c) p.AddWell(c, {100 * ratios[c], 100});
  THybridInputs in;
  in.InternalStandardPeak = 1;
  in.ExternalStandardPeak = 0;
  in.PloidyStd = "";
  THybridState st;
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  EXPECT_EQ(st.Status, "Status: Ok No Controls defined. Trying autodetection.  Control autodetected.");
  EXPECT_EQ(st.ChartYTitle, "C-Value") << "no ploidy level: k = 0";
  EXPECT_EQ(st.Table[0][6], "") << "no level known: no number that looks like one";
  EXPECT_EQ(st.PloidyStdSource, kPloidyStdUnknown);
  // Without a level the chart shows C-values: 1.50 x 0.9 = 1.35 for well 4.
  EXPECT_EQ(st.Table[4][5], "1.35");
  EXPECT_TRUE(Near(st.Chart[4].second, 1.35, 1e-12));

  in.PloidyStd = "6";
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  // k = 6 / 1.005, so well 0's ratio 1.0 gives 5.97.
  EXPECT_EQ(st.Table[0][6], FormatRoundedEven(1.0 * 6 / 1.005, 2)) << "k = ploidy / robust centre";

  // In aneuploidy-test mode HybridMedian is the robust centre and the label names control ratios.
  in.Mode = hmAneuploidyTest;
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  EXPECT_TRUE(Near(st.HybridMedian, 1.005, 1e-12));
  EXPECT_EQ(st.MeanLabel, "Mean Control Ratio = 1.005");

  in.CValue = "x";
  // An unreadable C-value throws EConvertError instead of setting a status.
  EXPECT_THROW(RefreshHybrid(in, &p.plate, &p.legend, Identity, st), EConvertError);
}

// The standard's level is never assumed: given, or the level called for the control wells; a well
// without a ratio is listed as "no data" or "failed", never as numbers.
TEST(HybridAnalysis, TheStandardsLevelComesFromTheControlsAndWellsWithoutRatioAreNamed) {
  HybridPlate p;
  TWell& c1 = p.AddWell(0, {100, 400}, 3);
  TWell& c2 = p.AddWell(1, {100, 400}, 3);
  p.AddWell(2, {200, 400});
  p.AddWell(3, {100, 400});
  p.AddWell(4, {100});  // the sample peak is missing: failed
  p.AddWell(5, {});  // a few noise events, no peak: no data
  // Both controls carry level 2, which the run takes as the standard's level when PloidyStd is
  // empty.
  c1.PloidyNumber = c2.PloidyNumber = 2;
  THybridInputs in;
  in.InternalStandardPeak = 1;
  in.ExternalStandardPeak = 0;
  THybridState st;
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  EXPECT_EQ(st.PloidyStdSource, kPloidyStdControls);
  EXPECT_EQ(st.PloidyStdUsed, 2);
  ASSERT_EQ(st.Table.size(), 6u);
  EXPECT_EQ(st.Table[0][6], "2") << "the controls are diploid";
  // Controls at 100 / 400 = 0.25 are level 2, so well 2's 200 / 400 = 0.5 is level 4.
  EXPECT_EQ(st.Table[2][6], "4");
  for (const size_t row : {size_t(4), size_t(5)}) {
    // The ratio column names the reason, and the remaining listed columns stay empty.
    EXPECT_EQ(st.Table[row][3], row == 4 ? kHybridFailed : kHybridNoData);
    for (const size_t col : {1, 2, 4, 5, 6, 7}) EXPECT_EQ(st.Table[row][col], "") << row << "," << col;
  }
  in.PloidyStd = "4";  // given: it holds over the controls
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  EXPECT_EQ(st.PloidyStdSource, kPloidyStdGiven);
  EXPECT_EQ(st.Table[0][6], "4");
}

TEST(HybridAnalysis, TwoRatiosRunAndOneStops) {
  HybridPlate p;
  p.AddWell(0, {100, 200}, 3);
  p.AddWell(1, {100, 200});
  THybridInputs in;
  in.InternalStandardPeak = 1;
  in.ExternalStandardPeak = 0;
  THybridState st;
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  EXPECT_EQ(st.Table.size(), 2u);
  // Two equal ratios of 0.5 give a standard deviation of 0.
  EXPECT_EQ(st.HybridStdDev, 0);
  p.plate.Well(0, 1)->Gauss[0]->Ban = true;
  p.plate.Well(0, 1)->Gauss.Delete(0);
  // With the sample well's only other peak removed, one ratio is too few: Table is emptied, while
  // HybridRatios still has one entry per well.
  RefreshHybrid(in, &p.plate, &p.legend, Identity, st);
  EXPECT_TRUE(st.Table.empty());
  EXPECT_EQ(st.HybridRatios.size(), 2u);
}

}  // namespace
}  // namespace quorix
