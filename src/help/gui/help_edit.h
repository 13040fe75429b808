#pragma once
// "Help Editor": the text of one control's help callout, with "Always Show", "Save" and "Close".
// "Save" stores the text (a blank text removes the control's help) and writes the help file.

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace quorix {

class THelpData;

class THelpEdit : public QDialog {
  Q_OBJECT

 public:
  explicit THelpEdit(QWidget* parent = nullptr);

  // Fills the editor for (window, control) and puts its top-left corner at `topLeft`.
  void Prepare(THelpData& data, const std::string& window, const std::string& control,
               const std::vector<std::string>& lines, bool alwaysShow, const QPoint& topLeft);
  // Modal with its own event loop; true when "Save" closed it.
  bool Execute(THelpData& data, const std::string& window, const std::string& control,
               const std::vector<std::string>& lines, bool alwaysShow, const QPoint& topLeft);
  // Modal for the whole application without a nested event loop (the context help uses this).
  void Open(THelpData& data, const std::string& window, const std::string& control,
            const std::vector<std::string>& lines, bool alwaysShow, const QPoint& topLeft);

  QPlainTextEdit* Memo() const { return memo_; }
  QCheckBox* AlwaysShowBox() const { return alwaysShow_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* CloseButton() const { return close_; }

 signals:
  void Saved();  // the record was changed and the file written (or its error shown)

 private:
  void OnSave();
  QPlainTextEdit* memo_;
  QCheckBox* alwaysShow_;
  QPushButton* save_;
  QPushButton* close_;
  THelpData* data_ = nullptr;
  std::string window_, control_;
};

}  // namespace quorix
