#pragma once
// The band-gate dialog ("Peak Name"): names a band gate of the histogram chart, changes its band
// model kind or deletes it, and serves as the charts' one-line text prompt. A name another band
// gate already carries, or no name, is refused in the dialog with a message; "delete" (exactly)
// marks the gate for deletion, as "Delete Gate" does.

#include <QDialog>
#include <QPoint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorix {

class TBandGate;
class TMultiBandGate;
class TVPBandTool;

class TBandGateDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TBandGateDialog(QWidget* parent = nullptr);

  // The one-line prompt: form caption, label and default text; true when closed with "Ok". The
  // text is read from BandName. The top-left corner goes to `at` (the pointer when not given).
  bool Execute(const QString& caption, const QString& prompt, const QString& text,
               std::optional<QPoint> at = std::nullopt);
  // The name and kind of the band gate a band tool shows (`gate`, or none; `gates` is its list,
  // against whose names the new name is checked). Closed with "Ok" and a gate: the chosen kind (no
  // choice keeps it), the name on gate and tool, and "delete" marks the tool (BlackMarked).
  bool Execute(TVPBandTool& tool, TBandGate* gate, const TMultiBandGate* gates,
               std::optional<QPoint> at = std::nullopt);

  QLineEdit* BandName;
  QComboBox* PeakType;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Problem;  // why "Ok" was refused
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* DeleteBtn;
  TBandGate* bg = nullptr;  // not owned

 public slots:
  void accept() override;
  void DeleteBtnClick();

 private:
  bool Run(std::optional<QPoint> at);
  const TMultiBandGate* gates_ = nullptr;
};

}  // namespace quorix
