#pragma once
// The hybrid chart of the report: the sample values of the hybrid analysis as points over the
// sample number. Kept apart from the report so that the chart's headers and the plate model's
// (whose pointer-event names collide) never meet in one source file.

#include <string>
#include <utility>
#include <vector>

#include "chart/vp_bitmap.h"
#include "infra/canvas.h"

namespace quorix {

class TVPChart;

struct THybridChartData {
  std::vector<std::pair<double, double>> Points;  // (sample index, value)
  std::string XTitle, YTitle;
};

// One point series (point size 3) over "Sample #" (or the given titles).
void FillHybridChart(TVPChart& chart, const THybridChartData& data);

// The chart drawn on an image of the cell's size at `pixelsPerInch` (its font, ticks and points
// grown from their screen sizes in proportion) and put stretched over `cell`. A chart that cannot
// be drawn leaves the cell empty.
void DrawHybridChart(TCanvas& canvas, const TRectF& cell, TSizeF inches, double pixelsPerInch,
                     const THybridChartData& data, const TVPBitmapFactory& bitmaps);

}  // namespace quorix
