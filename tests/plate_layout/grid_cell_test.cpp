/*
 * Tests for TGridCell. They cover cluster colours, adding histograms and curves, selection events,
 * painting, band flags and the binary stream record. Painting is checked through a
 * TRecordingCanvas, which records every drawing call so the tests can filter the calls by op and
 * by pen colour. The helpers build a four-bin histogram and a 40 x 40 cell whose bounds run from
 * (10, 10) to (50, 50), and most paint expectations are derived from those numbers. Stream tests
 * save with TByteWriter, load with TByteReader and compare the bytes.
 */
#include "plate_layout/grid_cell.h"

#include <gtest/gtest.h>

#include <cmath>

#include "plate_test_util.h"

namespace quorix {
namespace {

using Op = TRecordingCanvas::Op;
using test::Bytes;
using test::Near;
using test::Str;

// Four bins over 0..4 with counts (0, 2, 4, 2).
std::unique_ptr<Thistogram> SmallHisto(std::vector<double> y = {0, 2, 4, 2}) {
  auto h = std::make_unique<Thistogram>();
  // The bins are one unit wide, so bin i spans [i, i + 1) and its centre is i + 0.5. The Gauss
  // check relies on this when it samples at 1.5 and 2.5.
  h->CreateXScale(0, double(y.size()), int32_t(y.size()));
  h->Yvalue = std::move(y);
  // Stats are recomputed only after Yvalue is replaced, so they describe the counts passed in.
  h->GetStats();
  return h;
}

// A 40 x 40 cell at (10, 10) with the small histogram and the curve (1, 2, 3, 2).
std::unique_ptr<TGridCell> PaintedCell(TCellType type) {
  auto c = std::make_unique<TGridCell>();
  // The rectangle is position plus size, so the bounds end at (50, 50), as the ellipse points in
  // the paint test show.
  c->SetRect(10, 10, 40, 40);
  c->CellType = type;
  c->SetColor(0xFF2040C0);
  c->Add(SmallHisto());
  // The curve is read by the polar styles: its first value 1 over AbsMax 4 gives the length of ray
  // 0.
  c->Add(std::vector<double>{1, 2, 3, 2});
  return c;
}

// Returns the recorded lines of one pen colour, in drawing order. This separates the histogram
// strokes (kHistoGreen) and the red disabled crosses from the other strokes.
std::vector<const TRecordingCanvas::Call*> LinesIn(const TRecordingCanvas& canvas, TColor32 color) {
  std::vector<const TRecordingCanvas::Call*> out;
  for (const auto* c : canvas.CallsOf(Op::Line))
    if (c->pen.color == color) out.push_back(c);
  return out;
}

// The colour table repeats every 25 entries, and negative numbers wrap from the end: -1 and -26
// both reach entry 24, and 25 reaches entry 0.
TEST(GridCell, ClusterColoursWrapAround) {
  EXPECT_EQ(ClusterColor(0), 0xFF0000FFu);
  EXPECT_EQ(ClusterColor(4), 0xFFFF0000u);
  EXPECT_EQ(ClusterColor(-1), 0xFF085454u);
  EXPECT_EQ(ClusterColor(25), ClusterColor(0));
  EXPECT_EQ(ClusterColor(-26), ClusterColor(24));
  TGridCell c;
  c.SetCluster(2);
  EXPECT_EQ(c.GetColor(), 0xFF00FF00u);
  // The flag size is global state. The band-flag test therefore sets it explicitly rather than
  // relying on construction order.
  EXPECT_EQ(GetFlagSize(), 6) << "the first cell sets the flag size";
}

TEST(GridCell, AddingAHistogramKeepsTheShiftAndScalesToTheLargestValue) {
  TGridCell c;
  c.Col = 3;
  c.Row = 2;
  c.Add(SmallHisto());
  EXPECT_EQ(c.GetHisto()->col, 3) << "the histogram is stamped with the cell's position";
  EXPECT_EQ(c.GetHisto()->row, 2);
  EXPECT_EQ(c.AbsMax, 4);
  // A shift set on the held histogram is carried over to the next histogram added.
  c.GetHisto()->SetFullShift(1);
  c.Add(SmallHisto({0, 1, 9, 0}));
  EXPECT_EQ(c.GetHisto()->GetFullShift(), 1);
  // Shifting {0, 1, 9, 0} right by one inserts a 0 in front and drops the last value.
  EXPECT_EQ(c.GetHisto()->Yvalue, (std::vector<double>{0, 0, 1, 9})) << "the new histogram is shifted";
  // AbsMax covers the curve as well as the histogram: the curve value 20 exceeds the histogram's
  // maximum of 9.
  c.Add(std::vector<double>{20, 1});
  EXPECT_EQ(c.AbsMax, 20);
  c.Add(SmallHisto({0, 0, 0, 0}));
  c.Add(std::vector<double>{});
  // AbsMax is recomputed from the current data rather than kept as a running maximum, so it falls
  // from 20 to the floor of 1 here.
  EXPECT_EQ(c.AbsMax, 1) << "nothing to scale to gives 1";

  c.Gauss.Add(10, 2.5, 1);
  // CalcGauss evaluates each band at every bin centre, giving one value per bin. With centre 2.5
  // and width 1, bin 2 (centre 2.5) gets the full amplitude 10, and bin 1, one width away, gets 10
  // e^-1.
  c.CalcGauss();
  ASSERT_EQ(c.YValues.size(), 4u);
  EXPECT_TRUE(Near(c.YValues[1], 10 * std::exp(-1.0), 1e-12)) << "the band at the bin centre 1.5";
  EXPECT_TRUE(Near(c.YValues[2], 10, 1e-12));

  c.Caption = "x";
  c.SetEnabled(false);
  c.SetAdminEnabled(false);
  c.DataCount = 5;
  // Clear resets the enabled state, the histogram, the curve, the caption, the count and the
  // colour, but keeps the bands.
  c.Clear();
  EXPECT_TRUE(c.GetEnabled());
  EXPECT_EQ(c.GetHisto(), nullptr);
  EXPECT_TRUE(c.YValues.empty() && c.Caption.empty() && c.DataCount == 0);
  EXPECT_EQ(c.GetColor(), kCellGrey);
  EXPECT_EQ(c.Gauss.Count(), 1) << "the bands stay until the fit replaces them";
}

TEST(GridCell, SelectingNumbersTheCellAndRaisesOneEventPerChange) {
  TGridCell a, b;
  int events = 0;
  a.OnSelection = [&](TGridCell&) { ++events; };
  // The event fires only when the state changes, so the second SetSelected(true) on a is silent.
  // Each selection takes a new, larger Tag.
  a.SetSelected(true);
  b.SetSelected(true);
  a.SetSelected(true);
  EXPECT_EQ(events, 1);
  EXPECT_LT(a.Tag, b.Tag) << "selection order";
  a.SetSelected(false);
  EXPECT_EQ(events, 2);
  // The quiet variant still renumbers the cell, so a now follows b, but it raises no event.
  a.SetSelectedQuietly(true);
  EXPECT_EQ(events, 2);
  EXPECT_GT(a.Tag, b.Tag);
}

TEST(GridCellPaint, EachStyleDrawsItsShapeAndStrokes) {
  {
    TRecordingCanvas canvas;
    PaintedCell(ctCircle)->Paint(canvas);
    // A circle cell records only two calls: the background fill and the ellipse over the full
    // bounds.
    ASSERT_EQ(canvas.Calls().size(), 2u);
    EXPECT_EQ(canvas.Calls()[0].op, Op::FillRect);
    EXPECT_EQ(canvas.Calls()[0].color, 0xFFFFFFFFu) << "an unselected cell has a white background";
    EXPECT_EQ(canvas.Calls()[1].op, Op::Ellipse);
    EXPECT_EQ(canvas.Calls()[1].brush.color, 0xFF2040C0u);
    EXPECT_EQ(canvas.Calls()[1].pts, (std::vector<TPointF>{{10, 10}, {50, 50}}));
  }
  {
    TRecordingCanvas canvas;
    PaintedCell(ctHorizontal)->Paint(canvas);
    const auto poly = canvas.CallsOf(Op::Polygon);
    ASSERT_EQ(poly.size(), 1u);
    for (const auto& p : poly[0]->pts) EXPECT_TRUE(p.x >= 10 && p.x <= 50 && p.y >= 10 && p.y <= 50);
    // Bars are drawn inside the bounds shrunk by 1 pixel (11..49). Each bar starts at the bottom,
    // y 49, and stays strictly between the side edges.
    const auto bars = LinesIn(canvas, kHistoGreen);
    ASSERT_FALSE(bars.empty());
    for (const auto* l : bars) {
      EXPECT_EQ(l->pts[0].y, 49) << "bars rise from the bottom of the rectangle shrunk by 1";
      EXPECT_GE(l->pts[1].y, 11);
      EXPECT_TRUE(l->pts[0].x > 11 && l->pts[0].x < 49);
    }
    const auto fit = canvas.CallsOf(Op::Polyline);
    ASSERT_EQ(fit.size(), 1u);
    EXPECT_EQ(fit[0]->pen.color, 0xFF000000u);
    // The shrunk width is 49 - 11 = 38, hence 38 polyline points.
    EXPECT_EQ(fit[0]->pts.size(), 38u) << "one point per pixel column";
  }
  {
    TRecordingCanvas canvas;
    PaintedCell(ctVertical)->Paint(canvas);
    // Rows are horizontal lines from the left edge at x 10, placed at half-pixel y values: row 26
    // sits at 10 + 26 + 0.5 = 36.5.
    const auto rows = LinesIn(canvas, kHistoGreen);
    ASSERT_EQ(rows.size(), 39u) << "40 pixel rows; the first samples the empty bin 0";
    for (const auto* l : rows) {
      EXPECT_EQ(l->pts[0].x, 10);
      EXPECT_EQ(l->pts[0].y, l->pts[1].y);
    }
    // Row 26 samples bin 2 (26 x 3 / 39 = 2), the largest count: the full width.
    const auto it = std::find_if(rows.begin(), rows.end(), [](auto* l) { return l->pts[0].y == 36.5; });
    ASSERT_NE(it, rows.end());
    // Bin 2 holds 4, equal to AbsMax, so the line reaches the right edge: 10 + 40 x 4 / 4 = 50.
    // The last row's bin 3 holds 2, giving 10 + 40 x 2 / 4 = 30.
    EXPECT_TRUE(Near((*it)->pts[1].x, 50, 1e-12));
    EXPECT_TRUE(Near(rows.back()->pts[1].x, 30, 1e-12)) << "last row: bin 3, half the largest";
  }
  for (TCellType type : {ctPolar, ctPolarInverted}) {
    TRecordingCanvas canvas;
    PaintedCell(type)->Paint(canvas);
    EXPECT_EQ(canvas.CallsOf(Op::Ellipse).size(), 1u);
    const auto rays = LinesIn(canvas, kHistoGreen);
    // a = b = 20: step atan(1/20), n = floor(2 pi / step) = 125, rays k = 0 .. 125.
    ASSERT_EQ(rays.size(), 126u) << type;
    // Ray 0 points right with length 20 x 1/4 (the curve's first value over AbsMax 4).
    const TPointF from = rays[0]->pts[0], to = rays[0]->pts[1];
    if (type == ctPolar) {
      EXPECT_EQ(from, (TPointF{30, 30}));
      EXPECT_TRUE(Near(to.x, 35, 1e-12));
    } else {
      // The inverted style starts each ray on the ellipse (centre 30 + radius 20 = 50) and runs
      // inward by the same length 5, so ray 0 ends at x 45.
      EXPECT_TRUE(Near(from.x, 50, 1e-12));
      EXPECT_TRUE(Near(to.x, 45, 1e-12));
    }
    for (const auto* l : rays) {
      const double r0 = std::hypot(l->pts[0].x - 30, l->pts[0].y - 30);
      const double r1 = std::hypot(l->pts[1].x - 30, l->pts[1].y - 30);
      EXPECT_LE(std::max(r0, r1), 20 + 1e-9) << "every ray stays inside the ellipse";
    }
  }
  {
    auto c = PaintedCell(ctPolar);
    // With one bin there is nothing to spread over the angles, so no rays are drawn.
    c->SetHisto(SmallHisto({5}));
    TRecordingCanvas canvas;
    c->Paint(canvas);
    EXPECT_EQ(canvas.CallsOf(Op::Line).size(), 0u) << "one bin: only the ellipse";
  }
}

TEST(GridCellPaint, SelectionStandardDisabledAndText) {
  {
    auto c = PaintedCell(ctHorizontal);
    c->SetSelected(true);
    TRecordingCanvas canvas;
    c->Paint(canvas);
    // A selected cell swaps the white background for its own colour.
    EXPECT_EQ(canvas.Calls()[0].color, 0xFF2040C0u) << "a selected cell is filled with its colour";
    const auto outline = canvas.CallsOf(Op::Rectangle);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0]->pen.width, 5);
    EXPECT_EQ(outline[0]->pen.style, TPenStyle::Dash);
    // The outline colour is each RGB channel of 0x2040C0 taken from 0xFF (0xDF, 0xBF, 0x3F), with
    // alpha forced to 0xFF. The dashed outline is inset by 2 pixels, the shape by 4 (14..46) and
    // the histogram by 5 (bottom at 45).
    EXPECT_EQ(outline[0]->pen.color, 0xFFDFBF3Fu) << "inverse colour, opaque";
    EXPECT_EQ(outline[0]->pts, (std::vector<TPointF>{{12, 12}, {48, 48}}));
    for (const auto& p : canvas.CallsOf(Op::Polygon)[0]->pts) EXPECT_TRUE(p.x >= 14 && p.x <= 46);
    for (const auto* l : LinesIn(canvas, kHistoGreen)) EXPECT_EQ(l->pts[0].y, 45) << "histogram shrunk by 5";
  }
  struct Case {
    bool enabled, admin;
    std::vector<std::vector<TPointF>> strokes;
  };
  // Each disabled case lists the red strokes expected. A cleared enabled flag draws the top-left
  // to bottom-right diagonal, a cleared admin flag draws the other diagonal, and both draw both,
  // in that order.
  const std::vector<Case> disabled = {
      {false, true, {{{10, 10}, {50, 50}}}},
      {true, false, {{{50, 10}, {10, 50}}}},
      {false, false, {{{10, 10}, {50, 50}}, {{50, 10}, {10, 50}}}},
  };
  for (const auto& d : disabled) {
    auto c = PaintedCell(ctCircle);
    c->DefaultDraw = false;
    c->ShowText = true;
    c->Caption = "X";
    c->SetEnabled(d.enabled);
    c->SetAdminEnabled(d.admin);
    TRecordingCanvas canvas;
    c->Paint(canvas);
    const auto shape = canvas.CallsOf(Op::Ellipse);
    ASSERT_EQ(shape.size(), 1u) << "a disabled cell shows its style even without DefaultDraw";
    EXPECT_EQ(shape[0]->brush.color, kCellGrey);
    const auto red = LinesIn(canvas, 0xFFFF0000);
    ASSERT_EQ(red.size(), d.strokes.size());
    for (size_t i = 0; i < red.size(); ++i) {
      EXPECT_EQ(red[i]->pts, d.strokes[i]);
      EXPECT_EQ(red[i]->pen.width, 5);
    }
    EXPECT_TRUE(canvas.Texts().empty()) << "no text on a disabled cell";
  }
  {
    auto c = PaintedCell(ctCircle);
    c->DefaultDraw = false;
    c->Standard = true;
    c->ShowText = true;
    c->Legend = "L";
    TRecordingCanvas canvas;
    c->Paint(canvas);
    const auto discs = canvas.CallsOf(Op::Ellipse);
    ASSERT_EQ(discs.size(), 1u) << "only the standard's disc: DefaultDraw is off";
    // The standard's disc is a 12 x 12 square's ellipse in the top-left corner.
    EXPECT_EQ(discs[0]->pts, (std::vector<TPointF>{{10, 10}, {22, 22}}));
    EXPECT_EQ(discs[0]->brush.color, 0xFF0000FFu);
    EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{"S", "L"})) << "the legend stands in for the caption";
    const auto texts = canvas.CallsOf(Op::Text);
    EXPECT_EQ(texts[0]->font.color, 0xFFFFFFFFu);
    EXPECT_EQ(texts[1]->font.color, 0xFFFFFF00u) << "contrast of 0x2040C0";
    // The legend is drawn at the cell centre (30, 30), coloured with ContrastColor of the cell
    // colour.
    EXPECT_EQ(texts[1]->pts[0], (TPointF{30, 30}));
  }
  // The alpha is kept: a grey of 0x80 gives white and one of 0x81 gives black.
  EXPECT_EQ(ContrastColor(0x80808080), 0x80FFFFFFu);
  EXPECT_EQ(ContrastColor(0xFF818181), 0xFF000000u);
  TGridCell empty;
  TRecordingCanvas canvas;
  empty.Paint(canvas);
  // The default cell has no size, so Paint returns before even the background fill.
  EXPECT_TRUE(canvas.Calls().empty()) << "a cell without size paints nothing";
}

