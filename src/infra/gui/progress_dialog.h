#pragma once
// The progress window of long work: a title, a text line that ends in an ellipsis when too long, a
// bar from 0 to 1000 and "Cancel" (which turns into a disabled "Cancelling..."). The work runs on
// another thread and reports through TQtProgress; the dialog lives on the UI thread.

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorix {

class TProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TProgressDialog(QWidget* parent = nullptr);

  void SetTitle(const QString& title);
  void SetText(const QString& text);
  void SetBar(int position);  // 0 .. 1000
  // The button back to "Cancel", enabled; shown or hidden.
  void ResetCancel(bool show);
  // Called when the user presses "Cancel" or closes the window.
  void SetOnCancel(std::function<void()> onCancel) { onCancel_ = std::move(onCancel); }

  QString Text() const;
  int Bar() const;
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void CancelPressed();
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  QString fullText_;
  std::function<void()> onCancel_;
};

}  // namespace quorix
