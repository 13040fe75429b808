#pragma once
// One cell of the plate map (TGridCell): the well's histogram and fitted bands, its colour,
// enabled and selection state, texts and annotation, its stream record and how it paints itself
// in one of five styles. TPseudoWell is a header cell (row letter, column number, corner).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fitting/band_list.h"
#include "fitting/histogram.h"
#include "infra/canvas.h"
#include "plate_layout/cell_info.h"

namespace quorix {

class TByteReader;
class TByteWriter;

enum TCellType : uint8_t { ctCircle = 0, ctHorizontal = 1, ctVertical = 2, ctPolar = 3, ctPolarInverted = 4 };
enum TSelectionMode : uint8_t { smNone = 0, smSelect = 1, smDeselect = 2 };

inline constexpr TColor32 kCellGrey = 0xFF808080;
inline constexpr TColor32 kHistoGreen = 0xFF008000;
inline constexpr TColor32 kQcMarkColor = 0xFFFF8C00;  // the QC warning mark: dark orange

// The 25 cluster colours; n is taken modulo 25 (so -1 gives the last entry), alpha 0xFF.
TColor32 ClusterColor(int32_t n);

// Half the side of a band's flag square, in pixels (process-wide; the main window sets it).
int32_t GetFlagSize();
void SetFlagSize(int32_t size);

class TGridCell {
 public:
  TGridCell();
  virtual ~TGridCell() = default;
  TGridCell(const TGridCell&) = delete;
  TGridCell& operator=(const TGridCell&) = delete;

  // Virtual operations, in slot order.
  // Enabled and admin-enabled, grey, no histogram, no events, no curve, no texts.
  virtual void Clear();
  // Record: int32 version 4; Bounds as 4 singles; bool + int32 histogram shift; bool + band
  // list; uint32 Color; bools Selected, FEnabled, AdminEnabled; strings Caption, Legend; bool
  // Standard; uint32 HistoColor; the TCellInfo record.
  virtual void SaveToStream(TByteWriter& w) const;
  // Reads versions 1 to 4 (the TCellInfo record from version 3 on). The shift is applied to the
  // current histogram; a stored band list replaces the bands. Returns the record's version; a
  // short or garbled record throws EStreamReadError.
  virtual int32_t LoadFromStream(TByteReader& r);
  virtual void Paint(TCanvas& canvas);

  int32_t GetCluster() const { return fCluster; }
  void SetCluster(int32_t n);  // also sets the colour to the cluster colour

  Thistogram* GetHisto() const { return fHisto.get(); }
  // Frees the old histogram and stamps the cell's column and row into the new one.
  void SetHisto(std::unique_ptr<Thistogram> h);
  // Takes the histogram, gives it the old one's shift, then AbsMax from the curve and the counts.
  void Add(std::unique_ptr<Thistogram> h);
  // A copy of the fitted curve, then AbsMax as above.
  void Add(const std::vector<double>& yValues);
  // The band list evaluated at the histogram's X values (with a histogram and bands).
  void CalcGauss();

  TColor32 GetColor() const { return fColor; }
  void SetColor(TColor32 c) { fColor = c; }
  bool GetSelected() const { return FSelected; }
  // On a change: stores it, takes the next selection number when it becomes true, raises
  // OnSelection.
  void SetSelected(bool v);
  // The same without raising OnSelection.
  void SetSelectedQuietly(bool v);
  bool GetEnabled() const { return FEnabled && FAdminEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  bool GetFEnabled() const { return FEnabled; }
  bool GetAdminEnabled() const { return FAdminEnabled; }
  void SetAdminEnabled(bool v) { FAdminEnabled = v; }
  bool Exists() const { return GetEnabled() && HistoSize() > 0; }
  int32_t HistoSize() const { return fHisto ? fHisto->GetCount() : 0; }

  void SetRect(double left, double top, double width, double height);
  // Index of the first band whose flag square (drawn by DrawHisto into rect) holds the point.
  int32_t GetFlagNumber(double x, double y, const TRectF& rect) const;
  void DrawHisto(TCanvas& canvas, const TRectF& rect, bool showFlags) const;
  // The flag square of band i when drawn into rect; false when the band has no position there.
  bool FlagRect(int32_t i, const TRectF& rect, TRectF& flag) const;

  // Fields, in order.
  TRectF Bounds;
  std::vector<double> YValues;  // the fitted curve at the histogram's X values
  double AbsMax = 1;            // the value that fills the cell's height
  TBandList Gauss;              // fitted bands
  std::function<void(TGridCell&)> OnSelection;
  std::string Caption, Legend;
  bool DefaultDraw = true;
  TCellType CellType = ctCircle;
  bool ShowText = false;
  int32_t Col = 0, Row = 0;
  bool Standard = false;
  TColor32 HistoColor = kHistoGreen;
  std::unique_ptr<TCellInfo> CellInfo;
  int32_t DataCount = 0, DataOffset = 0;
  int64_t Tag = 0;  // selection sequence number
  // QC flags of the well's call (not stored): any set draws a warning mark in the top right corner.
  uint32_t QcFlags = 0;
  // The inputs that Gauss was fitted from (not stored; 0: none known), so that the same fit is not
  // made twice. Whoever replaces Gauss otherwise sets it to 0.
  uint64_t FitKey = 0;

 protected:
  // Filled shape of the cell's style; the histogram strokes of the polar and vertical styles.
  void PaintStyle(TCanvas& canvas);
  void PaintVertical(TCanvas& canvas, const TRectF& r) const;
  void PaintPolar(TCanvas& canvas, bool inverted) const;

  int32_t fCluster = -1;
  std::unique_ptr<Thistogram> fHisto;
  TColor32 fColor = kCellGrey;
  bool FSelected = false;
  bool FEnabled = true;
  bool FAdminEnabled = true;
};

// A header cell: a column number, a row letter or the corner.
class TPseudoWell : public TGridCell {
 public:
  TPseudoWell();
  // Background, then the text centred in the cell's colour.
  void Paint(TCanvas& canvas) override;

  std::string text;
  TColor32 Backcolor = 0xFFFFFFFF;
};

// Contrasting text colour: each channel 255 when at most 128, else 0; alpha kept.
TColor32 ContrastColor(TColor32 c);
// Polygon of a rectangle with rounded corners.
std::vector<TPointF> RoundRectPoints(const TRectF& r, double radius);

}  // namespace quorix
