/*
 * Checks the hybrid report's layout and the helpers that feed it. Tests on the shared standards
 * plate build the report into a TPageFlow on an A4 page and render it onto RecordingPages at 600
 * dpi, so every recorded position is inches times 600. The recorded texts, line colours and image
 * bounds of each page are then compared with what ReportSummaryRows and ReportCellText give. Other
 * tests cover an empty TVare, a plate without a hybrid analysis, and ReportCellStyle and
 * ReportCellText on a hand-built THybridState.
 */
#include "report/hybrid_report.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "chart/vp_bitmap.h"
#include "plate_events/plate_data.h"
#include "ploidy/ploidy_levels.h"
#include "recording_pages.h"
#include "report/standards_plate.h"

namespace quorix {
namespace {

using test::RecordingPages;
using test::TempDir;
using Op = TRecordingCanvas::Op;

// An A4 page at 600 pixels per inch.
constexpr double kDpi = 600, kPageW = 8.27, kPageH = 11.69;

class HybridReport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::StandardsPlate().ok) GTEST_SKIP() << "the plate with standards could not be set up";
    // A raw pointer into the shared plate: every test in the program sees the same TVare, so a
    // test that changes it must restore it.
    vare_ = test::StandardsPlate().vare.get();
  }
  static RecordingPages Render(const TVare& v) {
    TPageFlow flow;
    flow.PageDims = {kPageW, kPageH};
    BuildHybridReport(flow, v, NewRasterBitmap);
    // The canvas size in pixels is the page size in inches times kDpi, the same resolution passed
    // to Render; for example, 8.27 × 600 ≈ 4962 px wide.
    RecordingPages pages(kPageW * kDpi, kPageH * kDpi, kDpi);
    flow.Render(pages, {kDpi, kDpi});
    return pages;
  }
  TVare* vare_ = nullptr;
};

TEST_F(HybridReport, PrintsTitleSummaryAndEveryRatioInOrder) {
  const TVare& v = *vare_;
  const THybridState& st = v.Hybrid();
  // Table rows and ratios are paired by index, so the ratio count used for the page count below is
  // also the row count.
  ASSERT_EQ(st.Table.size(), st.HybridRatios.size());
  const RecordingPages pages = Render(v);

  std::vector<std::string> expected = {"Report for : " + v.Data()->GetShortName()};
  // An empty label or value draws no text, so only the non-empty parts are expected.
  for (const auto& [label, value] : ReportSummaryRows(v)) {
    if (!label.empty()) expected.push_back(label);
    if (!value.empty()) expected.push_back(value);
  }
  expected.insert(expected.end(), kReportColumns.begin(), kReportColumns.end());
  // Each row: the well, then the ploidy table's texts.
  for (int32_t r = 0; r < int32_t(st.Table.size()); ++r)
    for (int32_t c = 0; c < int32_t(kReportColumns.size()); ++c)
      if (const std::string cell = ReportCellText(st, r, c); !cell.empty()) expected.push_back(cell);
  ASSERT_FALSE(st.Points.empty());
  // WellName takes the column first: the first point's c and r name the well of row 0.
  EXPECT_EQ(ReportCellText(st, 0, 0), TPlateGrid::WellName(st.Points[0].c, st.Points[0].r));

  // The texts of all pages without the repeated header rows and the page numbers.
  std::vector<std::string> printed;
  int32_t headers = 0, footers = 0;
  for (int32_t p = 0; p < pages.PageCount(); ++p) {
    const auto texts = pages.Page(size_t(p)).Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "- " + std::to_string(p + 1) + " -");
    ++footers;
    size_t i = 0;
    if (p > 0) {
      ASSERT_GE(texts.size(), kReportColumns.size() + 1);
      for (const char* h : kReportColumns) EXPECT_EQ(texts[i++], h) << "header repeated on page " << p + 1;
      ++headers;
    }
    // Starting at i skips the repeated header on later pages, and end minus one drops the page
    // number, so printed holds only the flowing content.
    printed.insert(printed.end(), texts.begin() + long(i), texts.end() - 1);
  }
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(headers, pages.PageCount() - 1);
  EXPECT_EQ(footers, pages.PageCount());
  // 18 rows of 0.4 in fit under the title, summary and header of the first page (from 4.0 in to
  // 11.69 - 0.36 in), 27 on every later page.
  const int32_t rows = int32_t(st.HybridRatios.size());
  // For example, 96 rows give 1 + (96 - 18 + 26) / 27 = 1 + 104 / 27 = 4 pages, since 18 + 3 × 27
  // = 99 rows fit.
  EXPECT_EQ(pages.PageCount(), 1 + (rows - 18 + 26) / 27);

  // One histogram per row: the wells' histogram colour appears on every page, in the column that
  // starts 1.05 / 7.25 of the width right of the margin (after the well and the sample).
  const double histLeft = (0.2 + 7.87 * 1.05 / 7.25) * kDpi, histRight = (0.2 + 7.87 * 2.45 / 7.25) * kDpi;
  for (int32_t p = 0; p < pages.PageCount(); ++p) {
    int32_t green = 0;
    for (const auto* c : pages.Page(size_t(p)).CallsOf(Op::Line))
      if (c->pen.color == kHistoGreen) {
        ++green;
        EXPECT_GE(c->pts[0].x, histLeft);
        EXPECT_LE(c->pts[0].x, histRight);
      }
    // More than 100 green lines on each page shows that the rows' histograms were drawn there, not
    // just a stray line.
    EXPECT_GT(green, 100) << "page " << p + 1;
  }
  // The chart of the summary is an image over the left half under the title.
  const auto images = pages.Page(0).CallsOf(Op::Image);
  ASSERT_EQ(images.size(), 1u);
  // The band from 0.7 in to 3.7 in, inset by 0.05 in at each end, gives 450 px to 2190 px at 600
  // dpi.
  EXPECT_NEAR(images[0]->pts[0].y, (0.7 + 0.05) * kDpi, 1e-6);
  EXPECT_NEAR(images[0]->pts[1].y, (3.7 - 0.05) * kDpi, 1e-6);
  EXPECT_GT(images[0]->imageW, 500);
}

