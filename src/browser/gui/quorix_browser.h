#pragma once
// The program's main window: a tab container whose every tab holds the window of one plate, the
// proliferation panel on its left, and the menu. It restores the plates open at the last exit,
// asks before a tab with a plate closes, and keeps its place and size in the settings.

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <vector>

namespace quorix {

class TContainer;
class THistory;
class TIniFile;
class TPlateWindow;

class TQuorixBrowser : public QMainWindow {
  Q_OBJECT

 public:
  using TPlateWindowFactory = std::function<TPlateWindow*(TIniFile* settings)>;

  // `settings`: the program's settings (nullptr: nothing is read or stored). `history`: the
  // recent folders and projects (may be null).
  TQuorixBrowser(TIniFile* settings, THistory* history, TPlateWindowFactory factory,
                 QWidget* parent = nullptr);
  ~TQuorixBrowser() override;

  // Once every window of the program exists: the plates of "State" are reopened (not while Shift
  // is held) and one tab is made when none exists.
  void AllWindowsCreated(bool shiftHeld);
  // Opens `folder` in a new tab, or in the active tab when that holds no plate and no work.
  TPlateWindow* OpenInTab(const std::filesystem::path& folder, bool silent);

  TContainer& Container() { return *container_; }
  int32_t TabCount() const;
  TPlateWindow* PlateWindow(int32_t index) const;
  TPlateWindow* CurrentPlateWindow() const;
  // Whether no tab has work queued or running.
  bool AllIdle() const;

  // The folders of the tabs, in tab order (empty for a tab without plate), as "State" stores them.
  std::vector<std::string> TabFolders() const;
  // "State" written from the tabs (closing does it; tests call it directly).
  void SaveOpenPlates();
  // Whether closing stores "State" and "Browser" (off for unattended pictures).
  void SetSaveStateOnClose(bool on) { saveStateOnClose_ = on; }

  // The left panel that the proliferation view fills, and its menu entry (hidden at start).
  QWidget* ProliferationPanel() const { return proliferationPanel_; }
  QAction* ProliferationAction() const { return proliferationAction_; }

 signals:
  // A tab's plate was loaded or failed to load.
  void PlateOpened(TPlateWindow* window, bool ok);
  // The well selected in any tab.
  void WellSelected(TPlateWindow* window, int col, int row);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QWidget* NewTabWindow();
  bool AskDeleteTab(QWidget* form);
  void ReadGeometry();
  void WriteGeometry();
  void BuildMenu();
  void ShowHistory();
  void OpenFolderDialog();
  void CycleTab(int step);

  TIniFile* settings_;
  THistory* history_;
  TPlateWindowFactory factory_;
  TContainer* container_;
  QWidget* proliferationPanel_;
  QAction* proliferationAction_ = nullptr;
  bool saveStateOnClose_ = true;
  bool closing_ = false;
  std::vector<TPlateWindow*> restoring_;
};

}  // namespace quorix
