#pragma once
// How the proliferation view draws one well position: a chart per plate, stacked, with the
// well's histogram as a red area and each Gaussian of the fitted mixture as a green line, all on
// one x range; and the division chart, one point per plate whose peak lies above the last one.

#include <cstdint>
#include <span>
#include <string>

#include "chart/vp_chart.h"
#include "proliferation/prol_data.h"

namespace quorix {

inline constexpr TColor32 kProlChartBackColor = 0xFFD3D3D3;
inline constexpr TColor32 kProlHistogramColor = 0xFFFF0000;
inline constexpr TColor32 kProlGaussColor = 0xFF008000;
inline constexpr int32_t kProlChartHeight = 128;
inline constexpr int32_t kProlChartGap = 3;
inline constexpr TColor32 kProlTitleColor = 0xFF000000;
// The chart writes its title and axis text in its font colour, on a title strip of its title
// colour: the strips take the background colour, so the titles read black on grey and white on
// black.
inline constexpr TColor32 kDivisionBackColor = 0xFF000000;
inline constexpr TColor32 kDivisionFontColor = 0xFFFFFAFA;  // snow
inline constexpr TColor32 kDivisionPointColor = 0xFFFFFF00;
inline constexpr int32_t kDivisionPointSize = 3;

// The title of item's chart: its legend text, with the plate's name (either alone when the
// other is empty).
std::string ProlChartTitle(const TProlData& item);
// Chart `tag` of a list (anything the chart showed before is dropped): title, colours, hidden
// axes, automatic scales, the histogram and the mixture's Gaussians.
void SetupProlChart(TVPChart& chart, const TProlData& item, int32_t tag);
// The stacked charts of one list on the x range that covers them all (no automatic x scaling), a
// logarithmic x axis shown on the last chart only.
void AlignProlCharts(std::span<TVPChart* const> charts);
// The division chart's look (black, snow title, white text).
void SetupDivisionChart(TVPChart& chart);
// The division chart's points for a list (none for null or an empty list).
void FillDivisionChart(TVPChart& chart, const TProlList* list);

}  // namespace quorix
