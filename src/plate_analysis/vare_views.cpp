/*
 * Builds what the main window's views show from a TVare: histogram, PCA and hybrid charts filled
 * with series and band tools, wells-grid and cluster-grid cells painted onto a TCanvas, and tables
 * turned into tab-separated text. Band tools added by FillHistogramChart carry their gate index in
 * Tag and the gate in anObject; BandToolEdits reads them back and ApplyBandToolEdits writes them
 * into the gates. The wells grid numbers row 0 as the plate and row k ≥ 1 as well k - 1 in
 * row-major order, with 12 or 24 wells per plate row. RowWell and WellsGridRow convert between the
 * two numberings, and the selection functions change the plate model before repainting the map.
 */
#include "plate_analysis/vare_views.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/vp_chart.h"
#include "fitting/band_list.h"
#include "fitting/band_models.h"
#include "gates/contour_gate.h"
#include "gates/custom_gate.h"
#include "gates/multi_band_gate.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"
#include "ploidy/hybrid_analysis.h"
#include "ploidy/ploidy_levels.h"

namespace quorix {

namespace {

constexpr TColor32 kNoDataRow = 0xFFA0A0A0;
constexpr TColor32 kMissingPeak = 0xFFC0C0C0;
constexpr TColor32 kOddGroup = 0xFFE8E8E8;
constexpr TColor32 kEvenGroup = 0xFFF0F0F0;
constexpr TColor32 kShiftRed = 0xFFFF0000;
constexpr TColor32 kMemberGrey = 0xFF808080;
constexpr TColor32 kPeakMark = 0x80000000;
// The pre-gate limits the other parameters' histograms only when it holds more than two gates.
constexpr int32_t kPregateMinChain = 2;

// Chart series take float vectors, so each double is narrowed; the narrowing affects only what is
// drawn.
std::vector<float> Floats(const std::vector<double>& v) { return {v.begin(), v.end()}; }

// A line series of y over x.
TVPLineSeries* AddLine(TVPChart& chart, const std::vector<double>& x, const std::vector<double>& y,
                       TColor32 color, const std::string& caption) {
  auto* s = chart.NewSeries<TVPLineSeries>();
  s->SetColor(color);
  s->ShowPoints = false;
  s->Caption = caption;
  s->AddXYs(Floats(x), Floats(y));
  return s;
}

TVPAreaSeries* AddArea(TVPChart& chart, const std::vector<double>& x, const std::vector<double>& y,
                       TColor32 color, const std::string& caption) {
  auto* s = chart.NewSeries<TVPAreaSeries>();
  s->SetColor(color);
  s->Caption = caption;
  s->AddXYs(Floats(x), Floats(y));
  return s;
}

// One value per x, in the same order, so the result lines up with x for AddXYs and for the
// bin-by-bin sums.
std::vector<double> EvalBand(const TBandPars& b, const std::vector<double>& x) {
  std::vector<double> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = b.Eval(x[i]);
  return y;
}

// The curves of one band: a mixture contributes one curve per component.
std::vector<std::vector<double>> BandCurves(const TBandPars& b, const std::vector<double>& x) {
  // A mixture with no components falls through and is drawn as a single curve of the mixture
  // itself.
  if (const auto* m = dynamic_cast<const TGaussMixture*>(&b); m && m->List.Count() > 0) {
    std::vector<std::vector<double>> out;
    for (const auto& c : m->List) out.push_back(EvalBand(*c, x));
    return out;
  }
  return {EvalBand(b, x)};
}

void AddBandTools(const TVare& v, const THistogramChartOptions& o, TVPChart& chart) {
  // With "Show Gates" off, no tools are created, so BandToolEdits later finds nothing to apply.
  if (!o.ShowGates) return;
  const TMultiBandGate& g = *v.MainGate;
  for (int32_t i = 0; i < g.GetCount(); ++i) {
    const TBandGate* gate = g.Gate(i);
    auto* tool = chart.NewTool<TVPBandTool>();
    tool->XLeft = static_cast<float>(gate->GetThreshold1());
    tool->XRight = static_cast<float>(gate->GetThreshold2());
    tool->Caption = gate->Caption;
    // BandToolEdits skips tools without anObject, and ApplyBandToolEdits looks the gate up again
    // by Tag.
    tool->anObject = gate;
    tool->Tag = i;
    tool->SetColor(g.GetColors(i));
  }
}

// The selected wells that are enabled and hold a histogram, in row-major order.
std::vector<const TWell*> SelectedWellsWithData(const TVare& v) {
  std::vector<const TWell*> out;
  for (const TWell* w : v.Plate->EnumerateWells())
    if (w->GetSelected() && w->GetEnabled() && w->GetHisto() && w->GetHisto()->GetCount() > 0)
      out.push_back(w);
  return out;
}

void DrawPlateHistogram(const TVare& v, const THistogramChartOptions& o, TVPChart& chart) {
  const TMultiBandGate& g = *v.MainGate;
  const Thistogram* h = g.MainHisto.get();
  // Without a plate histogram there is no series and no band tool either.
  if (!h || h->GetCount() == 0) return;
  AddArea(chart, h->Xvalue, h->Yvalue, v.DefaultSeriesColor, "Plate");
  AddBandTools(v, o, chart);
  // Band tools are added whether or not peaks are shown; only the fit and peak curves depend on
  // ShowPeaks and a non-empty fit list.
  if (!o.ShowPeaks || !g.GaussList || g.GaussList->Count() == 0) return;
  AddLine(chart, h->Xvalue, g.GaussList->Eval(h->Xvalue), kPlateFitColor, "Fit");
  for (const auto& b : *g.GaussList)
    for (auto& curve : BandCurves(*b, h->Xvalue)) AddLine(chart, h->Xvalue, curve, kPeakLineColor, b->Name);
}

void DrawSelectedWells(const TVare& v, const THistogramChartOptions& o, TVPChart& chart,
                       const std::vector<const TWell*>& wells) {
  // In separate mode each well gets the next palette colour, and its disabled bands get no curve.
  if (o.SeparateWells) {
    int32_t n = 0;
    for (const TWell* w : wells) {
      const Thistogram& h = *w->GetHisto();
      const std::string name = TPlateGrid::WellName(w->Col, w->Row);
      AddArea(chart, h.Xvalue, h.Yvalue, ChartPaletteColor(n++), name);
      if (!o.ShowPeaks || w->Gauss.Count() == 0) continue;
      AddLine(chart, h.Xvalue, w->Gauss.Eval(h.Xvalue), kPlateFitColor, name + " fit");
      for (const auto& b : w->Gauss)
        if (b->GetEnabled()) AddLine(chart, h.Xvalue, EvalBand(*b, h.Xvalue), kPeakLineColor, b->Name);
    }
  } else if (!wells.empty()) {
    // The wells share the plate histogram's binning: sums are bin by bin.
    const std::vector<double>& x = wells.front()->GetHisto()->Xvalue;
    std::vector<double> sum(x.size(), 0.0), fit(x.size(), 0.0);
    int32_t peakCount = 0;
    bool anyFit = false;
    for (const TWell* w : wells) {
      const auto& y = w->GetHisto()->Yvalue;
      // The bound on y.size() keeps a shorter well histogram from being read past its end; its
      // missing bins add nothing.
      for (size_t i = 0; i < sum.size() && i < y.size(); ++i) sum[i] += y[i];
      // Peak k of the sum collects band k of every well, so the number of peak curves is the
      // largest band count. For example, wells with 2 and 3 bands give 3 curves, and curve 3 holds
      // only the second well.
      peakCount = std::max(peakCount, w->Gauss.Count());
    }
    AddArea(chart, x, sum, v.DefaultSeriesColor,
            wells.size() == 1 ? v.WellCaption(wells[0]->Col, wells[0]->Row) : "Selected wells");
    if (o.ShowPeaks) {
      std::vector<std::vector<double>> peaks(size_t(peakCount), std::vector<double>(x.size(), 0.0));
      // present[k] stays false when band k is disabled or absent in every well, so no all-zero
      // curve is drawn.
      std::vector<bool> present(size_t(peakCount), false);
      for (const TWell* w : wells) {
        if (w->Gauss.Count() == 0) continue;
        anyFit = true;
        const auto f = w->Gauss.Eval(x);
        for (size_t i = 0; i < fit.size(); ++i) fit[i] += f[i];
        for (int32_t k = 0; k < w->Gauss.Count(); ++k) {
          if (!w->Gauss[k]->GetEnabled()) continue;
          present[size_t(k)] = true;
          const auto p = EvalBand(*w->Gauss[k], x);
          for (size_t i = 0; i < x.size(); ++i) peaks[size_t(k)][i] += p[i];
        }
      }
      // When no selected well has a fit, the summed fit and peaks are not drawn at all.
      if (anyFit) {
        AddLine(chart, x, fit, kPlateFitColor, "Fit");
        for (size_t k = 0; k < peaks.size(); ++k)
          if (present[k]) AddLine(chart, x, peaks[k], kPeakLineColor, "Peak " + std::to_string(k + 1));
      }
    }
  }
  // An empty well list in summed mode still reaches this line, so the chart then shows only the
  // band tools.
  AddBandTools(v, o, chart);
}

// The display values of parameter p of the chosen events in 256 bins between their smallest and
// largest value.
void AdHocHistogram(const TVare& v, const THistogramChartOptions& o, TVPChart& chart, int32_t p,
                    const std::vector<const TWell*>& wells) {
  const Tdata& d = *v.Data();
  // An index outside the event parameters leaves the chart with no series.
  if (p < 0 || size_t(p) >= d.data.Values.size()) return;
  const std::vector<float>& values = d.data.Values[size_t(p)];
  const TAcceptance* accept = nullptr;
  // The pre-gate filters events only when its chain is longer than kPregateMinChain and its
  // acceptance has one entry per event; otherwise every event counts.
  if (v.Pregate && v.Pregate->GetCount() > kPregateMinChain && v.Pregate->CAT.size() == values.size())
    accept = &v.Pregate->CAT;
  struct TRange {
    int32_t first, count;
    std::string name;
  };
  std::vector<TRange> ranges;
  // With no selected well holding data, the whole event list is used as one range.
  if (wells.empty()) {
    ranges.push_back({0, int32_t(values.size()), "All wells"});
  } else {
    for (const TWell* w : wells) {
      const TVial* vial = d.Wells.At(w->Row, w->Col);
      // Each well's events form a contiguous range Offset..Offset+Count; a well without a vial is
      // left out.
      if (vial) ranges.push_back({vial->Offset, vial->Count, TPlateGrid::WellName(w->Col, w->Row)});
    }
  }
  auto taken = [&](int32_t e) {
    return e >= 0 && size_t(e) < values.size() && (!accept || (*accept)[size_t(e)]);
  };
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const TRange& r : ranges)
    for (int32_t e = r.first; e < r.first + r.count; ++e)
      if (taken(e) && std::isfinite(values[size_t(e)])) {
        lo = std::min(lo, double(values[size_t(e)]));
        hi = std::max(hi, double(values[size_t(e)]));
      }
  if (!(lo <= hi)) return;
  // If all values are equal, step is 1, every event falls in bin 0, and that bin is centred at lo
  // + 0.5.
  const double step = hi > lo ? (hi - lo) / kAdHocBins : 1;
  std::vector<double> x(kAdHocBins);
  for (int32_t i = 0; i < kAdHocBins; ++i) x[size_t(i)] = lo + (i + 0.5) * step;
  auto binned = [&](const TRange& r, std::vector<double>& y) {
    for (int32_t e = r.first; e < r.first + r.count; ++e) {
      if (!taken(e) || !std::isfinite(values[size_t(e)])) continue;
      // With lo = 0 and hi = 256, step is 1 and the value 256 maps to 256, so the clamp puts the
      // maximum into the last bin, 255.
      const int32_t b = std::clamp(int32_t((values[size_t(e)] - lo) / step), 0, kAdHocBins - 1);
      y[size_t(b)] += 1;
    }
  };
  // Separate series need selected wells; the "All wells" range always produces one summed series
  // named after the parameter.
  if (o.SeparateWells && !wells.empty()) {
    int32_t n = 0;
    for (const TRange& r : ranges) {
      std::vector<double> y(kAdHocBins, 0.0);
      binned(r, y);
      AddArea(chart, x, y, ChartPaletteColor(n++), r.name);
    }
  } else {
    std::vector<double> y(kAdHocBins, 0.0);
    for (const TRange& r : ranges) binned(r, y);
    AddArea(chart, x, y, v.DefaultSeriesColor, d.ParName(p));
  }
}

// Each edge is rounded to the nearest whole pixel on its own.
TPixelRect PixelRectOf(const TRectF& r) {
  return {int32_t(std::lround(r.left)), int32_t(std::lround(r.top)), int32_t(std::lround(r.right)),
          int32_t(std::lround(r.bottom))};
}

// Counts as one vertical line per pixel column up from the bottom, and an optional curve over it,
// both on the scale of the larger of the two.
void DrawCounts(TCanvas& canvas, const TRectF& rect, const std::vector<double>& counts,
                const std::vector<double>& curve, TColor32 countColor, TColor32 curveColor) {
  // At least two counts and a rect wider than one pixel are needed to draw anything.
  if (counts.size() < 2 || rect.Width() <= 1) return;
  const TPixelRect pr = PixelRectOf(rect);
  double maxY = 0;
  for (double y : counts) maxY = std::max(maxY, y);
  for (double y : curve) maxY = std::max(maxY, y);
  // Counts and curve that are all zero would give a zero scale, so 1 is used instead.
  if (maxY <= 0) maxY = 1;
  const auto ys = Thistogram::PutInRect(pr, counts, maxY);
  canvas.SetPen({countColor, 1});
  for (size_t i = 0; i < ys.size(); ++i) {
    // A value that lands at or below the last pixel row is a zero-height line and is skipped.
    if (ys[i] >= pr.Bottom - 1) continue;
    // Each index is one pixel column, and the line is drawn through the column's centre.
    const double x = pr.Left + double(i) + 0.5;
    canvas.Line(x, pr.Bottom, x, ys[i]);
  }
  if (curve.size() < 2) return;
  const auto fy = Thistogram::PutInRect(pr, curve, maxY);
  std::vector<TPointF> pts;
  for (size_t i = 0; i < fy.size(); ++i)
    pts.push_back({pr.Left + double(i) + 0.5, double(std::max(fy[i], pr.Top))});
  canvas.SetPen({curveColor, 1});
  if (pts.size() > 1) canvas.Polyline(pts);
}

TColor32 Opaque(TColor32 c) { return c | 0xFF000000; }
// All channels are complemented and the top byte is then forced on. For example, 0xFF102030
// becomes 0xFFEFDFCF.
TColor32 Inverted(TColor32 c) { return Opaque(~c); }

// The well of a wells-grid row (r >= 1), nullptr for the plate row or outside.
const TWell* RowWell(const TVare& v, int32_t row, int32_t& col, int32_t& r) {
  if (row < 1) return nullptr;
  // col and r are written only for row ≥ 1. For example, on a 96-well plate, row 13 gives r = 1
  // and col = 0.
  const int32_t n = v.Plate->GetPlateType() == pt96 ? 12 : 24;
  r = (row - 1) / n;
  col = (row - 1) % n;
  return v.Plate->Well(r, col);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Histogram chart

void FillHistogramChart(const TVare& v, const THistogramChartOptions& o, TVPChart& chart) {
  // One drawing when the host next paints, not one per tool added.
  chart.BeginUpdate();
  // The guard calls EndUpdate on every return, including the early return when there is no data.
  struct TEnd {
    TVPChart& c;
    ~TEnd() { c.EndUpdate(); }
  } end{chart};
  chart.SeriesClear();
  chart.Tools.Clear();
  chart.SetTitle("");
  chart.YAxes->Caption = "Count";
  chart.XAxes->SetMarkers(v.Options.MarkersChk ? v.MarkerList : std::vector<double>{});
  const Tdata* d = v.Data();
  // Without data or a band gate, the chart is left empty with the X caption and scale reset.
  if (!d || !v.MainGate) {
    chart.XAxes->Caption.clear();
    chart.SetXScale(std::nullopt);
    return;
  }
  const int32_t p = v.popupX1;
  // The well caption becomes the title only when exactly one well is selected.
  if (v.Plate->SelectedCount() == 1) {
    int32_t col = -1, row = -1;
    v.Plate->SelectedColRow(0, col, row);
    chart.SetTitle(v.WellCaption(col, row));
  }
  chart.XAxes->Caption = d->ParName(p);
  const auto& scales = v.Registrar.GetScales();
  // The log scale is used only when the dataset marks the parameter logarithmic and the registrar
  // has a scale for it; otherwise the X scale is reset.
  const bool log = d->dataset && size_t(p) < d->dataset->logpar.size() && d->dataset->logpar[size_t(p)];
  if (log && size_t(p) < scales.size())
    chart.SetXScale(scales[size_t(p)]);
  else
    chart.SetXScale(std::nullopt);
  const auto wells = SelectedWellsWithData(v);
  // A parameter other than the gate's is always drawn ad hoc, whatever the selection; the plate
  // histogram is drawn only when nothing is selected.
  if (p != v.MainGate->GetParIndex()) {
    AdHocHistogram(v, o, chart, p, wells);
  } else if (v.Plate->SelectedCount() == 0) {
    DrawPlateHistogram(v, o, chart);
  } else {
    DrawSelectedWells(v, o, chart, wells);
  }
  chart.InvalidateAxes();
}

std::vector<TBandToolEdit> BandToolEdits(const TVPChart& chart) {
  std::vector<TBandToolEdit> out;
  for (size_t i = 0; i < chart.Tools.size(); ++i) {
    const auto* tool = dynamic_cast<const TVPBandTool*>(chart.Tools[i]);
    // Tools not created by AddBandTools have no anObject and are ignored.
    if (!tool || !tool->anObject) continue;
    // Left and Right are ordered, so a tool dragged past itself still yields Left ≤ Right.
    // BlackMarked becomes Remove.
    out.push_back({int32_t(tool->Tag), tool->Caption, std::min(tool->XLeft, tool->XRight),
                   std::max(tool->XLeft, tool->XRight), tool->BlackMarked});
  }
  return out;
}

void ApplyBandToolEdits(TVare& v, const std::vector<TBandToolEdit>& edits) {
  TMultiBandGate& g = *v.MainGate;
  // Gates are taken by pointer first: thresholds re-sort the list and deletions shift it.
  std::vector<std::pair<TBandGate*, const TBandToolEdit*>> bound;
  for (const auto& e : edits)
    if (TBandGate* gate = g.Gate(e.Gate)) bound.push_back({gate, &e});
  const auto& scales = v.Registrar.GetScales();
  for (auto& [gate, e] : bound)
    if (!e->Remove) {
      gate->Caption = e->Caption;
      gate->SetThreshold(e->Left, e->Right, scales);
    }
  for (auto& [gate, e] : bound)
    if (e->Remove) g.Gates.Delete(g.IndexOf(gate));
  v.RefreshAll();
}

// ---------------------------------------------------------------------------------------------
// Wells grid

bool WellsGridRowWithoutData(const TVare& v, int32_t row) {
  int32_t wc = -1, wr = -1;
  const TWell* w = RowWell(v, row, wc, wr);
  // The plate row (0) never counts as without data; a row past the plate's wells always does.
  return row >= 1 && (!w || !w->GetEnabled() || w->Pars.TotalCount == 0 || !w->GetHisto() ||
                      w->GetHisto()->GetCount() == 0);
}

TColor32 WellsGridStatShade(const TVare& v, int32_t col) {
  // Statistic n = col - 4; n >= 1 belongs to band (n - 1) / (statistics per band).
  const int32_t per = v.MainGate ? std::max(v.MainGate->StatPerBand(), 1) : 10;
  // For example, with 3 statistics per band, columns 5–7 give group 0 and the even shade, and
  // columns 8–10 give group 1 and the odd shade.
  return ((col - 5) / per) % 2 == 1 ? kOddGroup : kEvenGroup;
}

void PaintWellsGridCell(TCanvas& canvas, const TRectF& rect, const TVare& v, int32_t col, int32_t row,
                        const TWellsGridCellLook& look) {
  int32_t wc = -1, wr = -1;
  const TWell* w = RowWell(v, row, wc, wr);
  const double unit = look.Unit > 0 ? look.Unit : 1;
  // The last column is QC, so statistic shading covers columns 5 up to, but not including, it.
  const int32_t qcCol = int32_t(v.WellColumns().size()) - 1;
  const bool statColumn = col >= 5 && col < qcCol;
  const bool noData = WellsGridRowWithoutData(v, row);
  TColor32 fill = look.Background;
  // Precedence runs from the grid's background, to the statistic shade when the cell is not
  // selected, to the no-data fill, which overrides both.
  if (statColumn && !look.Selected) fill = WellsGridStatShade(v, col);
  if (noData) fill = kNoDataRow;
  canvas.FillRect(rect, fill);
  TFontSpec font = look.Font ? *look.Font : TFontSpec{};
  font.color = look.Text;
  canvas.SetFont(font);
  // th is one text line's height, used to stack the "Internal STD" and "Control" lines.
  const double th = canvas.TextExtent("O").height;
  // Each text is clipped to the cell and the canvas state is restored afterwards, so the clip does
  // not carry over to later drawing.
  auto text = [&](double x, double y, const std::string& t, int align) {
    if (t.empty()) return;
    canvas.Save();
    canvas.SetClip(rect);
    canvas.Text(x, y, t, align);
    canvas.ResetClip();
    canvas.Restore();
  };

  // The histogram column draws no text: row 0 shows the plate histogram with the plate fit, and a
  // well row shows the well's own histogram.
  if (col == 3) {
    canvas.Save();
    canvas.SetClip(rect);
    if (row == 0) {
      if (const Thistogram* h = v.MainGate ? v.MainGate->MainHisto.get() : nullptr) {
        std::vector<double> fit;
        if (v.MainGate->GaussList && v.MainGate->GaussList->Count() > 0)
          fit = v.MainGate->GaussList->Eval(h->Xvalue);
        DrawCounts(canvas, rect, h->Yvalue, fit, kHistoGreen, kPlateFitColor);
      }
    } else if (w) {
      w->DrawHisto(canvas, rect, true);
    }
    canvas.ResetClip();
    canvas.Restore();
    return;
  }
  const std::string value = v.Grid1GetValue(col, row);
  const double x = rect.left + 2 * unit;
  if (col == 2 && w && !noData) {
    // A level without an analysis behind it has no colour: it is no result.
    if (v.Analysed()) canvas.FillRect(rect, Opaque(PloidyColor(w->PloidyNumber)));
    TFontSpec f = font;
    f.color = 0xFF000000;
    canvas.SetFont(f);
    const double y = rect.top + unit;
    if (look.LevelFont && v.Analysed()) {  // "not analysed" would not fit the larger font
      TFontSpec lf = *look.LevelFont;
      lf.color = 0xFF000000;
      canvas.SetFont(lf);
      text(x, (rect.top + rect.bottom) / 2, value, taLeft | taVCenter);
      canvas.SetFont(f);
      const double right = rect.right - 2 * unit;
      if (w->WellType.Contains(wtInternalStandard)) text(right, y, "Internal STD", taRight | taTop);
      if (w->WellType.Contains(wtExternalStandard)) text(right, y + th, "Control", taRight | taTop);
      return;
    }
    // In the small font, "Control" always sits on the third line, even when there is no "Internal
    // STD" line.
    text(x, y, value, taLeft | taTop);
    if (w->WellType.Contains(wtInternalStandard)) text(x, y + th, "Internal STD", taLeft | taTop);
    if (w->WellType.Contains(wtExternalStandard)) text(x, y + 2 * th, "Control", taLeft | taTop);
    return;
  }
  if (statColumn && w && !noData && v.MainGate) {
    const int32_t n = col - 4;
    // A statistic whose peak does not exist for this well gets the missing-peak fill under its
    // text.
    if (!v.MainGate->PeakExists(wc, wr, n)) canvas.FillRect(rect, kMissingPeak);
    const double shift = v.MainGate->StatValueShift(wc, wr, n);
    if (shift != 0 && std::isfinite(shift)) {
      const double cx = (rect.left + rect.right) / 2, half = rect.Width() / 2;
      // The shift is clamped to [-1, 1] of half the width from the centre. For example, a shift of
      // 0.5 in a cell 100 wide gives a bar reaching 25 to the right of centre, 5 units high,
      // beside a tick one unit wide and 10 units high.
      const double x2 = cx + std::clamp(shift, -1.0, 1.0) * half;
      canvas.FillRect({std::min(cx, x2), rect.bottom - 5 * unit, std::max(cx, x2), rect.bottom}, kShiftRed);
      canvas.FillRect({cx - unit / 2, rect.bottom - 10 * unit, cx + unit / 2, rect.bottom}, kShiftRed);
    }
  }
  canvas.SetFont(font);
  text(x, (rect.top + rect.bottom) / 2, value, taLeft | taVCenter);
}

int32_t WellsGridFlagAt(const TVare& v, int32_t row, const TRectF& rect, double x, double y) {
  int32_t wc = -1, wr = -1;
  const TWell* w = RowWell(v, row, wc, wr);
  // The plate row and rows outside the plate give -1.
  return w ? w->GetFlagNumber(x, y, rect) : -1;
}

// ---------------------------------------------------------------------------------------------
// Cluster grid, PCA, hybrid chart

void PaintClusterCell(TCanvas& canvas, const TRectF& rect, const TVare& v, int32_t row) {
  const auto& rows = v.ClusterRows();
  // Out-of-range rows, rows without a cluster, or a missing band gate leave the cell unpainted.
  if (row < 0 || size_t(row) >= rows.size() || !rows[size_t(row)].HasCluster || !v.MainGate) return;
  const TClusterRow& cr = rows[size_t(row)];
  canvas.FillRect(rect, cr.Color);
  std::vector<const TSimplehistogram*> members;
  if (size_t(row) < v.MainGate->ClusterHistos.size())
    for (const auto& h : v.MainGate->ClusterHistos[size_t(row)]) members.push_back(h.get());
  // The scale comes from the member histograms only, and the mean curve is drawn on that same
  // scale.
  double maxY = 0;
  for (const auto* h : members)
    for (double y : h->Yvalue) maxY = std::max(maxY, y);
  const TPixelRect pr = PixelRectOf(rect);
  auto curve = [&](const std::vector<double>& y, TColor32 color, double width) {
    // A row whose members are all zero gets no curves.
    if (y.size() < 2 || maxY <= 0) return;
    const auto ys = Thistogram::PutInRect(pr, y, maxY);
    std::vector<TPointF> pts;
    for (size_t i = 0; i < ys.size(); ++i) pts.push_back({pr.Left + double(i) + 0.5, double(ys[i])});
    canvas.SetPen({color, width});
    if (pts.size() > 1) canvas.Polyline(pts);
  };
  for (const auto* h : members) curve(h->Yvalue, kMemberGrey, 1);
  // The mean is drawn last and twice as thick, so it sits on top of the grey members.
  if (!members.empty()) curve(Thistogram::MeanHistogram(members), 0xFF000000, 2);
  // Peak positions of the plate fit on the plate histogram's x range.
  const Thistogram* plate = v.MainGate->MainHisto.get();
  // A plate histogram whose x range has zero width is skipped, so the division below never divides
  // by zero.
  if (plate && v.MainGate->GaussList && plate->GetMaxXValue() > plate->GetMinXValue()) {
    canvas.SetPen({kPeakMark, 1});
    for (const auto& b : *v.MainGate->GaussList) {
      // For example, with a range of 0–200, a peak at 50 gives f = 0.25, a quarter of the way
      // across the cell.
      const double f =
          (b->GetPosition() - plate->GetMinXValue()) / (plate->GetMaxXValue() - plate->GetMinXValue());
      // Written as a negation, so a NaN position is skipped along with those outside the range.
      if (!(f >= 0 && f <= 1)) continue;
      const double x = rect.left + f * rect.Width();
      canvas.Line(x, rect.top, x, rect.bottom);
    }
  }
  TFontSpec font;
  // The inverse of the fill colour keeps the counts readable on any cluster colour.
  font.color = Inverted(cr.Color);
  canvas.SetFont(font);
  canvas.Text(rect.left + 4, rect.top + 2, "Well Count = " + std::to_string(cr.WellCount));
  canvas.Text(rect.left + 4, rect.top + 18, "Cell Count = " + std::to_string(cr.CellCount));
}

void FillPcaChart(const TVare& v, TVPChart& chart) {
  chart.SeriesClear();
  chart.Tools.Clear();
  chart.XAxes->Caption = "PC 1";
  chart.YAxes->Caption = "PC 2";
  const auto& pts = v.PcaPoints();
  // Computed on request ("PCA", or after every change with "PCA live").
  chart.SetTitle(pts.size() < 2 ? "PCA: press \"PCA\" on the \"Clusters\" page" : "PCA");
  // With fewer than two points, only the prompt title is shown.
  if (pts.size() < 2) return;
  auto* s = chart.NewSeries<TVPPointSeries>();
  s->PointSize = 7;
  for (const auto& p : pts) s->AddXY(float(p.x), float(p.y), p.Color);
  // Auto-scaled with a margin, so that the outermost wells are not cut by the axes.
  chart.SetXAutoScale(true);
  chart.SetYAutoScale(true);
  // For example, x from 2 to 12 gives a margin of 0.5 and axis limits of 1.5–12.5; equal extremes
  // get a margin of 1.
  auto margin = [](float lo, float hi) { return hi > lo ? 0.05f * (hi - lo) : 1.0f; };
  const float mx = margin(s->MinXVal, s->MaxXVal), my = margin(s->MinYVal, s->MaxYVal);
  chart.XMinMan = chart.XMaxMan = chart.YMinMan = chart.YMaxMan = true;
  // The manual limits come from the filled series' extremes, so they must be set after the points
  // are added.
  chart.MinXMan = s->MinXVal - mx;
  chart.MaxXMan = s->MaxXVal + mx;
  chart.MinYMan = s->MinYVal - my;
  chart.MaxYMan = s->MaxYVal + my;
}

void FillHybridChart(const THybridState& st, TVPChart& chart) {
  chart.SeriesClear();
  // Unlike the other fillers, this one leaves the chart's tools in place.
  chart.XAxes->Caption = st.ChartXTitle.empty() ? "Sample #" : st.ChartXTitle;
  chart.YAxes->Caption = st.ChartYTitle;
  if (st.Chart.empty()) return;
  auto* s = chart.NewSeries<TVPPointSeries>();
  s->PointSize = 3;
  s->SetColor(0xFF0000C0);
  for (const auto& [x, y] : st.Chart) s->AddXY(float(x), float(y));
}

// ---------------------------------------------------------------------------------------------
// Tables as text

std::string TabText(const std::vector<std::string>& titles,
                    const std::vector<std::vector<std::string>>& rows) {
  auto line = [](const std::vector<std::string>& cells) {
    std::string s;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) s += '\t';
      // A tab or line break inside a cell would split it into two.
      for (char c : cells[i]) s += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
    }
    return s + "\r\n";
  };
  // With no titles, no header line is written.
  std::string out = titles.empty() ? std::string() : line(titles);
  for (const auto& r : rows) out += line(r);
  return out;
}

