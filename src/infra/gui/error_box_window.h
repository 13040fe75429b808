#pragma once
// The error box's window ("Log"): its memo, "Clear", the options "Save Log", "Show Info",
// "Show Warning" and "StayOnTop". Lines reported on any thread reach it through a queued call on
// the UI thread; it comes to the front when lines arrive and no main window shows them.

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace quorix {

class TErrorBox;

class TErrorBoxWindow : public QDialog {
  Q_OBJECT

 public:
  // `box` must outlive the window.
  explicit TErrorBoxWindow(TErrorBox& box, QWidget* parent = nullptr);
  ~TErrorBoxWindow() override;

  TErrorBox& Box() { return box_; }
  QPlainTextEdit* Memo() const { return memo_; }
  // Whether lines arriving bring the window to the front (off for unattended runs).
  void SetShowOnLines(bool on) { showOnLines_ = on; }

 private:
  void ShowMemo();
  void ApplyStayOnTop(bool on);

  TErrorBox& box_;
  QPlainTextEdit* memo_;
  QCheckBox* saveLog_;
  QCheckBox* showInfo_;
  QCheckBox* showWarning_;
  QCheckBox* stayOnTop_;
  QPushButton* clear_;
  bool showOnLines_ = true;
  bool refreshQueued_ = false;
};

}  // namespace quorix
