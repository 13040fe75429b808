#include "desktop_app.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <system_error>

#include "browser/gui/program_windows_setup.h"
#include "plate_analysis/gui/program_windows.h"
#include "browser/gui/quorix_browser.h"
#include "help/gui/context_help_hooks.h"
#include "help/gui/help_window.h"
#include "infra/app_paths.h"
#include "infra/atomic_file.h"
#include "infra/error_box.h"
#include "infra/error_list.h"
#include "infra/gui/error_box_window.h"
#include "infra/gui/message_face.h"
#include "infra/gui/ui_stall_monitor.h"
#include "infra/gui/ui_thread.h"
#include "infra/gui/window_placement.h"
#include "infra/gui/work_queue.h"
#include "infra/history.h"
#include "infra/ini_file.h"
#include "infra/syslog.h"
#include "plate_analysis/gui/vare_window.h"
#include "proliferation/gui/proliferation_form.h"

namespace quorix {

namespace {

// Figures of --timings, printed to stderr as they arrive.
class TTimings : public QObject {
 public:
  TTimings(QWidget* window, const QElapsedTimer& start) : start_(start), monitor_(this) {
    window->installEventFilter(this);
  }
  void Opening(TPlateWindow* w, const QString& folder) {
    opening_[w] = {folder, start_.nsecsElapsed()};
    monitor_.Reset();
  }
  void Opened(TPlateWindow* w, bool ok) {
    const auto it = opening_.find(w);
    if (it == opening_.end()) return;
    std::fprintf(stderr, "timing: %s %s in %.0f ms; longest UI block meanwhile %.1f ms\n",
                 it->second.first.toLocal8Bit().constData(), ok ? "opened" : "failed",
                 (start_.nsecsElapsed() - it->second.second) / 1e6, monitor_.LongestStallMs());
    opening_.erase(it);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      std::fprintf(stderr, "timing: first painted window %.1f ms after start\n", start_.nsecsElapsed() / 1e6);
      monitor_.Start();
    }
    return false;
  }

 private:
  QElapsedTimer start_;
  TUiStallMonitor monitor_;
  bool painted_ = false;
  std::map<TPlateWindow*, std::pair<QString, qint64>> opening_;
};

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec1, ec2;
  const auto ca = std::filesystem::weakly_canonical(a, ec1), cb = std::filesystem::weakly_canonical(b, ec2);
  return !ec1 && !ec2 ? ca == cb : a == b;
}

