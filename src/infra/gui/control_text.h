#pragma once
// Every control of the windows carries its caption as its accessible name (what screen readers
// and the window tests find it by) and its hint as its tooltip.

#include <QString>

class QWidget;

namespace quorix {

// Sets the accessible name, the tooltip (when the hint is not empty) and, when the control has
// no object name yet, the caption as object name.
void DescribeControl(QWidget* w, const QString& caption, const QString& hint);
template <class W>
W* Described(W* w, const QString& caption, const QString& hint) {
  DescribeControl(w, caption, hint);
  return w;
}

}  // namespace quorix
