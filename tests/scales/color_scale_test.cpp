/*
 * Pins down the colour scales: a 1148-entry rainbow palette and a grey ramp of the same length,
 * and TColorScale mapping values over a min–max range onto that palette, in plain, absolute and
 * inverted forms. It also checks the scale's vertical colour bar with ticks and labels drawn on a
 * recording canvas, its hookup to a paint area, and its density and histogram maps. TGammaScale is
 * covered too: a 256-entry cache shaped by a gamma curve and applied in place to integer matrices.
 * Most expectations are exact palette indices reached by rounding, traced beside them.
 */
#include "scales/color_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/test_support.h"
#include "testkit/recording_canvas.h"

namespace quorix {
namespace {

using test::Near;
using Op = TRecordingCanvas::Op;

// This is rainbow entry 0, in ARGB with full alpha.
constexpr TColor32 kDarkBlue = 0xFF000080;
// This is the last rainbow entry, 1147.
constexpr TColor32 kRed = 0xFFFF0000;

TEST(Rainbow, FixedEntriesOfTheFiveRuns) {
  const auto& p = RainbowPalette();
  struct Case {
    int index;
    TColor32 color;
  };
  // In the runs, blue rises from 0x80 to 0xFF over 0..127, then green rises over 128..382, blue
  // falls over 383..637, red rises over 638..892 and green falls over 893..1147, so each run after
  // the first is 255 steps long.
  const Case cases[] = {
      {0, kDarkBlue},    {127, 0xFF0000FF}, {128, 0xFF0001FF}, {382, 0xFF00FFFF},
      {383, 0xFF00FFFE}, {574, 0xFF00FF3F}, {637, 0xFF00FF00}, {638, 0xFF01FF00},
      {892, 0xFFFFFF00}, {893, 0xFFFFFE00}, {1147, kRed},
  };
  for (const Case& c : cases) EXPECT_EQ(p[static_cast<size_t>(c.index)], c.color) << c.index;
}

TEST(Rainbow, NeighboursDifferByOneStepOfOneChannel) {
  const auto& p = RainbowPalette();
  for (size_t k = 1; k < p.size(); ++k) {
    // The summed channel distance is 1 only when exactly one channel moved by one step.
    const int d = std::abs(RedOf(p[k]) - RedOf(p[k - 1])) + std::abs(GreenOf(p[k]) - GreenOf(p[k - 1])) +
                  std::abs(BlueOf(p[k]) - BlueOf(p[k - 1]));
    EXPECT_EQ(d, 1) << k;
    EXPECT_EQ(AlphaOf(p[k]), 0xFF) << k;
  }
}

TEST(Rainbow, GreyRampRunsFrom208To240) {
  const auto& g = GreyPalette();
  EXPECT_EQ(g[0], 0xFFD0D0D0u);
  EXPECT_EQ(g[574], 0xFFE0E0E0u);  // 208 + round(16.01)
  EXPECT_EQ(g[1147], 0xFFF0F0F0u);
}

TEST(ColorScale, ValuesMapOntoThePaletteOverTheRange) {
  TColorScale s;
  s.SetMinMax(0, 100);
  const auto& p = RainbowPalette();
  struct Case {
    double value;
    TColor32 color;
  };
  const Case cases[] = {
      {100, kRed}, {0, kDarkBlue},   {50, p[574]},  // 573.5 rounds to even
      {150, kRed}, {-20, kDarkBlue}, {NAN, kDarkBlue},
  };
  // A value maps to round((v - min) / (max - min) x 1147): 50 gives 573.5, rounded to even 574,
  // and 25 gives 286.75, so 287. Values outside the range clamp to an end, and NaN gives entry 0.
  for (const Case& c : cases) EXPECT_EQ(s.GetColor(c.value), c.color) << c.value;
  EXPECT_EQ(s.ColorIndices({0, 50, 100, 150, -5, 25}), (std::vector<int32_t>{0, 574, 1147, 1147, 0, 287}));

  s.SetMinMax(5, 10);
  EXPECT_EQ(s.GetColor(0.0), kWhite);  // zero below a positive range: no colour
  EXPECT_EQ(s.GetColor(1e-13), kWhite);
  // 1 is below the range but not zero, so it clamps to entry 0 rather than giving white.
  EXPECT_EQ(s.GetColor(1.0), kDarkBlue);
  s.SetMinMax(3, 3);
  EXPECT_EQ(s.GetColor(7.0), kDarkBlue);  // empty range: entry 0
  EXPECT_EQ(s.ColorIndices({1, 3, 9}), (std::vector<int32_t>{0, 0, 0}));
}

TEST(ColorScale, AbsoluteValuesFoldNegativesOntoThePositiveRange) {
  TColorScale s(nullptr, true);
  s.SetMinMax(0, 100);
  // With the absolute flag the magnitude is mapped, so -100 reads as 100 and -50 lands on 574 as
  // 50 does.
  EXPECT_EQ(s.GetColor(-100.0), kRed);
  EXPECT_EQ(s.ColorIndices({-50}), (std::vector<int32_t>{574}));
}

TEST(ColorScale, ReversedRangeInvertsTheColours) {
  TColorScale s;
  s.SetMinMax(10, 0);
  // A reversed pair is stored in order with Inverted set, and indices count down from 1147: 5
  // would be 574 and becomes 1147 - 574 = 573.
  EXPECT_TRUE(s.Inverted);
  EXPECT_EQ(s.MinValue, 0.0);
  EXPECT_EQ(s.MaxValue, 10.0);
  EXPECT_EQ(s.GetColor(10.0), kDarkBlue);
  EXPECT_EQ(s.GetColor(0.0), kRed);
  EXPECT_EQ(s.ColorIndices({0, 5, 10}), (std::vector<int32_t>{1147, 573, 0}));
  EXPECT_EQ(s.GetColor(0), kRed);  // index form counts from the other end too
  s.SetMinMax(10, 5);
  EXPECT_EQ(s.GetColor(0.0), kRed);  // no white on an inverted scale: 0 clamps to 5
}

TEST(ColorScale, IndexFormClampsToThePalette) {
  TColorScale s;
  // The integer overload takes a palette index, clamped to 0..1147.
  EXPECT_EQ(s.GetColor(-3), kDarkBlue);
  EXPECT_EQ(s.GetColor(5000), kRed);
  EXPECT_EQ(s.GetColor(128), 0xFF0001FFu);
}

// Font of 7.5 pt at 96 dpi: the recording canvas gives a text height of exactly 12 pixels.
void SetUpBar(TColorScale& s, double lo, double hi, TValueFunction f = vfLinear) {
  s.Font.sizePt = 7.5;
  s.SetMinMax(lo, hi);
  s.ValueFunction = f;
}

TEST(ColorBar, RowsTicksAndLabels) {
  TColorScale s;
  SetUpBar(s, 0, 100);
  TRecordingCanvas c(20, 112);
  s.AsBitmap(c, 20, 112);  // th = 12, label step s = 10, rows on 0 .. 99

  const auto fills = c.CallsOf(Op::FillRect);
  // One white background fill covers the bar, then there is one fill per pixel row.
  ASSERT_EQ(fills.size(), 1u + 112u);
  EXPECT_EQ(fills[0]->color, kWhite);
  const auto& p = RainbowPalette();
  const auto RowColor = [&](int y) { return fills[static_cast<size_t>(1 + y)]->color; };
  // A row's fill is one pixel high and spans the bar's width.
  EXPECT_EQ(fills[1 + 61]->pts, (std::vector<TPointF>{{0, 61}, {20, 62}}));
  EXPECT_EQ(RowColor(111), p[0]);    // bottom row: value 0
  // Rows 12 to 111 carry values 99 down to 0. Row 61 is 50, and 50 / 99 x 1147 = 579.3 rounds to
  // 579.
  EXPECT_EQ(RowColor(61), p[579]);   // value 50 of 99
  EXPECT_EQ(RowColor(12), p[1147]);  // value 99
  EXPECT_EQ(RowColor(0), p[1147]);   // within th of the top

  const auto lines = c.CallsOf(Op::Line);
  ASSERT_EQ(lines.size(), 11u);
  for (int i = 0; i <= 10; ++i) {
    // Ticks lie 10 pixels apart from y = th = 12 down to 112, drawn white across the full width.
    const double y = 10.0 * i + 12;
    EXPECT_EQ(lines[static_cast<size_t>(i)]->pts, (std::vector<TPointF>{{0, y}, {20, y}})) << i;
    EXPECT_EQ(lines[static_cast<size_t>(i)]->pen.color, kWhite);
  }
  const auto texts = c.CallsOf(Op::Text);
  ASSERT_EQ(texts.size(), 11u);
  EXPECT_EQ(c.Texts(),
            (std::vector<std::string>{"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0"}));
  // Each label sits th above its tick: "70" belongs to the tick at 42 and is drawn at 30.
  EXPECT_EQ(texts[3]->pts, (std::vector<TPointF>{{0, 30}}));
  EXPECT_EQ(texts[0]->font.color, 0xFF00FFFFu);   // complement of red (row 0)
  EXPECT_EQ(texts[10]->font.color, 0xFFFFFF00u);  // complement of entry 127 (row 100, value 11)
}

TEST(ColorBar, InvertedLabelsRunTheOtherWayOverTheSameColours) {
  TColorScale up, down;
  SetUpBar(up, 0, 100);
  SetUpBar(down, 100, 0);
  TRecordingCanvas a(20, 112), b(20, 112);
  up.AsBitmap(a, 20, 112);
  down.AsBitmap(b, 20, 112);
  // The labels read upward from 0 while the fills stay identical, so inverting changes only the
  // labels.
  EXPECT_EQ(b.Texts(),
            (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
  const auto fa = a.CallsOf(Op::FillRect), fb = b.CallsOf(Op::FillRect);
  ASSERT_EQ(fa.size(), fb.size());
  for (size_t i = 0; i < fa.size(); ++i) EXPECT_EQ(fa[i]->color, fb[i]->color) << i;
}

TEST(ColorBar, ValueFunctionsAndUnits) {
  struct Case {
    double lo, hi;
    TValueFunction f;
    const char* units;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {0,
       10,
       vfExp10,
       "",
       {"Overflow", "1000000000", "100000000", "10000000", "1000000", "100000", "10000", "1000", "100", "10",
        "1"}},
      {0,
       30,
       vfSinH,
       " u",
       {"Overflow u", "Overflow u", "Overflow u", "659407867 u", "32829985 u", "1634509 u", "81377 u",
        "4052 u", "202 u", "10 u", "0 u"}},
      {-1, 1, vfLinear, "%", {"1%", "1%", "1%", "0%", "0%", "0%", "0%", "0%", "-1%", "-1%", "-1%"}},
  };
  // With eleven labels each case steps a tenth of its range. The exp10 top label, 10^10, and the
  // sinh labels from sinh(24), about 1.3e10, read "Overflow". 10^9 and sinh(21) = 659407867 print,
  // so the cut lies between them. Linear labels from -1 to 1 are rounded to whole numbers, 0.6
  // giving 1 and 0.4 giving 0. Units are appended as given, with no space added.
  for (const Case& c : cases) {
    TColorScale s;
    SetUpBar(s, c.lo, c.hi, c.f);
    s.Units = c.units;
    TRecordingCanvas canvas(20, 112);
    s.AsBitmap(canvas, 20, 112);
    EXPECT_EQ(canvas.Texts(), c.labels) << c.f;
  }
}

class FakePaintArea : public TPaintArea {
 public:
  // Keeps the handler the scale installs, so the test can call it by hand.
  void SetOnPaint(std::function<void(TCanvas&)> handler) override { onPaint = std::move(handler); }
  // Counts repaint requests.
  void Invalidate() override { ++invalidated; }
  std::function<void(TCanvas&)> onPaint;
  int invalidated = 0;
};

TEST(ColorBar, PaintAreaGetsAHandlerAndRepaintRequests) {
  FakePaintArea area;
  {
    TColorScale s(&area, false);
    ASSERT_TRUE(area.onPaint);
    s.SetMinMax(0, 50);
    // Changing the range asks for exactly one repaint.
    EXPECT_EQ(area.invalidated, 1);
    TRecordingCanvas c(30, 60);
    area.onPaint(c);
    const auto fills = c.CallsOf(Op::FillRect);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0]->color, kWhite);
    // The handler fills the whole 30 x 60 area white before drawing the bar.
    EXPECT_EQ(fills[0]->pts, (std::vector<TPointF>{{0, 0}, {30, 60}}));
    // A 60 pixel bar still gets all eleven labels.
    EXPECT_EQ(c.CallsOf(Op::Text).size(), 11u);
  }
  EXPECT_FALSE(area.onPaint);  // the scale unhooks itself when it goes
}

TEST(ColorBar, TooSmallBarsDrawNothingOrAClampedBar) {
  TColorScale s;
  SetUpBar(s, 0, 1);
  TRecordingCanvas c(10, 10);
  s.AsBitmap(c, 0, 10);
  s.AsBitmap(c, 10, -1);
  // Zero width or a negative height draws nothing at all.
  EXPECT_TRUE(c.Calls().empty());
  s.AsBitmap(c, 10, 5);  // shorter than a label: every row entry 0
  const auto fills = c.CallsOf(Op::FillRect);
  // This is the background plus five one-pixel rows, all on entry 0, because the bar is shorter
  // than th = 12.
  ASSERT_EQ(fills.size(), 6u);
  EXPECT_EQ(fills[5]->color, kDarkBlue);
}

TEST(ColorScale, DensityAndHistoMapsColourOneLinePerColumn) {
  TColorScale s;
  const auto& p = RainbowPalette();
  TRecordingCanvas c(100, 100);
  // There is one column per value across the 3 pixel wide rectangle, and the scale's maximum is
  // taken from the data.
  s.DensityMap(c, {10, 20, 13, 60}, {0, 5, 10});
  EXPECT_EQ(s.MaxValue, 10.0);
  auto fills = c.CallsOf(Op::FillRect);
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0]->color, kWhite);  // zero
  EXPECT_EQ(fills[1]->color, p[574]);
  EXPECT_EQ(fills[2]->color, kRed);
  // Each column is one pixel wide and as tall as the rectangle.
  EXPECT_EQ(fills[1]->pts, (std::vector<TPointF>{{11, 20}, {12, 60}}));