TEST_F(HybridReport, SummaryShowsTheSettingsAndResults) {
  const TVare& v = *vare_;
  const THybridState& st = v.Hybrid();
  const TReportSummary s = ReportSummaryRows(v);
  EXPECT_EQ(s[0], (std::pair<std::string, std::string>{"Internal Standard Peak", "C16"}));
  EXPECT_EQ(s[1], (std::pair<std::string, std::string>{"Sample Standard Peak", "C2"}));
  EXPECT_EQ(s[2], (std::pair<std::string, std::string>{"Haploid Set", "24 chromosomes"}));
  EXPECT_EQ(s[3], (std::pair<std::string, std::string>{"DNA amount (C-Value)", "0.9 pG"}));
  EXPECT_EQ(s[4], (std::pair<std::string, std::string>{"Sample Ploidy Level", "2 (given)"}));
  EXPECT_EQ(s[5].first, "Mean Ratio");
  EXPECT_EQ(s[5].second, FormatRoundedEven(st.HybridMedian, 4));
  EXPECT_EQ(s[6].first, "Coefficient of variation");
  EXPECT_EQ(s[6].second, FormatRoundedEven(st.HybridStdDev / st.HybridMedian * 100, 2) + "%");
  EXPECT_EQ(s[7], (std::pair<std::string, std::string>{"P-Value", "0.05 (Z-Value = 2.77)"}));
  // Samples of the standards: ratio of the 2C peak (channel 90) to the standard (800).
  EXPECT_NEAR(st.HybridRatios[0], 90.0 / 800, 0.01);
}

