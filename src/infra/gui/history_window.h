#pragma once
// The history window ("History"): the recent projects above ("Resent Projects") and the recent
// plate folders below ("Resent Plates"), split by a splitter. One click on an entry chooses it and
// closes the window; a click beside the entries closes it choosing nothing.

#include <QDialog>

class QListWidget;
class QSplitter;

namespace quorix {

class THistory;

class THistoryWindow : public QDialog {
  Q_OBJECT

 public:
  // `history` must outlive the window.
  explicit THistoryWindow(THistory& history, QWidget* parent = nullptr);

  // Clears the choice, fills the lists and shows the window modally; true when closed by a click.
  bool Execute();
  // The lists as they are shown (Execute fills them; tests call it without showing).
  void Fill();

  THistory& History() { return history_; }
  QListWidget* ProjectList() const { return projects_; }
  QListWidget* FileList() const { return files_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  THistory& history_;
  QListWidget* projects_;
  QListWidget* files_;
};

}  // namespace quorix
