#pragma once
// The help callout: a frameless popup ("MyHelpPopup") that writes a control's help lines on a
// bisque panel, with an arrow pointing at the mouse unless it sits on the control in edit mode.

#include <QStringList>
#include <QWidget>

#include "help/context_help.h"

namespace quorix {

class THelpPopup : public QWidget {
  Q_OBJECT

 public:
  THelpPopup();

  // Sizes the popup for `lines` (the text's own metrics), places it as the core says and shows it.
  // `control` is the control's rectangle and `mouse` the pointer, both in screen coordinates.
  void ShowLines(const QStringList& lines, const QRect& control, const QPoint& mouse, const QRect& workArea,
                 bool editMode, bool isEditTarget);
  const QStringList& Lines() const { return lines_; }
  THelpArrow Arrow() const { return placement_.Arrow; }

 signals:
  void Released();  // a mouse button was released on the callout
  void Left();      // the mouse left the callout

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  QPolygon Outline() const;  // panel and arrow, in widget coordinates
  QRect TextArea() const;
  QStringList lines_;
  THelpPlacement placement_;
};

}  // namespace quorix
