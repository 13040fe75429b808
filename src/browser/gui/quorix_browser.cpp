#include "browser/gui/quorix_browser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>
#include <system_error>

#include "browser/browser_settings.h"
#include "plate_analysis/gui/program_windows.h"
#include "browser/gui/tab_container.h"
#include "help/gui/context_help_hooks.h"
#include "help/gui/help_window.h"
#include "infra/error_list.h"
#include "infra/gui/error_box_window.h"
#include "infra/gui/history_window.h"
#include "infra/gui/message_face.h"
#include "infra/gui/work_queue.h"
#include "infra/history.h"
#include "infra/ini_file.h"
#include "infra/syslog.h"
#include "plate_analysis/gui/plate_window.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"

namespace quorix {

TQuorixBrowser::TQuorixBrowser(TIniFile* settings, THistory* history, TPlateWindowFactory factory,
                               QWidget* parent)
    : QMainWindow(parent), settings_(settings), history_(history), factory_(std::move(factory)) {
  setObjectName("QuorixBrowser");
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("BrowserSplitter");
  proliferationPanel_ = new QWidget(splitter);
  proliferationPanel_->setObjectName("ProliferationPanel");
  proliferationPanel_->setLayout(new QVBoxLayout);
  proliferationPanel_->layout()->setContentsMargins(0, 0, 0, 0);
  proliferationPanel_->hide();
  container_ = new TContainer(splitter);
  splitter->addWidget(proliferationPanel_);
  splitter->addWidget(container_);
  splitter->setStretchFactor(1, 1);
  setCentralWidget(splitter);

  setWindowTitle(QApplication::applicationDisplayName() + " " + kVersionText + " x64");
  container_->OnAddTab = [this] { return NewTabWindow(); };
  container_->OnDeleteTab = [this](QWidget* form) { return AskDeleteTab(form); };
  connect(container_, &TContainer::CurrentChanged, this, [this](int32_t) {
    if (TPlateWindow* w = CurrentPlateWindow()) w->setFocus();
  });
  BuildMenu();
  // Without a stored place: most of the screen, never more than its available area (a 1280x720
  // laptop), and more than 1200x800 on a large screen where the grid and the chart use the room.
  QSize start(1200, 800);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize work = screen->availableGeometry().size();
    start = QSize(std::max(std::min(1200, work.width()), work.width() * 9 / 10),
                  std::max(std::min(800, work.height() - 40), (work.height() - 40) * 9 / 10));
  }
  resize(start);
  ReadGeometry();
}

TQuorixBrowser::~TQuorixBrowser() {
  // The plate windows go first: each saves its plate's current project and may still need the
  // shared windows while it does.
  container_->CloseAll();
}

void TQuorixBrowser::BuildMenu() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  QAction* newTab = file->addAction(tr("New Tab"), this, [this] { container_->AddTab(); });
  newTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  QAction* open = file->addAction(tr("Open Plate..."), this, [this] { OpenFolderDialog(); });
  open->setShortcut(QKeySequence::Open);
  file->addAction(tr("History..."), this, [this] { ShowHistory(); });
  QAction* closeTab = file->addAction(tr("Close Tab"), this, [this] {
    if (container_->CurrentTab() >= 0) container_->CloseTab(container_->CurrentTab());
  });
  closeTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  file->addSeparator();
  QAction* exit = file->addAction(tr("Exit"), this, [this] { close(); });
  exit->setObjectName("Exit");
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  exit->setMenuRole(QAction::QuitRole);

  QMenu* view = menuBar()->addMenu(tr("&View"));
  proliferationAction_ = view->addAction(tr("Proliferation"));
  proliferationAction_->setObjectName("Proliferation");
  proliferationAction_->setCheckable(true);
  proliferationAction_->setVisible(false);
  connect(proliferationAction_, &QAction::toggled, proliferationPanel_, &QWidget::setVisible);
  view->addAction(tr("Error Log"), this, [] {
    if (TErrorBoxWindow* box = ProgramWindows().ErrorBoxWindow) {
      box->show();
      box->raise();
    }
  });

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  QAction* manual = help->addAction(tr("User Manual"), this, [this] { ShowManual(this); });
  manual->setObjectName("UserManual");
  manual->setShortcut(QKeySequence::HelpContents);
  // "?" and "EditHelp" for the context help of every window.
  menuBar()->setCornerWidget(new THelpSwitchBoxes(menuBar()), Qt::TopRightCorner);

  auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
  connect(next, &QShortcut::activated, this, [this] { CycleTab(1); });
  auto* prev = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
  connect(prev, &QShortcut::activated, this, [this] { CycleTab(-1); });
  auto* prev2 = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
  connect(prev2, &QShortcut::activated, this, [this] { CycleTab(-1); });
}

