/*
 * Implements the two-colour table. Each setter of gamma or colour rebuilds all 256 cached colours,
 * so GetColor is only an index lookup. GetColor maps MinValue..MaxValue onto indexes 0..255. Draw
 * sets that range to its pixel span and paints one strip per pixel. The settings methods store the
 * same values as text under string keys.
 */
#include "chart/chart_gamma_scale.h"

#include <algorithm>
#include <cmath>

#include "infra/text_utils.h"
#include "scales/color_scale.h"

namespace quorix::chart {

namespace {

uint8_t Channel(double v01) {
  // Maps 0..1 to a byte; NaN gives 0, and values outside 0..1 are clamped.
  const double v = std::nearbyint(v01 * 255);
  return static_cast<uint8_t>(std::isnan(v) ? 0 : std::clamp(v, 0.0, 255.0));
}

}  // namespace

TGammaScale::TGammaScale() { Rebuild(); }

void TGammaScale::SetGamma(float g) {
  // g > 0 is false for NaN, and isfinite rejects infinity, so both fall back to 1.
  fGamma = (g > 0 && std::isfinite(g)) ? g : 1.0f;
  Rebuild();
}

void TGammaScale::SetMaxColor(TColor32 c) {
  fMaxColor = c;
  Rebuild();
}

void TGammaScale::SetMinColor(TColor32 c) {
  fMinColor = c;
  Rebuild();
}

void TGammaScale::Rebuild() {
  const THsvColor lo = ToHsv(fMinColor), hi = ToHsv(fMaxColor);
  const double alo = AlphaOf(fMinColor), ahi = AlphaOf(fMaxColor);
  for (int i = 0; i < 256; ++i) {
    // Example: gamma 2 at i = 128 gives about 0.252, so the lower half of the table stays close to
    // the minimum colour.
    const double g = std::pow(i / 255.0, static_cast<double>(fGamma));
    // Hue is interpolated by its plain difference, not the shorter way round the hue circle.
    const THsvColor c{lo.h + g * (hi.h - lo.h), lo.s + g * (hi.s - lo.s), lo.v + g * (hi.v - lo.v)};
    double r = 0, gr = 0, b = 0;
    FromHsv(c, r, gr, b);
    // Alpha runs linearly between the two colours' alphas, separately from hue, saturation and
    // value.
    const double a = std::nearbyint(alo + g * (ahi - alo));
    cache_[static_cast<size_t>(i)] =
        ArgbColor(static_cast<uint8_t>(std::clamp(a, 0.0, 255.0)), Channel(r), Channel(gr), Channel(b));
  }
}

TColor32 TGammaScale::GetColor(double v) const {
  // Example: range 0..510 gives f 0.5, and v 255 gives 127.5, which rounds to 128 (half to even).
  // An empty range gives f 0, so every finite v maps to index 0.
  const double f = MaxValue == MinValue ? 0 : 255.0 / (MaxValue - MinValue);
  const double k = std::nearbyint(f * (v - MinValue));
  const int i = std::isnan(k) ? 0 : static_cast<int>(std::clamp(k, 0.0, 255.0));
  return cache_[static_cast<size_t>(i)];
}

void TGammaScale::Draw(const TRectF& r, TCanvas& canvas) {
  // Example: a width of 200 sets the range 0..199, so pixel 0 gets index 0 and pixel 199 gets
  // index 255.
  const int n = static_cast<int>(std::max(0.0, std::round(Vert ? r.Height() : r.Width())));
  SetMinMax(0, n - 1);
  for (int i = 0; i < n; ++i) {
    const TColor32 c = GetColor(i);
    if (Vert)
      canvas.FillRect({r.left, r.top + i, r.right, r.top + i + 1}, c);
    else
      canvas.FillRect({r.left + i, r.top, r.left + i + 1, r.bottom}, c);
  }
}

void TGammaScale::ReadSettings(const TSettingsRead& read) {
  if (!read) return;
  if (auto g = read("Gamma"))
    if (auto v = ParseDouble(Trim(*g))) SetGamma(static_cast<float>(*v));
  if (auto s = read("Vert")) {
    const std::string t = Trim(*s);
    if (SameText(t, "1") || SameText(t, "true")) Vert = true;
    if (SameText(t, "0") || SameText(t, "false")) Vert = false;
  }
  // Colours are stored as 32-bit integers; both the signed and the unsigned reading are accepted.
  auto colour = [&](std::string_view key, auto set) {
    if (auto s = read(key))
      if (auto v = ParseInt64(Trim(*s)); v && *v >= -2147483648LL && *v <= 4294967295LL)
        set(static_cast<TColor32>(static_cast<uint32_t>(*v)));
  };
  colour("MinColor", [this](TColor32 c) { SetMinColor(c); });
  colour("MaxColor", [this](TColor32 c) { SetMaxColor(c); });
}

void TGammaScale::WriteSettings(const TSettingsWrite& write) const {
  if (!write) return;
  write("Gamma", FormatShortest(fGamma));
  write("Vert", Vert ? "1" : "0");
  // Written as signed, so an opaque colour (top byte 0xFF) is stored as a negative number;
  // ReadSettings accepts either form.
  write("MinColor", std::to_string(static_cast<int32_t>(fMinColor)));
  write("MaxColor", std::to_string(static_cast<int32_t>(fMaxColor)));
}

}  // namespace quorix::chart
