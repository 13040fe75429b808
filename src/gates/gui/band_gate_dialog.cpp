/*
 * A Qt dialog with two uses: a plain one-line text prompt, and the naming dialog of a band gate,
 * which also offers the model kind and a delete button. Both Execute forms set up the shared
 * widgets and call Run, which places the dialog and runs it modally. After "Ok", the band form
 * copies the name and kind back to the gate and tool. accept checks the name against the gate list
 * before letting the dialog close, and DeleteBtnClick enters the delete name and goes through that
 * same check.
 */
#include "gates/gui/band_gate_dialog.h"

#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "chart/vp_tools.h"
#include "gates/band_gate.h"
#include "gates/gate_edit.h"
#include "infra/gui/modal_dialog.h"

namespace quorix {

namespace {

// These follow the combo items in order: PeakType index i stands for kPeakTypeKinds[i].
constexpr TBandGateKind kPeakTypeKinds[] = {gkGauss, gkLogGauss, gkGaussMixture};

// Returns the combo index of a kind. A kind not offered gives -1, which leaves the combo with no
// selection.
int PeakTypeOf(TBandGateKind kind) {
  for (int i = 0; i < 3; ++i)
    if (kPeakTypeKinds[i] == kind) return i;
  return -1;
}

}  // namespace

TBandGateDialog::TBandGateDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("BandGateDialog");
  setWindowTitle("Peak Name");
  auto* grid = new QGridLayout(this);
  Label1 = new QLabel("Pick a name", this);
  BandName = new QLineEdit(this);
  BandName->setObjectName("BandName");
  BandName->setAccessibleName("Peak name");
  Label1->setBuddy(BandName);
  Label2 = new QLabel("Pick Type", this);
  PeakType = new QComboBox(this);
  PeakType->setObjectName("PeakType");
  PeakType->setAccessibleName("Pick Type");
  PeakType->addItems({"Gaussian", "Log Gaussian", "Gaussian Mixture"});
  Label2->setBuddy(PeakType);
  Problem = new QLabel(this);
  Problem->setObjectName("Problem");
  Problem->setStyleSheet("color: #c00000;");
  Problem->setWordWrap(true);
  Problem->hide();
  Button1 = new QPushButton("Ok", this);
  Button1->setObjectName("Ok");
  Button1->setDefault(true);
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Cancel");
  DeleteBtn = new QPushButton("Delete Gate", this);
  DeleteBtn->setObjectName("DeleteGate");
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(BandName, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(PeakType, 1, 1);
  grid->addWidget(Problem, 2, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(DeleteBtn);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 3, 0, 1, 2);
  resize(325, 135);
  connect(Button1, &QPushButton::clicked, this, &TBandGateDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(DeleteBtn, &QPushButton::clicked, this, &TBandGateDialog::DeleteBtnClick);
  // Editing the name hides the last refusal message.
  connect(BandName, &QLineEdit::textEdited, Problem, &QLabel::hide);
}

bool TBandGateDialog::Run(std::optional<QPoint> at) {
  // A refusal from an earlier run must not show when the dialog opens again.
  Problem->hide();
  move(at ? *at : QCursor::pos());
  BandName->selectAll();
  BandName->setFocus();
  return ExecDialog(*this) == QDialog::Accepted;
}

bool TBandGateDialog::Execute(const QString& caption, const QString& prompt, const QString& text,
                              std::optional<QPoint> at) {
  setWindowTitle(caption);
  Label1->setText(prompt);
  BandName->setText(text);
  // Clearing bg and gates_ turns off the name check in accept and keeps the prompt from touching
  // any gate.
  bg = nullptr;
  gates_ = nullptr;
  Label2->hide();
  PeakType->hide();
  DeleteBtn->hide();
  return Run(at);
}

bool TBandGateDialog::Execute(TVPBandTool& tool, TBandGate* gate, const TMultiBandGate* gates,
                              std::optional<QPoint> at) {
  setWindowTitle("Pick a Name");
  Label1->setText("Peak name");
  BandName->setText(QString::fromStdString(tool.Caption));
  // The combo is reset first, so a missing gate, or a kind with no item, shows no choice.
  PeakType->setCurrentIndex(-1);
  bg = gate;
  // Without a gate there is nothing to check the name against.
  gates_ = gate ? gates : nullptr;
  if (bg) PeakType->setCurrentIndex(PeakTypeOf(bg->Kind));
  Label2->show();
  PeakType->show();
  DeleteBtn->show();
  const bool ok = Run(at);
  if (ok && bg) {
    const int type = PeakType->currentIndex();
    // -1 means no kind was chosen, so the gate keeps its kind.
    if (type >= 0 && type < 3) bg->Kind = kPeakTypeKinds[type];
    const std::string name = BandName->text().toStdString();
    bg->Caption = name;
    tool.Caption = name;
    // Only the tool's BlackMarked flag is set here; this dialog does not remove the gate.
    if (name == kBandNameDelete) tool.BlackMarked = true;
  }
  return ok;
}

void TBandGateDialog::accept() {
  if (bg && gates_) {
    // An empty result means the name is accepted. Otherwise the dialog stays open, shows the
    // reason and puts the focus back on the name.
    const std::string why = BandGateNameProblem(*gates_, bg, BandName->text().toStdString());
    if (!why.empty()) {
      Problem->setText(QString::fromStdString(why));
      Problem->show();
      BandName->setFocus();
      return;
    }
  }
  QDialog::accept();
}

void TBandGateDialog::DeleteBtnClick() {
  // This goes through accept, so the same name check runs before the dialog closes.
  BandName->setText(kBandNameDelete);
  accept();
}

}  // namespace quorix
