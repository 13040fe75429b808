#pragma once
// The marker dialog ("Add Marker"): a position typed as mantissa * 10 ^ exponent.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quorix {

class TAddMarker : public QDialog {
  Q_OBJECT

 public:
  explicit TAddMarker(QWidget* parent = nullptr);

  // Places the dialog's top-left corner at `topLeft` (global), shows it modally; true on "Add".
  bool Execute(const QPoint& topLeft);
  // mantissa x 10^exponent; a box that holds no number counts as 0. Defaults: 500000.
  double GetNumber() const;

  QLineEdit* Mantissa() const { return mantissa_; }
  QLineEdit* Exponent() const { return exponent_; }
  QPushButton* AddButton() const { return add_; }

 private:
  QLineEdit* mantissa_;
  QLineEdit* exponent_;
  QPushButton* add_;
  QPushButton* cancel_;
};

}  // namespace quorix
