/*
 * Keeps the plate's cells with their row and column headers, lays them out and paints them into a
 * TMousePaintArea, and turns pointer events on that area into well selection. SetImage keeps the
 * area's previous mouse handlers, which MouseDown, MouseMove and MouseUp call first, and installs
 * the paint callback. SetPlateType rebuilds every cell and header; Paint computes sizes from the
 * canvas and stores each cell's rectangle, which MouseToCell hit-tests. Selection lives in the
 * cells; FSelected, toggled by clicking the corner square SelWell, decides whether SelectedList
 * takes all cells or only the selected ones.
 */
#include "plate_layout/plate_grid.h"

#include <algorithm>
#include <cmath>

#include "infra/text_utils.h"

namespace quorix {

namespace {

// Ties round to even: 2.5 gives 2 and 3.5 gives 4.
int32_t Round(double v) { return static_cast<int32_t>(RoundHalfEven(v)); }

// Delphi-style integer division (towards zero) of the layout.
int32_t Div(int32_t a, int32_t b) { return b == 0 ? 0 : a / b; }

}  // namespace

// ShowText starts on only when there is an area to draw into.
TPlateGrid::TPlateGrid(TMousePaintArea* image) {
  SelWell = std::make_unique<TPseudoWell>();
  SelWell->Backcolor = kHeaderGreen;
  fShowText = image != nullptr;
  SetImage(image);
}

// Detaching gives the area its former handlers back and removes the paint callback, so the area no
// longer calls into this grid.
TPlateGrid::~TPlateGrid() { SetImage(nullptr); }

// The old area gets back the handlers saved when it was attached. The new area's handlers are
// saved in OnMouseDown and the others, and the member functions call them first.
void TPlateGrid::SetImage(TMousePaintArea* image) {
  if (image == fImage) return;
  if (fImage) {
    fImage->OnMouseDown = OnMouseDown;
    fImage->OnMouseMove = OnMouseMove;
    fImage->OnMouseUp = OnMouseUp;
    fImage->SetOnPaint(nullptr);
  }
  fImage = image;
  OnMouseDown = nullptr;
  OnMouseMove = nullptr;
  OnMouseUp = nullptr;
  if (!fImage) return;
  OnMouseDown = fImage->OnMouseDown;
  OnMouseMove = fImage->OnMouseMove;
  OnMouseUp = fImage->OnMouseUp;
  fImage->OnMouseDown = [this](TPlateButton b, TPlateShiftState s, double x, double y) {
    MouseDown(b, s, x, y);
  };
  fImage->OnMouseMove = [this](TPlateShiftState s, double x, double y) { MouseMove(s, x, y); };
  fImage->OnMouseUp = [this](TPlateButton b, TPlateShiftState s, double x, double y) { MouseUp(b, s, x, y); };
  fImage->SetOnPaint([this](TCanvas& canvas) { Paint(canvas); });
  Repaint();
}

std::unique_ptr<TGridCell> TPlateGrid::NewCell() const { return std::make_unique<TGridCell>(); }

std::string TPlateGrid::ShortName() const { return std::filesystem::path(PlateName).filename().string(); }

// The same type returns at once and keeps the cells' data; any other type discards every cell.
// pt96 gives 12 × 8 with margin 1, ptNone gives 0 × 0, and any other type gives 24 × 16 with
// margin 0.
void TPlateGrid::SetPlateType(TPlateType v) {
  if (v == FPlateType) return;
  FPlateType = v;
  Wells.clear();
  Cols.clear();
  Rows.clear();
  if (v == ptNone) {
    Width = Height = 0;  // a grid without wells, as created
  } else if (v == pt96) {
    Width = 12;
    Height = 8;
    Margin = 1;
  } else {
    Width = 24;
    Height = 16;
    Margin = 0;
  }
  Wells.resize(size_t(Height));
  for (int32_t r = 0; r < Height; ++r)
    for (int32_t c = 0; c < Width; ++c) {
      // NewCell is virtual, so a derived grid gets its own cell type. Each cell takes the grid's
      // current draw, text and cell-type settings, cluster −1 and grey.
      auto cell = NewCell();
      cell->DefaultDraw = fDefaultDraw;
      cell->ShowText = fShowText;
      cell->CellType = fCellType;
      cell->Col = c;
      cell->Row = r;
      cell->CellInfo->Position = {r, c};
      cell->SetCluster(-1);
      cell->SetColor(kCellGrey);
      // A cell's selection change reaches CellSelectionChanged.
      cell->OnSelection = [this](TGridCell&) { CellSelectionChanged(); };
      Wells[size_t(r)].push_back(std::move(cell));
    }
  auto header = [](std::string text) {
    auto h = std::make_unique<TPseudoWell>();
    h->text = std::move(text);
    return h;
  };
  for (int32_t c = 0; c < Width; ++c) Cols.push_back(header(std::to_string(c + 1)));
  // Row headers count from 'A', so 16 rows give A to P.
  for (int32_t r = 0; r < Height; ++r) Rows.push_back(header(std::string(1, static_cast<char>('A' + r))));
  // The new SelWell has no rectangle until the next Paint.
  SelWell = std::make_unique<TPseudoWell>();
  SelWell->Backcolor = kHeaderGreen;
  Repaint();
  if (OnPlateType) OnPlateType(v);
}

void TPlateGrid::SetCellType(TCellType v) {
  fCellType = v;
  for (auto& row : Wells)
    for (auto& c : row) c->CellType = v;
}

void TPlateGrid::SetDefaultDraw(bool v) {
  fDefaultDraw = v;
  for (auto& row : Wells)
    for (auto& c : row) c->DefaultDraw = v;
}

void TPlateGrid::SetShowText(bool v) {
  fShowText = v;
  for (auto& row : Wells)
    for (auto& c : row) c->ShowText = v;
  Repaint();
}

void TPlateGrid::SetPlateColor(TColor32 color) {
  for (auto& row : Wells)
    for (auto& c : row) c->SetColor(color);
}

void TPlateGrid::SetCursor(TCursorKind c) {
  if (fImage) fImage->SetCursor(c);
}

TGridCell* TPlateGrid::Cell(int32_t row, int32_t col) const {
  if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) return nullptr;
  return Wells[size_t(row)][size_t(col)].get();
}

