#include "plate_analysis/gui/plate_window.h"

#include <QFileDialog>

#include "gates/multi_band_gate.h"
#include "infra/error_list.h"
#include "infra/gui/message_face.h"
#include "infra/gui/ui_thread.h"
#include "infra/gui/work_queue.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"

namespace quorix {

TPlateWindow::TPlateWindow(TIniFile* settings, QWidget* parent)
    : QWidget(parent), vare_(std::make_unique<TVare>(settings, settings != nullptr)) {
  HookCore();
}

TPlateWindow::~TPlateWindow() {
  if (auto* q = TWorkQueue::Instance()) q->CancelOwner(this);
  vare_.reset();
}

void TPlateWindow::HookCore() {
  TVare& v = *vare_;
  // Called on the worker while a plate opens: the caption reaches the tab through the UI thread.
  v.OnLoadData = [this](TVare&, const std::string& caption) {
    const QString c = QString::fromStdString(caption);
    QMetaObject::invokeMethod(
        this, [this, c] { emit PlateLoaded(c); }, Qt::QueuedConnection);
  };
  v.OnSelectWell = [this](TVare&, int32_t col, int32_t row) {
    QMetaObject::invokeMethod(
        this, [this, col, row] { emit WellSelected(col, row); }, Qt::QueuedConnection);
  };
  v.OnConfirm = [this](const std::string& question) { return AskYesNo(question, true, this); };
  // Messages of the core are handled on the UI thread, and only while no work reads the core.
  v.MessageManager.SetWakeUp([this] {
    QMetaObject::invokeMethod(
        this, [this] { ProcessCoreMessages(); }, Qt::QueuedConnection);
  });
}

void TPlateWindow::ProcessCoreMessages() {
  if (IsBusy()) {
    messagesWaiting_ = true;
    return;
  }
  messagesWaiting_ = false;
  vare_->ProcessMessages();
}

bool TPlateWindow::HasPlate() const { return !IsBusy() && vare_->DataLoaded(); }

bool TPlateWindow::IsBusy() const {
  const TWorkQueue* q = TWorkQueue::Instance();
  return q && q->HasWork(this);
}

std::filesystem::path TPlateWindow::PlateFolder() const {
  if (IsBusy() || !vare_->DataLoaded()) return {};
  return vare_->Data()->GetPath();
}

bool TPlateWindow::ShowPage(const QString& caption) { return PageCaptions().contains(caption); }

void TPlateWindow::AskOpenPlate() {
  if (IsBusy()) return;
  const QString dir = QFileDialog::getExistingDirectory(this, "Open Plate Folder");
  if (dir.isEmpty()) return;
  setProperty("opening", true);
  OpenPlateFolder(dir.toStdString(), false);
}

void TPlateWindow::OpenPlateFolder(const std::filesystem::path& folder, bool silent) {
  TPlateLoadUi* ui = silent ? nullptr : LoadUi();
  openingFolder_ = folder;
  auto report = std::make_shared<TPlateLoadReport>();
  RunCoreWork(
      "Loading the Plate...",
      [folder, silent, ui, report](TVare& v, TProgress& progress) {
        TWorkQueue* q = TWorkQueue::Instance();
        v.LoadContext.Progress = &progress;
        v.LoadContext.Pool = q ? &q->Pool() : nullptr;
        v.Registrar.Pool = v.LoadContext.Pool;
        v.LoadContext.Ui = ui;
        v.LoadContext.Report = report.get();
        // Folders opened without the dialog (restored tabs, the command line) may have no plate
        // map yet: their wells come from the file names.
        v.LoadContext.DecodedWellsWithoutMap = silent || !ui;
        try {
          v.OpenPlate(folder, silent || !ui);
          v.AutoGateIfUngated();
        } catch (...) {
          v.LoadContext.Progress = nullptr;
          v.LoadContext.Report = nullptr;
          throw;
        }
        v.LoadContext.Progress = nullptr;
        v.LoadContext.Report = nullptr;
      },
      [this, folder, report] {
        if (vare_->DataLoaded()) return;
        std::string reason = report->Cancelled ? "loading was cancelled" : "no well file could be loaded";
        if (!report->Skipped.empty())
          reason += " (" + report->Skipped.front().File + ": " + report->Skipped.front().Reason + ")";
        emit PlateFailed(QString::fromStdString(folder.string()), QString::fromStdString(reason));
      });
}

void TPlateWindow::RunCoreWork(const std::string& title, std::function<void(TVare&, TProgress&)> work,
                               std::function<void()> after) {
  TWorkQueue* q = TWorkQueue::Instance();
  if (!q) {
    // No queue (a window on its own in a test): the work runs here.
    TNullProgress progress(title);
    work(*vare_, progress);
    if (after) after();
    AfterWork();
    return;
  }
  TVare* v = vare_.get();
  q->Submit(
      this, title, [v, work = std::move(work)](TProgress& progress) { work(*v, progress); },
      [this, after = std::move(after)](const std::string& error) {
        if (!error.empty()) ShowMessage(error);
        if (after) after();
        AfterWork();
      });
}

void TPlateWindow::AfterWork() {
  if (IsBusy()) return;  // more work of this window is queued: show the views once it is done
  if (messagesWaiting_) ProcessCoreMessages();
  UpdateViews();
  emit WorkFinished();
}

}  // namespace quorix
