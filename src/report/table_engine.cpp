/*
 * Lays tables out on pages in length units and draws them on a canvas in pixels. TPageFlow holds
 * the tables, page size, margins and mapdpi, and each TTable converts its cells through the flow's
 * LenToPix. Print walks the rows down a shared cursor and asks the flow whether the next row
 * passes the footer line. When it does, it prints the footer, moves to the next page and repeats
 * the header. Render takes mapdpi and the page size from the target, then PrintPages prints the
 * tables added so far in order, and the footer's painter numbers each page as it closes it.
 */
#include "report/table_engine.h"

#include <algorithm>
#include <numeric>

namespace quorix {

namespace {

// A positive d grows the rectangle and a negative d shrinks it.
TRectF Inflate(const TRectF& r, double d) { return {r.left - d, r.top - d, r.right + d, r.bottom + d}; }

// A rule of the given thickness in pixels from (x1, y1) to (x2, y2).
void Rule(TCanvas& canvas, double x1, double y1, double x2, double y2, double thickness) {
  canvas.SetPen({kTableBlack, thickness, TPenStyle::Solid});
  canvas.Line(x1, y1, x2, y2);
}

}  // namespace

// --- TTable -----------------------------------------------------------------------------------

void TTable::SetColCount(int32_t n) {
  FColCount = n;
  // The widths reset to zeros, which Print treats as no widths given and so makes equal columns.
  ColWidth.assign(size_t(std::max(n, 0)), 0.0);
}

// A header needs text or a header painter, and a positive height.
bool TTable::HeaderExists() const { return (!Header.empty() || FOnPaintHeader) && HeaderHeight > 0; }

TRectF TTable::CellPixels(double left, double top, double right, double bottom) const {
  return Master->LenToPix(Inflate({left, top, right, bottom}, CellMargin));
}

void TTable::PrintHeader(TCanvas& canvas, double& cursor, const std::vector<double>& x) {
  const TPointF dpi = Master->mapdpi;
  // Without a header the table still gets a top rule at the cursor when Line is set, and the
  // cursor does not move.
  if (!HeaderExists()) {
    if (Line > 0) {
      const TRectF top = Master->LenToPix({Bounds.left, cursor, Bounds.right, cursor});
      Rule(canvas, top.left, top.top, top.right, top.top, Line * dpi.y);
    }
    return;
  }
  // Set once for all header cells; a header painter may change it, which is why Print sets the
  // body font again afterwards.
  canvas.SetFont(Master->Font(canvas, HeaderFontSize, HeaderFontColor));
  const double bottom = cursor + HeaderHeight;
  for (int32_t i = 0; i < FColCount; ++i) {
    const TRectF cell = CellPixels(x[size_t(i)], cursor, x[size_t(i) + 1], bottom);
    if (FOnPaintHeader) {
      FOnPaintHeader(*this, canvas, cell, i);
    } else if (size_t(i) < Header.size() && !Header[size_t(i)].empty()) {
      canvas.Save();
      canvas.SetClip(cell);
      canvas.Text((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, Header[size_t(i)],
                  taHCenter | taVCenter);
      canvas.ResetClip();
      canvas.Restore();
    }
    // Draws each column's left edge; the last column's right edge is drawn after the loop with the
    // row's outer rules.
    if (HeaderLine > 0) {
      const TRectF edge = Master->LenToPix({x[size_t(i)], cursor, x[size_t(i)], bottom});
      Rule(canvas, edge.left, edge.top, edge.left, edge.bottom, HeaderLine * dpi.x);
    }
  }
  if (HeaderLine > 0) {
    const TRectF row = Master->LenToPix({Bounds.left, cursor, Bounds.right, bottom});
    Rule(canvas, row.right, row.top, row.right, row.bottom, HeaderLine * dpi.x);
    Rule(canvas, row.left, row.top, row.right, row.top, HeaderLine * dpi.y);
    Rule(canvas, row.left, row.bottom, row.right, row.bottom, HeaderLine * dpi.y);
  }
  cursor = bottom;
}

void TTable::Print(TCanvas*& canvas, double& cursor, const std::function<TCanvas*()>& next) {
  if (FColCount <= 0 || !Master || !canvas) return;
  // Zero sizes and colours stand for defaults and are replaced on the first Print, so the table
  // keeps them afterwards.
  if (HeaderFontSize == 0) HeaderFontSize = 16;
  if (FontSize == 0) FontSize = 10;
  if (HeaderFontColor == 0) HeaderFontColor = kTableBlack;
  if (FontColor == 0) FontColor = kTableBlack;
  // A table not fitted by Fit spans the page between the margins; a fitted table keeps its own
  // bounds.
  if (Bounds.Width() == 0 || !FixedWidth) {
    Bounds.left = Master->Margin.left;
    Bounds.right = Master->PageDims.x - Master->Margin.right;
  }
  // Widths given for every column are weights scaled to the table's width; any other list (none,
  // all zero, or one whose length is not the column count) gives equal columns.
  if (ColWidth.size() == size_t(FColCount)) {
    // For example, weights 1, 1, 2 over 8 inches give 2, 2 and 4. The scaled widths are stored
    // back, and a later Print at the same width scales them by 1.
    const double sum = std::accumulate(ColWidth.begin(), ColWidth.end(), 0.0);
    if (sum > 0)
      for (double& w : ColWidth) w *= Bounds.Width() / sum;
    else
      ColWidth.clear();
  }
  // Any other list is replaced by equal columns; for example, 4 columns over 6 inches give 1.5
  // each.
  if (ColWidth.size() != size_t(FColCount)) ColWidth.assign(size_t(FColCount), Bounds.Width() / FColCount);
  // x holds the column edges: x[0] is the left bound and x[i + 1] is the right edge of column i.
  std::vector<double> x(size_t(FColCount) + 1, Bounds.left);
  for (size_t i = 0; i < ColWidth.size(); ++i) x[i + 1] = x[i] + ColWidth[i];

  PrintHeader(*canvas, cursor, x);
  const TFontSpec body = Master->Font(*canvas, FontSize, FontColor);
  canvas->SetFont(body);
  const TPointF dpi = Master->mapdpi;
  for (int32_t r = 0; r < RowCount; ++r) {
    // The break is tested before each row, using the row's bottom, so a row is never split across
    // pages.
    if (Master->CheckBounds(cursor + RowHeight)) {
      Master->PrintFooter(*canvas);
      // Without next, or when next yields null, drawing continues on the same canvas from the top
      // margin.
      if (next)
        if (TCanvas* page = next()) canvas = page;
      cursor = Master->Margin.top;
      PrintHeader(*canvas, cursor, x);
      canvas->SetFont(body);
    }
    const double bottom = cursor + RowHeight;
    for (int32_t i = 0; i < FColCount; ++i) {
      if (FOnPaintCell)
        FOnPaintCell(*this, *canvas, CellPixels(x[size_t(i)], cursor, x[size_t(i) + 1], bottom), i, r);
      if (Line > 0) {
        const TRectF edge = Master->LenToPix({x[size_t(i)], cursor, x[size_t(i)], bottom});
        Rule(*canvas, edge.left, edge.top, edge.left, edge.bottom, Line * dpi.x);
      }
    }
    // Each row adds its right edge and bottom rule; its top rule comes from the header or from the
    // row above.
    if (Line > 0) {
      const TRectF row = Master->LenToPix({Bounds.left, cursor, Bounds.right, bottom});
      Rule(*canvas, row.right, row.top, row.right, row.bottom, Line * dpi.x);
      Rule(*canvas, row.left, row.bottom, row.right, row.bottom, Line * dpi.y);
    }
    cursor = bottom;
  }
}

bool TTable::Fit(const TRectF& pixels) {
  // FixedWidth makes Print keep the fitted bounds instead of the page margins.
  FixedWidth = true;
  const TRectF r = Master ? Master->PixToLen(pixels) : pixels;
  bool ok = true;
  if (!Header.empty() || FOnPaintHeader) {
    if (HeaderHeight > 0 && RowHeight > 0) {
      // f is the rectangle's height over the table's current Height(), so the header and rows grow
      // or shrink together.
      const double f = r.Height() / Height();
      HeaderHeight *= f;
      RowHeight *= f;
    } else {
      // Without usable heights the header and each row get equal shares; for example, 3 rows in 2
      // inches give 0.5 each.
      HeaderHeight = RowHeight = r.Height() / (RowCount + 1);
    }
  } else if (RowCount > 0) {
    RowHeight = r.Height() / RowCount;
  } else {
    // With no header and no rows there is nothing to fit; the bounds are still set and false is
    // returned.
    ok = false;
  }
  Bounds = r;
  return ok;
}

// --- TPageFlow --------------------------------------------------------------------------------

TPageFit FitPage(double w, double h, double dx, double dy, double p, double q) {
  TPageFit f;
  // Any non-positive input returns the default-constructed fit.
  if (!(w > 0 && h > 0 && dx > 0 && dy > 0 && p > 0 && q > 0)) return f;
  // s is the larger ratio of device size to view size, so the view fits both ways. For example,
  // 4800 x 6000 pixels at 600 dpi on a 1000 x 1000 view give s = 6, a centred 800 x 1000 view and
  // a mapdpi of 100 x 100.
  const double s = std::max(w / p, h / q);
  const double vw = w / s, vh = h / s;
  f.view = {(p - vw) / 2, (q - vh) / 2, (p + vw) / 2, (q + vh) / 2};
  f.dims = {w / dx, h / dy};
  f.mapdpi = {dx / s, dy / s};
  return f;
}

TPrinterScale PrinterScale(double dx, double dy) {
  TPrinterScale s;
  // Above 600 in either direction, mapping runs at 600 with f as the factor; for example, 1200 x
  // 300 gives f = 2 x 0.5.
  if (dx > 600 || dy > 600) {
    s.f = {dx / 600, dy / 600};
    s.mapdpi = {600, 600};
  } else {
    s.mapdpi = {dx, dy};
  }
  return s;
}

TPageFlow::TPageFlow() {
  Footer.SetColCount(1);
  Footer.RowCount = 0;
  Footer.HeaderHeight = 0.2;
  Footer.HeaderFontSize = 8;
  Footer.Master = this;
  // Writes the number of the page it closes and counts on.
  Footer.SetOnPaintHeader([](TTable& t, TCanvas& canvas, const TRectF& cell, int32_t) {
    TPageFlow& flow = *t.Master;
    canvas.Text((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2,
                "- " + std::to_string(flow.PageNum) + " -", taHCenter | taVCenter);
    // PrintPages resets PageNum to 1, and each printed footer advances it.
    ++flow.PageNum;
  });
}

void TPageFlow::AddTable(const TTable& table) {
  // A table that is not top-aligned keeps the bounds it already has.
  if (table.Align != alTop) {
    AddTable(table, table.Bounds);
    return;
  }
  double top = Margin.top;
  // Only the bottom of these bounds matters for stacking; Print places rows by the shared caret,
  // not by Bounds.top.
  for (size_t i = 0; i < TableList.size(); ++i)
    if (TableList[i].Align == alTop) top = TableList[i].Bounds.bottom;
  AddTable(table, {Margin.left, top, PageDims.x - Margin.right, top + table.Height()});
}

void TPageFlow::AddTable(const TTable& table, const TRectF& rect) {
  TTable copy = table;
  // The stored copy is bound to this flow, and the caller's table is left unchanged.
  copy.Master = this;
  copy.Bounds = rect;
  TableList.Add(copy);
}

void TPageFlow::PrintPages(TPageTarget& pages) {
  PageNum = 1;
  Caret = Margin.top;
  TCanvas* canvas = &pages.FirstPage();
  const std::function<TCanvas*()> next = [&pages]() { return &pages.NextPage(); };
  // All tables share Caret, so each one continues below the previous one on whichever page that
  // one reached.
  for (size_t i = 0; i < TableList.size(); ++i) TableList[i].Print(canvas, Caret, next);
  // The last page's footer is printed here, since no row break closes it.
  PrintFooter(*canvas);
}

void TPageFlow::PrintFooter(TCanvas& canvas) {
  // A zero-height footer prints nothing.
  if (Footer.Height() <= 0) return;
  Footer.Bounds = FooterRect();
  // The caret moves to the footer line; a breaking table then sets its own cursor back to the top
  // margin.
  Caret = Footer.Bounds.top;
  TCanvas* c = &canvas;
  Footer.Print(c, Caret, {});
}

bool TPageFlow::CheckBounds(double position) const {
  // True once the position passes the footer's top by more than 0.04 length units, so a row ending
  // just at the line still fits.
  return position > PageDims.y - Margin.bottom - Footer.Height() + 0.04;
}

TRectF TPageFlow::FooterRect() const {
  return {Margin.left, PageDims.y - Margin.bottom - Footer.Height(), PageDims.x - Margin.right,
          PageDims.y - Margin.bottom};
}

TRectF TPageFlow::LenToPix(const TRectF& r) const {
  return {r.left * mapdpi.x, r.top * mapdpi.y, r.right * mapdpi.x, r.bottom * mapdpi.y};
}

TRectF TPageFlow::PixToLen(const TRectF& r) const {
  // A non-positive dpi maps every coordinate to 0 rather than dividing by it.
  const double sx = mapdpi.x > 0 ? mapdpi.x : 0, sy = mapdpi.y > 0 ? mapdpi.y : 0;
  auto div = [](double v, double s) { return s > 0 ? v / s : 0.0; };
  return {div(r.left, sx), div(r.top, sy), div(r.right, sx), div(r.bottom, sy)};
}

TFontSpec TPageFlow::Font(const TCanvas& canvas, double points, TColor32 color) const {
  TFontSpec f;
  f.family = FontFamily;
  // s points are s x mapdpi.y / 72 pixels; the canvas takes points at its own resolution.
  const double px = points * mapdpi.y / 72;
  // A canvas with no resolution takes the points unchanged.
  f.sizePt = canvas.Dpi() > 0 ? px * 72 / canvas.Dpi() : points;
  f.color = color;
  return f;
}

void TPageFlow::Render(TPageTarget& pages, TPointF dpi) {
  // A non-positive dpi leaves the flow and the pages untouched.
  if (!(dpi.x > 0 && dpi.y > 0)) return;
  mapdpi = dpi;
  // The page size in length units; for example, 5100 x 6600 pixels at 600 dpi give 8.5 x 11.
  PageDims = {pages.PageWidth() / dpi.x, pages.PageHeight() / dpi.y};
  PrintPages(pages);
}

}  // namespace quorix