  c.Clear();
  s.HistoMap(c, {0, 0, 3, 40}, {0, 5, 10}, 0xFF808080);
  fills = c.CallsOf(Op::FillRect);
  ASSERT_EQ(fills.size(), 3u);  // background, then bars for 5 and 10 (0 has no bar)
  EXPECT_EQ(fills[0]->color, 0xFF808080u);
  // Bar height is value over maximum, so 5 of 10 fills the lower half, from 20 to 40.
  EXPECT_EQ(fills[1]->pts, (std::vector<TPointF>{{1, 20}, {2, 40}}));
  EXPECT_EQ(fills[1]->color, p[574]);
  EXPECT_EQ(fills[2]->pts, (std::vector<TPointF>{{2, 0}, {3, 40}}));

  c.Clear();
  s.HistoMap(c, {0, 0, 3, 40}, {0, 0, 0}, 0xFF808080);  // nothing to scale: background only
  EXPECT_EQ(c.CallsOf(Op::FillRect).size(), 1u);
  c.Clear();
  s.DensityMap(c, {0, 0, 4, 10}, {1, 2});  // 2 values over 4 columns
  fills = c.CallsOf(Op::FillRect);
  ASSERT_EQ(fills.size(), 4u);
  // Two values are stretched over four columns: the first two columns share the first value, and
  // the last column holds the second.
  EXPECT_EQ(fills[0]->color, fills[1]->color);
  EXPECT_EQ(fills[3]->color, kRed);
}