void TQuorixBrowser::CycleTab(int step) {
  const int32_t n = container_->Count();
  if (n == 0) return;
  container_->ActivateTab(((container_->CurrentTab() + step) % n + n) % n);
}

QWidget* TQuorixBrowser::NewTabWindow() {
  if (!factory_) return nullptr;
  TPlateWindow* w = factory_(settings_);
  if (!w) return nullptr;
  w->setWindowTitle(tr("New Plate"));
  connect(w, &TPlateWindow::PlateLoaded, this, [this, w](const QString& caption) {
    container_->SetTabCaption(w, caption);
    TSyslog::Instance().Log("Plate " + caption.toStdString() + " opened from " +
                            w->RequestedFolder().string());
  });
  connect(w, &TPlateWindow::WorkFinished, this, [this, w] {
    // The end of an open: the folder goes into the history, the browser hears of it.
    if (!w->property("opening").toBool()) return;
    w->setProperty("opening", false);
    const bool ok = w->HasPlate();
    if (ok && history_) {
      try {
        history_->AddFile(w->PlateFolder().string());
      } catch (const std::exception& e) {
        ReportError(std::string("History: ") + e.what());
      }
    }
    emit PlateOpened(w, ok);
  });
  connect(w, &TPlateWindow::PlateFailed, this, [this, w](const QString& folder, const QString& reason) {
    const auto it = std::find(restoring_.begin(), restoring_.end(), w);
    const std::string text =
        "Cannot open the plate folder " + folder.toStdString() + ": " + reason.toStdString();
    if (it != restoring_.end()) {
      // A tab restored from the last run that no longer loads: said once, the tab goes.
      restoring_.erase(it);
      ReportError(text);
      const int32_t index = container_->IndexOfForm(w);
      QMetaObject::invokeMethod(
          this,
          [this, index] {
            container_->CloseTab(index, false);
            if (container_->Count() == 0) container_->AddTab();
          },
          Qt::QueuedConnection);
      return;
    }
    ShowMessage(text);
  });
  connect(w, &TPlateWindow::WellSelected, this,
          [this, w](int col, int row) { emit WellSelected(w, col, row); });
  return w;
}

bool TQuorixBrowser::AskDeleteTab(QWidget* form) {
  auto* w = qobject_cast<TPlateWindow*>(form);
  if (!w || (!w->HasPlate() && !w->IsBusy())) return true;
  const int32_t index = container_->IndexOfForm(form);
  const TTab* tab = index >= 0 ? container_->Tab(index) : nullptr;
  const QString caption = tab ? tab->Caption() : QString();
  return AskYesNo("Close the tab \"" + caption.toStdString() + "\"? Are You Sure?", true, this);
}

void TQuorixBrowser::AllWindowsCreated(bool shiftHeld) {
  if (!shiftHeld && settings_) {
    for (const auto& folder : StoredOpenPlates(*settings_)) {
      std::error_code ec;
      if (!std::filesystem::is_directory(folder, ec)) {
        TSyslog::Instance().Log("Plate folder of the last session not found: " + folder);
        continue;
      }
      if (TPlateWindow* w = OpenInTab(folder, true)) restoring_.push_back(w);
    }
  }
  if (container_->Count() == 0) container_->AddTab();
}

TPlateWindow* TQuorixBrowser::OpenInTab(const std::filesystem::path& folder, bool silent) {
  TPlateWindow* w = CurrentPlateWindow();
  if (!w || w->HasPlate() || w->IsBusy()) {
    if (!container_->AddTab()) return nullptr;
    w = CurrentPlateWindow();
  }
  if (!w) return nullptr;
  container_->SetTabCaption(
      w, QString::fromStdString(folder.filename().empty() ? folder.parent_path().filename().string()
                                                          : folder.filename().string()));
  w->setProperty("opening", true);
  w->OpenPlateFolder(folder, silent);
  return w;
}

