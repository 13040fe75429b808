#pragma once
// Modal dialogs of the program's own (the band-gate dialog, the chart editor, the colour dialog)
// run through one door, so that nothing waits for a person where nobody is: tests answer a dialog
// through a handler that fills it in and presses its buttons, unattended runs cancel it, and
// otherwise it runs modally as usual.

#include <QColor>
#include <functional>
#include <optional>

class QColorDialog;
class QDialog;
class QString;
class QWidget;

namespace quorix {

// Shows `dialog` modally and returns its result (QDialog::Accepted or Rejected). With a handler
// set, the handler gets the dialog instead (the dialog is not shown) and its result is what the
// handler's button presses left; unattended without a handler: Rejected.
int ExecDialog(QDialog& dialog);
// Answers every ExecDialog in place of a person (tests); empty: dialogs again.
void SetDialogHandler(std::function<void(QDialog&)> handler);

// The program's colour dialog, made at start (none: PickColor makes one of its own each time).
void SetColorDialog(QColorDialog* dialog);
QColorDialog* ColorDialog();
// A colour chosen in the colour dialog, starting at `initial`; nothing when cancelled.
std::optional<QColor> PickColor(const QColor& initial, QWidget* parent, const QString& title);

}  // namespace quorix
