#pragma once
// The chart's own two-colour table: 256 colours between a minimum and a maximum colour, spaced by
// a power curve and interpolated in hue, saturation and value. It colours density plots by count
// and draws a colour bar. It lives in namespace quorix::chart because the scales subsystem has a
// richer class of the same name (quorix::TGammaScale, with shaping curves).

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "infra/canvas.h"

namespace quorix::chart {

// Settings access for the table's keys, so any settings store can serve it.
using TSettingsRead = std::function<std::optional<std::string>(std::string_view key)>;
using TSettingsWrite = std::function<void(std::string_view key, std::string_view value)>;

class TGammaScale {
 public:
  TGammaScale();

  float GetGamma() const { return fGamma; }
  void SetGamma(float g);  // a value <= 0 (or not finite) is taken as 1
  bool Vert = false;
  TColor32 GetMaxColor() const { return fMaxColor; }
  void SetMaxColor(TColor32 c);
  TColor32 GetMinColor() const { return fMinColor; }
  void SetMinColor(TColor32 c);
  double MinValue = 0;
  double MaxValue = 255;

  // Stores the range; the colours do not change.
  void SetMinMax(double lo, double hi) {
    MinValue = lo;
    MaxValue = hi;
  }
  TColor32 GetColor(double v) const;
  const std::array<TColor32, 256>& Cache() const { return cache_; }

  // A colour bar over r: with Vert one row per pixel from the minimum colour at the top, else one
  // column per pixel from the left. Sets the range to the rectangle's pixel span first.
  void Draw(const TRectF& r, TCanvas& canvas);

  // Keys "Gamma", "Vert", "MinColor", "MaxColor"; a key that is absent or unreadable keeps its value.
  void ReadSettings(const TSettingsRead& read);
  void WriteSettings(const TSettingsWrite& write) const;

 private:
  void Rebuild();
  float fGamma = 1;
  TColor32 fMaxColor = 0xFFFF0000;
  TColor32 fMinColor = 0xFF0000FF;
  std::array<TColor32, 256> cache_{};
};

}  // namespace quorix::chart