TEST(GammaScale, DefaultsRunBlueToRed) {
  const TGammaScale g;
  // The default cache runs from blue at 0 to red at 255 over a 0..255 range.
  EXPECT_EQ(g.Cache()[0], 0xFF0000FFu);
  EXPECT_EQ(g.Cache()[255], kRed);
  EXPECT_EQ(g.GetGamma(), 1.0f);
  EXPECT_EQ(g.GetShape(), cstConvex);
  EXPECT_EQ(g.MinValue, 0.0);
  EXPECT_EQ(g.MaxValue, 255.0);
  // The inverted constructor swaps the two ends.
  const TGammaScale inv(true);
  EXPECT_EQ(inv.Cache()[0], kRed);
  EXPECT_EQ(inv.Cache()[255], 0xFF0000FFu);
  EXPECT_EQ(inv.GetMinColor(), kRed);
}

TEST(GammaScale, LinearRampInterpolatesHueSaturationValueAndAlpha) {
  TGammaScale g;
  g.SetGamma(0);  // the identity curve
  // Hue 240 -> 0: entry 85 is hue 160 (0, 255, 170), entry 170 hue 80 (170, 255, 0).
  EXPECT_EQ(g.Cache()[85], 0xFF00FFAAu);
  EXPECT_EQ(g.Cache()[170], 0xFFAAFF00u);
  g.SetMinMaxColors(0x000000FF, 0xFFFF0000);
  // Alpha is interpolated too, so 0 to 255 gives 51 at entry 51.
  EXPECT_EQ(AlphaOf(g.Cache()[51]), 51);
  // Greys interpolate in value only.
  g.SetMinMaxColors(0xFF000000, 0xFFFFFFFF);
  // Black to white keeps hue and saturation fixed, so entry i is grey level i.
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    EXPECT_EQ(g.Cache()[static_cast<size_t>(i)], RgbColor(v, v, v)) << i;
  }
}

