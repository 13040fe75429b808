/*
 * Turns the proliferation data into chart series. SetupProlChart resets a chart and fills it with
 * the histogram area and one line per fitted Gaussian. AlignProlCharts then puts the charts of a
 * list on one shared logarithmic x range; it must run after SetupProlChart because it reads the
 * ranges those series set. The division chart is styled once and refilled for each list from
 * TProlList::DivisionPoints.
 */
#include "proliferation/prol_charts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quorix {

std::string ProlChartTitle(const TProlData& item) {
  // Example: caption "ctrl" and plate "P3" give "ctrl  (P3)".
  if (item.PlateName.empty()) return item.Caption;
  if (item.Caption.empty()) return item.PlateName;
  return item.Caption + "  (" + item.PlateName + ")";
}

void SetupProlChart(TVPChart& chart, const TProlData& item, int32_t tag) {
  chart.Reset();
  chart.ClearScales();
  chart.SetBackColor(kProlChartBackColor);
  chart.SetTitleColor(kProlChartBackColor);
  chart.SetFontColor(kProlTitleColor);
  chart.SetTitle(ProlChartTitle(item));
  chart.Tag = tag;
  chart.XAxes->Visible = false;
  chart.YAxes->Visible = false;
  chart.SetShowScaleBars(false);
  // Axis labels read the reporter's data values.
  if (item.Scale) chart.SetXScale(*item.Scale);
  if (!item.Histo) return;
  const Thistogram& h = *item.Histo;
  // The series take float data, so the histogram values are copied into float arrays.
  const std::vector<float> x(h.Xvalue.begin(), h.Xvalue.end()), y(h.Yvalue.begin(), h.Yvalue.end());
  auto* area = chart.NewSeries<TVPAreaSeries>();
  area->SetColor(kProlHistogramColor);
  area->Caption = item.PlateName;
  area->AddXYs(x, y);
  if (!item.GaussMixture) return;
  std::vector<float> g(x.size());
  for (const auto& band : item.GaussMixture->List) {
    // Each Gaussian is evaluated at the histogram's own x values, so every line shares the
    // histogram's sampling.
    for (size_t i = 0; i < x.size(); ++i) g[i] = static_cast<float>(band->Eval(h.Xvalue[i]));
    auto* line = chart.NewSeries<TVPLineSeries>();
    line->SetColor(kProlGaussColor);
    line->ShowPoints = false;
    line->AddXYs(x, g);
  }
}

void AlignProlCharts(std::span<TVPChart* const> charts) {
  // hi starts at 0, so the shared range never ends below 0.
  float lo = std::numeric_limits<float>::max(), hi = 0;
  for (const TVPChart* c : charts) {
    lo = std::min(lo, c->MinXVal());
    hi = std::max(hi, c->MaxXVal());
  }
  for (size_t i = 0; i < charts.size(); ++i) {
    TVPChart& c = *charts[i];
    c.SetXAutoScale(false);
    c.MinX = lo;
    c.MaxX = hi;
    c.XAxes->SetLog(true);
    // Only the last chart shows its x axis; ShowList gives that chart extra height for it.
    c.XAxes->Visible = i + 1 == charts.size();
    c.InvalidateAxes();
  }
}

void SetupDivisionChart(TVPChart& chart) {
  chart.SetBackColor(kDivisionBackColor);
  chart.SetTitleColor(kDivisionBackColor);
  chart.SetFontColor(kDivisionFontColor);
  chart.SetTitle("Division");
  chart.XAxes->Caption = "Time";
  chart.SetShowScaleBars(false);
}

void FillDivisionChart(TVPChart& chart, const TProlList* list) {
  chart.SeriesClear();
  chart.InvalidateAxes();
  // Manual limits are switched off first, so a null or empty list leaves the chart scaling
  // automatically.
  chart.XMinMan = chart.XMaxMan = chart.YMinMan = chart.YMaxMan = false;
  if (!list || list->Empty()) return;
  auto* s = chart.NewSeries<TVPPointSeries>();
  s->PointSize = kDivisionPointSize;
  s->SetColor(kDivisionPointColor);
  const auto points = list->DivisionPoints();
  for (const auto& p : points) s->AddXY(static_cast<float>(p.Time), static_cast<float>(p.Value));
  if (points.empty()) return;
  // Room around the points, so that none sits on the frame.
  auto pad = [](float lo, float hi, float& manLo, float& manHi) {
    // Example: x from 2 to 12 gives a margin of 1 and a range of 1..13; a single point at 3 gives
    // max(0.5, 0.3) = 0.5 and a range of 2.5..3.5.
    const float m = hi > lo ? (hi - lo) / 10 : std::max(0.5f, std::abs(hi) / 10);
    manLo = lo - m;
    manHi = hi + m;
  };
  pad(s->MinXVal, s->MaxXVal, chart.MinXMan, chart.MaxXMan);
  pad(s->MinYVal, s->MaxYVal, chart.MinYMan, chart.MaxYMan);
  chart.XMinMan = chart.XMaxMan = chart.YMinMan = chart.YMaxMan = true;
}

}  // namespace quorix