// Uses TextHeight from the last Paint, shifted by the area's position in its parent.
int32_t TPlateGrid::PlateTop() const { return fImage ? Round(TextHeight + fImage->Top()) : 0; }
int32_t TPlateGrid::PlateLeft() const { return fImage ? Round(TextWidth + fImage->Left()) : 0; }

void TPlateGrid::Repaint() {
  if (fImage) fImage->Invalidate();
}

// Suppose the canvas is 400 × 300 with TextWidth 16 and TextHeight 14. Then g = 383 and l = 285;
// KeepAspect makes l = min(285, floor(255.3)) = 255. On 12 × 8 this gives WellWidth 31 and
// WellHeight 31, while the cell origins step by 31.92 and 31.875.
void TPlateGrid::Paint(TCanvas& canvas) {
  // Counted on every call, even when nothing is drawn.
  ++PaintCount;
  const int32_t cols = ColCount(), rows = RowCount();
  if (cols == 0 || rows == 0) return;
  canvas.SetFont(TFontSpec{});
  // The header column is two "H" characters wide and the header row one "0" high.
  TextWidth = Round(2 * canvas.TextExtent("H").width);
  TextHeight = Round(canvas.TextExtent("0").height);
  const int32_t w = Round(canvas.Width()), h = Round(canvas.Height());
  int32_t g = w - TextWidth - 1, l = h - TextHeight - 1;
  // Limits the grid to a 3:2 width-to-height ratio, the ratio of both plate shapes.
  if (KeepAspect) {
    g = std::min(g, static_cast<int32_t>(std::floor(3.0 * l / 2)));
    l = std::min(l, static_cast<int32_t>(std::floor(2.0 * g / 3)));
  }
  // Set before the size check, so it covers headers and grid even when nothing is painted.
  Bounds = {0, 0, double(g + TextWidth + 1), double(l + TextHeight + 1)};
  WellWidth = Div(g, cols);
  WellHeight = Div(l, rows);
  const double r = double(g) / cols, t = double(l) / rows;
  // Below 3 pixels per cell nothing is drawn, and the cells keep the rectangles of the last full
  // paint.
  if (r < 3 || t < 3) return;

  canvas.SetPen({0xFF000000, 1});
  canvas.SetBrush({0xFFFFFFFF});
  canvas.Polygon(RoundRectPoints({0, 0, double(w - 1), double(h - 1)}, 5));

  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < cols; ++i) {
      TGridCell& cell = *Wells[size_t(j)][size_t(i)];
      cell.SetRect(Round(i * r) + TextWidth + Margin, Round(j * t) + TextHeight + Margin,
                   WellWidth - 2 * Margin, WellHeight - 2 * Margin);
      cell.Paint(canvas);
      // Enabled cells get this hook after their own painting, with column first, then row.
      if (cell.GetEnabled() && OnPlateDrawCell) OnPlateDrawCell(canvas, i, j, cell.Bounds);
    }
  // Green headers show that only the selected wells count.
  const TColor32 headerBack = FSelected ? kHeaderGreen : 0xFFFFFFFF;
  for (int32_t i = 0; i < cols; ++i) {
    TPseudoWell& c = *Cols[size_t(i)];
    c.SetRect(Round(i * r) + TextWidth - 1, 0, WellWidth, TextHeight - 1);
    c.Backcolor = headerBack;
    c.Paint(canvas);
  }
  for (int32_t j = 0; j < rows; ++j) {
    TPseudoWell& c = *Rows[size_t(j)];
    c.SetRect(0, Round(TextHeight + j * t), TextWidth - 1, WellHeight);
    c.Backcolor = headerBack;
    c.Paint(canvas);
  }
  // The top-left corner square is SelWell; a click on it toggles FSelected in MouseUp.
  SelWell->SetRect(0, 0, TextWidth, TextHeight);
  SelWell->Paint(canvas);
}

