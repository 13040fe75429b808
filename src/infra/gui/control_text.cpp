#include "infra/gui/control_text.h"

#include <QWidget>

namespace quorix {

void DescribeControl(QWidget* w, const QString& caption, const QString& hint) {
  if (!w) return;
  w->setAccessibleName(caption);
  if (!hint.isEmpty()) w->setToolTip(hint);
  if (w->objectName().isEmpty()) w->setObjectName(caption);
}

}  // namespace quorix
