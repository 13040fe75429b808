#pragma once
// The print of the wells grid: the plate's name, then a header row of the grid's column titles and
// one line per well with data, page after page, each cell drawn by the window's own routine
// (PaintWellsGridCell of plate_analysis/vare_views.h) and boxed.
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

// The window's grid font (points at 96 pixels per inch).
TFontSpec WellsGridScreenFont();

// Column widths of the wells grid on the screen (pixels at 96 per inch), measured on `canvas`:
// each column at least kScreenColumnWidth (the histogram column kScreenHistogramWidth) and the
// width of its title followed by "W"; the legend column at least the widest legend-table column
// (its widest trimmed text plus 1.5 widths of "0").
std::vector<double> WellsGridScreenWidths(const TVare& vare, TCanvas& canvas);

class TWellsGridPrint : public TPrintDocument {
 public:
  // screenWidths: the grid's on-screen column widths (empty: WellsGridScreenWidths).
  TWellsGridPrint(const TVare& vare, std::vector<double> screenWidths = {},
                  TFontSpec screenFont = WellsGridScreenFont());

  bool IsEmpty() const override;
  // Lays the grid out on the target's pages (W x H pixels; mapdpi is not needed: every size is a
  // fraction of the page).
  void Render(TPageTarget& pages, TPointF mapdpi) override;
  // The plate's short name, or "Stat Table".
  std::string Title() const;

  // Of the last rendering: the scale g of columns and font, the column edges, the row height and
  // the number of well lines printed.
  double Scale() const { return g_; }
  const std::vector<double>& Edges() const { return edges_; }
  double RowHeight() const { return rh_; }
  int32_t LinesPrinted() const { return lines_; }

 private:
  const TVare& vare_;
  std::vector<double> screenWidths_;
  TFontSpec screenFont_;
  double g_ = 1, rh_ = 0;
  std::vector<double> edges_;
  int32_t lines_ = 0;
};

}  // namespace quorix
