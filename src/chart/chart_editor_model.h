#pragma once
// The model behind the chart editor window: the options of a chart as the editor shows them
// (dot size, colours, colour table, grid, legend, super ranges, scale types, density style), with
// apply, preview, cancel and reset, and the data grid of the "Data" tab.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chart/vp_chart.h"

namespace quorix {

struct TChartEditorOptions {
  int32_t DotSize = 1;
  TColor32 BackColor = 0xFFFFFFFF;
  std::vector<TColor32> SeriesColors;
  TColor32 TableMinColor = 0xFF0000FF, TableMaxColor = 0xFFFF0000;
  int32_t GammaPosition = 0;  // -90 .. 90: hundredths of the base-10 logarithm of the gamma
  bool ShowGrid = false, ShowLegend = false, XSuperMax = false, YSuperMax = false;
  std::optional<TScaleType> XScaleType, YScaleType;  // only for axes that have a scale
  TDensityPlotStyle DensityPlotStyle = dpsColorMap;
  bool operator==(const TChartEditorOptions&) const = default;
};

class TChartEditorModel {
 public:
  inline static constexpr TColor32 kDefaultSeriesColor = 0xFFFF0000;

  explicit TChartEditorModel(TVPChart& chart);

  TChartEditorOptions Options;
  int32_t RoundTo = -3;  // -20 .. 20, decimal digits as a power of ten

  // Reads the options from the chart and keeps them for Cancel.
  void Load();
  // Writes the options into the chart and redraws it ("Ok", "Preview").
  void Apply();
  // Puts back the options read by Load ("Cancel").
  void Cancel();
  // The chart's defaults ("Reset"); not applied until Apply.
  void Reset();
  // "Autoscale": both axes auto-scaled, redrawn.
  void AutoScale();
  // "Defaut": the default colour of series i.
  void DefaultSeriesColor(size_t i);
  // "Density Plot Style" is offered only when some series is a density plot.
  bool DensityStyleEnabled() const;
  static std::string SeriesColorLabel(size_t i) { return "Series " + std::to_string(i); }

  static int32_t GammaToPosition(float gamma);
  static float PositionToGamma(int32_t position);
  // v rounded to a multiple of 10^digits (halves to even).
  static double RoundToDigits(double v, int32_t digits);

  // "Data" tab: two columns per series ("<caption> X", "<caption> Y"; "Ser<i>" without a caption)
  // and one row per point index; cells are empty beyond a series' points.
  std::vector<std::string> DataHeader() const;
  std::vector<std::vector<std::string>> DataRows() const;
  // The same one cell at a time, for views that show only the rows in sight (a dot plot holds
  // millions of points).
  int32_t DataRowCount() const;
  std::string DataCell(int32_t row, int32_t col) const;

  std::string DefaultCsvName() const { return chart_.DefaultCsvName(); }
  void ExportCsv(const std::filesystem::path& path) const { chart_.ExportCsv(path); }

 private:
  TVPChart& chart_;
  TChartEditorOptions loaded_;
};

}  // namespace quorix
