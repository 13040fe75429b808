#pragma once
// The printed report of the hybrid and aneuploidy analysis: a title, a summary (the hybrid chart
// beside the analysis settings and results) and the main table with one row per sample ratio,
// its histogram and the ploidy table's texts, laid out as tables of a page flow.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "chart/vp_bitmap.h"
#include "ploidy/hybrid_analysis.h"
#include "report/hybrid_chart.h"
#include "report/table_engine.h"

namespace quorix {

class TVare;

inline constexpr const char* kReportTitle = "QuorixReport";
inline constexpr std::array<const char*, 10> kReportColumns = {
    "Well", "Sample", "Histogram", "G1 Std", "G1 Hybrid", "Ratio", "CV", "C_Value", "Ploidity", "Chrom #"};
inline constexpr std::array<double, 10> kReportColumnWidths = {0.45, 0.6, 1.4, 0.7,  0.7,
                                                               0.7,  0.7, 0.7, 0.65, 0.65};

// The eight (label, value) lines of the summary beside the chart.
using TReportSummary = std::array<std::pair<std::string, std::string>, 8>;
TReportSummary ReportSummaryRows(const TVare& vare);

// How a text cell of the main table is drawn.
struct TReportCellStyle {
  bool Filled = false;
  TColor32 Background = 0xFFFFFFFF;
  TColor32 Text = 0xFF000000;
};
// Hybrids: "Ratio" and "CV" red beyond +limit, blue with white text beyond -limit; aneuploidy
// test: "Sample" and "Chrom #" of a flagged row yellow with red text. A row without a ratio
// ("no data", "failed") is never coloured.
TReportCellStyle ReportCellStyle(const THybridState& st, int32_t row, int32_t col);

// Text of main-table cell (col, row): the well's name (col 0), the ploidy table's column 0
// (col 1) or col - 2 (col > 2); empty for the histogram column and rows the table does not have.
std::string ReportCellText(const THybridState& st, int32_t row, int32_t col);

// What the hybrid chart shows (the points and axis titles of the analysis).
THybridChartData HybridChartData(const THybridState& st);

// Title, summary and main table of the report added to the flow (which keeps pointers to `vare`
// in its painters: reset the flow before the window goes). The chart is drawn on images made by
// `chartBitmaps` (the core's raster images write no text).
void BuildHybridReport(TPageFlow& flow, const TVare& vare, TVPBitmapFactory chartBitmaps);

// Why the report of the window's plate cannot be written as a file: no plate, or no hybrid table
// (with the analysis status). Empty when it can.
std::string HybridReportProblem(const TVare& vare);

}  // namespace quorix
