/*
 * Connects Qt painting and pointer events to the plate grid's paint-area interface. Each paint
 * either draws the empty text or renders the grid's paint handler onto an offscreen image, which
 * is kept as picture_. While CanRead reports false, the stored image is drawn again and presses,
 * moves and releases are dropped. Enter and leave still pass through.
 */
#include "plate_layout/gui/plate_map_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "chart/gui/qpainter_canvas.h"
#include "infra/gui/ui_thread.h"

namespace quorix {

namespace {

TPlateShiftState ShiftOf(Qt::KeyboardModifiers m) {
  return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

// Any button other than right or middle reports as the left button, including extra side buttons.
TPlateButton ButtonOf(Qt::MouseButton b) {
  if (b == Qt::RightButton) return pbRight;
  if (b == Qt::MiddleButton) return pbMiddle;
  return pbLeft;
}

}  // namespace

TPlateMapWidget::TPlateMapWidget(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(120, 80);
}

// Widget updates must happen on the GUI thread. Calls from other threads therefore queue update()
// to the widget's thread instead of calling it directly.
void TPlateMapWidget::Invalidate() {
  if (OnUiThread())
    update();
  else
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void TPlateMapWidget::SetCursor(TCursorKind c) {
  setCursor(c == pcHandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QImage TPlateMapWidget::Render() {
  // Each side is clamped to at least 1 pixel, so a zero-sized widget still gets a non-null image
  // to fill and return.
  QImage img(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  if (!Readable() || !onPaint_) return img;
  QPainter p(&img);
  TQPainterCanvas canvas(&p, img.width(), img.height(), logicalDpiX());
  onPaint_(canvas);
  return img;
}

void TPlateMapWidget::SetEmptyText(const QString& text) {
  if (text == emptyText_) return;
  emptyText_ = text;
  update();
}

void TPlateMapWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!emptyText_.isEmpty()) {
    p.setPen(palette().text().color());
    p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
    return;
  }
  if (Readable()) picture_ = Render();
  if (!picture_.isNull()) p.drawImage(0, 0, picture_);
}

void TPlateMapWidget::mousePressEvent(QMouseEvent* e) {
  if (Readable() && OnMouseDown)
    OnMouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers()), e->position().x(), e->position().y());
}

void TPlateMapWidget::mouseMoveEvent(QMouseEvent* e) {
  if (Readable() && OnMouseMove) OnMouseMove(ShiftOf(e->modifiers()), e->position().x(), e->position().y());
}

void TPlateMapWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (Readable() && OnMouseUp)
    OnMouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers()), e->position().x(), e->position().y());
}

void TPlateMapWidget::enterEvent(QEnterEvent*) {
  if (OnMouseEnter) OnMouseEnter();
}

void TPlateMapWidget::leaveEvent(QEvent*) {
  if (OnMouseLeave) OnMouseLeave();
}

}  // namespace quorix
