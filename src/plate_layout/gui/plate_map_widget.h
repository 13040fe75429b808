#pragma once
// The widget the plate map (TPlateGrid) paints into: it hands the grid its pointer presses, moves
// and releases in widget pixels and paints through the QPainter canvas. While the plate's owner
// must not be read (its work runs), the widget shows the picture of its last paint instead.

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

#include "plate_layout/paint_area.h"

namespace quorix {

class TPlateMapWidget : public QWidget, public TMousePaintArea {
  Q_OBJECT

 public:
  explicit TPlateMapWidget(QWidget* parent = nullptr);

  // TPaintArea / TMousePaintArea.
  void SetOnPaint(std::function<void(TCanvas&)> handler) override { onPaint_ = std::move(handler); }
  // Any thread: the grid asks for a repaint from the plate owner's work too.
  void Invalidate() override;
  double Left() const override { return 0; }
  double Top() const override { return 0; }
  void SetCursor(TCursorKind c) override;

  // Whether the grid may be read now; false: the last picture is shown and input is ignored.
  std::function<bool()> CanRead;
  // A text shown instead of the plate (an empty tab says how to open one); empty: the plate.
  void SetEmptyText(const QString& text);
  const QString& EmptyText() const { return emptyText_; }
  // The picture of the last paint (empty before the first).
  const QImage& LastPicture() const { return picture_; }
  // The map drawn on a new image of the widget's size (nothing when it may not be read).
  QImage Render();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  bool Readable() const { return !CanRead || CanRead(); }
  std::function<void(TCanvas&)> onPaint_;
  QImage picture_;
  QString emptyText_;
};

}  // namespace quorix
