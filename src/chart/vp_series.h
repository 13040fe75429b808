#pragma once
// Chart series: the point data with per-point colours, labels and payloads, the data extent, and
// the area, point and line kinds. Values are axis units (singles).

#include <memory>
#include <string>
#include <vector>

#include "chart/vp_common.h"
#include "fitting/histogram.h"

namespace quorix {

class TVPBitmap;

class TVPSeries : public TVPCommon {
 public:
  explicit TVPSeries(TVPChart* chart);

  int32_t Count() const { return FCount; }
  int32_t Highlighted = -1;
  std::vector<float> fXValues;
  std::vector<std::string> fXLabels;  // category labels; with labels the chart is categorical
  int32_t fXLabelCount = 0;
  std::vector<float> fYValues;
  std::vector<TColor32> fColors;  // per point; empty or shorter means the series colour
  std::vector<TColor32> ShadowColors;
  float Opacity = 1;
  std::vector<const void*> fObjects;
  std::vector<std::unique_ptr<Thistogram>> fZValues;
  std::vector<std::vector<float>> fDatas;
  std::vector<int32_t> fTags;
  int32_t PointSize = 1;
  bool IncludeYZero = false, IncludeXZero = false;
  int32_t BarWidth = 0;
  bool Equalized = false;
  float Thickness = 1;
  // Data extent over the finite values (0 while there are none).
  float MinXVal = 0, MaxXVal = 0, MinYVal = 0, MaxYVal = 0;

  virtual bool IsDensityPlot() const { return false; }
  virtual bool IsArea() const { return false; }
  bool HasExtent() const { return hasExtent_; }

  void Clear();
  void AddXY(float x, float y);
  void AddXY(float x, float y, TColor32 color);
  void AddXY(float x, float y, const std::string& label);
  void AddY(float y);  // X = the point's index
  // Appends many points at once (equal lengths; extra values of the longer vector are ignored).
  void AddXYs(const std::vector<float>& x, const std::vector<float>& y);
  void AddColors(const std::vector<TColor32>& colors);
  void SetZValue(int32_t n, std::unique_ptr<Thistogram> h);
  const Thistogram* ZValue(int32_t n) const;
  TColor32 PointColor(int32_t i) const;
  void PushColors() { ShadowColors = fColors; }
  void PopColors() { fColors = ShadowColors; }

  // Draws into the plot panel image; by default through its canvas (Paint).
  virtual void PaintLayer(TVPBitmap& layer);
  void Paint(TCanvas&) override {}
  bool MouseIn(float x, float y) override;  // updates Highlighted
  void MouseUp(TMouseButton button, TShiftState shift, float x, float y) override;

 protected:
  void Extend(float x, float y);
  // Bitmap position of a value with a degenerate chart range widened by 0.5 on each side.
  double XPix(double x) const;
  double YPix(double y) const;
  int32_t FCount = 0;

 private:
  bool hasExtent_ = false;
};

// Neighbouring points filled down to Y = 0 in the colour of the first point.
class TVPAreaSeries : public TVPSeries {
 public:
  using TVPSeries::TVPSeries;
  bool IsArea() const override { return true; }
  void Paint(TCanvas& canvas) override;
  void MouseUp(TMouseButton button, TShiftState shift, float x, float y) override;
};

// Each point a filled square of side PointSize + 1.
class TVPPointSeries : public TVPSeries {
 public:
  explicit TVPPointSeries(TVPChart* chart);
  std::vector<TPointF> Points;  // screen polygon of the last paint (bitmap pixels)
  bool ShowPoints = true;
  void Paint(TCanvas& canvas) override;
};

// The point series plus lines of width Thickness, each segment in the colour of its end point.
class TVPLineSeries : public TVPPointSeries {
 public:
  using TVPPointSeries::TVPPointSeries;
  bool ShowLines = true;
  void Paint(TCanvas& canvas) override;
};

}  // namespace quorix
