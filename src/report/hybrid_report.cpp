/*
 * Builds the hybrid report as three tables of a page flow and supplies the texts, colours and
 * chart data their painters draw. The painters capture a pointer to the TVare and read its hybrid
 * state when pages are printed, not when the tables are built. Main-table rows follow the hybrid
 * ratios. The histogram column shows the row-th well holding data, and the text columns map onto
 * the ploidy table's columns through ReportCellText. HybridReportProblem tells whether a report
 * can be written at all.
 */
#include "report/hybrid_report.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "infra/text_utils.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"
#include "ploidy/ploidy_levels.h"
#include "report/hybrid_chart.h"

namespace quorix {

namespace {

// Pixels per inch of the chart image in the summary.
constexpr double kChartPixelsPerInch = 150;

// Centred in the cell in `font`; a text wider than the cell is set smaller until it fits, so a
// sample's name is never cut.
void CentredText(TCanvas& canvas, const TRectF& cell, const std::string& text, TFontSpec font) {
  if (text.empty()) return;
  canvas.SetFont(font);
  const double width = canvas.TextExtent(text).width;
  // The font shrinks by the width ratio; for example, a 120-pixel text in an 80-pixel cell gets
  // two thirds of its size. A zero-width cell leaves the size as it is.
  if (width > cell.Width() && cell.Width() > 0) {
    font.sizePt *= cell.Width() / width;
    canvas.SetFont(font);
  }
  canvas.Save();
  // The clip is set between Save and Restore, so the text cannot spill into neighbouring cells and
  // the canvas state comes back afterwards.
  canvas.SetClip(cell);
  canvas.Text((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, text, taHCenter | taVCenter);
  canvas.ResetClip();
  canvas.Restore();
}

void LeftText(TCanvas& canvas, const TRectF& cell, const std::string& text) {
  if (text.empty()) return;
  canvas.Save();
  canvas.SetClip(cell);
  canvas.Text(cell.left, (cell.top + cell.bottom) / 2, text, taLeft | taVCenter);
  canvas.ResetClip();
  canvas.Restore();
}

std::string PeakName(const TVare& v, int32_t index) {
  const auto names = v.PeakNames();
  // A negative or too large index gives an empty name.
  return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : std::string();
}

// The r-th well with data in row-major order (the order of the hybrid ratios).
const TWell* WellWithData(const TVare& v, int32_t r) {
  if (!v.DataLoaded()) return nullptr;
  const TNWellPlate& p = *v.Plate;
  // k counts wells with data, and the post-increment compares before counting the current well, so
  // r = 0 gives the first such well.
  int32_t k = 0;
  for (int32_t row = 0; row < p.RowCount(); ++row)
    for (int32_t col = 0; col < p.ColCount(); ++col)
      if (p.HasHisto(row, col) && k++ == r) return p.Well(row, col);
  return nullptr;
}

}  // namespace

TReportSummary ReportSummaryRows(const TVare& v) {
  const THybridInputs& in = v.Options.Hybrid;
  const THybridState& st = v.Hybrid();
  TReportSummary s;
  s[0] = {"Internal Standard Peak", PeakName(v, in.InternalStandardPeak)};
  s[1] = {"Sample Standard Peak", PeakName(v, in.ExternalStandardPeak)};
  s[2] = {"Haploid Set", std::to_string(in.HaploidSet) + " chromosomes"};
  s[3] = {"DNA amount (C-Value)", in.CValue + " pG"};
  // The level the table's ploidy column was computed with, and where it came from.
  s[4] = {"Sample Ploidy Level", st.PloidyStdUsed > 0 ? FormatShortest(st.PloidyStdUsed) + " (" +
                                                            st.PloidyStdSource + ")"
                                 : !st.PloidyStdSource.empty() ? st.PloidyStdSource
                                 : !Trim(in.PloidyStd).empty() ? Trim(in.PloidyStd)
                                                               : std::string("not given")};
  // The label depends on the mode and on UseMedian, but the value is HybridMedian in every case,
  // rounded to 4 digits.
  s[5] = {in.Mode == hmAneuploidyTest ? "Mean Control Ratio"
          : in.UseMedian              ? "Median Ratio"
                                      : "Mean Ratio",
          FormatRoundedEven(st.HybridMedian, 4)};
  // With a zero median the CV line stays an empty pair. For example, a deviation of 0.02 over a
  // median of 0.5 gives about 4%.
  if (st.HybridMedian != 0)
    s[6] = {"Coefficient of variation", FormatRoundedEven(st.HybridStdDev / st.HybridMedian * 100, 2) + "%"};
  // ZLabel replaces the default name "Z-Value" when the analysis gives one.
  s[7] = {"P-Value",
          FormatRoundedEven(in.PValue, 2) + " (" + (st.ZLabel.empty() ? "Z-Value" : st.ZLabel) + ")"};
  return s;
}

TReportCellStyle ReportCellStyle(const THybridState& st, int32_t row, int32_t col) {
  TReportCellStyle style;
  // Rows past the ratios, or rows with a zero ratio, keep the default unfilled style.
  if (row < 0 || size_t(row) >= st.HybridRatios.size() || st.HybridRatios[size_t(row)] == 0) return style;
  // In the aneuploidy test only a flagged row's columns 1 and 9 are coloured, and the deviation
  // test below never runs.
  if (st.Mode == hmAneuploidyTest) {
    const bool flagged = size_t(row) < st.Aneuploids.size() && st.Aneuploids[size_t(row)] != 0;
    if (flagged && (col == 1 || col == 9)) {
      style.Filled = true;
      style.Background = 0xFFFFFF00;
      style.Text = 0xFFFF0000;
    }
    return style;
  }
  if (col != 5 && col != 6) return style;
  const double d = st.HybridRatios[size_t(row)] - st.HybridMedian;
  // limit is HybridMaxDev standard deviations. For example, median 1.0, deviation 0.05 and max dev
  // 2 give a limit of 0.1, so a ratio of 1.12 is filled as above and 0.88 as below.
  const double limit = st.HybridMaxDev * st.HybridStdDev;
  if (d > limit) {
    style.Filled = true;
    style.Background = 0xFFFF0000;
  } else if (d < -limit) {
    style.Filled = true;
    style.Background = 0xFF0000FF;
    style.Text = 0xFFFFFFFF;
  }
  return style;
}

std::string ReportCellText(const THybridState& st, int32_t row, int32_t col) {
  // Column 2 holds the histogram drawn by the painter, so it has no text; rows past the table and
  // columns outside 0..9 are empty too.
  if (col == 2 || row < 0 || size_t(row) >= st.Table.size() || col < 0 || col > 9) return {};
  if (col == 0) {
    // The well name appears only when the row's first table cell has text and the row has a point.
    if (size_t(row) >= st.Points.size() || st.Table[size_t(row)][0].empty()) return {};
    const TPloidyPoint& p = st.Points[size_t(row)];
    return TPlateGrid::WellName(p.c, p.r);
  }
  // Column 1 reads table column 0, and columns 3..9 read table columns 1..7, skipping the
  // histogram; for example, column 5 (Ratio) reads table column 3.
  return st.Table[size_t(row)][size_t(col == 1 ? 0 : col - 2)];
}

THybridChartData HybridChartData(const THybridState& st) {
  return {st.Chart, st.ChartXTitle, st.ChartYTitle};
}

void BuildHybridReport(TPageFlow& flow, const TVare& vare, TVPBitmapFactory chartBitmaps) {
  // The painters keep this pointer, not a copy, so vare must outlive every printing of the flow.
  const TVare* v = &vare;

  TTable title;
  title.SetColCount(1);
  // With no rows, the title table's header alone forms the title.
  title.RowCount = 0;
  title.HeaderHeight = 0.5;
  title.Header = {vare.DataLoaded() ? "Report for : " + vare.Data()->GetShortName() : "Hello World"};
  title.Align = alTop;
  flow.AddTable(title);

  TTable summary;
  summary.SetColCount(2);
  summary.RowCount = 1;
  summary.RowHeight = 3.0;
  // A negative margin shrinks each cell by 0.05 on every side (Inflate by -0.05).
  summary.CellMargin = -0.05;
  summary.HeaderHeight = 0;
  summary.Align = alTop;
  summary.SetOnPaintCell(
      [v, chartBitmaps](TTable& t, TCanvas& canvas, const TRectF& cell, int32_t col, int32_t) {
        // Column 0 draws the chart; column 1 lays a nested two-column table of summary lines into
        // its cell.
        if (col == 0) {
          // The cell is converted back to length units so the chart image is sized in inches
          // before it is drawn at 150 pixels per inch.
          const TRectF inches = t.Master->PixToLen(cell);
          DrawHybridChart(canvas, cell, {inches.Width(), inches.Height()}, kChartPixelsPerInch,
                          HybridChartData(v->Hybrid()), chartBitmaps);
          return;
        }
        // The summary lines are recomputed on every paint, so they show the current state.
        const TReportSummary rows = ReportSummaryRows(*v);
        TTable text;
        text.SetColCount(2);
        text.RowCount = int32_t(rows.size());
        text.FontSize = 10;
        // Sharing the flow gives the nested table the same fonts and pixel conversions as the
        // page.
        text.Master = t.Master;
        text.SetOnPaintCell([rows](TTable&, TCanvas& c, const TRectF& r, int32_t tc, int32_t tr) {
          const auto& line = rows[size_t(tr)];
          LeftText(c, r, tc == 0 ? line.first : line.second);
        });
        // With no header, Fit spreads the eight rows evenly over the cell's height and sets
        // FixedWidth, so Print keeps these bounds.
        text.Fit(cell);
        double cursor = text.Bounds.top;
        TCanvas* target = &canvas;
        text.Print(target, cursor, {});
      });
  flow.AddTable(summary);

  TTable main;
  main.SetColCount(int32_t(kReportColumns.size()));
  // One row per hybrid ratio, counted when the report is built.
  main.RowCount = int32_t(vare.Hybrid().HybridRatios.size());
  main.Header.assign(kReportColumns.begin(), kReportColumns.end());
  main.ColWidth.assign(kReportColumnWidths.begin(), kReportColumnWidths.end());
  main.HeaderHeight = 0.3;
  main.RowHeight = 0.4;
  main.HeaderFontSize = 10;
  main.FontSize = 10;
  // Rule thicknesses are lengths, multiplied by mapdpi when they are drawn.
  main.HeaderLine = 0.015748;
  main.Line = 0.003937;
  main.SetOnPaintCell([v](TTable& t, TCanvas& canvas, const TRectF& cell, int32_t col, int32_t row) {
    if (!v->DataLoaded()) return;
    if (col == 2) {
      if (const TWell* w = WellWithData(*v, row)) w->DrawHisto(canvas, cell, false);
      return;
    }
    const THybridState& st = v->Hybrid();
    const TReportCellStyle style = ReportCellStyle(st, row, col);
    // The fill is drawn before the text so the text lies on the background; the text colour comes
    // from the same style.
    if (style.Filled) canvas.FillRect(cell, style.Background);
    CentredText(canvas, cell, ReportCellText(st, row, col), t.Master->Font(canvas, t.FontSize, style.Text));
  });
  flow.AddTable(main);
}

std::string HybridReportProblem(const TVare& v) {
  if (!v.DataLoaded()) return "no plate is loaded";
  const THybridState& st = v.Hybrid();
  if (!st.Table.empty()) return {};
  const std::string status = Trim(st.Status);
  // An OK status with an empty table means too few ratios; any other status is passed on as the
  // reason.
  if (status == "Status: Ok")
    return "the plate has no hybrid analysis: fewer than two wells have a ratio of sample peak to internal "
           "standard peak";
  return "the plate has no hybrid analysis: " + status;
}

}  // namespace quorix
