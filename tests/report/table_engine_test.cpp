/*
 * Exercises the report table engine: tables added to a TPageFlow are laid out in inches, split
 * across pages before the footer band, given a repeated header and a "- n -" page number, and
 * painted through each table's cell callback. The Flow helper pairs a flow with recording pages
 * and logs every painted cell with the page it landed on. Tests use that log to count body rows
 * per page and to check cell rectangles in pixels. Later tests cover the page-fit and
 * printer-scale helpers, inch and pixel conversion, and the empty cases.
 */
#include "report/table_engine.h"

#include <gtest/gtest.h>

#include <map>

#include "recording_pages.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;
using test::RecordingPages;
using Op = TRecordingCanvas::Op;

::testing::AssertionResult SameRect(const TRectF& a, const TRectF& b) {
  // Each edge pair goes through Near with tight tolerances; the braced list takes its element type
  // from the first std::pair, so all four pairs share it.
  for (auto [x, y] : {std::pair{a.left, b.left}, {a.top, b.top}, {a.right, b.right}, {a.bottom, b.bottom}})
    if (!Near(x, y, 1e-12, 1e-12)) return ::testing::AssertionFailure() << x << " is not " << y;
  return ::testing::AssertionSuccess();
}

// A painted cell as the painter saw it.
struct Painted {
  // page is the number of pages the recorder had when the cell was painted, so it is the 1-based
  // page the cell sits on; RowsPerPage indexes with page - 1.
  int32_t page, col, row;
  TRectF rect;
};

// A flow on a page of w x h inches at `dpi`, with the painter calls of every table kept.
struct Flow {
  TPageFlow flow;
  RecordingPages pages;
  std::vector<Painted> painted;
  // The pages' canvases take fonts at 96 points per inch, as a screen image does.
  Flow(double w, double h, double dpi) : pages(w * dpi, h * dpi, 96) {
    // mapdpi has to match the dpi the pages were built with, or inch layouts land on the wrong
    // pixels.
    flow.mapdpi = {dpi, dpi};
    flow.PageDims = {w, h};
  }
  TOnPaintCell Painter() {
    // The lambda keeps this, so a Flow must not be copied or moved after Painter has been handed
    // to a table.
    return [this](TTable&, TCanvas&, const TRectF& r, int32_t c, int32_t row) {
      painted.push_back({pages.PageCount(), c, row, r});
    };
  }
  void Render() { flow.Render(pages, flow.mapdpi); }
  // Body rows drawn on each page (counted by their column-0 cells).
  std::vector<int32_t> RowsPerPage() const {
    // There is one counter per page, so a page with no body rows reads 0, as in the case where a
    // single tall row skips page 1.
    std::vector<int32_t> n(size_t(pages.PageCount()), 0);
    for (const Painted& p : painted)
      if (p.col == 0) ++n[size_t(p.page - 1)];
    return n;
  }
};

TEST(TableEngine, ColumnWidthsAreWeightsOverThePrintableWidth) {
  struct Case {
    const char* what;
    int32_t cols;
    std::vector<double> widths;  // empty: as SetColCount leaves them (zeros)
    std::vector<double> expectedInches;
  };
  const double W = 8.1;  // 8.5 in page, 0.2 in margins
  // The report's weights sum to 0.6 + 1.4 + 7 x 0.75 = 7.25. Weights {1, 2, 1} give 8.1 / 4 =
  // 2.025 in and 4.05 in.
  const Case cases[] = {
      {"zeros give equal columns", 3, {}, {2.7, 2.7, 2.7}},
      {"weights", 3, {1, 2, 1}, {W / 4, W / 2, W / 4}},
      {"the report's weights fill the width",
       9,
       {0.6, 1.4, 0.75, 0.75, 0.75, 0.75, 0.75, 0.75, 0.75},
       {0.6 * W / 7.25, 1.4 * W / 7.25, 0.75 * W / 7.25, 0.75 * W / 7.25, 0.75 * W / 7.25, 0.75 * W / 7.25,
        0.75 * W / 7.25, 0.75 * W / 7.25, 0.75 * W / 7.25}},
      {"a list of another length gives equal columns", 3, {1, 5}, {2.7, 2.7, 2.7}},
      {"a sum that is not positive gives equal columns", 2, {-1, 0.5}, {4.05, 4.05}},
  };
  for (const Case& c : cases) {
    Flow f(8.5, 11, 100);
    TTable t;
    t.SetColCount(c.cols);
    // Only cases with a list overwrite ColWidth; otherwise the zeros SetColCount leaves stay.
    if (!c.widths.empty()) t.ColWidth = c.widths;
    t.RowCount = 1;
    t.RowHeight = 0.5;
    // With no cell margin the painted rectangle is the column itself, so its left edge and width
    // can be compared exactly.
    t.CellMargin = 0;
    t.SetOnPaintCell(f.Painter());
    f.flow.AddTable(t);
    f.Render();
    ASSERT_EQ(f.painted.size(), size_t(c.cols)) << c.what;
    // Columns start at the 0.2 in left margin and are checked in pixels at 100 per inch.
    double left = 0.2;
    for (int32_t i = 0; i < c.cols; ++i) {
      const TRectF r = f.painted[size_t(i)].rect;
      EXPECT_TRUE(Near(r.left, left * 100, 1e-9, 1e-9)) << c.what << " column " << i;
      EXPECT_TRUE(Near(r.Width(), c.expectedInches[size_t(i)] * 100, 1e-9)) << c.what << " column " << i;
      left += c.expectedInches[size_t(i)];
    }
    // Whatever the weights, the last column ends at the right margin, 8.3 in.
    EXPECT_TRUE(Near(f.painted.back().rect.right, 8.3 * 100, 1e-9)) << c.what;
  }
}

