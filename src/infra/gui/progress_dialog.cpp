/*
 * Builds a fixed-size progress window with a label, bar and button placed by hand in 1/96-inch
 * units scaled by the logical DPI. The Cancel button, Escape (reject) and the close box all lead
 * to CancelPressed, which disables the button and calls the cancel callback; the window never
 * closes itself, so its owner hides it when the work ends.
 */
#include "infra/gui/progress_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

#include "infra/progress.h"

namespace quorix {

TProgressDialog::TProgressDialog(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setObjectName("ProgressWindow");
  // Sizes in 1/96 inch, scaled to the screen.
  const double k = logicalDpiX() / 96.0;
  // Rounds to the nearest pixel: at 144 dpi k is 1.5 and 348 units become 522 pixels.
  auto px = [k](int units) { return static_cast<int>(units * k + 0.5); };
  label_ = new QLabel(this);
  label_->setGeometry(px(16), px(12), px(348), px(18));
  bar_ = new QProgressBar(this);
  bar_->setRange(0, TProgress::kBarRange);
  bar_->setTextVisible(false);
  bar_->setGeometry(px(16), px(36), px(348), px(17));
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("Cancel");
  cancel_->setGeometry(px(274), px(64), px(90), px(26));
  connect(cancel_, &QPushButton::clicked, this, &TProgressDialog::CancelPressed);
  setFixedSize(px(380), px(104));
}

void TProgressDialog::SetTitle(const QString& title) { setWindowTitle(title); }

void TProgressDialog::SetText(const QString& text) {
  fullText_ = text;
  // Elided to the label's width, while the full text stays available through Text() and the
  // tooltip.
  label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, label_->width()));
  label_->setToolTip(text);
}

void TProgressDialog::SetBar(int position) { bar_->setValue(position); }

void TProgressDialog::ResetCancel(bool show) {
  cancel_->setText(tr("Cancel"));
  cancel_->setEnabled(true);
  cancel_->setVisible(show);
  const double k = logicalDpiX() / 96.0;
  // Without the button the height drops from 104 to 64 units, exactly where the button's row
  // begins.
  setFixedSize(static_cast<int>(380 * k + 0.5), static_cast<int>((show ? 104 : 64) * k + 0.5));
}

QString TProgressDialog::Text() const { return fullText_; }
int TProgressDialog::Bar() const { return bar_->value(); }

void TProgressDialog::CancelPressed() {
  cancel_->setEnabled(false);
  cancel_->setText(tr("Cancelling..."));
  if (onCancel_) onCancel_();
}

// Closing the window only asks the work to stop; the window goes when the work has ended.
void TProgressDialog::closeEvent(QCloseEvent* e) {
  e->ignore();
  // The enabled check calls the callback only once until ResetCancel enables the button again.
  if (cancel_->isEnabled()) CancelPressed();
}

void TProgressDialog::reject() {
  if (cancel_->isEnabled()) CancelPressed();
}

}  // namespace quorix
