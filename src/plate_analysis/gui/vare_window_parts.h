#pragma once
// Small builders shared by the files of the plate window: every control gets its caption as
// accessible name and its hint as tooltip (infra/gui/control_text.h).

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <string>

#include "infra/gui/control_text.h"

namespace quorix::vw {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

inline QPushButton* Button(QWidget* parent, const QString& caption, const QString& hint,
                           const QString& name = {}) {
  auto* b = new QPushButton(caption, parent);
  if (!name.isEmpty()) b->setObjectName(name);
  QString plain = caption;
  plain.remove('&');
  return Described(b, plain, hint);
}

inline QCheckBox* Check(QWidget* parent, const QString& caption, const QString& hint,
                        const QString& name = {}) {
  auto* c = new QCheckBox(caption, parent);
  if (!name.isEmpty()) c->setObjectName(name);
  return Described(c, caption, hint);
}

inline QComboBox* Combo(QWidget* parent, const QString& caption, const QString& hint,
                        const QStringList& items = {}) {
  auto* c = new QComboBox(parent);
  c->addItems(items);
  return Described(c, caption, hint);
}

inline QLineEdit* Edit(QWidget* parent, const QString& caption, const QString& hint,
                       const QString& text = {}) {
  auto* e = new QLineEdit(text, parent);
  return Described(e, caption, hint);
}

inline QSpinBox* Spin(QWidget* parent, const QString& caption, const QString& hint, int lo, int hi) {
  auto* s = new QSpinBox(parent);
  s->setRange(lo, hi);
  s->setKeyboardTracking(false);  // a typed number counts once it is complete
  return Described(s, caption, hint);
}

inline QDoubleSpinBox* DoubleSpin(QWidget* parent, const QString& caption, const QString& hint, double lo,
                                  double hi, double step, int decimals) {
  auto* s = new QDoubleSpinBox(parent);
  s->setRange(lo, hi);
  s->setSingleStep(step);
  s->setDecimals(decimals);
  s->setKeyboardTracking(false);
  return Described(s, caption, hint);
}

// Calls `edited` with the field's text when the user finished an edit that changed it.
template <class F>
void OnEdited(QLineEdit* e, QObject* context, F edited) {
  QObject::connect(e, &QLineEdit::editingFinished, context, [e, edited] {
    if (!e->isModified()) return;
    e->setModified(false);
    edited(S(e->text()));
  });
}

// A form row: the caption as label in front of the control (a check box carries its own).
inline void Row(QFormLayout* form, QWidget* control) {
  if (qobject_cast<QCheckBox*>(control)) {
    form->addRow(control);
    return;
  }
  auto* label = new QLabel(control->accessibleName(), control->parentWidget());
  label->setBuddy(control);
  form->addRow(label, control);
}

}  // namespace quorix::vw