bool TPlateGrid::HasHisto(int32_t row, int32_t col) const {
  const TGridCell* c = Cell(row, col);
  // An empty histogram (Total 0) counts as none.
  return c && c->GetHisto() && c->GetHisto()->Total > 0;
}

bool TPlateGrid::HasStandard() const {
  for (const auto& row : Wells)
    for (const auto& c : row)
      if (c->Standard) return true;
  return false;
}

std::string TPlateGrid::WellName(int32_t col, int32_t row) { return quorix::WellName(row, col); }

// The row width comes from the type, not from ColCount, so any type but pt96 uses 24. On pt96
// column 3, row 1 gives 15. No range check is made.
int32_t TPlateGrid::ColRowToIndex(int32_t col, int32_t row) const {
  return col + row * (FPlateType == pt96 ? 12 : 24);
}

// Inverse of ColRowToIndex: index 15 on pt96 gives column 3, row 1. An index outside 0 to n − 1
// gives (−1, −1).
TWellPoint TPlateGrid::IndexToColRow(int32_t index) const {
  const int32_t w = FPlateType == pt96 ? 12 : 24, n = FPlateType == pt96 ? 96 : 384;
  if (index < 0 || index >= n) return {-1, -1};
  return {index % w, index / w};
}

// Only cells whose Exists is true advance k, so index counts existing cells in row-major order.
TWellPoint TPlateGrid::IndexToColRowExisted(int32_t index) const {
  int32_t k = 0;
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c)
      if (Wells[size_t(r)][size_t(c)]->Exists() && k++ == index) return {c, r};
  return {-1, -1};
}

// Hit-tests the rectangles stored by the last Paint; the first hit in row-major order wins.
bool TPlateGrid::MouseToCell(double x, double y, int32_t& col, int32_t& row) const {
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c)
      if (Wells[size_t(r)][size_t(c)]->Bounds.Contains(x, y)) {
        col = c;
        row = r;
        return true;
      }
  col = row = -1;
  return false;
}

