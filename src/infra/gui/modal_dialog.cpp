/*
 * Every modal dialog goes through ExecDialog, which gives it to a test handler, rejects it when
 * unattended, or runs exec(). PickColor builds on it, using the registered colour dialog or a
 * temporary one.
 */
#include "infra/gui/modal_dialog.h"

#include <QColorDialog>
#include <QDialog>
#include <QPointer>
#include <memory>

#include "infra/gui/message_face.h"

namespace quorix {

namespace {
std::function<void(QDialog&)> gDialogHandler;  // UI thread only
QPointer<QColorDialog> gColorDialog;
}  // namespace

int ExecDialog(QDialog& dialog) {
  if (gDialogHandler) {
    // Preset to Rejected so a handler that presses no button leaves the dialog cancelled.
    dialog.setResult(QDialog::Rejected);
    gDialogHandler(dialog);
    dialog.hide();
    return dialog.result();
  }
  if (Unattended()) return QDialog::Rejected;
  return dialog.exec();
}

void SetDialogHandler(std::function<void(QDialog&)> handler) { gDialogHandler = std::move(handler); }

void SetColorDialog(QColorDialog* dialog) { gColorDialog = dialog; }

QColorDialog* ColorDialog() { return gColorDialog; }

std::optional<QColor> PickColor(const QColor& initial, QWidget* parent, const QString& title) {
  std::unique_ptr<QColorDialog> own;
  QColorDialog* d = gColorDialog;
  if (!d) {
    own = std::make_unique<QColorDialog>(parent);
    d = own.get();
  }
  d->setOption(QColorDialog::ShowAlphaChannel, false);
  d->setWindowTitle(title);
  d->setCurrentColor(initial);
  if (ExecDialog(*d) != QDialog::Accepted) return std::nullopt;
  QColor c = d->currentColor();
  // Alpha is forced to 255, so the returned colour is opaque whatever the dialog held.
  c.setAlpha(255);
  return c;
}

}  // namespace quorix