TEST(TableEngine, RowsBreakToTheNextPageBeforeTheFooter) {
  // Page 11 in, margins 0.2, footer 0.2: a row may end at 11 - 0.2 - 0.2 + 0.04 = 10.64 in.
  struct Case {
    const char* what;
    double header, rowHeight;
    int32_t rows;
    std::vector<int32_t> perPage;
  };
  // With a 0.3 in header the first row starts at 0.5 in, and (10.64 - 0.5) / 0.4 = 25.35, so 25
  // rows fit. Four rows of 2.6 in end at 0.2 + 10.4 = 10.6. A 10.42 in row ends at 10.62, but a
  // 10.46 in row ends at 10.66, so it goes to page 2 although it overruns there too.
  const Case cases[] = {
      {"ten rows of an inch, the eleventh would end at 11.2", 0, 1.0, 12, {10, 2}},
      {"header 0.3 and rows of 0.4: 25 rows a page", 0.3, 0.4, 60, {25, 25, 10}},
      {"a row ending 0.02 in into the footer's room still fits", 0, 10.42, 1, {1}},
      {"a row ending 0.02 in past the tolerance moves on", 0, 10.46, 1, {0, 1}},
      {"rows that exactly fill the pages", 0, 2.6, 8, {4, 4}},
      {"no rows: one page", 0.3, 0.4, 0, {0}},
  };
  for (const Case& c : cases) {
    // 50 per inch keeps the pages small; the row counts depend only on inches.
    Flow f(8.5, 11, 50);
    TTable t;
    t.SetColCount(2);
    t.Header = {"A", "B"};
    t.HeaderHeight = c.header;
    t.RowHeight = c.rowHeight;
    t.RowCount = c.rows;
    t.SetOnPaintCell(f.Painter());
    f.flow.AddTable(t);
    f.Render();
    EXPECT_EQ(f.RowsPerPage(), c.perPage) << c.what;
  }
}

