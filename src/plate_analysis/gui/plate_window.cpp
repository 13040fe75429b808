#include "plate_analysis/gui/plate_window.h"

#include <mutex>
#include <string>
#include <vector>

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

namespace {

// Messages shown while a plate loads, kept for one message afterwards (the readers show one per
// damaged file, from the pool's workers).
struct TLoadMessages {
  std::mutex Lock;
  std::vector<std::string> Texts;
};

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// The files a load left out (or took in part) go into the Error Log, each once with its reason;
// one message says how many and where to look. The rest of the plate stays open.
void ReportLoad(const TPlateLoadReport& report, const std::vector<std::string>& messages, bool loaded) {
  for (const auto& s : report.Skipped) ReportError("File not loaded: " + s.File + ": " + OneLine(s.Reason));
  for (const auto& s : report.Incomplete)
    ReportError("File loaded in part: " + s.File + ": " + OneLine(s.Reason));
  for (const auto& s : report.Merged)
    ReportError("File merged by name: " + s.File + ": " + OneLine(s.Reason));
  for (const auto& m : messages) ReportError(OneLine(m));
  if (!loaded) return;  // the failure is reported by the tab
  const size_t skipped = report.Skipped.size(), partly = report.Incomplete.size();
  if (skipped == 0 && partly == 0) {
    if (!messages.empty())
      ShowMessage(messages.size() == 1 ? messages.front()
                                       : messages.front() + " (and more, see the Error Log)");
    return;
  }
  std::string text;
  if (skipped > 0)
    text = std::to_string(skipped) + (skipped == 1 ? " file of the plate was" : " files of the plate were") +
           " not loaded";
  if (partly > 0)
    text += (text.empty() ? "" : "; ") + std::to_string(partly) +
            (partly == 1 ? " file was" : " files were") + " loaded only in part";
  ShowMessage(text +
              ". The other wells are open; the Error Log (View menu) names each file with the reason.");
}

}  // namespace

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
  auto messages = std::make_shared<TLoadMessages>();
  RunCoreWork(
      "Loading the Plate...",
      [folder, silent, ui, report, messages](TVare& v, TProgress& progress) {
        TWorkQueue* q = TWorkQueue::Instance();
        v.LoadContext.Progress = &progress;
        v.LoadContext.Pool = q ? &q->Pool() : nullptr;
        v.Registrar.Pool = v.LoadContext.Pool;
        v.LoadContext.Ui = ui;
        v.LoadContext.Report = report.get();
        // Folders opened without the dialog (restored tabs, the command line) may have no plate
        // map yet: their wells come from the file names.
        v.LoadContext.DecodedWellsWithoutMap = silent || !ui;
        auto previous = SetShowMessageHandler([messages](const std::string& m) {
          std::lock_guard<std::mutex> g(messages->Lock);
          messages->Texts.push_back(m);
        });
        bool restored = false;
        try {
          v.OpenPlate(folder, silent || !ui);
          restored = true;
          SetShowMessageHandler(std::move(previous));
          v.AutoGateIfUngated();
        } catch (...) {
          if (!restored) SetShowMessageHandler(std::move(previous));
          v.LoadContext.Progress = nullptr;
          v.LoadContext.Report = nullptr;
          throw;
        }
        v.LoadContext.Progress = nullptr;
        v.LoadContext.Report = nullptr;
      },
      [this, folder, report, messages] {
        std::vector<std::string> shown;
        {
          std::lock_guard<std::mutex> g(messages->Lock);
          shown.swap(messages->Texts);
        }
        ReportLoad(*report, shown, vare_->DataLoaded());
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
    try {
      work(*vare_, progress);
    } catch (const std::exception& e) {
      ShowMessage(e.what());
    }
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
