/*
 * Builds a Qt::Popup frame with two check boxes and an Ok button, and runs a callback that is new
 * for each showing. Popup presets the boxes and stores the callback. A click on Ok takes the
 * callback out, hides the frame and calls the callback with both box states, so each showing's
 * callback runs at most once.
 */
#include "plate_analysis/gui/well_type_popup.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorix {

TGrid1Popup::TGrid1Popup(QWidget* parent) : QFrame(parent, Qt::Popup) {
  setObjectName("Grid1Popup");
  setFrameShape(QFrame::Box);
  auto* layout = new QVBoxLayout(this);
  internal_ = new QCheckBox("Internal Standard", this);
  internal_->setObjectName("InternalStandard");
  internal_->setAccessibleName("Internal Standard");
  internal_->setToolTip("The well holds the internal standard");
  control_ = new QCheckBox("Control", this);
  control_->setObjectName("Control");
  control_->setAccessibleName("Control");
  control_->setToolTip("The well is a control of known ploidy");
  ok_ = new QPushButton("Ok", this);
  ok_->setObjectName("Ok");
  ok_->setAccessibleName("Ok");
  ok_->setToolTip("Set the well's type");
  ok_->setDefault(true);
  layout->addWidget(internal_);
  layout->addWidget(control_);
  layout->addWidget(ok_);
  connect(ok_, &QPushButton::clicked, this, [this] {
    // The callback is moved out and onOk_ is cleared before hide() and the call. A callback that
    // calls Popup again with a new onOk therefore keeps that new callback, because nothing clears
    // onOk_ afterwards.
    const TOnOk onOk = std::move(onOk_);
    onOk_ = nullptr;
    hide();
    if (onOk) onOk(internal_->isChecked(), control_->isChecked());
  });
}

void TGrid1Popup::Popup(const QPoint& globalPos, bool internalStandard, bool control, TOnOk onOk) {
  internal_->setChecked(internalStandard);
  control_->setChecked(control);
  onOk_ = std::move(onOk);
  adjustSize();
  move(globalPos);
  show();
  internal_->setFocus();
}

}  // namespace quorix