TEST_F(HybridReport, ANameWiderThanItsCellIsSetSmallerNotCut) {
  TVare& v = *vare_;
  const std::string saved = v.LegendTable->GetCell(1, 0);
  const std::string name = "Hybrid seedling 2024-117, tray 4";
  v.LegendTable->SetCell(1, 0, name);
  v.RefreshHybrid();
  ASSERT_EQ(v.Hybrid().Table[0][0], name);
  const RecordingPages pages = Render(v);
  // Restored before any assertion can end the test, so later tests see the original name and a
  // refreshed table.
  v.LegendTable->SetCell(1, 0, saved);
  v.RefreshHybrid();
  const TRecordingCanvas::Call* named = nullptr;
  const TRecordingCanvas::Call* ratio = nullptr;
  for (const auto* c : pages.Page(0).CallsOf(Op::Text)) {
    if (c->text == name) named = c;
    // Only the first text equal to row 0's ratio is kept, since other rows may print the same
    // value.
    if (!ratio && c->text == v.Hybrid().Table[0][3]) ratio = c;
  }
  ASSERT_NE(named, nullptr);
  ASSERT_NE(ratio, nullptr);
  // Both texts are in the same row, so a smaller font than the ratio's shows the name was shrunk
  // rather than cut.
  EXPECT_LT(named->font.sizePt, ratio->font.sizePt);
  // The recording canvas measures 0.6 em a character: the name now fits the "Sample" column.
  const double cell = 7.87 * 0.6 / 7.25 * kDpi - 2 * 0.01 * kDpi;
  EXPECT_LE(0.6 * named->font.sizePt * kDpi / 72 * double(name.size()), cell + 1e-6);
}

TEST(HybridReportWithoutPlate, ShowsHelloWorldTheOptionsAndAnEmptyTable) {
  TVare v(nullptr, false);
  TPageFlow flow;
  // A Letter page at 96 dpi, unlike the A4 page at 600 dpi used by Render.
  flow.PageDims = {8.5, 11};
  BuildHybridReport(flow, v, NewRasterBitmap);
  RecordingPages pages(8.5 * 96, 11 * 96, 96);
  flow.Render(pages, {96, 96});
  ASSERT_EQ(pages.PageCount(), 1);
  // Without a plate the expected texts show no coefficient of variation row, a ploidy level of
  // "not given", a mean ratio of "0" and a Z-value with no number.
  std::vector<std::string> expected = {"Hello World",
                                       "Internal Standard Peak",
                                       "Sample Standard Peak",
                                       "Haploid Set",
                                       "24 chromosomes",
                                       "DNA amount (C-Value)",
                                       "0.9 pG",
                                       "Sample Ploidy Level",
                                       "not given",
                                       "Mean Ratio",
                                       "0",
                                       "P-Value",
                                       "0.05 (Z-Value)"};
  expected.insert(expected.end(), kReportColumns.begin(), kReportColumns.end());
  expected.push_back("- 1 -");
  EXPECT_EQ(pages.Page(0).Texts(), expected);
  EXPECT_EQ(HybridReportProblem(v), "no plate is loaded");
}

TEST_F(HybridReport, APlateWithoutHybridAnalysisIsNamedAsSuch) {
  EXPECT_EQ(HybridReportProblem(*vare_), "");
  TempDir bare;  // a plate without a current project
  test::WriteStandardsPlate(bare.path(), 96, 500, 3);
  TVare v(nullptr, false);
  v.LoadContext.DecodedWellsWithoutMap = true;
  v.OpenPlate(bare.path(), true);
  TErrorList::TakeAll();
  ASSERT_TRUE(v.DataLoaded());
  EXPECT_EQ(HybridReportProblem(v), "the plate has no hybrid analysis: Set Internal Standard please.");
  // Choosing the standard peaks changes the reason, but the report is still refused while no well
  // is marked as internal standard.
  v.Options.RangeReference = "90";
  v.CreatePeaksFromTable();
  v.Options.Hybrid.InternalStandardPeak = test::PeakIndex(v, "C16");
  v.Options.Hybrid.ExternalStandardPeak = test::PeakIndex(v, "C2");
  v.RefreshHybrid();
  EXPECT_EQ(HybridReportProblem(v), "the plate has no hybrid analysis: Internal Standard not Found.")
      << "no well is marked as internal standard";
}

