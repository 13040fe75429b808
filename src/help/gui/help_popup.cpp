/*
 * Draws the help callout as a top-level tooltip window. ShowLines measures the text with the
 * widget's font, lets HelpPopupTextSize and PlaceHelpPopup work out the popup rectangle and the
 * arrow, then sets the geometry and a shape mask. TextArea and Outline are both derived from the
 * stored placement_, so the mask and paintEvent always agree on where the panel and arrow are.
 * Mouse release and leave become the Released and Left signals.
 */
#include "help/gui/help_popup.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace quorix {

namespace {

const QColor kCalloutFill(0xFF, 0xE4, 0xC4);  // 0xFFFFE4C4
const QColor kCalloutOutline(0x80, 0x60, 0x40);

}  // namespace

// A parentless ToolTip window kept on top; WA_ShowWithoutActivating keeps focus on the window
// being helped when the callout appears.
THelpPopup::THelpPopup()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("MyHelpPopup");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMouseTracking(true);
}

void THelpPopup::ShowLines(const QStringList& lines, const QRect& control, const QPoint& mouse,
                           const QRect& workArea, bool editMode, bool isEditTarget) {
  lines_ = lines;
  const QFontMetrics fm(font());
  int widest = 0;
  // Each line is measured with a leading space, the same space paintEvent puts in front of it, so
  // the widest drawn line fits.
  for (const QString& line : lines_) widest = std::max(widest, fm.horizontalAdvance(" " + line));
  const int lineHeight = fm.height();  // the height of "0" in this font
  const THelpRect text = HelpPopupTextSize(widest, lineHeight, static_cast<int>(lines_.size()));
  placement_ = PlaceHelpPopup(
      text, THelpRect{control.x(), control.y(), control.width(), control.height()}, mouse.x(), mouse.y(),
      THelpRect{workArea.x(), workArea.y(), workArea.width(), workArea.height()}, editMode, isEditTarget);
  const THelpRect& r = placement_.Popup;
  setGeometry(r.X, r.Y, r.W, r.H);
  // The mask cuts the window to the callout's shape, so no compositor is needed around the arrow.
  setMask(QRegion(TextArea()).united(QRegion(Outline(), Qt::WindingFill)));
  show();
  raise();
  update();
}

QRect THelpPopup::TextArea() const {
  QRect area = rect();
  // The arrow takes kHelpArrowLength pixels above or below the panel and the text area is what
  // remains; with no arrow the whole widget is used.
  if (placement_.Arrow == haTop) area.setTop(kHelpArrowLength);
  if (placement_.Arrow == haBottom) area.setBottom(height() - 1 - kHelpArrowLength);
  return area;
}

QPolygon THelpPopup::Outline() const {
  const QRect a = TextArea();
  const int x = placement_.ArrowX;
  const int half = kHelpArrowLength / 2;
  QPolygon p;
  p << a.topLeft();
  // The arrow's base runs half of kHelpArrowLength to each side of ArrowX on the panel edge, and
  // its tip touches the widget edge (y 0, or height()-1 below); points are added in order around
  // the panel so the polygon is one closed outline.
  if (placement_.Arrow == haTop) p << QPoint(x - half, a.top()) << QPoint(x, 0) << QPoint(x + half, a.top());
  p << a.topRight() << a.bottomRight();
  if (placement_.Arrow == haBottom)
    p << QPoint(x + half, a.bottom()) << QPoint(x, height() - 1) << QPoint(x - half, a.bottom());
  p << a.bottomLeft();
  return p;
}

void THelpPopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(kCalloutOutline);
  painter.setBrush(kCalloutFill);
  painter.drawPolygon(Outline());
  painter.setPen(Qt::black);
  // With no lines only the empty panel is drawn.
  if (lines_.isEmpty()) return;
  // Equal horizontal strips, one per line, each line left-aligned and centred in its strip.
  const QRect area = TextArea();
  // The strip height is fractional and each strip's top is rounded separately, so the strips cover
  // the area without drift: 50 pixels for 3 lines gives 16.67, tops at 0, 17 and 33, each 17 high.
  const double strip = static_cast<double>(area.height()) / lines_.size();
  for (int i = 0; i < lines_.size(); ++i) {
    const QRect band(area.left(), area.top() + static_cast<int>(std::lround(i * strip)), area.width(),
                     static_cast<int>(std::lround(strip)));
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, " " + lines_[i]);
  }
}

void THelpPopup::mouseReleaseEvent(QMouseEvent* e) {
  // Accepted so the release does not travel on to any other widget.
  e->accept();
  emit Released();
}

void THelpPopup::leaveEvent(QEvent*) { emit Left(); }

}  // namespace quorix