TRectF TPlateGrid::CellRect(int32_t col, int32_t row) const {
  const TGridCell* c = Cell(row, col);
  return c ? c->Bounds : TRectF{};
}

// --- selection -------------------------------------------------------------------------------

void TPlateGrid::CellSelectionChanged() {
  // Cell changes are reported only while only selected wells count, and not during a click, when
  // MouseDown has set FDisableOnSelect.
  if (FSelected && !FDisableOnSelect && OnSelection) OnSelection();
}

void TPlateGrid::DeselectAll() {
  for (auto& row : Wells)
    for (auto& c : row) c->SetSelectedQuietly(false);
}

void TPlateGrid::SelectCluster(int32_t n) {
  for (auto& row : Wells)
    for (auto& c : row) c->SetSelectedQuietly(c->GetCluster() == n);
}

// The rectangle is inclusive and its corners may come in any order. Wells are only added to the
// selection, never removed.
void TPlateGrid::SelectRectangle(TGridPoint p1, TGridPoint p2) {
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c)
      if (r >= std::min(p1.row, p2.row) && r <= std::max(p1.row, p2.row) && c >= std::min(p1.col, p2.col) &&
          c <= std::max(p1.col, p2.col))
        Wells[size_t(r)][size_t(c)]->SetSelected(true);
  Repaint();
}

// n is a row-major index over the current grid; for 12 columns, n = 14 selects row 1, column 2. An
// n past the last row changes nothing.
void TPlateGrid::SelectIndex(int32_t n) {
  const int32_t cols = ColCount();
  if (cols == 0 || n < 0 || n / cols >= RowCount()) return;
  DeselectAll();
  Wells[size_t(n / cols)][size_t(n % cols)]->SetSelected(true);
}

// The n-th selected cell in row-major order, or nullptr when fewer are selected.
TGridCell* TPlateGrid::SelectedWell(int32_t n) const {
  int32_t k = 0;
  for (const auto& row : Wells)
    for (const auto& c : row)
      if (c->GetSelected() && k++ == n) return c.get();
  return nullptr;
}

void TPlateGrid::SelectedColRow(int32_t n, int32_t& col, int32_t& row) const {
  const TGridCell* c = SelectedWell(n);
  col = c ? c->Col : -1;
  row = c ? c->Row : -1;
}

int32_t TPlateGrid::SelectedCount() const {
  int32_t n = 0;
  for (const auto& row : Wells)
    for (const auto& c : row) n += c->GetSelected() ? 1 : 0;
  return n;
}

// Takes enabled cells with data, all of them or only the selected ones depending on FSelected. The
// stable sort on Tag keeps row-major order among equal tags.
std::vector<TGridCell*> TPlateGrid::SelectedList() const {
  std::vector<TGridCell*> list;
  for (const auto& row : Wells)
    for (const auto& c : row)
      if (c->DataCount > 0 && c->GetEnabled() && (!FSelected || c->GetSelected())) list.push_back(c.get());
  std::stable_sort(list.begin(), list.end(),
                   [](const TGridCell* a, const TGridCell* b) { return a->Tag < b->Tag; });
  return list;
}

// DisableOnSelection swallows one OnSelection call and then resets itself.
void TPlateGrid::SetSelected(bool v) {
  FSelected = v;
  SelWell->Backcolor = v ? kHeaderGreen : 0xFFFFFFFF;
  Repaint();
  if (DisableOnSelection)
    DisableOnSelection = false;
  else if (OnSelection)
    OnSelection();
}

// --- colours and iteration -------------------------------------------------------------------

TColor32 TPlateGrid::GetColor(int32_t row, int32_t col) const {
  const TGridCell* c = Cell(row, col);
  return c ? c->GetColor() : 0;
}

void TPlateGrid::SetColor(int32_t row, int32_t col, TColor32 color) {
  if (TGridCell* c = Cell(row, col)) c->SetColor(color);
}

