/*
 * Shows the core's wells table in a QTableView, through a caching model and a delegate that passes
 * cell painting to PaintWellsGridCell. The canRead predicate given to SetCore gates every read of
 * the core. While it is false, the model serves only texts it cached earlier, and the delegate
 * draws them as plain text. Refresh rebuilds the model, sizes and orders the columns, and restores
 * the selection and scroll with quiet_ set. The quiet selection methods use the same flag, so only
 * changes the user makes reach OnRowsSelected.
 */
#include "plate_analysis/gui/wells_grid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <set>

#include "chart/gui/qpainter_canvas.h"
#include "plate_analysis/vare.h"
#include "plate_analysis/vare_views.h"

namespace quorix {

namespace {

// QColor::rgba packs the colour with alpha in the top byte, and that value is handed on as the
// core's TColor32.
TColor32 Argb(const QColor& c) { return c.rgba(); }

}  // namespace

// Texts are read from the core only while it may be read, and kept for the other times.
class TWellsGridModel : public QAbstractTableModel {
 public:
  explicit TWellsGridModel(QObject* parent) : QAbstractTableModel(parent) {}

  // Titles and the row count are read only when the core is readable; otherwise the model has 0
  // rows and 0 columns. The cache gets one slot per cell, all unread, so texts from before the
  // reset are dropped. For example, 97 rows and 5 columns give 485 slots.
  void Reset(const TVare* v, const std::function<bool()>& canRead) {
    beginResetModel();
    vare_ = v;
    canRead_ = canRead;
    titles_.clear();
    rows_ = 0;
    if (v && Readable()) {
      for (const auto& t : v->WellColumns()) titles_.push_back(QString::fromStdString(t));
      // An empty tab lists no wells (no plate of level-0 wells).
      rows_ = v->DataLoaded() ? v->WellRowCount() : 0;
    }
    cache_.assign(size_t(rows_) * size_t(titles_.size()), QString());
    cached_.assign(cache_.size(), false);
    endResetModel();
  }
  // A model without a predicate counts as readable.
  bool Readable() const { return !canRead_ || canRead_(); }
  const TVare* Vare() const { return vare_; }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(titles_.size());
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal) return section < int(titles_.size()) ? titles_[size_t(section)] : QVariant();
    // Vertical sections show their plain index; TWellsGrid hides the vertical header.
    return section;
  }
  // SetCore sets this to forward each request to TWellsGrid::ToolTipOf.
  std::function<QString(int32_t)> toolTipOf;
  QVariant data(const QModelIndex& i, int role) const override {
    if (i.isValid() && role == Qt::ToolTipRole) {
      if (!toolTipOf || !vare_ || !Readable()) return {};
      const QString tip = toolTipOf(i.row());
      // The QC column's cell: its whole text first (the cell may be narrow).
      if (i.column() + 1 == int(titles_.size()) && !data(i, Qt::DisplayRole).toString().isEmpty())
        return "QC: " + data(i, Qt::DisplayRole).toString() + (tip.isEmpty() ? QString() : "<br>" + tip);
      // An empty tip returns an invalid QVariant, so no tooltip appears.
      return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    if (!i.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    // Slots are row-major. With 5 columns, row 2, column 3 is k = 2 * 5 + 3 = 13.
    const size_t k = size_t(i.row()) * titles_.size() + size_t(i.column());
    // Guards against an index outside the cache, such as the view asking before it has caught up
    // with a reset.
    if (k >= cache_.size()) return {};
    // Each cell is read from the core once and then served from the cache. While the core is
    // unreadable, a cell never read returns the empty string.
    if (!cached_[k] && vare_ && Readable()) {
      cache_[k] = QString::fromStdString(vare_->Grid1GetValue(i.column(), i.row()));
      cached_[k] = true;
    }
    return cache_[k];
  }

 private:
  const TVare* vare_ = nullptr;
  std::function<bool()> canRead_;
  std::vector<QString> titles_;
  int rows_ = 0;
  // Mutable because data() is const but fills the cache on first read.
  mutable std::vector<QString> cache_;
  mutable std::vector<bool> cached_;
};

namespace {

class TWellsGridDelegate : public QStyledItemDelegate {
 public:
  TWellsGridDelegate(TWellsGridModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& pal = option.palette;
    const QColor bg = selected ? pal.highlight().color() : pal.base().color();
    const QColor fg = selected ? pal.highlightedText().color() : pal.text().color();
    // While the core cannot be read, the delegate draws only the model's cached text, so painting
    // never touches the core.
    if (!model_->Vare() || !model_->Readable()) {
      p->fillRect(option.rect, bg);
      p->setPen(fg);
      p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                  index.data().toString());
      return;
    }
    p->save();
    // QRect's right() and bottom() are inclusive, hence the +1. A cell at x 100 and 50 wide has
    // right() 149, so the canvas extends to 150.
    TQPainterCanvas canvas(p, option.rect.right() + 1, option.rect.bottom() + 1);
    const QRect& r = option.rect;
    TWellsGridCellLook look;
    look.Selected = selected;
    look.Background = Argb(bg);
    look.Text = Argb(fg);
    // The rectangle is passed as left, top, and exclusive right and bottom edges; save/restore
    // around this call keeps the canvas's painter changes out of later cells.
    PaintWellsGridCell(canvas,
                       {double(r.left()), double(r.top()), double(r.right() + 1), double(r.bottom() + 1)},
                       *model_->Vare(), index.column(), index.row(), look);
    p->restore();
  }

 private:
  TWellsGridModel* model_;
};

}  // namespace

