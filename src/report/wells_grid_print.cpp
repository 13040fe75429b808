#include "report/wells_grid_print.h"

#include <algorithm>
#include <cmath>

#include "gates/multi_band_gate.h"
#include "infra/text_utils.h"
#include "plate_analysis/vare.h"
#include "plate_analysis/vare_views.h"
#include "plate_events/plate_data.h"
#include "plate_layout/grid_cell.h"

namespace quorix {

namespace {

constexpr double kScreenDpi = 96;

// The font at `px` pixels on this canvas.
TFontSpec FontAtPixels(const TFontSpec& base, const TCanvas& canvas, double px) {
  TFontSpec f = base;
  f.sizePt = canvas.Dpi() > 0 ? px * 72 / canvas.Dpi() : px;
  f.color = kTableBlack;
  return f;
}

// The screen font as the canvas must be told to get its screen size in pixels.
TFontSpec ScreenFontOn(const TFontSpec& screen, const TCanvas& canvas) {
  return FontAtPixels(screen, canvas, screen.sizePt * kScreenDpi / 72);
}

double TextHeightO(TCanvas& canvas, const TFontSpec& f) {
  canvas.SetFont(f);
  return canvas.TextExtent("O").height;
}

void Box(TCanvas& canvas, const TRectF& r) {
  canvas.SetPen({kTableBlack, 1, TPenStyle::Solid});
  canvas.Line(r.left, r.top, r.right, r.top);
  canvas.Line(r.right, r.top, r.right, r.bottom);
  canvas.Line(r.right, r.bottom, r.left, r.bottom);
  canvas.Line(r.left, r.bottom, r.left, r.top);
}

void ClippedText(TCanvas& canvas, const TRectF& clip, double x, double y, const std::string& text,
                 int align) {
  if (text.empty()) return;
  canvas.Save();
  canvas.SetClip(clip);
  canvas.Text(x, y, text, align);
  canvas.ResetClip();
  canvas.Restore();
}

}  // namespace

TFontSpec WellsGridScreenFont() {
  TFontSpec f;
  f.family = "Sans";
  f.sizePt = 9;
  return f;
}

std::vector<double> WellsGridScreenWidths(const TVare& vare, TCanvas& canvas) {
  canvas.SetFont(ScreenFontOn(WellsGridScreenFont(), canvas));
  const auto& titles = vare.WellColumns();
  std::vector<double> widths;
  for (size_t i = 0; i < titles.size(); ++i)
    widths.push_back(std::max(i == 3 ? kScreenHistogramWidth : kScreenColumnWidth,
                              canvas.TextExtent(titles[i] + "W").width));
  if (widths.size() > 1 && vare.LegendTable) {
    const TConTable& t = *vare.LegendTable;
    const double pad = 1.5 * canvas.TextExtent("0").width;
    for (int32_t c = 1; c < t.ColCount(); ++c) {
      double w = 0;
      if (size_t(c) < t.ColumnHeaders().size())
        w = canvas.TextExtent(Trim(t.ColumnHeaders()[size_t(c)])).width;
      for (int32_t r = 0; r < t.RowCount(); ++r)
        w = std::max(w, canvas.TextExtent(Trim(t.GetCell(c, r))).width);
      widths[1] = std::max(widths[1], std::max(w + pad, 16.0));
    }
  }
  return widths;
}

TWellsGridPrint::TWellsGridPrint(const TVare& vare, std::vector<double> screenWidths, TFontSpec screenFont)
    : vare_(vare), screenWidths_(std::move(screenWidths)), screenFont_(std::move(screenFont)) {}

bool TWellsGridPrint::IsEmpty() const { return !vare_.DataLoaded() || vare_.WellColumns().empty(); }

std::string TWellsGridPrint::Title() const {
  const std::string name = vare_.DataLoaded() ? vare_.Data()->GetShortName() : std::string();
  return name.empty() ? "Stat Table" : name;
}

void TWellsGridPrint::Render(TPageTarget& pages, TPointF) {
  lines_ = 0;
  edges_.clear();
  const double W = pages.PageWidth(), H = pages.PageHeight();
  TCanvas* canvas = &pages.FirstPage();
  if (IsEmpty() || W <= 0 || H <= 0) return;
  const auto& titles = vare_.WellColumns();
  std::vector<double> widths = screenWidths_;
  if (widths.size() != titles.size()) widths = WellsGridScreenWidths(vare_, *canvas);

  // Margins and font from the page: top a, left l, right m; the font H / 88 pixels high.
  const double a = H * 3 / 88, l = W / 17, m = W * 3 / 68;
  const double fontPx = H / 88;
  const double screenO = TextHeightO(*canvas, ScreenFontOn(screenFont_, *canvas));
  const double k =
      screenO > 0 ? TextHeightO(*canvas, FontAtPixels(screenFont_, *canvas, fontPx)) / screenO : 1;
  edges_.assign(1, l);
  for (double w : widths) edges_.push_back(edges_.back() + double(RoundHalfEven(k * w)));
  g_ = 1;
  if (edges_.back() > W - m && edges_.back() > l) {
    g_ = (W - l - m) / (edges_.back() - l);
    for (size_t i = 1; i < edges_.size(); ++i) edges_[i] = l + g_ * (edges_[i] - l);
  }
  const TFontSpec font = FontAtPixels(screenFont_, *canvas, g_ * fontPx);
  const double h = TextHeightO(*canvas, font);
  const double header = 3 * h;
  rh_ = g_ * (H - header - double(RoundHalfEven(2 * a))) / 25;
  if (!(rh_ > 0)) return;
  const double unit = k * g_;
  // The peak flags of the histograms keep their size relative to the cell as on the screen (their
  // size is program-wide, in pixels).
  struct TFlagScale {
    int32_t saved = GetFlagSize();
    explicit TFlagScale(double f) { SetFlagSize(std::max(1, int32_t(std::lround(saved * f)))); }
    ~TFlagScale() { SetFlagSize(saved); }
  } flags(unit);

  auto drawHeader = [&](double top) {
    for (size_t i = 0; i < titles.size(); ++i) {
      const TRectF cell{edges_[i], top, edges_[i + 1], top + header};
      canvas->SetFont(font);
      ClippedText(*canvas, cell, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, titles[i],
                  taHCenter | taVCenter);
      Box(*canvas, cell);
    }
  };

  canvas->SetFont(font);
  const TRectF first{l, a, W - m, a + rh_};
  ClippedText(*canvas, first, first.left, (first.top + first.bottom) / 2, vare_.Data()->GetShortName(),
              taLeft | taVCenter);
  drawHeader(a + rh_);

  bool firstPage = true;
  int32_t line = 0;
  const int32_t n = vare_.Plate->GetPlateType() == pt96 ? 12 : 24;
  for (int32_t row = 1; row < vare_.WellRowCount(); ++row) {
    const int32_t r = (row - 1) / n, c = (row - 1) % n;
    if (!vare_.Plate->HasHisto(r, c)) continue;
    double top = a + header + (firstPage ? line + 1 : line) * rh_;
    if (top + rh_ >= H - a) {
      canvas = &pages.NextPage();
      firstPage = false;
      line = 0;
      drawHeader(a);
      top = a + header;
    }
    for (size_t i = 0; i < titles.size(); ++i) {
      const TRectF cell{edges_[i], top, edges_[i + 1], top + rh_};
      TWellsGridCellLook look;
      look.Text = kTableBlack;
      look.Unit = unit;
      look.Font = font;
      PaintWellsGridCell(*canvas, cell, vare_, int32_t(i), row, look);
      Box(*canvas, cell);
    }
    ++line;
    ++lines_;
  }
}

}  // namespace quorix
