#pragma once
// The plate map (TPlateGrid): a matrix of cells, one per well (8 x 12 or 16 x 24), with row
// letters and column numbers around it, drawn into a paint area. It lays the cells out, paints
// them in one of five styles, turns pointer actions into selections and raises events for the
// main window; it also reads and writes the disabled-wells, standard-wells and annotation files.
// The cells are made by NewCell, which the N-well plate overrides to hold wells.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plate_layout/cell_info.h"
#include "plate_layout/grid_cell.h"
#include "plate_layout/paint_area.h"

namespace quorix {

class TByteReader;
class TByteWriter;

using TOnPlateType = std::function<void(TPlateType)>;
using TOnPlateMouseDown = std::function<bool(int32_t row, int32_t col)>;
using TOnPlateMouseWell = std::function<void(int32_t row, int32_t col)>;
using TOnPlateDrawCell = std::function<void(TCanvas& canvas, int32_t col, int32_t row, const TRectF& rect)>;
using TOnIsWellEnabled = std::function<bool(int32_t row, int32_t col)>;

inline constexpr TColor32 kHeaderGreen = 0xFF00FF00;

class TPlateGrid {
 public:
  // Installs the grid's pointer handlers in front of the area's own and its paint handler.
  // Without an area the grid still works and paints on any canvas it is given.
  explicit TPlateGrid(TMousePaintArea* image = nullptr);
  virtual ~TPlateGrid();  // gives the area its own handlers back
  // Moves the grid to another paint area (nullptr: none): the old area gets its own handlers back,
  // the new one is taken over as by the constructor.
  void SetImage(TMousePaintArea* image);
  TPlateGrid(const TPlateGrid&) = delete;
  TPlateGrid& operator=(const TPlateGrid&) = delete;

  // Plate type: a new value frees every cell and header and builds 12 x 8 (pt96, margin 1) or
  // 24 x 16 (pt384, margin 0) cells; ptNone leaves the grid without cells. Then repaint and
  // OnPlateType.
  TPlateType GetPlateType() const { return FPlateType; }
  virtual void SetPlateType(TPlateType v);

  TCellType GetCellType() const { return fCellType; }
  void SetCellType(TCellType v);
  bool GetDefaultDraw() const { return fDefaultDraw; }
  void SetDefaultDraw(bool v);
  bool GetShowText() const { return fShowText; }
  void SetShowText(bool v);        // then repaints
  void SetPlateColor(TColor32 c);  // every cell's colour
  void SetCursor(TCursorKind c);   // the area's pointer

  int32_t RowCount() const { return static_cast<int32_t>(Wells.size()); }
  int32_t ColCount() const { return Wells.empty() ? 0 : static_cast<int32_t>(Wells[0].size()); }
  // The cell, or nullptr outside the grid.
  TGridCell* Cell(int32_t row, int32_t col) const;
  // TextHeight (TextWidth) + the area's top (left), rounded; 0 without an area.
  int32_t PlateTop() const;
  int32_t PlateLeft() const;

  void Repaint();
  // Lays the plate out on the canvas and paints cells and headers (nothing without cells).
  void Paint(TCanvas& canvas);

  // The cell has a histogram whose total is above 0.
  bool HasHisto(int32_t row, int32_t col) const;
  bool HasStandard() const;
  // "A1" for (0, 0), "P24" for (23, 15).
  static std::string WellName(int32_t col, int32_t row);
  int32_t ColRowToIndex(int32_t col, int32_t row) const;
  // (index mod w, index div w) with w = 12 or 24; (-1, -1) from 96 (384) on or below 0.
  TWellPoint IndexToColRow(int32_t index) const;
  // The index-th cell that Exists, counting rows first; (-1, -1) when there are fewer.
  TWellPoint IndexToColRowExisted(int32_t index) const;
  // The cell whose bounds hold the point (rows scanned first); false with (-1, -1) when none.
  bool MouseToCell(double x, double y, int32_t& col, int32_t& row) const;
  TRectF CellRect(int32_t col, int32_t row) const;

  // Selection.
  void DeselectAll();             // no events
  void SelectCluster(int32_t n);  // selected exactly when the cluster is n; no events
  // Every cell between the two points' rows and columns, inclusive, with events; then repaint.
  void SelectRectangle(TGridPoint p1, TGridPoint p2);
  void SelectIndex(int32_t n);
  // The n-th selected cell in row-major order (from 0); nullptr or (-1, -1) when fewer.
  TGridCell* SelectedWell(int32_t n) const;
  void SelectedColRow(int32_t n, int32_t& col, int32_t& row) const;
  int32_t SelectedCount() const;
  // Cells with events that are enabled and, in selected-only mode, selected, in the order the
  // user selected them (ascending Tag).
  std::vector<TGridCell*> SelectedList() const;
  // Selected-only mode: the corner turns green (on) or white (off), repaint, then OnSelection
  // unless DisableOnSelection is set, which is then cleared.
  bool GetSelected() const { return FSelected; }
  void SetSelected(bool v);