int WriteWindowPicture(TQuorixBrowser& browser, const TDesktopOptions& o) {
  QWidget* shown = &browser;
  if (o.Page.compare("Help", Qt::CaseInsensitive) == 0) {
    // The help window on the manual's front page, as the user sees it without a browser engine
    // (the web view cannot draw into a picture offscreen).
    SetManualWebViewEnabled(false);
    ShowManual(&browser);
    shown = ShownManualWindow();
    if (!shown) {
      std::fprintf(stderr, "quorix: the help window did not open (is the manual built?)\n");
      return 1;
    }
    shown->resize(o.Size);
  } else if (!o.Page.isEmpty()) {
    TPlateWindow* w = browser.CurrentPlateWindow();
    if (!w || !w->ShowPage(o.Page)) {
      const QStringList pages = w ? w->PageCaptions() : QStringList();
      std::fprintf(stderr, "quorix: no page \"%s\"; the pages are: %s\n", o.Page.toLocal8Bit().constData(),
                   pages.join(", ").toLocal8Bit().constData());
      return 1;
    }
  }
  // Let the layouts settle and everything repaint once.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QPixmap picture = shown->grab();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (picture.isNull() || !picture.save(&buffer, "PNG")) {
    std::fprintf(stderr, "quorix: the window could not be drawn into a picture\n");
    return 1;
  }
  try {
    WriteFileAtomic(o.Screenshot.toStdString(), std::string_view(bytes.constData(), size_t(bytes.size())));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorix: cannot write %s: %s\n", o.Screenshot.toLocal8Bit().constData(), e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int RunDesktop(const TDesktopOptions& o) {
  QElapsedTimer start = o.Started;
  if (!start.isValid()) start.start();
  const bool picture = !o.Screenshot.isEmpty();
  // A picture starts from a fresh per-user folder, so the user's settings neither shape it nor
  // change.
  std::unique_ptr<QTemporaryDir> scratchHome;
  if (picture && !std::getenv("QUORIX_HOME")) {
    scratchHome = std::make_unique<QTemporaryDir>();
    if (!scratchHome->isValid()) {
      std::fprintf(stderr, "quorix: cannot make a temporary per-user folder\n");
      return 1;
    }
    setenv("QUORIX_HOME", scratchHome->path().toLocal8Bit().constData(), 1);
  }
  SetUnattended(picture);
  InstallMessageFace();
  InstallWindowPlacement();

  TSyslog& log = TSyslog::Instance();
  log.SetWakeUp([] { PostToUiThread([] { TSyslog::Instance().ProcessPending(); }); });
  TIniFile* settings = OpenProgramSettings();
  if (!settings)
    ReportError("The settings file " + SettingsFile().string() +
                " cannot be used; options are kept for this run only");
  TErrorBox errorBox(settings, log);
  THistory history(settings);
  TWorkQueue queue;
  if (picture) queue.SetProgressDelay(-1);

  // A picture leaves the plate folders and the settings as they were: its windows write nothing.
  TQuorixBrowser browser(settings, &history, [picture](TIniFile* s) -> TPlateWindow* {
    return new TVareWindow(picture ? nullptr : s);
  });
  auto* proliferation = new TProliferationForm(browser);  // owned by the browser's panel
  proliferation->SetReportTimings(o.Timings);
  if (o.Proliferation) {
    browser.ProliferationAction()->setVisible(true);
    browser.ProliferationAction()->setChecked(true);
  }
  CreateProgramWindows(browser, history, errorBox);
  if (picture) {
    ProgramWindows().ErrorBoxWindow->SetShowOnLines(false);
    browser.SetSaveStateOnClose(false);
    browser.resize(o.Size);
  }
  std::unique_ptr<TTimings> timings;
  if (o.Timings) timings = std::make_unique<TTimings>(&browser, start);

  std::vector<QString> failed;
  QObject::connect(&browser, &TQuorixBrowser::PlateOpened, [&](TPlateWindow* w, bool ok) {
    if (timings) timings->Opened(w, ok);
    if (!ok) failed.push_back(QString::fromStdString(w->RequestedFolder().string()));
  });
  // The context help of the browser's controls (each plate window attaches its own).
  AttachContextHelp(&browser);
  browser.show();
  const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
  browser.AllWindowsCreated(shift || picture);
  for (const QString& f : o.Folders) {
    const std::filesystem::path folder = f.toStdString();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      const std::string text = "Not a folder: " + folder.string();
      if (picture) {
        std::fprintf(stderr, "quorix: %s\n", text.c_str());
        return 1;
      }
      ShowMessage(text);
      continue;
    }
    bool open = false;
    for (const auto& t : browser.TabFolders()) open = open || (!t.empty() && SameFolder(t, folder));
    if (open) continue;
    TPlateWindow* w = browser.OpenInTab(folder, true);
    if (w && timings) timings->Opening(w, f);
  }
  if (!picture) return QApplication::exec();

  while (!(queue.IsIdle() && browser.AllIdle())) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QApplication::processEvents();
  if (!failed.empty()) {
    for (const QString& f : failed)
      std::fprintf(stderr, "quorix: the plate folder %s could not be opened\n", f.toLocal8Bit().constData());
    return 1;
  }
  const int status = WriteWindowPicture(browser, o);
  browser.close();
  return status;
}

}  // namespace quorix