TEST(GridCellPaint, BandFlagsShowTheBandStateAndAreHitTested) {
  // The flag size is half the flag width, and the flag height is twice the size: 6 gives flags 12
  // x 12.
  SetFlagSize(6);
  TGridCell c;
  c.Add(SmallHisto());
  struct Band {
    double b0;
    bool allow, ban, below;
    TColor32 color;
  };
  const std::vector<Band> bands = {
      {1.0, true, false, false, 0xFF008000},   // enabled, allowed
      {2.0, false, false, false, 0xFF00FF00},  // enabled
      {3.0, false, true, false, 0xFFFF0000},   // banned
      {3.5, false, false, true, 0xFF0000FF},   // below the noise level
      {9.0, false, false, false, 0},           // outside the histogram: not drawn
  };
  for (const auto& b : bands) {
    const int i = c.Gauss.Add(1, b.b0, 1);
    // B0 is set again here because B0 is what places the flag: x = width x B0 / histogram range,
    // so B0 1.0 over 0..4 in a width of 80 gives x 20.
    c.Gauss[i]->B0 = b.b0;
    c.Gauss[i]->Allow = b.allow;
    c.Gauss[i]->Ban = b.ban;
    c.Gauss[i]->Below = b.below;
  }
  const TRectF rect{0, 0, 80, 40};
  TRecordingCanvas canvas;
  c.DrawHisto(canvas, rect, true);
  // There is one fill per band inside the histogram's x range. The band at 9.0 lies past 4 and
  // draws neither a flag nor its 0x80000000 line.
  const auto flags = canvas.CallsOf(Op::FillRect);
  ASSERT_EQ(flags.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const double x = 80 * bands[i].b0 / 4;
    EXPECT_EQ(flags[i]->color, bands[i].color) << i;
    EXPECT_EQ(flags[i]->pts, (std::vector<TPointF>{{x - 6, 0}, {x + 6, 12}})) << i;
    // Hit testing returns the band index whose flag rectangle holds the point. The band at 9.0,
    // index 4, is never hit.
    EXPECT_EQ(c.GetFlagNumber(x, 5, rect), int(i));
  }
  EXPECT_EQ(LinesIn(canvas, 0x80000000).size(), 4u);
  EXPECT_EQ(c.GetFlagNumber(40, 20, rect), -1) << "below the flags";
  // Band 2's flag spans 54..66 and band 3's spans 64..76. x 65 lies in both, and the lower index
  // is returned.
  EXPECT_EQ(c.GetFlagNumber(65, 5, rect), 2) << "overlapping flags: the first band wins";

  TRecordingCanvas none;
  c.DrawHisto(none, {0, 0, 1, 40}, true);
  EXPECT_TRUE(none.Calls().empty()) << "a rectangle of 1 pixel draws nothing";
}