TEST(TableEngine, EveryPageStartsAtTheTopWithTheHeaderAndEndsWithItsNumber) {
  const double dpi = 60;
  Flow f(8.5, 11, dpi);
  TTable t;
  t.SetColCount(3);
  t.Header = {"Sample", "Ratio", "CV"};
  t.HeaderHeight = 0.3;
  t.RowHeight = 0.4;
  t.RowCount = 60;
  t.SetOnPaintCell(f.Painter());
  f.flow.AddTable(t);
  f.Render();
  // 60 rows at 25 a page, as traced in the previous test, need three pages.
  ASSERT_EQ(f.pages.PageCount(), 3);
  for (int32_t p = 0; p < 3; ++p) {
    const auto texts = f.pages.Page(size_t(p)).Texts();
    EXPECT_EQ(texts, (std::vector<std::string>{"Sample", "Ratio", "CV", "- " + std::to_string(p + 1) + " -"}))
        << "page " << p + 1;
    // The footer's number is centred in the band above the bottom margin.
    const auto calls = f.pages.Page(size_t(p)).CallsOf(Op::Text);
    const auto* footer = calls.back();
    // The footer text is anchored at the page centre, 4.25 in across, and at 10.7 in, the middle
    // of the 10.6 to 10.8 in band that FooterRect gives.
    EXPECT_TRUE(Near(footer->pts[0].x, 8.5 / 2 * dpi, 1e-9));
    EXPECT_TRUE(Near(footer->pts[0].y, (11 - 0.2 - 0.1) * dpi, 1e-9));
    EXPECT_EQ(footer->align, taHCenter | taVCenter);
    // The canvases take fonts at 96 per inch, so 8 points are scaled by dpi / 96, which is 5
    // points at 60 per inch.
    EXPECT_TRUE(Near(footer->font.sizePt, 8 * dpi / 96, 1e-9)) << "8 points at the page's scale";
    // Header texts sit in the header row at the top margin on every page.
    EXPECT_TRUE(Near(calls[0]->pts[0].y, (0.2 + 0.15) * dpi, 1e-9)) << "page " << p + 1;
  }
  // The first row of page 2 starts under the repeated header.
  for (const Painted& p : f.painted)
    if (p.page == 2 && p.col == 0) {
      // Rows 0 to 24 fill page 1, so page 2 opens with row 25.
      EXPECT_EQ(p.row, 25);
      // This is the 0.2 top margin plus the 0.3 header, plus the 0.01 in inset that cells get when
      // CellMargin is left unset, as the loose table of the next test also shows.
      EXPECT_TRUE(Near(p.rect.top, (0.2 + 0.3 + 0.01) * dpi, 1e-9));
      break;
    }
}

TEST(TableEngine, TablesFollowOneAnotherAndTopAlignedOnesStack) {
  Flow f(8.5, 11, 100);
  TTable title;
  title.SetColCount(1);
  title.HeaderHeight = 0.5;
  title.Header = {"Report for : P1"};
  title.Align = alTop;
  TTable summary;
  summary.SetColCount(2);
  summary.RowCount = 1;
  summary.RowHeight = 3;
  summary.CellMargin = -0.05;
  summary.Align = alTop;
  summary.SetOnPaintCell(f.Painter());
  TTable loose;  // not top-aligned: keeps its own bounds when added
  loose.SetColCount(1);
  loose.Bounds = {1, 1, 2, 2};
  loose.RowCount = 2;
  loose.RowHeight = 0.25;
  loose.SetOnPaintCell(f.Painter());
  f.flow.AddTable(title);
  f.flow.AddTable(summary);
  f.flow.AddTable(loose);
  ASSERT_EQ(f.flow.TableList.size(), 3u);
  // Top-aligned tables stack from the top margin across the printable width: the title's 0.5 in
  // header ends at 0.7, and the summary's single 3 in row ends at 3.7.
  EXPECT_TRUE(SameRect(f.flow.TableList[0].Bounds, {0.2, 0.2, 8.3, 0.7}));
  EXPECT_TRUE(SameRect(f.flow.TableList[1].Bounds, {0.2, 0.7, 8.3, 3.7}));
  EXPECT_EQ(f.flow.TableList[2].Bounds, (TRectF{1, 1, 2, 2}));
  EXPECT_EQ(f.flow.TableList[1].Master, &f.flow);
  EXPECT_EQ(title.Master, nullptr) << "the flow keeps a copy";
  f.Render();
  // These are the two summary cells and the loose table's two one-column rows; the title has no
  // rows and no painter.
  ASSERT_EQ(f.painted.size(), 4u);
  // The summary's cells are inset by 0.05 in under the title; the loose table follows at the caret
  // (3.7 in) spanning the page, as its bounds are not fixed.
  EXPECT_TRUE(Near(f.painted[0].rect.top, 0.75 * 100, 1e-9));
  EXPECT_TRUE(Near(f.painted[0].rect.left, 0.25 * 100, 1e-9));
  // The loose table's cells are inset 0.01 in from the caret and the left margin, and its second
  // row starts one 0.25 in row lower, at 3.96.
  EXPECT_TRUE(Near(f.painted[2].rect.top, 3.71 * 100, 1e-9));
  EXPECT_TRUE(Near(f.painted[2].rect.left, 0.21 * 100, 1e-9));
  EXPECT_TRUE(Near(f.painted[3].rect.top, 3.96 * 100, 1e-9));
}

