#pragma once
// A dot plot of many events drawn as a picture: the points are binned into a count map with one
// cell per pixel of the plot panel; each cell is coloured by the winning event colour (gate
// colours by priority in the alpha byte), by a density ramp, or by the chart's colour table; or
// the count map is drawn as contour lines.

#include <utility>
#include <vector>

#include "chart/vp_series.h"

namespace quorix {

enum TDensityPlotStyle : uint8_t { dpsColorMap = 0, dpsContour = 1 };

// Event colours: no gate coloured the event / outside another page's gates (alpha 0xBE).
inline constexpr TColor32 kUngatedColor = 0xBF000000;
inline constexpr TColor32 kOutsideColor = 0xBE000000;

struct TVPMapData {
  std::vector<int32_t> Map;      // Rows x Cols counts, row 0 is the bottom of the panel
  std::vector<TColor32> Colors;  // winning event colour per cell
  int32_t Rows = 0, Cols = 0;
  float minx = 0, miny = 0, maxx = 0, maxy = 0;      // fallback range set by the owner
  float cminx = 0, cminy = 0, cmaxx = 0, cmaxy = 0;  // chart range of the last binning
  float scalex = 0, scaley = 0;                      // pixels per axis unit
  int32_t IgnoreCount = 0;  // binned points outside the other gates or below 0xC1000000

  int32_t Count(int32_t row, int32_t col) const { return Map[static_cast<size_t>(row) * Cols + col]; }
  TColor32 Color(int32_t row, int32_t col) const { return Colors[static_cast<size_t>(row) * Cols + col]; }
  bool Empty() const { return Map.empty(); }
  void Clear();
  void Swap();  // exchanges every X field with its Y partner
};

// A contour segment in panel pixels.
struct TContourSegment {
  TPointF a, b;
};

// Contour segments of `level` over a grid (cols x rows, row-major) whose column k lies at xs[k]
// and row j at ys[j], by splitting every cell into four triangles around its centre.
std::vector<TContourSegment> ContourSegments(const std::vector<double>& grid, int cols, int rows,
                                             const std::vector<double>& xs, const std::vector<double>& ys,
                                             double level);
// The L levels m (l + 1) / (L + 1) for l = 0 .. L - 1 (L at least 1).
std::vector<double> ContourLevelValues(double m, int levels);

class TVPDensitySeries : public TVPSeries {
 public:
  TVPDensitySeries(TVPChart* chart, bool IgnoreColors = false, bool UseGrayScale = false);

  bool IgnoreColor = false;
  bool UseGrayScale = false;
  TVPMapData MapInfo;

  bool IsDensityPlot() const override { return true; }
  // Bins the points for a panel of w x h pixels on the chart's current range.
  void Bin(int32_t w, int32_t h);
  void PaintLayer(TVPBitmap& layer) override;
  // Colours the binned map into w x h pixels (top row first), leaving cells of count 0 alone.
  void PaintColorMap(TColor32* pixels, int32_t w, int32_t h);
  void PaintContours(TCanvas& canvas, int32_t w, int32_t h);
  void Disable() { MapInfo.Clear(); }
  void Swap();
  // Replaces the points with x, y and colours (colours may be empty).
  void SetPoints(const std::vector<float>& x, const std::vector<float>& y,
                 const std::vector<TColor32>& colors);
  // The same, taking the vectors over (a dot plot of a whole plate holds millions of points).
  void SetPoints(std::vector<float>&& x, std::vector<float>&& y, std::vector<TColor32>&& colors);

 private:
  void Equalize();
};

}  // namespace quorix
