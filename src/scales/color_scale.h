#pragma once
// Colour scales that turn numbers into colours. TColorScale: the fixed 1148-colour rainbow of the
// plate heat map and the ploidy colours, with a labelled vertical colour bar. TGammaScale: a
// two-colour ramp of 256 colours interpolated in hue, saturation and value along a shaping curve,
// for density-coloured dot plots and per-parameter ramps. Colours are ARGB (TColor32).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "infra/canvas.h"

namespace quorix {

inline constexpr int32_t kRainbowSize = 1148;
inline constexpr TColor32 kWhite = 0xFFFFFFFF;

// The hexcone colour model (hue in degrees, -1 for greys; saturation and value 0..1).
struct THsvColor {
  double h = -1, s = 0, v = 0;
};
THsvColor ToHsv(TColor32 c);
// Red, green and blue 0..1 of a hexcone colour. The hue is taken modulo 360, so an interpolated
// hue that starts at a grey's -1 lands just below 360.
void FromHsv(const THsvColor& c, double& r, double& g, double& b);

// Dark blue (entry 0) over cyan, green and yellow to red (entry 1147).
const std::array<TColor32, kRainbowSize>& RainbowPalette();
// A light grey ramp of the same length (208 .. 240).
const std::array<TColor32, kRainbowSize>& GreyPalette();

// The widget a colour bar paints into, as the core sees it: it asks the scale to paint when it is
// shown and can be told to repaint.
class TPaintArea {
 public:
  virtual ~TPaintArea() = default;
  virtual void SetOnPaint(std::function<void(TCanvas&)> handler) = 0;
  virtual void Invalidate() = 0;
};

enum TValueFunction : uint8_t { vfLinear = 0, vfSinH = 1, vfExp10 = 2 };

class TColorScale {
 public:
  // Range 0..1, not inverted. With a paint area the scale becomes its paint handler.
  explicit TColorScale(TPaintArea* img = nullptr, bool absValues = false);
  ~TColorScale();
  TColorScale(const TColorScale&) = delete;
  TColorScale& operator=(const TColorScale&) = delete;

  // amin > amax makes an inverted scale; the range is kept as smaller .. larger.
  void SetMinMax(double amin, double amax);
  TColor32 GetColor(int32_t index) const;
  TColor32 GetColor(double value) const;
  std::vector<int32_t> ColorIndices(const std::vector<double>& values) const;

  // Draws the labelled colour bar of w x h pixels with its top-left corner at the canvas origin.
  void AsBitmap(TCanvas& canvas, int32_t w, int32_t h) const;
  // The paint handler: white background, then the bar over the whole canvas.
  void OnPaint(TCanvas& canvas) const;
  // A strip of one vertical line per pixel column of rect (column x shows value x * n / width),
  // coloured on the range 0 .. largest value. DensityMap: full height, white for zero values.
  // HistoMap: on `background`, each line from the top of the value's bar down to the bottom.
  void DensityMap(TCanvas& canvas, const TRectF& rect, const std::vector<double>& values);
  void HistoMap(TCanvas& canvas, const TRectF& rect, const std::vector<double>& values, TColor32 background);

  TPaintArea* img = nullptr;
  double MaxValue = 1;
  double MinValue = 0;
  bool Inverted = false;
  bool AbsValues = false;
  std::string Units;  // appended to the bar labels
  TFontSpec Font;     // font of the bar labels (the paint area's font)
  TValueFunction ValueFunction = vfLinear;

 private:
  int32_t PaletteIndex(double value) const;
  std::string LabelText(double value) const;
};

enum TGammaShapeType : uint8_t { cstConvex = 0, cstConcave = 1, cstSshape = 2, cstSinverted = 3 };

class TGammaScale {
 public:
  // Blue to red (red to blue when inverse), gamma 1, convex, range 0..255.
  explicit TGammaScale(bool inverse = false);

  void SetMinMax(double amin, double amax);
  void SetMinMaxColors(TColor32 minColor, TColor32 maxColor);
  int32_t GetColorIndex(double value) const;
  TColor32 GetColor(double value) const;
  // Range := smallest .. largest entry; non-zero entries become their colours, zeros stay 0.
  void ScaleMatrix(std::vector<std::vector<int32_t>>& m);
  // As ScaleMatrix, with the colour indices spread by histogram equalisation.
  void ScaleMatrixEqualize(std::vector<std::vector<int32_t>>& m);
  // The shaping curve on 0..1.
  float Gfunction(float x) const;

  float GetGamma() const { return fGamma; }
  void SetGamma(float v);
  TColor32 GetMinColor() const { return fMinColor; }
  void SetMinColor(TColor32 v);
  TColor32 GetMaxColor() const { return fMaxColor; }
  void SetMaxColor(TColor32 v);
  bool GetVert() const { return fVert; }
  void SetVert(bool v) { fVert = v; }
  TGammaShapeType GetShape() const { return fShape; }
  void SetShape(TGammaShapeType v);
  const std::array<TColor32, 256>& Cache() const { return cache; }

  double MaxValue = 255;
  double MinValue = 0;

 private:
  void RebuildCache();
  bool SetRangeFromMatrix(const std::vector<std::vector<int32_t>>& m);

  TGammaShapeType fShape = cstConvex;
  float fGamma = 1;
  bool fVert = false;
  TColor32 fMaxColor = 0xFFFF0000;
  TColor32 fMinColor = 0xFF0000FF;
  std::array<TColor32, 256> cache{};
};

}  // namespace quorix
