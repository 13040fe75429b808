/*
 * Keeps an editable copy of a chart's options. Load reads the chart into Options and into the
 * loaded_ snapshot. The editor changes Options, and Apply writes them to the chart. Cancel
 * restores the snapshot and applies it. Reset sets defaults without touching the chart. The
 * Data-tab methods read the series directly and format one cell per call.
 */
#include "chart/chart_editor_model.h"

#include <algorithm>
#include <cmath>

#include "infra/text_utils.h"

namespace quorix {

TChartEditorModel::TChartEditorModel(TVPChart& chart) : chart_(chart) { Load(); }

int32_t TChartEditorModel::GammaToPosition(float gamma) {
  // Zero, negative, NaN and infinite gammas all map to position 0, which stands for gamma 1.
  if (!(gamma > 0) || !std::isfinite(gamma)) return 0;
  // Example: gamma 2 gives log10 0.301, so position 30. Gamma 10 gives 100, clamped to 90. The
  // range ±90 covers gammas from about 0.126 to 7.94.
  return static_cast<int32_t>(
      std::clamp(std::nearbyint(100 * std::log10(static_cast<double>(gamma))), -90.0, 90.0));
}

float TChartEditorModel::PositionToGamma(int32_t position) {
  return static_cast<float>(std::pow(10.0, std::clamp(position, -90, 90) / 100.0));
}

double TChartEditorModel::RoundToDigits(double v, int32_t digits) {
  const double f = std::pow(10.0, std::clamp(digits, -20, 20));
  // Example: v 3.14159 with digits -3 gives f 0.001 and 3142 × 0.001, so 3.142. If the division
  // overflows to infinity, v is returned unrounded.
  const double r = std::nearbyint(v / f) * f;
  return std::isfinite(r) ? r : v;
}

void TChartEditorModel::Load() {
  TChartEditorOptions o;
  o.DotSize = chart_.GetDotSize();
  o.BackColor = chart_.GetBackColor();
  for (const auto& s : chart_.Series) o.SeriesColors.push_back(s->GetColor());
  o.TableMinColor = chart_.ColorTable.GetMinColor();
  o.TableMaxColor = chart_.ColorTable.GetMaxColor();
  o.GammaPosition = GammaToPosition(chart_.ColorTable.GetGamma());
  o.ShowGrid = chart_.GetShowGrid();
  o.ShowLegend = chart_.GetShowLegend();
  o.XSuperMax = chart_.GetXSuperMax();
  o.YSuperMax = chart_.GetYSuperMax();
  // A type is recorded only for an axis that has a scale; otherwise the optional stays empty.
  if (chart_.XScale()) o.XScaleType = chart_.XScale()->Kind;
  if (chart_.YScale()) o.YScaleType = chart_.YScale()->Kind;
  o.DensityPlotStyle = chart_.DensityPlotStyle;
  Options = o;
  // Snapshot that Cancel restores.
  loaded_ = o;
}

void TChartEditorModel::Apply() {
  const TChartEditorOptions& o = Options;
  chart_.SetDotSize(o.DotSize);
  chart_.SetBackColor(o.BackColor);
  // The loop runs over the shorter of the two lists, so a change in series count since Load cannot
  // index past either.
  for (size_t i = 0; i < chart_.Series.size() && i < o.SeriesColors.size(); ++i)
    chart_.Series[i]->SetColor(o.SeriesColors[i]);
  chart_.ColorTable.SetMinColor(o.TableMinColor);
  chart_.ColorTable.SetMaxColor(o.TableMaxColor);
  chart_.ColorTable.SetGamma(PositionToGamma(o.GammaPosition));
  chart_.SetShowGrid(o.ShowGrid);
  chart_.SetShowLegend(o.ShowLegend);
  chart_.SetXSuperMax(o.XSuperMax);
  chart_.SetYSuperMax(o.YSuperMax);
  chart_.DensityPlotStyle = o.DensityPlotStyle;
  chart_.InvalidateAxes();
  // The scale is rebuilt only when the chosen type differs from the current one, so an unchanged
  // choice leaves it alone.
  if (o.XScaleType && chart_.XScale() && chart_.XScale()->Kind != *o.XScaleType)
    chart_.ChangeScaleType(axX, *o.XScaleType);
  if (o.YScaleType && chart_.YScale() && chart_.YScale()->Kind != *o.YScaleType)
    chart_.ChangeScaleType(axY, *o.YScaleType);
  chart_.DoDrawRepaint();
}

void TChartEditorModel::Cancel() {
  Options = loaded_;
  // Re-applying the snapshot also undoes anything an earlier Preview wrote to the chart.
  Apply();
}

void TChartEditorModel::Reset() {
  TChartEditorOptions o;
  o.SeriesColors.assign(chart_.Series.size(), kDefaultSeriesColor);
  // Reset keeps the current scale choices. Every other field takes the struct's defaults, and each
  // series gets kDefaultSeriesColor.
  o.XScaleType = Options.XScaleType;
  o.YScaleType = Options.YScaleType;
  Options = o;
}

void TChartEditorModel::AutoScale() {
  chart_.SetXAutoScale(true);
  chart_.SetYAutoScale(true);
  chart_.DoDrawRepaint();
}

void TChartEditorModel::DefaultSeriesColor(size_t i) {
  if (i < Options.SeriesColors.size()) Options.SeriesColors[i] = kDefaultSeriesColor;
}

bool TChartEditorModel::DensityStyleEnabled() const {
  return std::any_of(chart_.Series.begin(), chart_.Series.end(),
                     [](const auto& s) { return s->IsDensityPlot(); });
}

std::vector<std::string> TChartEditorModel::DataHeader() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < chart_.Series.size(); ++i) {
    const std::string& c = chart_.Series[i]->Caption;
    // Example: an uncaptioned series at index 2 gives the columns "Ser2 X" and "Ser2 Y".
    const std::string name = c.empty() ? "Ser" + std::to_string(i) : c;
    out.push_back(name + " X");
    out.push_back(name + " Y");
  }
  return out;
}

int32_t TChartEditorModel::DataRowCount() const {
  int32_t n = 0;
  // Rows run to the longest series; shorter series yield empty cells.
  for (const auto& s : chart_.Series) n = std::max(n, s->Count());
  return n;
}

std::string TChartEditorModel::DataCell(int32_t row, int32_t col) const {
  // Example: column 5 gives series 2 and, being odd, its Y value.
  const size_t series = static_cast<size_t>(col / 2);
  if (row < 0 || col < 0 || series >= chart_.Series.size()) return {};
  const TVPSeries& s = *chart_.Series[series];
  if (row >= s.Count()) return {};
  const size_t k = static_cast<size_t>(row);
  // X cells show the series' label text when it has labels and this row has one; otherwise they
  // show the number.
  if (col % 2 == 0 && k < s.fXLabels.size() && s.fXLabelCount > 0) return s.fXLabels[k];
  const float v = col % 2 == 0 ? s.fXValues[k] : s.fYValues[k];
  // Non-finite values are formatted as they are, without rounding.
  return std::isfinite(v) ? FormatGeneral(RoundToDigits(v, RoundTo), 15) : FormatGeneral(v, 15);
}

std::vector<std::vector<std::string>> TChartEditorModel::DataRows() const {
  const int32_t n = DataRowCount();
  const auto cols = static_cast<int32_t>(2 * chart_.Series.size());
  std::vector<std::vector<std::string>> rows(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    for (int32_t c = 0; c < cols; ++c) rows[static_cast<size_t>(i)].push_back(DataCell(i, c));
  return rows;
}

}  // namespace quorix