int32_t TQuorixBrowser::TabCount() const { return container_->Count(); }

TPlateWindow* TQuorixBrowser::PlateWindow(int32_t index) const {
  return qobject_cast<TPlateWindow*>(container_->Form(index));
}

TPlateWindow* TQuorixBrowser::CurrentPlateWindow() const { return PlateWindow(container_->CurrentTab()); }

bool TQuorixBrowser::AllIdle() const {
  for (int32_t i = 0; i < container_->Count(); ++i)
    if (TPlateWindow* w = PlateWindow(i); w && w->IsBusy()) return false;
  return true;
}

std::vector<std::string> TQuorixBrowser::TabFolders() const {
  std::vector<std::string> out;
  for (int32_t i = 0; i < container_->Count(); ++i) {
    TPlateWindow* w = PlateWindow(i);
    // A tab still loading at exit counts with the folder it is opening.
    out.push_back(!w              ? std::string()
                  : w->HasPlate() ? w->PlateFolder().string()
                                  : w->OpeningFolder().string());
  }
  return out;
}

void TQuorixBrowser::SaveOpenPlates() {
  if (!settings_) return;
  try {
    quorix::SaveOpenPlates(*settings_, TabFolders());
  } catch (const std::exception& e) {
    ReportError(std::string("Cannot store the open plates: ") + e.what());
  }
}

void TQuorixBrowser::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  closing_ = true;
  if (saveStateOnClose_) {
    SaveOpenPlates();
    WriteGeometry();
  }
  container_->CloseAll();
  e->accept();
}

void TQuorixBrowser::ReadGeometry() {
  if (!settings_) return;
  TBrowserGeometry current;
  current.State = isMaximized() ? bwsMaximized : isMinimized() ? bwsMinimized : bwsNormal;
  current.Rect = {geometry().x(), geometry().y(), geometry().width(), geometry().height()};
  const TBrowserGeometry g = ReadBrowserGeometry(*settings_, current);
  if (g.State == bwsMaximized) {
    setWindowState(Qt::WindowMaximized);
    return;
  }
  if (g.State == bwsMinimized) {
    setWindowState(Qt::WindowMinimized);
    return;
  }
  std::vector<TWindowRect> screens;
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect r = s->availableGeometry();
    screens.push_back({r.x(), r.y(), r.width(), r.height()});
  }
  if (RectOnSomeScreen(g.Rect, screens)) setGeometry(g.Rect.Left, g.Rect.Top, g.Rect.Width, g.Rect.Height);
}

void TQuorixBrowser::WriteGeometry() {
  if (!settings_) return;
  TBrowserGeometry g;
  g.State = isMaximized() ? bwsMaximized : isMinimized() ? bwsMinimized : bwsNormal;
  // The normal rectangle even while maximised, so that restoring the state keeps it.
  const QRect r = g.State == bwsNormal ? geometry() : normalGeometry();
  g.Rect = {r.x(), r.y(), r.width(), r.height()};
  try {
    WriteBrowserGeometry(*settings_, g);
  } catch (const std::exception& e) {
    ReportError(std::string("Cannot store the window's place: ") + e.what());
  }
}

void TQuorixBrowser::ShowHistory() {
  THistoryWindow* hw = ProgramWindows().HistoryWindow;
  if (!hw || !hw->Execute()) return;
  THistory& h = hw->History();
  if (!h.DataFile.empty()) OpenInTab(h.DataFile, false);
  if (!h.Project.empty()) {
    TPlateWindow* w = CurrentPlateWindow();
    if (!w || w->IsBusy()) return;
    const std::filesystem::path file = h.Project;
    w->RunCoreWork("Loading the Project...", [file](TVare& v, TProgress&) { v.LoadProject(file); });
  }
}

void TQuorixBrowser::OpenFolderDialog() {
  // What the plate window's "Open" button does: the "Open Plate" dialog, in the current tab when
  // it is empty, else in a new one.
  TPlateWindow* w = CurrentPlateWindow();
  if (!w || w->HasPlate() || w->IsBusy()) {
    if (!container_->AddTab()) return;
    w = CurrentPlateWindow();
  }
  if (w) w->AskOpenPlate();
}

}  // namespace quorix