TEST(TableEngine, RulesAndFontsScaleWithThePixelsPerInch) {
  const double dpi = 600;
  Flow f(8.5, 11, dpi);
  TTable t;
  t.SetColCount(2);
  t.Header = {"G1 Std", "Ratio"};
  t.HeaderHeight = 0.3;
  t.RowHeight = 0.4;
  t.RowCount = 1;
  t.HeaderFontSize = 10;
  t.HeaderLine = 0.015748;
  t.Line = 0.003937;
  f.flow.AddTable(t);
  f.Render();
  const TRecordingCanvas& page = f.pages.Page(0);
  std::map<double, int> widths;
  // std::map keys on pen width, so the two rule widths are counted apart and come out ordered thin
  // to thick.
  for (const auto* c : page.CallsOf(Op::Line)) ++widths[c->pen.width];
  // Header: two left edges, right, top and bottom (0.4 mm); body: two left edges, right and
  // bottom (0.1 mm).
  ASSERT_EQ(widths.size(), 2u);
  // At 600 per inch, 0.003937 in is about 2.36 pixels and the header rule of 0.015748 in is about
  // 9.45.
  EXPECT_TRUE(Near(widths.begin()->first, 0.003937 * dpi, 1e-9));
  EXPECT_EQ(widths.begin()->second, 4);
  EXPECT_TRUE(Near(widths.rbegin()->first, 0.015748 * dpi, 1e-9));
  EXPECT_EQ(widths.rbegin()->second, 5);
  const auto texts = page.CallsOf(Op::Text);
  ASSERT_EQ(texts.size(), 3u);  // two header texts and the footer; body cells stay empty
  // 10 points are 10 x 600 / 72 pixels, which the canvas (96 per inch) takes as 62.5 of its points.
  EXPECT_TRUE(Near(texts[0]->font.sizePt, 62.5, 1e-12));
  EXPECT_EQ(texts[0]->font.color, 0xFF000000u) << "a zero colour is black";
}

