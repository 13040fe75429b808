#pragma once
// The window of one plate, as a tab of the browser holds it: a widget over one main-window core
// (TVare). It runs the core's long work (opening a plate, refitting) on the program's work queue,
// answers the core's questions on the UI thread, and tells the browser when a plate was loaded
// (the tab caption) and which well was selected. Windows that show a plate derive from it and
// show what the core holds in UpdateViews.

#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quorix {

class TIniFile;
class TPlateLoadUi;
class TProgress;
class TVare;

class TPlateWindow : public QWidget {
  Q_OBJECT

 public:
  // `settings`: the program's settings (nullptr: none; the core then writes no options).
  explicit TPlateWindow(TIniFile* settings, QWidget* parent = nullptr);
  // Cancels this window's work and waits for it; the core then saves the plate's current project.
  ~TPlateWindow() override;

  TVare& Vare() { return *vare_; }
  const TVare& Vare() const { return *vare_; }
  bool HasPlate() const;
  // Whether work of this window is queued or running; the core must not be read meanwhile.
  bool IsBusy() const;
  // The plate folder, empty without a plate.
  std::filesystem::path PlateFolder() const;
  // The folder an open in progress is loading, empty when none is.
  std::filesystem::path OpeningFolder() const { return IsBusy() ? openingFolder_ : std::filesystem::path(); }
  // The folder the last open was asked to load (whether it loaded or not).
  const std::filesystem::path& RequestedFolder() const { return openingFolder_; }

  // Opens a plate folder on the work queue. Silent: no open dialog, every question gets its
  // silent answer, and a folder without PlateMap.csv takes the wells its file names name.
  // Ends with PlateLoaded or PlateFailed. A window may first ask the user (its open dialog).
  virtual void OpenPlateFolder(const std::filesystem::path& folder, bool silent);
  // "Open": asks the user for the plate (File > Open Plate and the window's "Open" button do the
  // same). The plain window asks for a folder; the plate window shows its "Open Plate" dialog.
  virtual void AskOpenPlate();
  // Runs `work` on the core off the UI thread, then `after` (UI thread) and UpdateViews.
  // A failure (what the work threw) is shown as a message.
  void RunCoreWork(const std::string& title, std::function<void(TVare&, TProgress&)> work,
                   std::function<void()> after = {});

  // The captions of the pages the window can show (for `quorix --screenshot --page`).
  virtual QStringList PageCaptions() const { return {}; }
  // Brings the page with this caption to the front; false when there is none.
  virtual bool ShowPage(const QString& caption);

 signals:
  void PlateLoaded(const QString& caption);
  void PlateFailed(const QString& folder, const QString& reason);
  void WellSelected(int col, int row);
  // Work of this window ended and the views show the core again.
  void WorkFinished();

 protected:
  // UI thread, never while work runs: show what the core holds now.
  virtual void UpdateViews() {}
  // The face that answers the plate loader's questions in a non-silent open (the open dialog).
  // Without one a non-silent open asks for nothing and behaves like a silent one.
  virtual TPlateLoadUi* LoadUi() { return nullptr; }

 private:
  void HookCore();
  void AfterWork();
  void ProcessCoreMessages();

  std::unique_ptr<TVare> vare_;
  std::filesystem::path openingFolder_;
  bool messagesWaiting_ = false;
};

}  // namespace quorix
