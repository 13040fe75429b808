#pragma once
// The well-type popup of the wells grid (TGrid1Popup): "Internal Standard" and "Control" preset
// from the well's type and an "Ok" button; it hides when it loses the focus. One popup serves
// every plate window: whoever shows it says what "Ok" does.

#include <QFrame>
#include <functional>

class QCheckBox;
class QPushButton;

namespace quorix {

class TGrid1Popup : public QFrame {
  Q_OBJECT

 public:
  using TOnOk = std::function<void(bool internalStandard, bool control)>;

  explicit TGrid1Popup(QWidget* parent = nullptr);

  // Shows the popup with its top-left corner at `globalPos`, the boxes preset; "Ok" calls onOk.
  void Popup(const QPoint& globalPos, bool internalStandard, bool control, TOnOk onOk);

  QCheckBox* InternalStandard() const { return internal_; }
  QCheckBox* Control() const { return control_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QCheckBox* internal_;
  QCheckBox* control_;
  QPushButton* ok_;
  TOnOk onOk_;
};

}  // namespace quorix
