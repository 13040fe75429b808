#include "report/wells_grid_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "gates/multi_band_gate.h"
#include "plate_analysis/vare_views.h"
#include "plate_events/plate_data.h"
#include "plate_layout/grid_cell.h"
#include "ploidy/ploidy_levels.h"
#include "ploidy/well_qc.h"
#include "recording_pages.h"
#include "report/standards_plate.h"

namespace quorix {
namespace {

using test::Near;
using test::RecordingPages;
using test::TempDir;
using Op = TRecordingCanvas::Op;

// The print's look of a cell: black text in the print font.
TWellsGridCellLook Look(const TFontSpec& font, double unit = 1) {
  TWellsGridCellLook look;
  look.Font = font;
  look.Unit = unit;
  return look;
}

// An A4 page at 600 pixels per inch; the canvas takes fonts at that resolution too.
constexpr double kW = 4961, kH = 7016, kDpi = 600;

class WellsGridPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::StandardsPlate().ok) GTEST_SKIP() << "the plate with standards could not be set up";
    vare_ = test::StandardsPlate().vare.get();
    truth_ = &test::StandardsPlate().truth;
  }
  int32_t WellsWithData() const {
    int32_t n = 0;
    for (int32_t r = 0; r < vare_->Plate->RowCount(); ++r)
      for (int32_t c = 0; c < vare_->Plate->ColCount(); ++c) n += vare_->Plate->HasHisto(r, c);
    return n;
  }
  TVare* vare_ = nullptr;
  const std::vector<TSimWell>* truth_ = nullptr;
};

TEST_F(WellsGridPrint, EveryPageCarriesNameNumberAndHeaderThenThePlateLineAndEveryWell) {
  TVare& v = *vare_;
  // A well with two flags, so the QC column has something to show.
  TWell& flagged = *v.Plate->Well(truth_->front().Row, truth_->front().Col);
  const uint32_t savedQc = flagged.QcFlags;
  flagged.QcFlags = qcLowNuclei | qcHighCV;
  // Narrow columns: the grid keeps its font and row height (g = 1).
  TWellsGridPrint print(v, std::vector<double>(v.WellColumns().size(), 10));
  RecordingPages pages(kW, kH, kDpi);
  print.Render(pages, {kDpi, kDpi});
  const std::string counts = v.Grid1GetValue(int32_t(v.WellColumns().size()) - 1, 0);
  flagged.QcFlags = savedQc;
  EXPECT_EQ(print.LinesPrinted(), WellsWithData());
  ASSERT_GE(pages.PageCount(), 4);
  EXPECT_EQ(print.PagesPrinted(), pages.PageCount());

  // The print's column order: the well, its QC flags, then the rest as in the grid.
  const auto& titles = v.WellColumns();
  const int32_t qc = int32_t(titles.size()) - 1;
  ASSERT_EQ(titles.back(), "QC");
  std::vector<int32_t> order{0, qc};
  for (int32_t c = 1; c < qc; ++c) order.push_back(c);
  ASSERT_EQ(print.Columns(), order);
  std::vector<std::string> header;
  for (int32_t c : order) header.push_back(titles[size_t(c)]);

  for (int32_t p = 0; p < pages.PageCount(); ++p) {
    const auto texts = pages.Page(size_t(p)).Texts();
    ASSERT_GE(texts.size(), 2 + header.size());
    EXPECT_EQ(texts[0], v.Data()->GetShortName()) << "the plate's name opens page " << p + 1;
    EXPECT_EQ(texts[1], "Page " + std::to_string(p + 1) + " of " + std::to_string(pages.PageCount()));
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.begin() + 2 + long(header.size())), header)
        << "header of page " << p + 1;
  }
  // Page 1's first line is the plate's: "TOT" and the plate's QC counts in the QC position.
  const auto first = pages.Page(0).CallsOf(Op::Text);
  const auto tot = std::find_if(first.begin(), first.end(), [](const auto* c) { return c->text == "TOT"; });
  ASSERT_NE(tot, first.end());
  ASSERT_NE(counts.find("low nuclei"), std::string::npos) << counts;
  const auto totQc =
      std::find_if(first.begin(), first.end(), [&](const auto* c) { return c->text == counts; });
  ASSERT_NE(totQc, first.end());
  EXPECT_EQ((*totQc)->pts[0].y, (*tot)->pts[0].y) << "on the plate's line";
  EXPECT_GE((*totQc)->pts[0].x, print.Edges()[1]);
  EXPECT_LT((*totQc)->pts[0].x, print.Edges()[2]);

  // The wells in grid order: each line starts with the well's name (A1, A2, ...); the flagged
  // well's flags stand beside its name.
  std::vector<std::string> names;
  std::vector<const TRecordingCanvas::Call*> flags;
  for (int32_t p = 0; p < pages.PageCount(); ++p)
    for (const auto* c : pages.Page(size_t(p)).CallsOf(Op::Text)) {
      if (c->text.size() >= 2 && c->text.size() <= 3 && c->text[0] >= 'A' && c->text[0] <= 'H' &&
          c->pts[0].x < print.Edges()[1])
        names.push_back(c->text);
      if (c->text == "low nuclei, high CV") flags.push_back(c);
    }
  ASSERT_EQ(names.size(), size_t(WellsWithData()));
  EXPECT_EQ(names.front(), "A1");
  EXPECT_EQ(names[12], "B1");
  ASSERT_FALSE(flags.empty());
  for (const auto* f : flags) {
    EXPECT_GE(f->pts[0].x, print.Edges()[1]);
    EXPECT_LT(f->pts[0].x, print.Edges()[2]);
  }

  // 25 lines of the page's height less the margins and header: 23 on every page under the name
  // line, the first of page 1 the plate's.
  ASSERT_EQ(print.Scale(), 1);
  EXPECT_TRUE(Near(print.RowHeight(), (kH - 3 * 1.2 * kH / 88 - std::nearbyint(2 * kH * 3 / 88)) / 25, 1e-9));
  std::vector<int32_t> lines;
  for (int32_t p = 0; p < pages.PageCount(); ++p) {
    int32_t boxes = 0;  // four lines per cell
    for (const auto* c : pages.Page(size_t(p)).CallsOf(Op::Line)) boxes += c->pen.color == kTableBlack;
    lines.push_back(boxes / 4 / int32_t(titles.size()) - 1);  // less the header
  }
  for (size_t p = 0; p + 1 < lines.size(); ++p) EXPECT_EQ(lines[p], 23) << "page " << p + 1;
  EXPECT_EQ(23 * (pages.PageCount() - 1) + lines.back(), WellsWithData() + 1);

  // The levels (position 3) are printed bold and larger than the cell text, in every line.
  int32_t levels = 0;
  for (const auto* c : first)
    if (c->pts[0].x >= print.Edges()[3] && c->pts[0].x < print.Edges()[4] && c->pts[0].y > (*tot)->pts[0].y &&
        !c->text.empty() && std::isdigit(static_cast<unsigned char>(c->text[0]))) {
      ++levels;
      EXPECT_TRUE(c->font.bold) << c->text;
      EXPECT_GT(c->font.sizePt, 1.5 * (*tot)->font.sizePt) << c->text;
    }
  EXPECT_EQ(levels, 22) << "one level on each well line of page 1";
}