  // Colours.
  TColor32 GetColor(int32_t row, int32_t col) const;
  void SetColor(int32_t row, int32_t col, TColor32 c);
  void SetClusterColors();                // cells with a histogram take their cluster colour
  void SetClusterColors(TColor32 color);  // cells with a histogram take the colour

  void RemoveCells();  // Clear of every cell, then repaint

  // The cells row by row, skipping those OnIsWellEnabled turns down.
  std::vector<TGridCell*> Enumerate() const;

  // Pointer handling (the area's handlers call these after its own).
  void MouseDown(TPlateButton button, TPlateShiftState shift, double x, double y);
  void MouseMove(TPlateShiftState shift, double x, double y);
  void MouseUp(TPlateButton button, TPlateShiftState shift, double x, double y);

  // Grid record: int32 version 2; byte PlateType (rebuilds the grid); every cell's record, rows
  // first. Version 1 has no plate type. A short or garbled stream throws EStreamReadError.
  void SaveToStream(TByteWriter& w) const;
  void LoadFromStream(TByteReader& r);
  // Disabled wells: "V1", then "row,column" per cell that is not admin-enabled (CRLF).
  void SaveDisabled(const std::filesystem::path& file) const;
  // Marks the listed cells inside the grid as not admin-enabled; others keep their state. A
  // missing file changes nothing.
  void LoadDisabled(const std::filesystem::path& file);
  // The positions listed in a disabled- or standard-wells file that lie inside the grid (empty
  // for a missing file). The first line is always taken as the version line.
  TCellList LoadDisabledF(const std::filesystem::path& file) const;
  TCellList ParseWellList(std::string_view bytes) const;
  // int32 version 1; int32 row and column per cell that is not admin-enabled; int32 -1.
  void SaveDisabledToStream(TByteWriter& w) const;
  void LoadDisabledFromStream(TByteReader& r);
  // Standard wells: the same text layout; loading clears every Standard flag first.
  void SaveStandard(const std::filesystem::path& file) const;
  void LoadStandard(const std::filesystem::path& file);
  // Annotation file: int32 version 1; int32 rows; int32 columns; the cells' TCellInfo records.
  void SaveCellInfo(const std::filesystem::path& file) const;
  // False for a missing file; a garbled file throws EStreamReadError and changes nothing.
  bool LoadCellInfo(const std::filesystem::path& file);
  void LoadCellInfoFromBytes(std::string_view bytes);
  // The grid's annotations into the table, and back (positions inside both).
  void AssignCellInfo(TCellInfoTable& table) const;
  void FromCellInfo(const TCellInfoTable& table);

  // Fields, in order.
  TCellType fCellType = ctCircle;
  bool fDefaultDraw = true;
  TSelectionMode SelectionMode = smNone;
  TGridPoint SelectionStartWell;
  TPlateType FPlateType = ptNone;
  int32_t Width = 0, Height = 0;  // columns and rows
  std::vector<std::unique_ptr<TPseudoWell>> Cols, Rows;
  std::unique_ptr<TPseudoWell> SelWell;  // the corner cell
  bool FSelected = false;                // selected-only mode
  bool FDisableOnSelect = false;         // cell selection events are not forwarded
  TMousePaintArea* fImage = nullptr;
  bool fShowText = false;
  int32_t PaintCount = 0;
  bool KeepAspect = true;
  int32_t Margin = 1;
  std::string PlateName;
  bool DisableOnSelection = false;
  std::function<void()> OnSelection, OnEndSelection;
  TOnPlateType OnPlateType;
  TOnPlateMouseDown OnPlateMouseDown;
  TOnPlateMouseWell OnPlateMouseMove, OnPlateMouseRightDown;
  TPlateButtonEvent OnMouseUp, OnMouseDown;  // the area's own handlers, called first
  TPlateMoveEvent OnMouseMove;
  TOnPlateDrawCell OnPlateDrawCell;
  TOnIsWellEnabled OnIsWellEnabled;
  std::vector<std::vector<std::unique_ptr<TGridCell>>> Wells;  // [row][column]
  int32_t WellWidth = 0, WellHeight = 0;
  int32_t TextWidth = 0, TextHeight = 0;
  TRectF Bounds;

  std::string ShortName() const;

 protected:
  virtual std::unique_ptr<TGridCell> NewCell() const;
  void CellSelectionChanged();

 private:
  std::string DisabledText(bool standard) const;
};

}  // namespace quorix
