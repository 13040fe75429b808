/*
 * A stay-on-top dialog for editing one help record. Prepare loads the window and control names,
 * the lines and the Show flag, then moves the dialog. Execute runs it modally and returns whether
 * Save was pressed, while Open shows it without blocking the caller. Save writes the memo through
 * SaveEditedHelp, emits Saved and accepts. Close rejects.
 */
#include "help/gui/help_edit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "help/help_data.h"

namespace quorix {

THelpEdit::THelpEdit(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      memo_(new QPlainTextEdit(this)),
      alwaysShow_(new QCheckBox("Always Show", this)),
      save_(new QPushButton("Save", this)),
      close_(new QPushButton("Close", this)) {
  setObjectName("HelpEdit");
  setWindowTitle("Help Editor");
  memo_->setObjectName("Memo");
  alwaysShow_->setObjectName("AlwaysShow");
  save_->setObjectName("SaveButton");
  close_->setObjectName("CloseButton");
  // Without wrapping, each memo line stays one help line as typed.
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(alwaysShow_);
  buttons->addStretch();
  buttons->addWidget(save_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_);
  layout->addLayout(buttons);
  resize(420, 220);
  connect(save_, &QPushButton::clicked, this, &THelpEdit::OnSave);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
}

void THelpEdit::Prepare(THelpData& data, const std::string& window, const std::string& control,
                        const std::vector<std::string>& lines, bool alwaysShow, const QPoint& topLeft) {
  // Only the pointer is kept, so the data must outlive the open dialog for OnSave to write into
  // it.
  data_ = &data;
  window_ = window;
  control_ = control;
  QStringList text;
  for (const std::string& line : lines) text << QString::fromStdString(line);
  // The lines are joined with '\n'; on save, the memo text is passed as one string.
  memo_->setPlainText(text.join('\n'));
  alwaysShow_->setChecked(alwaysShow);
  move(topLeft);
  memo_->setFocus();
}

bool THelpEdit::Execute(THelpData& data, const std::string& window, const std::string& control,
                        const std::vector<std::string>& lines, bool alwaysShow, const QPoint& topLeft) {
  Prepare(data, window, control, lines, alwaysShow, topLeft);
  setWindowModality(Qt::ApplicationModal);
  // Close rejects the dialog, so only Save returns true.
  return exec() == QDialog::Accepted;
}

void THelpEdit::Open(THelpData& data, const std::string& window, const std::string& control,
                     const std::vector<std::string>& lines, bool alwaysShow, const QPoint& topLeft) {
  Prepare(data, window, control, lines, alwaysShow, topLeft);
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
}

void THelpEdit::OnSave() {
  // The record is written before Saved is emitted and the dialog accepted, so listeners already
  // see the new text.
  if (data_)
    SaveEditedHelp(*data_, window_, control_, memo_->toPlainText().toStdString(), alwaysShow_->isChecked());
  emit Saved();
  accept();
}

}  // namespace quorix