// Only cells with a histogram are recoloured.
void TPlateGrid::SetClusterColors() {
  for (auto& row : Wells)
    for (auto& c : row)
      if (c->GetHisto()) c->SetColor(ClusterColor(c->GetCluster()));
}

void TPlateGrid::SetClusterColors(TColor32 color) {
  for (auto& row : Wells)
    for (auto& c : row)
      if (c->GetHisto()) c->SetColor(color);
}

void TPlateGrid::RemoveCells() {
  for (auto& row : Wells)
    for (auto& c : row) c->Clear();
  Repaint();
}

std::vector<TGridCell*> TPlateGrid::Enumerate() const {
  std::vector<TGridCell*> list;
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c)
      if (!OnIsWellEnabled || OnIsWellEnabled(r, c)) list.push_back(Wells[size_t(r)][size_t(c)].get());
  return list;
}

// --- pointer ---------------------------------------------------------------------------------

void TPlateGrid::MouseDown(TPlateButton button, TPlateShiftState shift, double x, double y) {
  if (OnMouseDown) OnMouseDown(button, shift, x, y);
  int32_t col, row;
  if (!MouseToCell(x, y, col, row)) return;
  if (button == pbRight) {
    if (OnPlateMouseRightDown) OnPlateMouseRightDown(row, col);
    return;
  }
  if (button != pbLeft) return;
  if (OnPlateMouseDown && !OnPlateMouseDown(row, col)) return;
  TGridCell& cell = *Wells[size_t(row)][size_t(col)];
  // Holds the cells' OnSelection reports during the click; MouseUp clears it, except for the Shift
  // case, which clears it here.
  FDisableOnSelect = true;
  // Shift selects the rectangle from the last start well to this one and ends dragging.
  if (shift.Shift) {
    DeselectAll();
    SelectRectangle(SelectionStartWell, {row, col});
    SelectionMode = smNone;
    FDisableOnSelect = false;
  } else if (shift.Ctrl || shift.Alt) {
    cell.SetSelected(!cell.GetSelected());
    SelectionMode = smSelect;
    SelectionStartWell = {row, col};
  } else {
    const bool was = cell.GetSelected();
    DeselectAll();
    SelectionMode = smSelect;
    SelectionStartWell = {row, col};
    cell.SetSelected(!was);
  }
  Repaint();
}

// Outside the cells the pointer becomes a hand over SelWell. During a drag, Ctrl or Alt adds each
// cell passed over; otherwise the selection becomes the rectangle from the start well to here.
void TPlateGrid::MouseMove(TPlateShiftState shift, double x, double y) {
  if (OnMouseMove) OnMouseMove(shift, x, y);
  int32_t col, row;
  if (!MouseToCell(x, y, col, row)) {
    SetCursor(SelWell->Bounds.Contains(x, y) ? pcHandPoint : pcDefault);
    return;
  }
  SetCursor(pcDefault);
  if (SelectionMode != smNone) {
    if (shift.Ctrl || shift.Alt) {
      Wells[size_t(row)][size_t(col)]->SetSelected(true);
    } else {
      DeselectAll();
      SelectRectangle(SelectionStartWell, {row, col});
    }
    Repaint();
  }
  if (OnPlateMouseMove) OnPlateMouseMove(row, col);
}

// A left release ends any drag. Only a click on SelWell without a drag toggles FSelected.
// OnSelection and then OnEndSelection follow every left release.
void TPlateGrid::MouseUp(TPlateButton button, TPlateShiftState shift, double x, double y) {
  if (OnMouseUp) OnMouseUp(button, shift, x, y);
  if (button != pbLeft) return;
  if (SelectionMode != smNone || !SelWell->Bounds.Contains(x, y)) {
    SelectionMode = smNone;
    FDisableOnSelect = false;
  } else {
    SetSelected(!FSelected);
  }
  if (OnSelection) OnSelection();
  if (OnEndSelection) OnEndSelection();
  Repaint();
}

}  // namespace quorix