TEST(GammaScale, ShapingCurves) {
  TGammaScale g;
  struct Case {
    TGammaShapeType shape;
    float gamma, x, y;
  };
  const Case cases[] = {
      {cstConvex, 1, 0.5f, 0.7236068f},  {cstConcave, 1, 0.5f, 0.2763932f},
      {cstSshape, 1, 0.25f, 0.2428716f}, {cstSinverted, 1, 0.25f, 0.2576141f},
      {cstSinverted, 3, 0.5f, 0.5f},     {cstConvex, 0, 0.3f, 0.3f},
      {cstConvex, -1, 0.3f, 0.3f},  // undefined curve: the straight line
  };
  // Concave mirrors convex: 1 - 0.7236068 = 0.2763932. A gamma of 0 gives the identity, as does an
  // undefined negative one, and S-inverted with gamma 3 still passes through the midpoint.
  for (const Case& c : cases) {
    g.SetShape(c.shape);
    g.SetGamma(c.gamma);
    EXPECT_TRUE(Near(g.Gfunction(c.x), c.y, 1e-6)) << c.shape << " " << c.gamma;
  }
  // For every gamma tried, both curves keep their ends at 0 and 1.
  for (TGammaShapeType shape : {cstConvex, cstConcave})
    for (float gamma : {0.5f, 1.0f, 10.0f, 100.0f}) {
      g.SetShape(shape);
      g.SetGamma(gamma);
      EXPECT_TRUE(Near(g.Gfunction(0), 0, 0, 1e-6)) << shape << " " << gamma;
      EXPECT_TRUE(Near(g.Gfunction(1), 1, 1e-6)) << shape << " " << gamma;
    }
}