TWellsGrid::TWellsGrid(QWidget* parent) : QTableView(parent) {
  model_ = new TWellsGridModel(this);
  setModel(model_);
  setItemDelegate(new TWellsGridDelegate(model_, this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  setWordWrap(false);
  const int lineH = fontMetrics().height();
  // Each row is three text lines tall plus 4 px; a font height of 16 px gives 52 px.
  verticalHeader()->setDefaultSectionSize(3 * lineH + 4);
  // Changes made while quiet_ is set are not reported. The grid sets quiet_ around its own
  // selection changes.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (quiet_ || !OnRowsSelected) return;
    OnRowsSelected(SelectedRows());
  });
}

void TWellsGrid::SetCore(const TVare* v, std::function<bool()> canRead) {
  vare_ = v;
  // The lambda calls ToolTipOf through this at each request, so ToolTipOf may be set or replaced
  // after SetCore.
  model_->toolTipOf = [this](int32_t row) { return ToolTipOf ? ToolTipOf(row) : QString(); };
  canRead_ = std::move(canRead);
  Refresh();
}

void TWellsGrid::Refresh() {
  // The selection and scroll position are saved here, before the model reset clears them.
  const std::vector<int32_t> keep = SelectedRows();
  const int32_t scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
  // quiet_ stays set through the reset and the reselection, so none of it reaches OnRowsSelected.
  quiet_ = true;
  model_->Reset(vare_, canRead_);
  if (vare_ && model_->Readable()) {
    // Every column at least as wide as its title followed by "W"; the legend as its widest text.
    const QFontMetrics fm = fontMetrics();
    const auto& cols = vare_->WellColumns();
    for (size_t c = 0; c < cols.size(); ++c) {
      // A title "Well" is measured as "WellW", plus 8 px of padding.
      int w = fm.horizontalAdvance(QString::fromStdString(cols[c]) + "W") + 8;
      // Column 1 widens to the longest text in the legend table's columns 1 onward, and the next
      // line caps it at 240 px.
      if (c == 1 && vare_->LegendTable)
        for (int32_t r = 0; r < vare_->LegendTable->RowCount(); ++r)
          for (int32_t k = 1; k < vare_->LegendTable->ColCount(); ++k)
            w = std::max(w,
                         fm.horizontalAdvance(QString::fromStdString(vare_->LegendTable->GetCell(k, r))) + 8);
      if (c == 1) w = std::min(w, 240);
      if (c == 2) w = std::max(w, fm.horizontalAdvance("Internal STD") + 8);
      if (c == 3) w = std::max(w, 140);
      // The QC flags: as wide as the longest flags of a well, so they are never cut.
      if (c + 1 == cols.size() && cols[c] == "QC") {
        // Reading each row's text here also fills the model's cache for this column. The width is
        // capped at 320 px.
        for (int32_t r = 0; r < model_->rowCount({}); ++r)
          w = std::max(w, fm.horizontalAdvance(model_->index(r, int(c)).data().toString()) + 8);
        w = std::min(w, 320);
      }
      setColumnWidth(int(c), w);
    }
    // The QC column right after the well's name, so the flags are seen without scrolling. The
    // header keeps its order across resets while the statistics columns come and go: put every
    // column back in its place first, or a statistic would take the place QC had.
    QHeaderView* header = horizontalHeader();
    // Moving the section at visualIndex(i) to i, for each logical i in turn, restores identity
    // order. For example, visual order 0,4,1,2,3 becomes 0,1,4,2,3, then 0,1,2,4,3, then
    // 0,1,2,3,4.
    for (int i = 0; i < header->count(); ++i)
      if (header->visualIndex(i) != i) header->moveSection(header->visualIndex(i), i);
    const int qc = int(cols.size()) - 1;
    // qc > 1 leaves QC alone when it is column 0 or 1. With 6 columns, logical 5 goes to visual 1,
    // and logical columns 1 to 4 shift right by one.
    if (qc > 1 && cols.back() == "QC") header->moveSection(header->visualIndex(qc), 1);
  }
  // Saved rows at or past the new row count are dropped when the table has shrunk.
  for (int32_t r : keep)
    if (r < model_->rowCount({}))
      selectionModel()->select(model_->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // QScrollBar::setValue clamps the value to the new range, so a shorter table scrolls to its end.
  if (verticalScrollBar()) verticalScrollBar()->setValue(scroll);
  quiet_ = false;
  viewport()->update();
}

// A row out of range, including -1, just leaves the selection cleared. The current index is set
// with NoUpdate so that setting it does not change the selection again.
void TWellsGrid::SelectRowQuietly(int32_t row) {
  quiet_ = true;
  selectionModel()->clearSelection();
  if (row >= 0 && row < model_->rowCount({})) {
    const QModelIndex i = model_->index(row, 0);
    selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    scrollTo(i);
  }
  quiet_ = false;
}

void TWellsGrid::SelectRowsQuietly(const std::vector<int32_t>& rows, int32_t current) {
  quiet_ = true;
  selectionModel()->clearSelection();
  QItemSelection selection;
  for (int32_t r : rows)
    if (r >= 0 && r < model_->rowCount({})) selection.select(model_->index(r, 0), model_->index(r, 0));
  selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // With current = -1, the first listed row is chosen even if it is out of range; it is then made
  // current only when it is in range.
  if (current < 0 && !rows.empty()) current = rows.front();
  if (current >= 0 && current < model_->rowCount({})) {
    const QModelIndex i = model_->index(current, 0);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    scrollTo(i);
  }
  quiet_ = false;
}

std::vector<int32_t> TWellsGrid::SelectedRows() const {
  // A std::set removes duplicates and sorts the rows, so each selected row comes back once, in
  // ascending order.
  std::set<int32_t> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.insert(i.row());
  return {rows.begin(), rows.end()};
}

void TWellsGrid::paintEvent(QPaintEvent* e) {
  QTableView::paintEvent(e);
  // Scrolled sideways, a box at the left edge keeps naming the wells.
  if (horizontalScrollBar()->value() <= 0 || columnViewportPosition(0) >= 0) return;
  QPainter p(viewport());
  const int first = std::max(rowAt(0), 0);
  // rowAt gives -1 below the last row; painting then runs to the last row. With no rows, last is
  // -1 and nothing is drawn.
  const int last =
      rowAt(viewport()->height() - 1) < 0 ? model_->rowCount({}) - 1 : rowAt(viewport()->height() - 1);
  for (int r = first; r <= last; ++r) {
    // A white box 32 px wide at the viewport's left edge covers the scrolled cells and shows
    // column 0's text, cached or read through the model.
    const QRect cell(0, rowViewportPosition(r), 32, rowHeight(r));
    p.fillRect(cell, Qt::white);
    p.setPen(palette().text().color());
    p.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               model_->index(r, 0).data().toString());
  }
}

void TWellsGrid::mousePressEvent(QMouseEvent* e) {
  // Right presses never reach QTableView, so they leave the selection and the current cell
  // unchanged. A press outside any cell does nothing.
  if (e->button() == Qt::RightButton) {
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid() && OnRightClick) OnRightClick(i.row(), e->globalPosition().toPoint());
    return;
  }
  QTableView::mousePressEvent(e);
}

void TWellsGrid::mouseReleaseEvent(QMouseEvent* e) {
  QTableView::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton || !OnLeftUp) return;
  const QPoint pos = e->position().toPoint();
  const QModelIndex i = indexAt(pos);
  // visualRect and pos are both in viewport coordinates. The base handler has already run, so the
  // selection is up to date when OnLeftUp runs.
  if (i.isValid()) OnLeftUp(i.row(), i.column(), visualRect(i), pos);
}

}  // namespace quorix
