#pragma once
// The table engine of the printed report: tables measured in inches on an abstract page (TTable),
// laid out one under the other by a page flow (TPageFlow) that breaks them across pages, repeats
// their header rows and writes the page-number footer "- n -". Inches become pixels only when
// drawing, through the flow's pixels per inch (mapdpi), so the same tables render into small
// preview pages and into printer pages. Cell contents come from painter callbacks; the engine
// itself draws only header texts, rules and the footer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "infra/canvas.h"

namespace quorix {

class TPageFlow;
class TTable;

// Body cell painter: (table, canvas, cell rectangle in pixels, column, row).
using TOnPaintCell = std::function<void(TTable&, TCanvas&, const TRectF&, int32_t col, int32_t row)>;
// Header cell painter: (table, canvas, cell rectangle in pixels, column).
using TOnPaintHeader = std::function<void(TTable&, TCanvas&, const TRectF&, int32_t col)>;

// The pages a document is drawn on, all of one size in pixels. FirstPage starts the document;
// NextPage closes the current page and returns the canvas of a new one (white).
class TPageTarget {
 public:
  virtual ~TPageTarget() = default;
  virtual double PageWidth() const = 0;   // pixels
  virtual double PageHeight() const = 0;  // pixels
  virtual TCanvas& FirstPage() = 0;
  virtual TCanvas& NextPage() = 0;
  virtual int32_t PageCount() const = 0;
};

// A document the preview shows and prints: it lays itself out on the target's pages at `mapdpi`
// pixels per inch (x, y).
class TPrintDocument {
 public:
  virtual ~TPrintDocument() = default;
  virtual bool IsEmpty() const = 0;
  virtual void Render(TPageTarget& pages, TPointF mapdpi) = 0;
};

// Table alignment in the flow: alTop stacks a table under the previous top-aligned one when it is
// added; any other value keeps its own Bounds.
enum TTableAlign : uint8_t { alNone = 0, alTop = 1 };

inline constexpr TColor32 kTableBlack = 0xFF000000;

class TTable {
 public:
  TTable() = default;
  // CreateCopy: every setting, painter, column width and header text.
  TTable(const TTable&) = default;
  TTable& operator=(const TTable&) = default;

  int32_t GetColCount() const { return FColCount; }
  // Also resets ColWidth to that many zeros.
  void SetColCount(int32_t n);
  void SetOnPaintCell(TOnPaintCell f) { FOnPaintCell = std::move(f); }
  void SetOnPaintHeader(TOnPaintHeader f) { FOnPaintHeader = std::move(f); }
  // HeaderHeight + RowHeight x RowCount, inches.
  double Height() const { return HeaderHeight + RowHeight * RowCount; }
  // (Header has a text or a header painter is set) and HeaderHeight > 0.
  bool HeaderExists() const;

  // Draws the table from `cursor` (inches) down and leaves the cursor under its last row. A row
  // that does not fit above the footer starts a new page: the footer goes on the page being left,
  // `next` (when given) supplies the new page's canvas, the header row is drawn again. Without a
  // Master nothing is drawn.
  void Print(TCanvas*& canvas, double& cursor, const std::function<TCanvas*()>& next);
  // Makes the table fill the rectangle (pixels) exactly: FixedWidth on, Bounds the rectangle in
  // inches; with a header both heights scale to fit (or share the height equally with the rows),
  // without one the rows share it. False when there is neither a header nor a row.
  bool Fit(const TRectF& pixels);

  TOnPaintCell FOnPaintCell;
  TOnPaintHeader FOnPaintHeader;
  TTableAlign Align = alNone;
  TRectF Bounds;  // inches
  bool FixedWidth = false;
  TPageFlow* Master = nullptr;
  double HeaderHeight = 0;  // inches; 0 = no header row
  double RowHeight = 0;     // inches
  int32_t RowCount = 0;
  std::vector<double> ColWidth;  // relative weights (or inches after printing)
  std::vector<std::string> Header;
  TColor32 HeaderFontColor = 0, FontColor = 0;  // 0 = opaque black
  int32_t HeaderFontSize = 0, FontSize = 0;     // points; 0 = 16 (header), 10 (body)
  double HeaderLine = 0, Line = 0;              // inches; 0 = no rules
  double CellMargin = -0.01;                    // inches; negative insets the cell

 private:
  void PrintHeader(TCanvas& canvas, double& cursor, const std::vector<double>& x);
  TRectF CellPixels(double left, double top, double right, double bottom) const;
  int32_t FColCount = 0;
};

// An owning list of tables; Add keeps a copy.
class TTableList {
 public:
  void Add(const TTable& t) { items_.push_back(std::make_unique<TTable>(t)); }
  void Clear() { items_.clear(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  TTable& operator[](size_t i) const { return *items_[i]; }

 private:
  std::vector<std::unique_ptr<TTable>> items_;
};

struct TMargins {
  double left = 0.2, top = 0.2, right = 0.2, bottom = 0.2;  // inches
};

// What the preview computes from the printer page and its view (FitPage).
struct TPageFit {
  TRectF view;     // the page view, centred in the panel (panel pixels)
  TPointF dims;    // page size in inches
  TPointF mapdpi;  // pixels per inch of the page view
};
// The printer page of w x h pixels at resolution (dx, dy) shown in a panel of p x q pixels.
TPageFit FitPage(double w, double h, double dx, double dy, double p, double q);

// How pages are drawn for a printer of resolution (dx, dy): above 600 pixels per inch on either
// axis they are laid out at 600 x 600 and stretched by f to the printer's pixels.
struct TPrinterScale {
  TPointF mapdpi;
  TPointF f{1, 1};
};
TPrinterScale PrinterScale(double dx, double dy);

// The document of the preview: its tables in order, the margins, the footer and the page size.
class TPageFlow : public TPrintDocument {
 public:
  TPageFlow();
  TPageFlow(const TPageFlow&) = delete;
  TPageFlow& operator=(const TPageFlow&) = delete;

  // Empties the table list.
  void Reset() { TableList.Clear(); }
  // alTop: the rectangle spans the margins, from the bottom of the last top-aligned table (the top
  // margin when there is none) down by the table's height; otherwise the table's own Bounds.
  void AddTable(const TTable& table);
  void AddTable(const TTable& table, const TRectF& rect);

  // Lays the tables out one after the other from the top margin; the footer on the last page.
  // mapdpi and PageDims must be set.
  void PrintPages(TPageTarget& pages);
  void PrintFooter(TCanvas& canvas);
  // True when a row ending at `position` (inches) would run into the footer.
  bool CheckBounds(double position) const;
  TRectF FooterRect() const;
  TRectF LenToPix(const TRectF& inches) const;
  TRectF PixToLen(const TRectF& pixels) const;
  // Canvas font for a size in points at the current mapdpi.
  TFontSpec Font(const TCanvas& canvas, double points, TColor32 color) const;

  bool IsEmpty() const override { return TableList.empty(); }
  // PageDims from the target's size at mapdpi, then PrintPages.
  void Render(TPageTarget& pages, TPointF mapdpi) override;

  TPointF mapdpi{96, 96};
  TPointF PageDims{8.27, 11.69};  // inches
  int32_t PageNum = 1;
  TTableList TableList;
  TMargins Margin;
  TTable Footer;
  double Caret = 0;
  bool PreviewMode = true;
  std::string FontFamily = "Sans";
};

}  // namespace quorix