TEST(HybridReportCells, ColoursFollowTheModeAndTheThreshold) {
  THybridState st;
  st.HybridRatios = {1.0, 1.5, 0.5, 1.2, 0};
  st.HybridMedian = 1.0;
  st.HybridStdDev = 0.1;
  // The limit 0.277 is HybridMaxDev × HybridStdDev = 2.7718 × 0.1 around the median 1.0: ratios
  // 1.5 and 0.5 lie 0.5 away and are coloured, while 1.2 lies 0.2 away and is not.
  st.HybridMaxDev = 2.7718;  // limit 0.277
  // In aneuploidy mode the cases expect rows 1 and 3, marked 1 and -1, to be filled in columns 1
  // and 9 but not in column 5. Row 0 (mark 0) and row 4 (ratio 0) are expected to stay unfilled.
  st.Aneuploids = {0, 1, 0, -1, 1};
  struct Case {
    THybridMode mode;
    int32_t row, col;
    bool filled;
    TColor32 background, text;
  };
  const Case cases[] = {
      {hmInterspecificHybrids, 0, 5, false, 0xFFFFFFFF, 0xFF000000},
      {hmInterspecificHybrids, 1, 5, true, 0xFFFF0000, 0xFF000000},  // above: red
      {hmInterspecificHybrids, 1, 6, true, 0xFFFF0000, 0xFF000000},
      {hmInterspecificHybrids, 1, 4, false, 0xFFFFFFFF, 0xFF000000},  // only "Ratio" and "CV"
      {hmInterspecificHybrids, 2, 6, true, 0xFF0000FF, 0xFFFFFFFF},   // below: blue, white text
      {hmInterspecificHybrids, 3, 5, false, 0xFFFFFFFF, 0xFF000000},  // within the limit
      {hmInterspecificHybrids, 4, 5, false, 0xFFFFFFFF, 0xFF000000},  // no ratio: never a colour
      {hmInterspecificHybrids, 9, 5, false, 0xFFFFFFFF, 0xFF000000},  // no such ratio
      {hmAneuploidyTest, 1, 1, true, 0xFFFFFF00, 0xFFFF0000},
      {hmAneuploidyTest, 3, 9, true, 0xFFFFFF00, 0xFFFF0000},
      {hmAneuploidyTest, 1, 5, false, 0xFFFFFFFF, 0xFF000000},
      {hmAneuploidyTest, 0, 1, false, 0xFFFFFFFF, 0xFF000000},
      {hmAneuploidyTest, 4, 1, false, 0xFFFFFFFF, 0xFF000000},
  };
  for (const Case& c : cases) {
    st.Mode = c.mode;
    const TReportCellStyle s = ReportCellStyle(st, c.row, c.col);
    EXPECT_EQ(s.Filled, c.filled) << c.mode << " row " << c.row << " col " << c.col;
    // The background matters only for a filled cell, so it is compared only then; the text colour
    // is checked in every case.
    if (s.Filled) {
      EXPECT_EQ(s.Background, c.background) << c.mode << " row " << c.row << " col " << c.col;
    }
    EXPECT_EQ(s.Text, c.text) << c.mode << " row " << c.row << " col " << c.col;
  }
  // In this one-row table, column 0 comes from Points and column 2 is the histogram. Column 1 and
  // each column c from 3 on read table entry c - 2, so column 9 gives entry 7, "43+5".
  st.Table = {{"seedling", "100", "90", "0.9", "1%", "0.81", "1.8", "43+5"}};
  st.Points = {{1, 2, 0, 1}};
  EXPECT_EQ(ReportCellText(st, 0, 0), "B3") << "the well: row 1, column 2";
  EXPECT_EQ(ReportCellText(st, 0, 1), "seedling");
  EXPECT_EQ(ReportCellText(st, 0, 2), "") << "the histogram column has no text";
  EXPECT_EQ(ReportCellText(st, 0, 3), "100");
  EXPECT_EQ(ReportCellText(st, 0, 9), "43+5");
  EXPECT_EQ(ReportCellText(st, 1, 3), "") << "a ratio kept from an earlier run has no table row";
}

}  // namespace
}  // namespace quorix