TEST(TableEngine, FitMakesATableFillItsRectangle) {
  struct Case {
    const char* what;
    bool header;
    double headerHeight, rowHeight;
    int32_t rows;
    bool fits;
    double expectHeader, expectRow;  // inches
  };
  // The rectangle is 400 pixels high at 100 per inch: 4 in.
  const Case cases[] = {
      {"heights kept in proportion", true, 0.5, 0.25, 14, true, 0.5, 0.25},
      {"header and rows share the height", true, 0, 0, 7, true, 0.5, 0.5},
      {"rows only share the height", false, 0, 0, 8, true, 0, 0.5},
      {"neither header nor rows", false, 0, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    TPageFlow flow;
    flow.mapdpi = {100, 100};
    TTable t;
    // Fit reads the pixel rectangle through the master flow's 100 per inch, so {50, 100, 250, 500}
    // becomes 0.5, 1, 2.5, 5 in, a rectangle 4 in high.
    t.Master = &flow;
    t.SetColCount(2);
    if (c.header) t.Header = {"a", "b"};
    t.HeaderHeight = c.headerHeight;
    t.RowHeight = c.rowHeight;
    t.RowCount = c.rows;
    // A 0.5 header plus 14 x 0.25 already makes 4 in and is kept. A header with 7 rows splits 4 in
    // into eight 0.5 in parts, and 8 bare rows split it the same way. With nothing to size, Fit
    // returns false but still takes the bounds.
    EXPECT_EQ(t.Fit({50, 100, 250, 500}), c.fits) << c.what;
    EXPECT_TRUE(t.FixedWidth);
    EXPECT_EQ(t.Bounds, (TRectF{0.5, 1, 2.5, 5})) << c.what;
    EXPECT_TRUE(Near(t.HeaderHeight, c.expectHeader, 1e-12)) << c.what;
    EXPECT_TRUE(Near(t.RowHeight, c.expectRow, 1e-12)) << c.what;
  }
}

TEST(TableEngine, PageViewAndPrinterScale) {
  struct Case {
    double w, h, dx, dy, p, q;
    TRectF view;
    TPointF dims, mapdpi;
  };
  // A4 at 600 dpi is 4961 x 7016 pixels.
  const Case cases[] = {
      {4961,
       7016,
       600,
       600,
       700,
       700,
       {0.5 * (700 - 4961 / (7016 / 700.0)), 0, 0.5 * (700 + 4961 / (7016 / 700.0)), 700},
       {4961 / 600.0, 7016 / 600.0},
       {600 / (7016 / 700.0), 600 / (7016 / 700.0)}},
      {2550,
       3300,
       300,
       300,
       255,
       1000,
       {0, 0.5 * (1000 - 330), 255, 0.5 * (1000 + 330)},
       {8.5, 11},
       {30, 30}},
  };
  for (const Case& c : cases) {
    // In the first case the height limits: the scale is 7016 / 700, about 10.02, so the view is
    // 700 high and about 495 wide, centred across. The second case is width-limited at 2550 / 255
    // = 10, giving 330 high, centred down. mapdpi is the device dpi over that scale, e.g. 300 / 10
    // = 30.
    const TPageFit f = FitPage(c.w, c.h, c.dx, c.dy, c.p, c.q);
    EXPECT_TRUE(Near(f.view.left, c.view.left, 1e-9));
    EXPECT_TRUE(Near(f.view.top, c.view.top, 1e-9));
    EXPECT_TRUE(Near(f.view.right, c.view.right, 1e-9));
    EXPECT_TRUE(Near(f.view.bottom, c.view.bottom, 1e-9));
    EXPECT_TRUE(Near(f.dims.x, c.dims.x, 1e-12));
    EXPECT_TRUE(Near(f.dims.y, c.dims.y, 1e-12));
    EXPECT_TRUE(Near(f.mapdpi.x, c.mapdpi.x, 1e-12));
    EXPECT_TRUE(Near(f.mapdpi.y, c.mapdpi.y, 1e-12));
  }
  struct Printer {
    double dx, dy;
    TPointF mapdpi, f;
  };
  const Printer printers[] = {{300, 300, {300, 300}, {1, 1}},
                              {600, 600, {600, 600}, {1, 1}},
                              {1200, 1200, {600, 600}, {2, 2}},
                              {1200, 600, {600, 600}, {2, 1}}};
  for (const Printer& p : printers) {
    // In these cases each axis's mapdpi stops at 600 and f is the device dpi over mapdpi, so 1200
    // x 600 gives f = {2, 1}.
    const TPrinterScale s = PrinterScale(p.dx, p.dy);
    EXPECT_EQ(s.mapdpi, p.mapdpi) << p.dx << "x" << p.dy;
    EXPECT_EQ(s.f, p.f) << p.dx << "x" << p.dy;
  }
}

TEST(TableEngine, PixelsAndInches) {
  TPageFlow flow;
  flow.mapdpi = {300, 150};
  // Each axis scales by its own dpi: x by 300 and y by 150.
  EXPECT_EQ(flow.LenToPix({1, 2, 3, 4}), (TRectF{300, 300, 900, 600}));
  EXPECT_EQ(flow.PixToLen({300, 300, 900, 600}), (TRectF{1, 2, 3, 4}));
  flow.mapdpi = {0, -1};
  EXPECT_EQ(flow.PixToLen({300, 300, 900, 600}), (TRectF{0, 0, 0, 0})) << "no scale leaves coordinates 0";
  flow.PageDims = {8.5, 11};
  // The footer band is 0.2 in high and sits on the 0.2 in bottom margin, from 10.6 down to 11 -
  // 0.2 = 10.8.
  EXPECT_TRUE(SameRect(flow.FooterRect(), {0.2, 10.6, 8.3, 10.8}));
  // CheckBounds turns true between 10.63 and 10.65, in line with the 10.64 in limit of the
  // pagination test.
  EXPECT_FALSE(flow.CheckBounds(10.63));
  EXPECT_TRUE(flow.CheckBounds(10.65));
}

TEST(TableEngine, AnEmptyTableOrDocumentDrawsNothing) {
  Flow f(8.5, 11, 100);
  EXPECT_TRUE(f.flow.IsEmpty());
  TTable t;  // no columns
  t.RowCount = 3;
  t.RowHeight = 1;
  t.SetOnPaintCell(f.Painter());
  f.flow.AddTable(t);
  // Adding a table makes the flow non-empty even when the table has no columns.
  EXPECT_FALSE(f.flow.IsEmpty());
  f.Render();
  // With no columns no cell is painted, and page 1 carries only its footer number.
  EXPECT_TRUE(f.painted.empty());
  EXPECT_EQ(f.pages.Page(0).Texts(), std::vector<std::string>{"- 1 -"});
}

}  // namespace
}  // namespace quorix
