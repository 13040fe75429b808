/*
 * Turns the hybrid analysis points into a chart and rasterises it for a printed cell.
 * FillHybridChart resets the chart and plots one point series. DrawHybridChart sizes an image from
 * the cell's inches, scales the font, marks and points up from screen resolution, draws the chart
 * and stretches the buffer over the cell.
 */
#include "report/hybrid_chart.h"

#include <cmath>
#include <exception>

#include "chart/vp_chart.h"

namespace quorix {

namespace {
// Sizes are scaled by pixelsPerInch / 96; at 150 pixels per inch that is about 1.56.
constexpr double kScreenPixelsPerInch = 96;
}  // namespace

void FillHybridChart(TVPChart& chart, const THybridChartData& data) {
  chart.Reset();
  chart.XAxes->Caption = data.XTitle.empty() ? "Sample #" : data.XTitle;
  chart.YAxes->Caption = data.YTitle;
  std::vector<float> x, y;
  for (const auto& [i, value] : data.Points) {
    x.push_back(float(i));
    y.push_back(float(value));
  }
  chart.Plot(x, y, 3);
}

void DrawHybridChart(TCanvas& canvas, const TRectF& cell, TSizeF inches, double pixelsPerInch,
                     const THybridChartData& data, const TVPBitmapFactory& bitmaps) {
  const int w = int(std::lround(inches.width * pixelsPerInch));
  const int h = int(std::lround(inches.height * pixelsPerInch));
  if (w < 16 || h < 16) return;
  const double grow = pixelsPerInch / kScreenPixelsPerInch;
  TVPChart chart;
  chart.SetBitmapFactory(bitmaps);
  chart.Font.sizePt *= grow;
  chart.MarkSize = int32_t(std::lround(chart.MarkSize * grow));
  FillHybridChart(chart, data);
  // Point sizes are scaled only after FillHybridChart, because the series exist only once it has
  // plotted.
  for (auto& s : chart.Series) s->PointSize = int32_t(std::lround(s->PointSize * grow));
  chart.SetSize(w, h);
  try {
    chart.Draw();
  } catch (const std::exception&) {
    return;
  }
  TVPBitmap* image = chart.Buffer();
  if (!image) return;
  const TColor32* px = image->Pixels();
  canvas.DrawImage(cell, px, image->Width(), image->Height());
}

}  // namespace quorix
