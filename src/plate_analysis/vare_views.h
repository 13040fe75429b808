#pragma once
// What the main window's views show, computed from the core (TVare) so that the desktop window
// only hands a chart or a canvas over: the histogram chart with its band tools, the cells of the
// wells grid and of the cluster grid, the PCA and hybrid charts, and the tables as tab-separated
// text for the clipboard. Also the small selection chains of the plate map, the wells grid and the
// cluster grid, and the band tools moved on the chart turned back into band gates.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infra/canvas.h"

namespace quorix {

class TVare;
class TVPChart;
struct THybridState;

// The check boxes above the histogram chart.
struct THistogramChartOptions {
  bool ShowGates = true;       // "Show Gates"
  bool ShowPeaks = true;       // "Show Peaks"
  bool SeparateWells = false;  // "Separate Wells"
};

inline constexpr TColor32 kPlateFitColor = 0xFFFF0000;
inline constexpr TColor32 kPeakLineColor = 0xFF008000;
inline constexpr int32_t kAdHocBins = 256;

// UpdateHistogramChart: series and band tools removed, then the plate histogram (no selection) or
// the selected wells (one series each with "Separate Wells", else their sum) with the fitted peaks
// and one band tool per band gate (Tag = gate index); a parameter other than the band gates' one
// is shown as a 256-bin histogram of its display values. Title, axis titles, log axis and the
// markers as the window sets them.
void FillHistogramChart(const TVare& v, const THistogramChartOptions& o, TVPChart& chart);

// A band tool of the histogram chart bound to band gate `Gate`, as the user left it.
struct TBandToolEdit {
  int32_t Gate = -1;
  std::string Caption;
  double Left = 0, Right = 0;  // display units of the reporter
  bool Remove = false;         // the tool was marked for deletion
};
std::vector<TBandToolEdit> BandToolEdits(const TVPChart& chart);
// Each bound gate takes its tool's caption and thresholds, or is deleted when its tool is marked;
// then RefreshAll.
void ApplyBandToolEdits(TVare& v, const std::vector<TBandToolEdit>& edits);

// How a wells-grid cell is drawn: on the screen with the grid's colours at one canvas pixel per
// screen pixel, in print in black on white at `Unit` canvas pixels per screen pixel.
struct TWellsGridCellLook {
  bool Selected = false;
  TColor32 Background = 0xFFFFFFFF;  // the grid's colour for the cell (its selection colour when selected)
  TColor32 Text = 0xFF000000;
  double Unit = 1;
  std::optional<TFontSpec> Font;  // none: the canvas's default font
  // The level of column 2 in its own, larger font, left and centred in the cell, with "Internal
  // STD" and "Control" right-aligned beside it, once the plate is analysed (the print, where a
  // digit in the corner is too small to read). None: the level is the cell's first line.
  std::optional<TFontSpec> LevelFont;
};
// One cell of the wells grid (row 0: the plate, row r: well r - 1) drawn into rect, the one
// routine of the screen and the print: its text (Grid1GetValue, clipped to the cell), the
// histograms of column 3, the ploidy colour of column 2 with "Internal STD" and "Control", the grey
// of wells without data, the statistic backgrounds (one shade per band, alternating) and shift
// bars. The QC column is plain.
void PaintWellsGridCell(TCanvas& canvas, const TRectF& rect, const TVare& v, int32_t col, int32_t row,
                        const TWellsGridCellLook& look = {});
// The shade of statistic column `col` (>= 5) of the wells grid: its band's group, alternating.
TColor32 WellsGridStatShade(const TVare& v, int32_t col);
// Whether wells-grid row `row` (>= 1) is a well without data (drawn grey, not printed).
bool WellsGridRowWithoutData(const TVare& v, int32_t row);
// The peak flag of the well row's histogram cell under (x, y), -1 when none.
int32_t WellsGridFlagAt(const TVare& v, int32_t row, const TRectF& rect, double x, double y);

// Column 1 ("Cluster Histogram") of cluster row `row`: the cluster colour, every member's
// histogram, the mean on top, the plate fit's peak positions, "Well Count = " and "Cell Count = ".
void PaintClusterCell(TCanvas& canvas, const TRectF& rect, const TVare& v, int32_t row);

// DrawPca: one point per well with a histogram (first two components, the well's colour).
void FillPcaChart(const TVare& v, TVPChart& chart);
// The hybrid page's chart of the sample values.
void FillHybridChart(const THybridState& st, TVPChart& chart);

// Tab-separated tables for the clipboard (CRLF line ends), so they paste into a spreadsheet.
std::string TabText(const std::vector<std::string>& titles,
                    const std::vector<std::vector<std::string>>& rows);
// The plate map: the column numbers, then per plate row its letter and each well's value (the
// gated count on the heat map, the cluster number otherwise; empty for a well without data).
std::string PlateMapTabText(const TVare& v);
// The wells grid without its histogram column, the plate row included.
std::string WellsGridTabText(const TVare& v);
// The hybrid table.
std::string HybridTabText(const THybridState& st);

// Whether a file's bytes can be a text table (a legend or customer table): no NUL byte and no
// control characters but tab, CR and LF. Anything else would fill the table with its bytes.
bool LooksLikeTextTable(std::string_view bytes);

// Selection chains of the window's grids.
// Wells grid rows selected (1-based well rows): the wells selected in the plate model, the map
// repainted; returns whether a selection exists.
bool SelectWellsGridRows(TVare& v, const std::vector<int32_t>& rows);
// The wells-grid row of a well, and of the plate-shaped ploidy grid's cell (col >= 1).
int32_t WellsGridRow(const TVare& v, int32_t col, int32_t row);
// Cluster grid click: the cluster's wells selected, "Selected Wells" checked, the map updated.
void SelectClusterWells(TVare& v, int32_t cluster);
// "Selected Wells": the plate's selected-only mode follows the option (without events).
void FollowSelectedWells(TVare& v);

}  // namespace quorix
