/*
 * Checks the ploidy band tables and their helpers: ranges built from a reference and a spread,
 * their conversion to another scale, the level palette, choosing the diploid peak by digits in
 * names, the ranges text grid and strict number parsing.
 */
#include "ploidy/ploidy_levels.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

TEST(PloidyLevels, TableRangesTouchAndOnlyTheFirstUsesTheLowerPercentage) {
  // With reference 10 and spread 0.2 each high is its mean·1.2 and each later low is the previous
  // high, so only band 0 takes its low from the spread, 5·0.8 = 4.
  const TPloidyRanges r = TableRangesLinear(10, 0.2);
  const double low[] = {4, 6, 12, 18, 24, 36, 48, 72, 96, 144, 192};
  const double mean[] = {5, 10, 15, 20, 30, 40, 60, 80, 120, 160, 320};
  const double high[] = {6, 12, 18, 24, 36, 48, 72, 96, 144, 192, 384};
  for (size_t i = 0; i < kPloidyBandCount; ++i) {
    EXPECT_TRUE(Near(r[i].x1, low[i], 1e-12)) << i;
    EXPECT_TRUE(Near(r[i].c, mean[i], 1e-12)) << i;
    EXPECT_TRUE(Near(r[i].x2, high[i], 1e-12)) << i;
    EXPECT_EQ(r[i].Number, PloidyLevels[i]);
  }
}

TEST(PloidyLevels, ConvertRangesKeepsTheLevels) {
  const TPloidyRanges r = ConvertRanges(TableRangesLinear(10, 0.2), [](double x) { return std::log10(x); });
  EXPECT_TRUE(Near(r[1].c, 1, 1e-12));
  EXPECT_TRUE(Near(r[10].x2, std::log10(384.0), 1e-12));
  EXPECT_EQ(r[10].Number, 64);
}

TEST(PloidyLevels, PaletteWrapsBothWays) {
  // The palette repeats every 28 levels: 29 gives level 1's colour, 0 gives level 28's, and
  // negative levels wrap too.
  const std::pair<int32_t, TColor32> cases[] = {
      {1, 0xFFFFFFFF},  {2, 0xFFFFFF00}, {3, 0xFF0DBCFF},  {28, 0xFFFF5454},
      {29, 0xFFFFFFFF}, {0, 0xFFFF5454}, {-1, 0xFF550055}, {64, 0xFF0000B0},
  };
  for (auto [level, colour] : cases) EXPECT_EQ(PloidyColor(level), colour) << "level " << level;
}

TEST(PloidyLevels, DefaultDiploidPeakNumberPicksTheFirstNameWithThatDigitRun) {
  // The text is matched against the first digit run of each name: "2" hits "C2" before "G2", "12"
  // hits "S12x3", "02" reads as 2, and padded or blank text matches nothing.
  const std::vector<std::string> names = {"G1", "S12x3", "C2", "G2"};
  const std::pair<const char*, int32_t> cases[] = {
      {"2", 2}, {"12", 1},  {"1", 0},  {" 2", -1}, {"2 ", -1},
      {"", -1}, {"  ", -1}, {"x", -1}, {"7", -1},  {"02", 2},
  };
  for (auto [text, index] : cases)
    EXPECT_EQ(DefaultDiploidPeakIndex(text, names), index) << "'" << text << "'";
  EXPECT_EQ(DefaultDiploidPeakIndex("0", {"Peak", "G0"}), 0) << "a name without digits counts as 0";
  EXPECT_EQ(FirstDigitRun("ab12c34"), 12);
}

TEST(PloidyLevels, RangesGridShowsTwoDecimalsAndLeavesEmptyLevelsBlank) {
  TPloidyRanges r{};
  // The 2.125 shows rounded half away from zero as 2.13 and 3.0 loses its zeros, while a band
  // numbered 0 leaves its title and cells blank.
  r[0] = {1.005, 2.125, 3.0, 2};
  r[1] = {4, 5, 6, 0};
  const TRangesGrid g = ShowRanges(r);
  EXPECT_EQ(g.Titles[0], "C2");
  EXPECT_EQ(g.Cells[0][0], "2.13") << "halves away from zero";
  EXPECT_EQ(g.Cells[2][0], "3");
  EXPECT_EQ(g.Titles[1], "");
  EXPECT_EQ(g.Cells[0][1], "");
  EXPECT_EQ(FormatRoundedEven(2.125, 2), "2.12");
  EXPECT_EQ(FormatRoundedEven(0.125, 2), "0.12");
}

TEST(PloidyLevels, StrToFloatRefusesText) {
  // Surrounding spaces pass, but a letter O in place of a zero, or an empty string, throws.
  EXPECT_EQ(StrToFloat(" 12.5 "), 12.5);
  EXPECT_THROW(StrToFloat("1O"), EConvertError);
  EXPECT_THROW(StrToFloat(""), EConvertError);
}

}  // namespace
}  // namespace quorix