TEST_F(WellsGridPrint, ColumnsKeepTheirScreenProportionsAndShrinkWithTheFontWhenTooWide) {
  TVare& v = *vare_;
  const size_t n = v.WellColumns().size();
  const double l = kW / 17, m = kW * 3 / 68;
  // The canvas estimates text 1.2 em high: k = (H / 88) / (9 pt at 96 per inch = 12 px).
  const double k = (kH / 88) / 12;
  struct Case {
    const char* what;
    double width;  // every column, screen pixels
    double g;
  };
  const Case cases[] = {
      {"narrow columns keep their size", 10, 1},
      {"wide columns shrink to the printable width", 200, (kW - l - m) / (n * std::nearbyint(k * 200))},
  };
  for (const Case& c : cases) {
    TWellsGridPrint print(v, std::vector<double>(n, c.width));
    RecordingPages pages(kW, kH, kDpi);
    print.Render(pages, {kDpi, kDpi});
    EXPECT_TRUE(Near(print.Scale(), c.g, 1e-12)) << c.what;
    ASSERT_EQ(print.Edges().size(), n + 1);
    EXPECT_TRUE(Near(print.Edges()[1] - print.Edges()[0], c.g * std::nearbyint(k * c.width), 1e-9)) << c.what;
    if (c.g < 1) {
      EXPECT_TRUE(Near(print.Edges().back(), kW - m, 1e-12)) << c.what;
    }
    // The font follows: H / 88 pixels times g, which a 600-per-inch canvas takes as points x 72 / 600.
    const auto texts = pages.Page(0).CallsOf(Op::Text);
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(Near(texts[0]->font.sizePt, c.g * kH / 88 * 72 / kDpi, 1e-12)) << c.what;
  }
}

