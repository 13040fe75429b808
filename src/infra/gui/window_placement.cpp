/*
 * Centres a top-level window over its owner, or over the screen's available area, after shrinking
 * it so that it and its frame fit that area. The owner is the given widget's window, else the
 * parent's window, else the active window, else a visible main window. An application-wide event
 * filter does this for each dialog, plain window and tool window as it is shown, unless the
 * property quorixKeepPlace is true.
 */
#include "infra/gui/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quorix {

namespace {

// Room for the window manager's frame around a window not yet mapped.
constexpr int kFrameSide = 8, kFrameTop = 32;

const QWidget* OwnerWindow(const QWidget* window, const QWidget* owner) {
  if (owner) return owner->window();
  if (const QWidget* p = window->parentWidget()) return p->window();
  if (const QWidget* a = QApplication::activeWindow(); a && a != window) return a;
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<const QMainWindow*>(w) && w->isVisible()) return w;
  return nullptr;
}

class TPlacementFilter : public QObject {
 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Spontaneous shows come from the window system, not from show(), so a window is not
    // re-centred then.
    if (e->type() != QEvent::Show || e->spontaneous()) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !w->isWindow() || qobject_cast<QMainWindow*>(w)) return false;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Dialog && type != Qt::Window && type != Qt::Tool) return false;
    if (w->property("quorixKeepPlace").toBool()) return false;
    PlaceOverOwner(w, nullptr);
    return false;
  }
};

}  // namespace

void PlaceOverOwner(QWidget* window, const QWidget* owner) {
  if (!window) return;
  const QWidget* over = OwnerWindow(window, owner);
  if (over == window) over = nullptr;
  const QScreen* screen = over && over->screen() ? over->screen() : window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect work = screen->availableGeometry();
  // The frame: as the window manager draws it once mapped, else a usual title bar and border.
  const QRect frame = window->frameGeometry(), inner = window->geometry();
  // Before the native window exists, or while frame and geometry still coincide, the frame is
  // unknown and the fixed guesses stand in.
  const bool framed = window->testAttribute(Qt::WA_WState_Created) && frame != inner;
  const int left = framed ? inner.left() - frame.left() : kFrameSide;
  const int top = framed ? inner.top() - frame.top() : kFrameTop;
  const int right = framed ? frame.right() - inner.right() : kFrameSide;
  const int bottom = framed ? frame.bottom() - inner.bottom() : kFrameSide;
  const QSize room(work.width() - left - right, work.height() - top - bottom);
  // Fits the room but not below the minimum size, unless that minimum is itself larger than the
  // room.
  QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize().boundedTo(room));
  if (size != window->size()) window->resize(size);
  size = window->size();
  const QPoint centre = over ? over->frameGeometry().center() : work.center();
  int x = centre.x() - size.width() / 2, y = centre.y() - size.height() / 2;
  // The max keeps the range valid: a window wider than the room is pinned to the left edge inside
  // its frame.
  x = std::clamp(x, work.left() + left, std::max(work.left() + left, work.right() - right - size.width() + 1));
  y = std::clamp(y, work.top() + top, std::max(work.top() + top, work.bottom() - bottom - size.height() + 1));
  // move() places the frame's top-left corner of a top-level window: step back by the frame.
  window->move(x - left, y - top);
}

void InstallWindowPlacement() {
  static TPlacementFilter* filter = nullptr;
  // Later calls do nothing, so the filter is installed at most once.
  if (filter) return;
  filter = new TPlacementFilter;
  qApp->installEventFilter(filter);
}

}  // namespace quorix