TEST(GammaScale, ValuesPickCacheEntries) {
  TGammaScale g;
  // Over the default 0..255 range a value is its own index; out-of-range values clamp and NaN
  // gives 0.
  EXPECT_EQ(g.GetColorIndex(100), 100);
  EXPECT_EQ(g.GetColorIndex(-5), 0);
  EXPECT_EQ(g.GetColorIndex(1e9), 255);
  EXPECT_EQ(g.GetColorIndex(NAN), 0);
  EXPECT_EQ(g.GetColor(100.0), g.Cache()[100]);
  // With a zero minimum, zero stays uncoloured and reads white.
  EXPECT_EQ(g.GetColor(0.0), kWhite);
  g.SetMinMax(-10, 10);
  EXPECT_EQ(g.GetColor(0.0), g.Cache()[128]);  // a negative minimum keeps zero coloured (127.5 -> 128)
  g.SetMinMax(4, 4);
  // An empty range puts every value on index 0.
  for (double v : {-100.0, 4.0, 3e8}) EXPECT_EQ(g.GetColorIndex(v), 0) << v;
  EXPECT_EQ(g.GetColor(5.0), g.Cache()[0]);
}

TEST(GammaScale, VertIsStoredWithoutRebuilding) {
  TGammaScale g;
  const auto before = g.Cache();
  // Only the flag changes; the cache is kept as it was.
  g.SetVert(true);
  EXPECT_TRUE(g.GetVert());
  EXPECT_EQ(g.Cache(), before);
  // Setting an end colour rebuilds the cache, so the new colour shows at that end.
  g.SetMaxColor(0xFF00FF00);
  EXPECT_EQ(g.Cache()[255], 0xFF00FF00u);
  g.SetMinColor(0xFF00FF00);
  EXPECT_EQ(g.Cache()[0], 0xFF00FF00u);
}