std::string PlateMapTabText(const TVare& v) {
  const TNWellPlate& plate = *v.Plate;
  // The empty first title sits above the column of row letters.
  std::vector<std::string> titles{""};
  for (int32_t c = 0; c < plate.ColCount(); ++c) titles.push_back(std::to_string(c + 1));
  std::vector<std::vector<std::string>> rows;
  for (int32_t r = 0; r < plate.RowCount(); ++r) {
    std::vector<std::string> cells{std::string(1, char('A' + r))};
    for (int32_t c = 0; c < plate.ColCount(); ++c) {
      const TWell* w = plate.Well(r, c);
      std::string cell;
      // A well gets a value only when data is loaded and the well holds counted events and a
      // histogram; otherwise its cell is empty.
      if (w && v.DataLoaded() && w->Pars.TotalCount > 0 && w->GetHisto()) {
        if (v.Options.ShowHeatMap)
          cell = std::to_string(w->Pars.Count);
        else if (w->GetCluster() >= 0)
          cell = std::to_string(w->GetCluster() + 1);
      }
      cells.push_back(cell);
    }
    rows.push_back(std::move(cells));
  }
  return TabText(titles, rows);
}

std::string WellsGridTabText(const TVare& v) {
  const auto& cols = v.WellColumns();
  std::vector<std::string> titles;
  for (size_t c = 0; c < cols.size(); ++c)
    if (c != 3) titles.push_back(cols[c]);
  std::vector<std::vector<std::string>> rows;
  // Row 0, the plate row, is included.
  for (int32_t r = 0; r < v.WellRowCount(); ++r) {
    std::vector<std::string> cells;
    for (size_t c = 0; c < cols.size(); ++c)
      if (c != 3) cells.push_back(v.Grid1GetValue(int32_t(c), r));
    rows.push_back(std::move(cells));
  }
  return TabText(titles, rows);
}