std::string CellBytes(const TGridCell& c) {
  TByteWriter w;
  c.SaveToStream(w);
  return test::AsString(w.Bytes());
}

TEST(GridCellStream, RoundTripsByteForByteAndAppliesTheShift) {
  auto c = PaintedCell(ctCircle);
  c->GetHisto()->SetFullShift(-1);
  c->Gauss.Add(3, 1.5, 0.5);
  c->SetSelected(true);
  c->SetAdminEnabled(false);
  c->Caption = "cap";
  c->Legend = "C12";
  c->Standard = true;
  c->HistoColor = 0xFF123456;
  c->CellInfo->Briefs() = {"S1"};
  const std::string bytes = CellBytes(*c);

  TGridCell back;
  back.SetHisto(SmallHisto());
  TByteReader r(bytes);
  // LoadFromStream returns the version it read, and AtEnd shows the whole record was consumed.
  EXPECT_EQ(back.LoadFromStream(r), 4);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.GetHisto()->GetFullShift(), -1) << "the stored shift moves the current histogram";
  // The stored shift -1 is applied to the histogram the cell already held: {0, 2, 4, 2} shifts
  // left to {2, 4, 2, 0}.
  EXPECT_EQ(back.GetHisto()->Yvalue, (std::vector<double>{2, 4, 2, 0}));
  // Saving the loaded cell must reproduce the original bytes, so every stored field is read back
  // into a field that is saved.
  EXPECT_EQ(CellBytes(back), bytes);
  EXPECT_EQ(back.Gauss.Count(), 1);
  EXPECT_FALSE(back.GetAdminEnabled());

  // Every shorter prefix of the record must fail to load.
  test::ExpectEveryTruncationFails(bytes, [](TByteReader& rr) { TGridCell().LoadFromStream(rr); });
}

