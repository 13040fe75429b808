/*
 * Turns numbers into colours in two ways. TColorScale places a value range on a fixed rainbow
 * palette, paints itself as a labelled vertical bar in a paint area, and fills strips one pixel
 * column at a time; the strip methods first reset the range to their data. TGammaScale places a
 * range on 256 cached colours, interpolated in HSV between two end colours along a gamma-shaped
 * curve. Every setter rebuilds that cache, so colour lookups only read it. Its matrix methods take
 * the range from the matrix, then replace each non-zero entry with a colour, either directly or
 * after histogram equalisation.
 */
#include "scales/color_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "infra/text_utils.h"

namespace quorix {

namespace {

constexpr int32_t kTop = kRainbowSize - 1;  // 1147, the last palette entry

// Halves to even; NaN gives 0 and values beyond the int32 range saturate.
int32_t RoundToInt32(double v) {
  // NaN must be caught first, since converting it to an integer is undefined.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(v));
}

// Clamps to 0..255 before narrowing, so out-of-range channel sums cannot wrap.
uint8_t Channel(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Palette index of v on lo..hi (0 when the range is empty), not yet inverted.
int32_t RangeIndex(double v, double lo, double hi) {
  // An empty range has no slope; dividing by hi - lo would give infinity or NaN.
  if (lo == hi) return 0;
  if (lo > hi) std::swap(lo, hi);
  if (std::isnan(v)) v = lo;
  v = v < lo ? lo : (v > hi ? hi : v);
  // Example: v = 5 on 0..10 gives 5 * 1147 / 10 = 573.5, which rounds to the even 574.
  return std::clamp(RoundToInt32((v - lo) * kTop / (hi - lo)), 0, kTop);
}

std::array<TColor32, kRainbowSize> BuildRainbow() {
  std::array<TColor32, kRainbowSize> p{};
  for (int32_t k = 0; k < kRainbowSize; ++k) {
    int32_t r = 0, g = 0, b = 0;
    // Five ramps of one channel each: blue rises from 128, then green rises, then blue falls, then
    // red rises, then green falls to 0. Entry 0 is dark blue, entry 1147 is pure red, and
    // neighbouring entries differ by one step in one channel.
    if (k <= 127) {
      b = 128 + k;
    } else if (k <= 382) {
      g = k - 127, b = 255;
    } else if (k <= 637) {
      g = 255, b = 637 - k;
    } else if (k <= 892) {
      r = k - 637, g = 255;
    } else {
      r = 255, g = 1147 - k;
    }
    p[static_cast<size_t>(k)] = RgbColor(Channel(r), Channel(g), Channel(b));
  }
  return p;
}

std::array<TColor32, kRainbowSize> BuildGrey() {
  std::array<TColor32, kRainbowSize> p{};
  for (int32_t k = 0; k < kRainbowSize; ++k) {
    // Light greys from 208 at entry 0 to 240 at the last entry.
    const uint8_t v = Channel(208 + RoundToInt32(k * 32.0 / kTop));
    p[static_cast<size_t>(k)] = RgbColor(v, v, v);
  }
  return p;
}

// The opaque complement: every colour bit inverted, alpha full.
TColor32 Complement(TColor32 c) { return (~c & 0x00FFFFFFu) | 0xFF000000u; }

}  // namespace

THsvColor ToHsv(TColor32 c) {
  const double r = RedOf(c) / 255.0, g = GreenOf(c) / 255.0, b = BlueOf(c) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  // A grey colour (s = 0) returns with hue -1, because hue is undefined there.
  THsvColor o{-1, mx == 0 ? 0 : (mx - mn) / mx, mx};
  if (o.s == 0) return o;
  const double d = mx - mn;
  if (r == mx)
    o.h = (g - b) / d;
  else if (g == mx)
    o.h = 2 + (b - r) / d;
  else
    o.h = 4 + (r - g) / d;
  o.h *= 60;
  // Hue comes out in degrees, 0 up to 360.
  if (o.h < 0) o.h += 360;
  return o;
}

void FromHsv(const THsvColor& c, double& r, double& g, double& b) {
  const double v = std::clamp(c.v, 0.0, 1.0), s = std::clamp(c.s, 0.0, 1.0);
  // Grey, or no usable hue: all three channels take the value.
  if (s == 0 || !std::isfinite(c.h)) {
    r = g = b = v;
    return;
  }
  double h = std::fmod(c.h, 360.0);
  if (h < 0) h += 360;
  h /= 60;
  // After fmod, h lies in [0, 6). The % 6 guards against h rounding up to exactly 6.
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
}

const std::array<TColor32, kRainbowSize>& RainbowPalette() {
  // Built once, on the first call, and shared by every scale.
  static const std::array<TColor32, kRainbowSize> palette = BuildRainbow();
  return palette;
}

const std::array<TColor32, kRainbowSize>& GreyPalette() {
  static const std::array<TColor32, kRainbowSize> palette = BuildGrey();
  return palette;
}

// ---------------------------------------------------------------------------------------------
// TColorScale

TColorScale::TColorScale(TPaintArea* area, bool absValues) : img(area), AbsValues(absValues) {
  // The area calls back into this scale to paint. The destructor removes the callback so the area
  // never calls a destroyed scale.
  if (img) img->SetOnPaint([this](TCanvas& c) { OnPaint(c); });
}

TColorScale::~TColorScale() {
  if (img) img->SetOnPaint(nullptr);
}

void TColorScale::SetMinMax(double amin, double amax) {
  // The range is stored in order. Inverted only records that the caller gave it high to low, and
  // the lookups below mirror the palette for it.
  Inverted = amin > amax;
  MinValue = std::min(amin, amax);
  MaxValue = std::max(amin, amax);
  if (img) img->Invalidate();
}

TColor32 TColorScale::GetColor(int32_t index) const {
  const int32_t k = std::clamp(index, 0, kTop);
  return RainbowPalette()[static_cast<size_t>(Inverted ? kTop - k : k)];
}

int32_t TColorScale::PaletteIndex(double value) const {
  if (AbsValues) value = std::fabs(value);
  const int32_t k = RangeIndex(value, MinValue, MaxValue);
  // With an empty range the index is 0 even when inverted, because RangeIndex already returned 0.
  return Inverted && MinValue != MaxValue ? kTop - k : k;
}

TColor32 TColorScale::GetColor(double value) const {
  if (AbsValues) value = std::fabs(value);
  // On a range that starts above zero, a zero value would otherwise clamp to the lowest palette
  // colour. It is shown as white instead, as no data.
  if (!Inverted && std::fabs(value) <= 1e-12 && MinValue > 0) return kWhite;
  return RainbowPalette()[static_cast<size_t>(PaletteIndex(value))];
}

std::vector<int32_t> TColorScale::ColorIndices(const std::vector<double>& values) const {
  std::vector<int32_t> out(values.size());
  std::transform(values.begin(), values.end(), out.begin(), [this](double v) { return PaletteIndex(v); });
  return out;
}

std::string TColorScale::LabelText(double value) const {
  double shown = value;
  if (ValueFunction == vfSinH) {
    // The negated comparison also sends NaN to "Overflow".
    if (!(std::fabs(value) < 22)) return "Overflow" + Units;
    shown = std::sinh(value);
  } else if (ValueFunction == vfExp10) {
    if (!(std::fabs(value) < 9.3)) return "Overflow" + Units;
    shown = std::pow(10.0, value);
  }
  // + 0.0 turns a rounded -0 into 0.
  return FormatFixed(std::nearbyint(shown) + 0.0, 0) + Units;
}

// Rows are coloured bottom (entry 0) to top on the range 0 .. h - th - 1, so the top th rows, where
// the first label sits, are all entry 1147. Eleven white ticks with labels divide the rest.
void TColorScale::AsBitmap(TCanvas& canvas, int32_t w, int32_t h) const {
  if (w <= 0 || h <= 0) return;
  const auto& palette = RainbowPalette();
  canvas.Save();
  canvas.SetFont(Font);
  const double th = canvas.TextExtent("0").height;
  // The height left below the first label's text is split into ten bands. Example: h = 210 with
  // text 10 high gives s = 20, ticks at y = 10, 30, …, 210, and rows coloured on 0..199.
  const double s = (h - th) / 10;
  const double top = h - th - 1;
  const auto RowColor = [&](int32_t y) {
    // Flips y so that the bottom row takes entry 0. Rows above the coloured range clamp to the top
    // entry.
    return palette[static_cast<size_t>(RangeIndex(h - y - 1, 0, std::max(top, 0.0)))];
  };
  canvas.FillRect({0, 0, double(w), double(h)}, kWhite);
  for (int32_t y = 0; y < h; ++y) canvas.FillRect({0, double(y), double(w), y + 1.0}, RowColor(y));
  canvas.SetPen({kWhite, 1, TPenStyle::Solid});
  for (int32_t i = 0; i <= 10; ++i) {
    const double y = RoundToInt32(i * s + th);
    canvas.Line(0, y, w, y);
    // i = 0 labels the top with MaxValue, or with MinValue when inverted, matching the mirrored
    // palette.
    const double f = (10 - i) / 10.0;
    const double value =
        Inverted ? MaxValue - f * (MaxValue - MinValue) : MinValue + f * (MaxValue - MinValue);
    TFontSpec font = Font;
    // Each label is drawn in the inverse of the colour at its own top row, so it stays readable on
    // any part of the bar.
    font.color = Complement(RowColor(std::clamp(RoundToInt32(i * s), 0, h - 1)));
    canvas.SetFont(font);
    // The label is top-aligned at i * s, which puts it just above its tick at i * s + th.
    canvas.Text(0, i * s, LabelText(value), taLeft | taTop);
  }
  canvas.Restore();
}

void TColorScale::OnPaint(TCanvas& canvas) const {
  canvas.FillRect({0, 0, canvas.Width(), canvas.Height()}, kWhite);
  AsBitmap(canvas, RoundToInt32(canvas.Width()), RoundToInt32(canvas.Height()));
}

namespace {

// Calls draw(x, value) for each pixel column of rect with the value shown in it.
template <typename F>
void ForEachColumn(const TRectF& rect, const std::vector<double>& values, F draw) {
  // The 64-bit index keeps x * n from overflowing. Example: width 100 and 250 values map pixel 99
  // to value 247.
  const int64_t width = std::max<int64_t>(0, RoundToInt32(rect.Width()));
  const int64_t n = static_cast<int64_t>(values.size());
  if (n == 0) return;
  for (int64_t x = 0; x < width; ++x)
    draw(rect.left + static_cast<double>(x), values[static_cast<size_t>(x * n / width)]);
}

double Largest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace

void TColorScale::DensityMap(TCanvas& canvas, const TRectF& rect, const std::vector<double>& values) {
  // Changes this scale's range, and so its bar, to 0..largest of the values.
  SetMinMax(0, Largest(values));
  ForEachColumn(rect, values, [&](double x, double v) {
    canvas.FillRect({x, rect.top, x + 1, rect.bottom}, v == 0 ? kWhite : GetColor(v));
  });
}

void TColorScale::HistoMap(TCanvas& canvas, const TRectF& rect, const std::vector<double>& values,
                           TColor32 background) {
  const double largest = Largest(values);
  SetMinMax(0, largest);
  canvas.FillRect(rect, background);
  // With nothing positive to scale against, only the background is drawn; this also covers NaN.
  if (!(largest > 0)) return;
  ForEachColumn(rect, values, [&](double x, double v) {
    const double barTop = rect.top + rect.Height() * (1 - v / largest);
    // A zero value gives barTop equal to rect.bottom and is skipped, so no empty fill is drawn.
    if (barTop < rect.bottom) canvas.FillRect({x, barTop, x + 1, rect.bottom}, GetColor(v));
  });
}

// ---------------------------------------------------------------------------------------------
// TGammaScale

TGammaScale::TGammaScale(bool inverse) {
  // Swapping before the first RebuildCache makes the curve run from the max colour to the min
  // colour.
  if (inverse) std::swap(fMinColor, fMaxColor);
  RebuildCache();
}

void TGammaScale::SetMinMax(double amin, double amax) {
  MinValue = amin;
  MaxValue = amax;
  RebuildCache();
}

void TGammaScale::SetMinMaxColors(TColor32 minColor, TColor32 maxColor) {
  fMinColor = minColor;
  fMaxColor = maxColor;
  RebuildCache();
}

void TGammaScale::SetGamma(float v) {
  fGamma = v;
  RebuildCache();
}

void TGammaScale::SetMinColor(TColor32 v) {
  fMinColor = v;
  RebuildCache();
}

void TGammaScale::SetMaxColor(TColor32 v) {
  fMaxColor = v;
  RebuildCache();
}

void TGammaScale::SetShape(TGammaShapeType v) {
  fShape = v;
  RebuildCache();
}

int32_t TGammaScale::GetColorIndex(double value) const {
  // Example: a range of 0..510 and value 255 give 127.5, which rounds to 128. An empty range gives
  // f = 0, and so index 0.
  const double f = MaxValue == MinValue ? 0 : 255.0 / (MaxValue - MinValue);
  const double a = f * (value - MinValue);
  if (std::isnan(a)) return 0;
  return std::clamp(RoundToInt32(a), 0, 255);
}

TColor32 TGammaScale::GetColor(double value) const {
  // As in TColorScale, zero shows as white when the range is not below zero.
  if (std::fabs(value) <= 1e-12 && MinValue >= 0) return kWhite;
  return cache[static_cast<size_t>(GetColorIndex(value))];
}

// A shape whose curve is not defined for this gamma (a convex or concave gamma in (-4, 0), an
// overflowing sinh) falls back to the straight line.
float TGammaScale::Gfunction(float x) const {
  const double g = fGamma, xd = x;
  if (g == 0) return x;
  double r = xd;
  switch (fShape) {
    case cstConvex:
    case cstConcave: {
      // a is a root of a² + g·a − g = 0. That makes r(0) = 0 and r(1) = 1 for both the convex and
      // the concave root.
      const double root = std::sqrt(4 * g + g * g);
      const double a = fShape == cstConvex ? (root - g) / 2 : -(root + g) / 2;
      r = -1 / (g * xd + a) + 1 / a;
      break;
    }
    case cstSshape:
      // Dividing by the curve's value at x = 1 pins both S-shapes to 0 at x = 0 and 1 at x = 1.
      r = (std::asinh(g * (xd - 0.5)) / std::asinh(g / 2) + 1) / 2;
      break;
    case cstSinverted:
      r = (std::sinh(g * (xd - 0.5)) / std::sinh(g / 2) + 1) / 2;
      break;
  }
  return std::isfinite(r) ? static_cast<float>(r) : x;
}

void TGammaScale::RebuildCache() {
  const THsvColor lo = ToHsv(fMinColor), hi = ToHsv(fMaxColor);
  const double alo = AlphaOf(fMinColor), ahi = AlphaOf(fMaxColor);
  for (int32_t i = 0; i < 256; ++i) {
    const double g = Gfunction(static_cast<float>(i / 255.0));
    // Hue moves straight between the two end hues and does not wrap across 0/360. Alpha follows
    // the same curve value g.
    const THsvColor c{lo.h + g * (hi.h - lo.h), lo.s + g * (hi.s - lo.s), lo.v + g * (hi.v - lo.v)};
    double r = 0, gr = 0, b = 0;
    FromHsv(c, r, gr, b);
    cache[static_cast<size_t>(i)] =
        ArgbColor(Channel(RoundToInt32(alo + g * (ahi - alo))), Channel(RoundToInt32(r * 255)),
                  Channel(RoundToInt32(gr * 255)), Channel(RoundToInt32(b * 255)));
  }
}

bool TGammaScale::SetRangeFromMatrix(const std::vector<std::vector<int32_t>>& m) {
  bool any = false;
  int32_t lo = 0, hi = 0;
  for (const auto& row : m)
    for (int32_t v : row) {
      // The range includes zero entries, so a matrix holding zeros starts its range at or below 0.
      if (!any || v < lo) lo = v;
      if (!any || v > hi) hi = v;
      any = true;
    }
  // An empty matrix leaves the range untouched and reports false, so callers skip scaling.
  if (any) SetMinMax(lo, hi);
  return any;
}

void TGammaScale::ScaleMatrix(std::vector<std::vector<int32_t>>& m) {
  if (!SetRangeFromMatrix(m)) return;
  for (auto& row : m)
    for (int32_t& v : row)
      if (v != 0) v = static_cast<int32_t>(GetColor(static_cast<double>(v)));
}

// Non-zero entries first hold their cache index + 1 (so that index 0 stays apart from the zero
// entries), are counted per index, and then take the colour of their equalised index.
void TGammaScale::ScaleMatrixEqualize(std::vector<std::vector<int32_t>>& m) {
  if (!SetRangeFromMatrix(m)) return;
  std::array<double, 256> cum{};
  for (auto& row : m)
    for (int32_t& v : row)
      if (v != 0) {
        const int32_t k = GetColorIndex(static_cast<double>(v));
        cum[static_cast<size_t>(k)] += 1;
        v = k + 1;
      }
  for (size_t i = 1; i < cum.size(); ++i) cum[i] += cum[i - 1];
  // span counts the entries above index 0. Example: counts of 2 at index 0, 1 at index 10 and 1 at
  // index 255 give span 2, map[10] = 0.5 × 255 → 128 and map[255] = 255.
  const double span = cum[255] - cum[0];
  std::array<int32_t, 256> map{};
  for (size_t i = 0; i < map.size(); ++i)
    map[i] = span != 0 ? RoundToInt32((cum[i] - cum[0]) / span * 255) : static_cast<int32_t>(i);
  for (auto& row : m)
    for (int32_t& v : row)
      if (v != 0) v = static_cast<int32_t>(cache[static_cast<size_t>(map[static_cast<size_t>(v - 1)])]);
}

}  // namespace quorix
