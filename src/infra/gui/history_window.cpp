/*
 * Shows the recent projects and recent plate folders of a THistory in two stacked lists and turns
 * one left click into the choice. Execute clears the earlier choice, refills both lists from the
 * history and runs the dialog modally. A filter on each list's viewport records the clicked row in
 * the history and accepts, so the caller reads Project or DataFile from the history afterwards.
 */
#include "infra/gui/history_window.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "infra/history.h"

namespace quorix {

namespace {

// The buddy lets the caption's mnemonic move focus to the list; stretch 1 gives the list all spare
// height.
QWidget* Headed(const QString& title, QListWidget* list, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(title, box);
  label->setBuddy(list);
  l->addWidget(label);
  l->addWidget(list, 1);
  return box;
}

}  // namespace

THistoryWindow::THistoryWindow(THistory& history, QWidget* parent) : QDialog(parent), history_(history) {
  setObjectName("History");
  setWindowTitle(tr("History"));
  auto* layout = new QVBoxLayout(this);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  projects_ = new QListWidget(this);
  projects_->setObjectName("ProjectList");
  projects_->setAccessibleName(tr("Resent Projects"));
  files_ = new QListWidget(this);
  files_->setObjectName("FileList");
  files_->setAccessibleName(tr("Resent Plates"));
  splitter->addWidget(Headed(tr("Resent Projects"), projects_, splitter));
  splitter->addWidget(Headed(tr("Resent Plates"), files_, splitter));
  layout->addWidget(splitter);
  resize(520, 420);
  // Clicks are taken on the lists' viewports so that a click beside every entry counts too.
  projects_->viewport()->installEventFilter(this);
  files_->viewport()->installEventFilter(this);
}

void THistoryWindow::Fill() {
  projects_->clear();
  files_->clear();
  for (const auto& p : history_.Projects()) projects_->addItem(QString::fromStdString(p));
  for (const auto& f : history_.Files()) files_->addItem(QString::fromStdString(f));
}

bool THistoryWindow::Execute() {
  history_.ClearChoice();
  Fill();
  return exec() == QDialog::Accepted;
}

bool THistoryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonRelease) return QDialog::eventFilter(watched, event);
  auto* me = static_cast<QMouseEvent*>(event);
  if (me->button() != Qt::LeftButton) return false;
  // Only the two viewports are filtered, so anything other than the projects viewport is the files
  // viewport.
  QListWidget* list = watched == projects_->viewport() ? projects_ : files_;
  QListWidgetItem* item = list->itemAt(me->position().toPoint());
  if (item) {
    const int row = list->row(item);
    if (list == projects_)
      history_.ChooseProject(row);
    else
      history_.ChooseFile(row);
  }
  // Accepted even with no item under the cursor, so a click on empty space closes with the choice
  // left empty as Execute cleared it.
  accept();
  return true;
}

}  // namespace quorix
