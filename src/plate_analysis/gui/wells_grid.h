#pragma once
// The wells grid (Grid1) of the main window: row 0 the plate ("TOT"), row r the well r - 1, the
// columns "Well", "Legend", "Ploidy", "Histogram" and the chosen statistics. Cells are drawn by
// the core (PaintWellsGridCell) while the core may be read; otherwise the texts of the last
// reading are shown. It reports the user's row selection, right clicks and left releases.

#include <QTableView>
#include <functional>
#include <vector>

namespace quorix {

class TVare;
class TWellsGridModel;

class TWellsGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TWellsGrid(QWidget* parent = nullptr);

  // The core shown and whether it may be read now (false while its work runs).
  void SetCore(const TVare* v, std::function<bool()> canRead);
  // Rows, columns, widths and texts read again from the core, then repainted.
  void Refresh();
  // Selects a grid row without reporting it and scrolls to it (-1: clears the selection).
  void SelectRowQuietly(int32_t row);
  // Selects these grid rows without reporting them; `current` (one of them, or -1: the first)
  // becomes the current row and is scrolled to.
  void SelectRowsQuietly(const std::vector<int32_t>& rows, int32_t current = -1);
  // The tooltip of a grid row (row 0: the plate; row r: well r - 1).
  std::function<QString(int32_t row)> ToolTipOf;
  std::vector<int32_t> SelectedRows() const;

  // The rows the user selected (in order).
  std::function<void(const std::vector<int32_t>& rows)> OnRowsSelected;
  // A right click on a row (global position for the popup).
  std::function<void(int32_t row, const QPoint& global)> OnRightClick;
  // A left release on a cell: the cell's rectangle and the point, in viewport pixels.
  std::function<void(int32_t row, int32_t col, const QRect& cell, const QPoint& pos)> OnLeftUp;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  TWellsGridModel* model_;
  const TVare* vare_ = nullptr;
  std::function<bool()> canRead_;
  bool quiet_ = false;
};

}  // namespace quorix
