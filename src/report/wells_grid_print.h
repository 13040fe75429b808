#pragma once
// The print of the wells grid: on every page the plate's name and "Page n of m", a header row of
// the grid's column titles, then the plate's line ("TOT") and one line per well with data, each
// cell drawn by the window's own routine (PaintWellsGridCell of plate_analysis/vare_views.h) and
// boxed. The QC column sits beside the well's name as in the window; the level is printed large.
// Everything is sized from the page: margins and the font follow the page height, the columns keep
// the proportions they have on the screen and shrink together with the font when they would run
// past the right margin.

#include <cstdint>
#include <string>
#include <vector>

#include "infra/canvas.h"
#include "report/table_engine.h"

namespace quorix {

class TVare;

inline constexpr TColor32 kNoDataRowColor = 0xFFA0A0A0;
inline constexpr double kScreenColumnWidth = 64;      // default grid column, screen pixels
inline constexpr double kScreenHistogramWidth = 128;  // the histogram column, screen pixels
inline constexpr double kScreenQcMaxWidth = 320;      // the QC column at most, screen pixels

// The window's grid font (points at 96 pixels per inch).
TFontSpec WellsGridScreenFont();

// Column widths of the wells grid on the screen (pixels at 96 per inch), measured on `canvas`:
// each column at least kScreenColumnWidth (the histogram column kScreenHistogramWidth) and the
// width of its title followed by "W"; the legend column at least the widest legend-table column
// (its widest trimmed text plus 1.5 widths of "0"); the level column room for a large level beside
// "Internal STD"; the QC column its widest flags, at most kScreenQcMaxWidth.
std::vector<double> WellsGridScreenWidths(const TVare& vare, TCanvas& canvas);

// The grid's columns in the order the print shows them: the QC column moved beside the well.
std::vector<int32_t> WellsGridPrintColumns(const TVare& vare);

class TWellsGridPrint : public TPrintDocument {
 public:
  // screenWidths: the grid's on-screen column widths in the grid's order (empty:
  // WellsGridScreenWidths); the level column is widened to hold the large level.
  TWellsGridPrint(const TVare& vare, std::vector<double> screenWidths = {},
                  TFontSpec screenFont = WellsGridScreenFont());

  bool IsEmpty() const override;
  // Lays the grid out on the target's pages (W x H pixels; mapdpi is not needed: every size is a
  // fraction of the page).
  void Render(TPageTarget& pages, TPointF mapdpi) override;
  // The plate's short name, or "Stat Table".
  std::string Title() const;

  // Of the last rendering: the scale g of columns and font, the grid column at each printed
  // position and the edges of those positions, the row height, the number of well lines printed
  // (the plate's line not counted) and of pages.
  double Scale() const { return g_; }
  const std::vector<int32_t>& Columns() const { return columns_; }
  const std::vector<double>& Edges() const { return edges_; }
  double RowHeight() const { return rh_; }
  int32_t LinesPrinted() const { return lines_; }
  int32_t PagesPrinted() const { return pages_; }

 private:
  const TVare& vare_;
  std::vector<double> screenWidths_;
  TFontSpec screenFont_;
  double g_ = 1, rh_ = 0;
  std::vector<double> edges_;
  std::vector<int32_t> columns_;
  int32_t lines_ = 0, pages_ = 0;
};

}  // namespace quorix