TEST(GridCellStream, OlderVersionsLoadAndUnknownOnesFail) {
  // Version 2: no annotation record at the end; no histogram, no bands.
  Bytes b;
  // The version-2 record has the version, four floats that become Bounds, two bytes, the colour,
  // three flag bytes, the caption and legend, the Standard flag and a final colour.
  b.UInt(2, 4).F32(1).F32(2).F32(3).F32(4).U8(0).U8(0).UInt(0xFF00FF00, 4).U8(1).U8(1).U8(0);
  Str(b, "c");
  Str(b, "legend");
  b.U8(1).UInt(0xFF000080, 4);
  TGridCell c;
  c.CellInfo->Briefs() = {"kept"};
  c.Gauss.Add(1, 2, 3);
  TByteReader r(b.str());
  // The loader accepts version 2 and stops before the parts a version-2 record lacks, leaving the
  // cell's annotation and bands as they were.
  EXPECT_EQ(c.LoadFromStream(r), 2);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(c.Bounds, (TRectF{1, 2, 3, 4}));
  EXPECT_EQ(c.GetColor(), 0xFF00FF00u);
  EXPECT_TRUE(c.GetSelected());
  EXPECT_FALSE(c.GetAdminEnabled());
  EXPECT_EQ(c.Legend, "legend");
  EXPECT_TRUE(c.Standard);
  EXPECT_EQ(c.CellInfo->GetBrief(0), "kept") << "an older record has no annotation";
  EXPECT_EQ(c.Gauss.Count(), 1) << "no stored bands: the cell keeps its own";

  for (uint32_t version : {0u, 5u, 0xFFFFFFFFu}) {
    Bytes bad;
    bad.UInt(version, 4).Append(b.str().substr(4));
    TByteReader rb(bad.str());
    // Versions 0, 5 and 0xFFFFFFFF are rejected with EStreamReadError before any field is changed.
    EXPECT_THROW(c.LoadFromStream(rb), EStreamReadError) << version;
  }
  EXPECT_EQ(c.Legend, "legend") << "a rejected record changes nothing";
}

}  // namespace
}  // namespace quorix
