#include "help/gui/help_window.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

#include "help/manual_server.h"
#include "infra/error_list.h"

#ifdef QUORIX_HAVE_WEBENGINE
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

namespace quorix {

namespace {

bool gWindowFailed = false;  // lasts for the run: every later "Help" goes to the default browser

#ifdef QUORIX_HAVE_WEBENGINE
THelpWindow* gWindow = nullptr;

// Chromium refuses to run as root with its sandbox and ends the whole program, so as root the web
// view is used only when the user switched the sandbox off himself.
bool SandboxAllowsWebView() {
  if (geteuid() != 0) return true;
  const char* off = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
  if (off && *off && std::strcmp(off, "0") != 0) return true;
  const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags && std::strstr(flags, "--no-sandbox")) return true;
  return QCoreApplication::arguments().contains("--no-sandbox");
}

QPushButton* ToolButton(QWidget* bar, const char* name, const QString& text, const QString& hint, int x,
                        int width) {
  auto* b = new QPushButton(text, bar);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setGeometry(x, 5, width, 26);
  return b;
}
#endif

}  // namespace

void PrepareManualWindow() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

void OpenUrlExternally(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }

#ifdef QUORIX_HAVE_WEBENGINE

THelpWindow::THelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("HelpWindow");
  auto* bar = new QWidget(this);
  bar->setObjectName("Bar");
  bar->setFixedHeight(36);
  BackBtn = ToolButton(bar, "BackBtn", "<", "Back", 6, 32);
  FwdBtn = ToolButton(bar, "FwdBtn", ">", "Forward", 42, 32);
  HomeBtn = ToolButton(bar, "HomeBtn", "Contents", "The front page of the manual", 82, 90);
  ExtBtn =
      ToolButton(bar, "ExtBtn", "Open in Browser", "Open this page in the default web browser", 180, 130);
  Browser = new QWebEngineView(this);
  Browser->setObjectName("Browser");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(Browser, 1);

  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1296, 890);
  resize(std::min(work.width() - 16, 1280), std::min(work.height() - 40, 850));
  move(work.center() - rect().center());

  connect(BackBtn, &QPushButton::clicked, Browser, &QWebEngineView::back);
  connect(FwdBtn, &QPushButton::clicked, Browser, &QWebEngineView::forward);
  connect(HomeBtn, &QPushButton::clicked, this, [this] {
    if (!FHome.isEmpty()) Browser->load(QUrl(FHome));
  });
  connect(ExtBtn, &QPushButton::clicked, this, [this] {
    const QString current = Browser->url().toString();
    OpenUrlExternally(current.isEmpty() ? FHome : current);
  });
  connect(Browser, &QWebEngineView::loadFinished, this, [this](bool ok) {
    UpdateButtons();
    emit PageLoaded(ok);
  });
  connect(Browser->page(), &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            if (status == QWebEnginePage::NormalTerminationStatus) return;
            const QString current = Browser->url().toString();
            emit Failed(current.isEmpty() ? FHome : current);
          });
  UpdateButtons();
}

void THelpWindow::NavigateTo(const QString& url) {
  if (FHome.isEmpty()) FHome = url;
  Browser->load(QUrl(url));
}

void THelpWindow::UpdateButtons() {
  BackBtn->setEnabled(Browser->history()->canGoBack());
  FwdBtn->setEnabled(Browser->history()->canGoForward());
}

THelpWindow* ManualWindow() { return gWindow; }

bool ManualBrowserAvailable() { return !gWindowFailed && SandboxAllowsWebView(); }

bool ShowManualWindow(const QString& url, const QString& title) {
  if (gWindowFailed || url.isEmpty() || !ManualBrowserAvailable()) return false;
  if (!gWindow) {
    gWindow = new THelpWindow;
    // The window lives for the run and goes before the application object does.
    qAddPostRoutine([] {
      delete gWindow;
      gWindow = nullptr;
    });
    QObject::connect(gWindow, &THelpWindow::Failed, [](const QString& failedUrl) {
      gWindowFailed = true;
      if (gWindow) gWindow->hide();
      OpenUrlExternally(failedUrl);
    });
  }
  if (gWindow->windowTitle() != title) {
    gWindow->setWindowTitle(title);
    gWindow->ResetHome();
  }
  gWindow->NavigateTo(url);
  gWindow->show();
  gWindow->raise();
  gWindow->activateWindow();
  return true;
}

#else

bool ManualBrowserAvailable() { return false; }

bool ShowManualWindow(const QString&, const QString&) {
  (void)gWindowFailed;
  return false;
}

#endif

void OpenManualFolder(const std::filesystem::path& folder, const QString& title) {
  const QString url = QString::fromStdString(ManualAddress(folder));
  if (!ShowManualWindow(url, title)) OpenUrlExternally(url);
}

void OpenManual(const QString& product, const QString& title) {
  const std::filesystem::path folder = FindManualFolder(product.toStdString());
  if (folder.empty()) {
    ShowMessage(ManualNotFoundMessage(product.toStdString()));
    return;
  }
  OpenManualFolder(folder, title);
}

void ShowManual(QWidget* parent) {
#ifdef QUORIX_HAVE_WEBENGINE
  const bool existed = gWindow != nullptr;
  OpenManual("Quorix", "Quorix User Manual");
  // A new window opens centred on the screen of the window that asked for it.
  if (!existed && gWindow && parent && parent->screen()) {
    const QRect work = parent->screen()->availableGeometry();
    gWindow->move(work.center() - gWindow->rect().center());
  }
#else
  (void)parent;
  OpenManual("Quorix", "Quorix User Manual");
#endif
}

}  // namespace quorix
