#include "plate_analysis/gui/add_marker_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "plate_analysis/marker_number.h"

namespace quorix {

TAddMarker::TAddMarker(QWidget* parent) : QDialog(parent) {
  setObjectName("AddMarker");
  setWindowTitle(tr("Add Marker"));
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(tr("Marker Position"), this);
  layout->addWidget(caption);
  auto* row = new QHBoxLayout;
  mantissa_ = new QLineEdit("5", this);
  mantissa_->setObjectName("Mantissa");
  mantissa_->setAccessibleName(tr("Marker Position"));
  mantissa_->setMaximumWidth(80);
  auto* times = new QLabel("* 10", this);
  // The exponent sits small and raised, as it is written.
  exponent_ = new QLineEdit("5", this);
  exponent_->setObjectName("Exponent");
  exponent_->setAccessibleName(tr("Exponent"));
  QFont small = exponent_->font();
  small.setPointSizeF(small.pointSizeF() * 0.75);
  exponent_->setFont(small);
  exponent_->setMaximumWidth(36);
  row->addWidget(mantissa_);
  row->addWidget(times);
  row->addWidget(exponent_, 0, Qt::AlignTop);
  row->addStretch(1);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  add_ = new QPushButton(tr("Add"), this);
  add_->setObjectName("Add");
  add_->setDefault(true);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("Cancel");
  buttons->addStretch(1);
  buttons->addWidget(add_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(add_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool TAddMarker::Execute(const QPoint& topLeft) {
  move(topLeft);
  return exec() == QDialog::Accepted;
}

double TAddMarker::GetNumber() const {
  return MarkerNumber(mantissa_->text().toStdString(), exponent_->text().toStdString());
}

}  // namespace quorix