TEST_F(WellsGridPrint, CellsShowPloidyStandardsAndStatisticBackgrounds) {
  TVare& v = *vare_;
  const TSimWell* control = nullptr;
  for (const TSimWell& w : *truth_)
    if (v.Plate->Well(w.Row, w.Col)->WellType.Bits() == 3) {
      control = &w;
      break;
    }
  ASSERT_NE(control, nullptr);
  const int32_t n = v.Plate->GetPlateType() == pt96 ? 12 : 24;
  const int32_t row = control->Row * n + control->Col + 1;
  const TWell& well = *v.Plate->Well(control->Row, control->Col);
  const TFontSpec font = WellsGridScreenFont();
  TRecordingCanvas canvas(1000, 1000, 96);

  PaintWellsGridCell(canvas, {0, 0, 100, 60}, v, 2, row, Look(font));
  const auto fills = canvas.CallsOf(Op::FillRect);
  ASSERT_EQ(fills.size(), 2u) << "the background, then the level's colour";
  EXPECT_EQ(fills[1]->color, PloidyColor(well.PloidyNumber) | 0xFF000000u);
  EXPECT_EQ(canvas.Texts(),
            (std::vector<std::string>{std::to_string(well.PloidyNumber), "Internal STD", "Control"}));

  // With a level font (the print) the level stands in it, the labels keep the cell's font.
  TWellsGridCellLook large = Look(font);
  large.LevelFont = font;
  large.LevelFont->sizePt = 2 * font.sizePt;
  large.LevelFont->bold = true;
  canvas.Clear();
  PaintWellsGridCell(canvas, {0, 0, 200, 60}, v, 2, row, large);
  const auto texts = canvas.CallsOf(Op::Text);
  ASSERT_EQ(canvas.Texts(),
            (std::vector<std::string>{std::to_string(well.PloidyNumber), "Internal STD", "Control"}));
  EXPECT_EQ(texts[0]->font.sizePt, 2 * font.sizePt);
  EXPECT_TRUE(texts[0]->font.bold);
  EXPECT_EQ(texts[1]->font.sizePt, font.sizePt);
  EXPECT_FALSE(texts[1]->font.bold);

  canvas.Clear();
  PaintWellsGridCell(canvas, {0, 0, 100, 60}, v, 3, row, Look(font));
  EXPECT_FALSE(canvas.CallsOf(Op::Line).empty()) << "the histogram";

  // With all ten statistics of every band, statistics 1-10 have the light background, 11-20 the
  // darker one; a band without a peak in the well is grey.
  const std::vector<int32_t> chosen = v.MainGate->StatPars;
  v.MainGate->StatSelect({});
  v.UpdateWellColumns();
  auto background = [&](int32_t col) {  // the fill colours, in order
    canvas.Clear();
    PaintWellsGridCell(canvas, {0, 0, 100, 60}, v, col, row, Look(font));
    std::vector<TColor32> colours;
    for (const auto* f : canvas.CallsOf(Op::FillRect)) colours.push_back(f->color);
    return colours;
  };
  const int32_t c16 = test::PeakIndex(v, "C16");
  ASSERT_GE(c16, 0);
  const auto light = background(5), dark = background(15);
  ASSERT_FALSE(light.empty());
  ASSERT_FALSE(dark.empty());
  EXPECT_EQ(light[0], 0xFFF0F0F0u);
  EXPECT_EQ(dark[0], 0xFFE8E8E8u);
  bool missingIsGrey = false;
  for (int32_t b = 0; b < v.MainGate->GetCount(); ++b) {
    const int32_t col = 5 + b * 10;
    const bool exists = v.MainGate->PeakExists(control->Col, control->Row, col - 4);
    const auto f = background(col);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back() == 0xFFC0C0C0u, !exists) << "band " << b;
    missingIsGrey = missingIsGrey || !exists;
  }
  EXPECT_TRUE(missingIsGrey) << "a diploid well lacks some bands";
  v.MainGate->StatSelect(chosen);
  v.UpdateWellColumns();
}

// Screen and print draw a row with one routine: every cell of a well's row has the same shades
// (fills in order) on the screen, unselected on white, and in print at any scale.
TEST_F(WellsGridPrint, ScreenAndPrintShadeARowAlike) {
  TVare& v = *vare_;
  const std::vector<int32_t> chosen = v.MainGate->StatPars;
  v.MainGate->StatSelect({});
  v.UpdateWellColumns();
  const int32_t n = v.Plate->GetPlateType() == pt96 ? 12 : 24;
  const TSimWell& well = truth_->front();
  const int32_t row = well.Row * n + well.Col + 1;
  auto fills = [&](const TWellsGridCellLook& look, int32_t col) {
    TRecordingCanvas canvas(1000, 1000, 96);
    PaintWellsGridCell(canvas, {0, 0, 100, 60}, v, col, row, look);
    std::vector<TColor32> colours;
    for (const auto* f : canvas.CallsOf(Op::FillRect)) colours.push_back(f->color);
    return colours;
  };
  TWellsGridCellLook screen;  // the grid's white base, black text
  for (int32_t col = 0; col < int32_t(v.WellColumns().size()); ++col)
    EXPECT_EQ(fills(screen, col), fills(Look(WellsGridScreenFont(), 2.5), col)) << v.WellColumns()[size_t(col)];
  // Statistics of one band share a shade; the next band has the other one.
  EXPECT_EQ(WellsGridStatShade(v, 5), WellsGridStatShade(v, 14));
  EXPECT_NE(WellsGridStatShade(v, 14), WellsGridStatShade(v, 15));
  v.MainGate->StatSelect(chosen);
  v.UpdateWellColumns();
}

TEST(WellsGridPrintWithoutPlate, IsEmpty) {
  TVare v(nullptr, false);
  TWellsGridPrint print(v);
  EXPECT_TRUE(print.IsEmpty());
  EXPECT_EQ(print.Title(), "Stat Table");
  RecordingPages pages(kW, kH, kDpi);
  print.Render(pages, {kDpi, kDpi});
  EXPECT_EQ(print.LinesPrinted(), 0);
  EXPECT_TRUE(pages.Page(0).Calls().empty());
}

}  // namespace
}  // namespace quorix
