#include "infra/gui/error_box_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "infra/error_box.h"
#include "infra/error_list.h"

namespace quorix {

TErrorBoxWindow::TErrorBoxWindow(TErrorBox& box, QWidget* parent) : QDialog(parent), box_(box) {
  setObjectName("ErrorBox");
  setWindowTitle(tr("Log"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo");
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setMaximumBlockCount(0);
  layout->addWidget(memo_, 1);
  auto* row = new QHBoxLayout;
  clear_ = new QPushButton(tr("Clear"), this);
  clear_->setObjectName("Clear");
  saveLog_ = new QCheckBox(tr("Save Log"), this);
  saveLog_->setObjectName("SaveLog");
  showInfo_ = new QCheckBox(tr("Show Info"), this);
  showInfo_->setObjectName("ShowInfo");
  showWarning_ = new QCheckBox(tr("Show Warning"), this);
  showWarning_->setObjectName("ShowWarning");
  stayOnTop_ = new QCheckBox(tr("StayOnTop"), this);
  stayOnTop_->setObjectName("StayOnTop");
  for (QWidget* w : std::initializer_list<QWidget*>{clear_, saveLog_, showInfo_, showWarning_, stayOnTop_}) {
    w->setAccessibleName(static_cast<QAbstractButton*>(w)->text());
    row->addWidget(w);
  }
  row->addStretch(1);
  layout->addLayout(row);
  resize(560, 320);

  saveLog_->setChecked(box.GetSaveLog());
  showInfo_->setChecked(box.GetShowInfo());
  showWarning_->setChecked(box.GetShowWarning());
  stayOnTop_->setChecked(box.GetStayOnTop());
  ApplyStayOnTop(box.GetStayOnTop());

  // A setting that cannot be stored is reported, and the box keeps the flag for this run.
  auto guarded = [](auto f) {
    try {
      f();
    } catch (const std::exception& e) {
      ShowMessage(e.what());
    }
  };
  connect(saveLog_, &QCheckBox::toggled, this,
          [this, guarded](bool on) { guarded([&] { box_.SetSaveLog(on); }); });
  connect(showInfo_, &QCheckBox::toggled, this,
          [this, guarded](bool on) { guarded([&] { box_.SetShowInfo(on); }); });
  connect(showWarning_, &QCheckBox::toggled, this,
          [this, guarded](bool on) { guarded([&] { box_.SetShowWarning(on); }); });
  connect(stayOnTop_, &QCheckBox::toggled, this, [this](bool on) {
    box_.SetStayOnTop(on);
    ApplyStayOnTop(on);
  });
  connect(clear_, &QPushButton::clicked, this, [this] { box_.Clear(); });

  box_.OwnMemo().SetOnChange([this] {
    // Many lines arrive together: the memo is redrawn once for them.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { ShowMemo(); }, Qt::QueuedConnection);
  });
  box_.SetOnShow([this] {
    if (!showOnLines_) return;
    show();
    raise();
  });
  box_.SetWakeUp([this] {
    QMetaObject::invokeMethod(
        this, [this] { box_.ProcessPending(); }, Qt::QueuedConnection);
  });
  // Lines reported before the window existed.
  box_.ProcessPending();
  ShowMemo();
}

TErrorBoxWindow::~TErrorBoxWindow() {
  box_.SetWakeUp(nullptr);
  box_.SetOnShow(nullptr);
  box_.OwnMemo().SetOnChange(nullptr);
}

void TErrorBoxWindow::ShowMemo() {
  refreshQueued_ = false;
  QString text;
  for (const auto& line : box_.OwnMemo().Lines()) {
    text += QString::fromStdString(line);
    text += '\n';
  }
  if (!text.isEmpty()) text.chop(1);
  memo_->setPlainText(text);
  memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
}

void TErrorBoxWindow::ApplyStayOnTop(bool on) {
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (visible) show();
}

}  // namespace quorix