TEST(GammaScale, ScaleMatrixColoursNonZeroEntries) {
  TGammaScale g;
  std::vector<std::vector<int32_t>> m = {{0, 1}, {510, 255}};
  // The range is taken from the matrix, 0 to 510, and each entry is replaced in place by its cache
  // colour stored as int32, while zeros stay 0.
  g.ScaleMatrix(m);  // range 0 .. 510
  EXPECT_EQ(g.MaxValue, 510.0);
  EXPECT_EQ(m[0][0], 0);
  EXPECT_EQ(static_cast<TColor32>(m[0][1]), g.Cache()[0]);  // 0.5 rounds to 0
  EXPECT_EQ(static_cast<TColor32>(m[1][0]), g.Cache()[255]);
  EXPECT_EQ(static_cast<TColor32>(m[1][1]), g.Cache()[128]);  // 127.5 rounds to 128
  std::vector<std::vector<int32_t>> none;
  // An empty matrix leaves the range as it was.
  g.ScaleMatrix(none);
  EXPECT_EQ(g.MaxValue, 510.0);
}

TEST(GammaScale, EqualisedMatrixSpreadsTheOccupiedIndices) {
  TGammaScale g;
  // Range 0 .. 20: 10 -> index 128 (127.5), 20 -> 255. Cumulative counts 0 .. 2 .. 3, so 128 maps
  // to round(2 / 3 * 255) = 170.
  std::vector<std::vector<int32_t>> m = {{0, 10, 10, 20}};
  g.ScaleMatrixEqualize(m);
  EXPECT_EQ(m[0][0], 0);
  EXPECT_EQ(static_cast<TColor32>(m[0][1]), g.Cache()[170]);
  EXPECT_EQ(static_cast<TColor32>(m[0][2]), g.Cache()[170]);
  EXPECT_EQ(static_cast<TColor32>(m[0][3]), g.Cache()[255]);
  // A non-zero entry at index 0 keeps a colour; zero entries stay transparent.
  std::vector<std::vector<int32_t>> n = {{-5, 0, 5}};
  // -5 and 5 take the two ends of the range; -5 lands on index 0 but, being non-zero, still gets
  // that index's colour.
  g.ScaleMatrixEqualize(n);
  EXPECT_EQ(static_cast<TColor32>(n[0][0]), g.Cache()[0]);
  EXPECT_EQ(n[0][1], 0);
  EXPECT_EQ(static_cast<TColor32>(n[0][2]), g.Cache()[255]);
  // Every entry on one index: the counts do not spread, each keeps its own index.
  std::vector<std::vector<int32_t>> same = {{7, 7}};
  g.ScaleMatrixEqualize(same);
  // The range 7..7 is empty, which puts both entries on index 0.
  EXPECT_EQ(static_cast<TColor32>(same[0][0]), g.Cache()[0]);
}

}  // namespace
}  // namespace quorix