std::string HybridTabText(const THybridState& st) {
  const std::vector<std::string> titles(kHybridColumns.begin(), kHybridColumns.end());
  std::vector<std::vector<std::string>> rows;
  for (const auto& r : st.Table) rows.emplace_back(r.begin(), r.end());
  return TabText(titles, rows);
}

bool LooksLikeTextTable(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Selection chains

int32_t WellsGridRow(const TVare& v, int32_t col, int32_t row) {
  const int32_t n = v.Plate->GetPlateType() == pt96 ? 12 : 24;
  // For example, column 2 of plate row 1 on a 96-well plate gives 1 * 12 + 2 + 1 = 15, which
  // RowWell maps back to r = 1, col = 2.
  return row * n + col + 1;
}

bool SelectWellsGridRows(TVare& v, const std::vector<int32_t>& rows) {
  TNWellPlate& plate = *v.Plate;
  // Deselecting first makes the selection exactly the given rows; row 0 and rows that RowWell
  // rejects are ignored.
  plate.DeselectAll();
  for (int32_t row : rows) {
    int32_t c = -1, r = -1;
    if (RowWell(v, row, c, r)) plate.Well(r, c)->SetSelectedQuietly(true);
  }
  // The map is updated once, after all the selections are made.
  v.UpdatePlateMap();
  return plate.SelectedCount() > 0;
}

void SelectClusterWells(TVare& v, int32_t cluster) {
  v.Plate->SelectCluster(cluster);
  // The option is switched on before FollowSelectedWells, so the plate takes up the new cluster
  // selection before the map is redrawn.
  v.Options.SelectedWells = true;
  FollowSelectedWells(v);
  v.UpdatePlateMap();
}

void FollowSelectedWells(TVare& v) {
  // Nothing changes when the plate already matches the option.
  if (v.Plate->GetSelected() == v.Options.SelectedWells) return;
  v.Plate->DisableOnSelection = true;
  v.Plate->SetSelected(v.Options.SelectedWells);
}

}  // namespace quorix
