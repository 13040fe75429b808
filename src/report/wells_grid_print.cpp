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

namespace {

// Room in the level column for a two-digit level in the print's larger font beside "Internal STD".
double LevelColumnWidth(TCanvas& canvas) {
  return canvas.TextExtent("Internal STD").width + 5 * canvas.TextExtent("0").width;
}

// The level's font in print: bold and 1.6 times the cell text, so it reads at a glance.
TFontSpec LevelFontOf(const TFontSpec& font) {
  TFontSpec f = font;
  f.sizePt *= 1.6;
  f.bold = true;
  return f;
}

std::string PageNumber(int32_t page, int32_t pages) {
  return "Page " + std::to_string(page) + " of " + std::to_string(pages);
}

}  // namespace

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
  if (widths.size() > 2) widths[2] = std::max(widths[2], LevelColumnWidth(canvas));
  // The QC flags as wide as the longest of them (as the window sizes them), up to a limit.
  if (widths.size() > 2 && titles.back() == "QC") {
    const int32_t qc = int32_t(titles.size()) - 1;
    double w = widths.back();
    for (int32_t row = 0; vare.DataLoaded() && row < vare.WellRowCount(); ++row)
      w = std::max(w, canvas.TextExtent(vare.Grid1GetValue(qc, row)).width + 8);
    widths.back() = std::min(w, kScreenQcMaxWidth);
  }
  return widths;
}

std::vector<int32_t> WellsGridPrintColumns(const TVare& vare) {
  const auto& titles = vare.WellColumns();
  std::vector<int32_t> order;
  for (int32_t i = 0; i < int32_t(titles.size()); ++i) order.push_back(i);
  if (titles.size() > 2 && titles.back() == "QC") {
    order.pop_back();
    order.insert(order.begin() + 1, int32_t(titles.size()) - 1);
  }
  return order;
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
  pages_ = 0;
  edges_.clear();
  columns_.clear();
  const double W = pages.PageWidth(), H = pages.PageHeight();
  TCanvas* canvas = &pages.FirstPage();
  if (IsEmpty() || W <= 0 || H <= 0) return;
  const auto& titles = vare_.WellColumns();
  std::vector<double> widths = screenWidths_;
  if (widths.size() != titles.size()) {
    widths = WellsGridScreenWidths(vare_, *canvas);
  } else if (widths.size() > 2) {
    canvas->SetFont(ScreenFontOn(screenFont_, *canvas));
    widths[2] = std::max(widths[2], LevelColumnWidth(*canvas));
  }
  // The QC flags beside the well's name, where the window shows them.
  columns_ = WellsGridPrintColumns(vare_);

  // Margins and font from the page: top a, left l, right m; the font H / 88 pixels high.
  const double a = H * 3 / 88, l = W / 17, m = W * 3 / 68;
  const double fontPx = H / 88;
  const double screenO = TextHeightO(*canvas, ScreenFontOn(screenFont_, *canvas));
  const double k =
      screenO > 0 ? TextHeightO(*canvas, FontAtPixels(screenFont_, *canvas, fontPx)) / screenO : 1;
  edges_.assign(1, l);
  for (int32_t c : columns_) edges_.push_back(edges_.back() + double(RoundHalfEven(k * widths[size_t(c)])));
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

  // The plate's line (row 0, "TOT") first, then every well with data.
  std::vector<int32_t> rows{0};
  const int32_t n = vare_.Plate->GetPlateType() == pt96 ? 12 : 24;
  for (int32_t row = 1; row < vare_.WellRowCount(); ++row)
    if (vare_.Plate->HasHisto((row - 1) / n, (row - 1) % n)) rows.push_back(row);
  // Every page: the name line, the header, then as many lines as fit above the bottom margin.
  const double body = a + rh_ + header;
  int32_t perPage = 0;
  while (body + (perPage + 1) * rh_ < H - a) ++perPage;
  perPage = std::max(perPage, 1);
  const int32_t pageCount = (int32_t(rows.size()) + perPage - 1) / perPage;

  for (int32_t p = 0; p < pageCount; ++p) {
    if (p > 0) canvas = &pages.NextPage();
    ++pages_;
    canvas->SetFont(font);
    const TRectF top{l, a, W - m, a + rh_};
    const std::string number = PageNumber(p + 1, pageCount);
    // A long name stops short of the page number.
    const TRectF name{l, a, std::max(l, W - m - canvas->TextExtent(number + "WW").width), a + rh_};
    ClippedText(*canvas, name, name.left, (top.top + top.bottom) / 2, Title(), taLeft | taVCenter);
    ClippedText(*canvas, top, top.right, (top.top + top.bottom) / 2, number, taRight | taVCenter);
    for (size_t i = 0; i < columns_.size(); ++i) {
      const TRectF cell{edges_[i], a + rh_, edges_[i + 1], body};
      canvas->SetFont(font);
      ClippedText(*canvas, cell, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2,
                  titles[size_t(columns_[i])], taHCenter | taVCenter);
      Box(*canvas, cell);
    }
    const size_t end = std::min(rows.size(), size_t(p + 1) * size_t(perPage));
    for (size_t j = size_t(p) * size_t(perPage); j < end; ++j) {
      const double y = body + double(j % size_t(perPage)) * rh_;
      for (size_t i = 0; i < columns_.size(); ++i) {
        const TRectF cell{edges_[i], y, edges_[i + 1], y + rh_};
        TWellsGridCellLook look;
        look.Text = kTableBlack;
        look.Unit = unit;
        look.Font = font;
        look.LevelFont = LevelFontOf(font);
        PaintWellsGridCell(*canvas, cell, vare_, columns_[i], rows[j], look);
        Box(*canvas, cell);
      }
      if (rows[j] > 0) ++lines_;
    }
  }
}

}  // namespace quorix
