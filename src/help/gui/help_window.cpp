/*
 * Opens the user manual through a chain of fallbacks: the web view window THelpWindow when it is
 * built in and usable, then the text window TTextHelpWindow reading the HTML files of the manual
 * folder, then a non-modal dialog with the address to copy. Each help window is one program-wide
 * instance held in a file-level pointer, created on first use and deleted by a Qt post routine at
 * shutdown. A crash of the web view's page process sets gWindowFailed, and from then on every
 * request skips the web view. OpenManual finds the folder, OpenManualFolder picks the window, and
 * ShowManual moves a newly created window near its caller.
 */
#include "help/gui/help_window.h"

#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

#include "help/manual_folder.h"
#include "help/manual_server.h"
#include "infra/error_list.h"

#ifdef QUORIX_HAVE_WEBENGINE
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

namespace quorix {

namespace {

bool gWindowFailed = false;  // lasts for the run: every later "Help" goes to the text window
bool gWebViewOff = false;    // SetManualWebViewEnabled(false)
// Created by ShowTextManualWindow and deleted by the post routine it registers.
TTextHelpWindow* gTextWindow = nullptr;

// The variable counts only when it is non-empty and not exactly "0", so QUORIX_NO_WEBENGINE=0
// leaves the web view on.
bool WebViewSwitchedOff() {
  const char* off = std::getenv("QUORIX_NO_WEBENGINE");
  return gWebViewOff || (off && *off && std::strcmp(off, "0") != 0);
}

// A new help window takes most of the available area of the screen of `near` (else the primary
// screen) and sits in its centre.
void PlaceHelpWindow(QWidget* window, const QWidget* near) {
  const QScreen* screen = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
  // When no screen is known at all, a fixed 1296 by 890 area at the origin is used.
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1296, 890);
  // The size is capped at 1280x850 and kept 16 and 40 pixels smaller than the work area: a
  // 1920x1040 area gives 1280x850, a 1024x728 area gives 1008x688.
  window->resize(std::min(work.width() - 16, 1280), std::min(work.height() - 40, 850));
  // Moving by the difference of the two centres puts the window's centre on the work area's
  // centre.
  window->move(work.center() - window->rect().center());
}

// The text browser reads the pages from disk and keeps only their main part.
class TManualTextBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override {
    // Only local HTML pages are cut down to their main part; images, style sheets and non-local
    // names go to the base loader. An unreadable page yields an empty QVariant.
    if (type == QTextDocument::HtmlResource && name.isLocalFile()) {
      QFile f(name.toLocalFile());
      if (!f.open(QIODevice::ReadOnly)) return {};
      return ManualPageBody(QString::fromUtf8(f.readAll()));
    }
    return QTextBrowser::loadResource(type, name);
  }
};

// Adds a named button whose tooltip and accessible name are both `hint` to the end of the bar's
// layout; the bar must already have a layout.
QPushButton* BarButton(QWidget* bar, const char* name, const QString& text, const QString& hint) {
  auto* b = new QPushButton(text, bar);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setAccessibleName(hint);
  bar->layout()->addWidget(b);
  return b;
}

#ifdef QUORIX_HAVE_WEBENGINE
THelpWindow* gWindow = nullptr;

// Chromium refuses to run as root with its sandbox and ends the whole program, so as root the web
// view is used only when the user switched the sandbox off himself.
bool SandboxAllowsWebView() {
  // A non-root effective user may always use the web view; as root one opt-out is needed:
  // QTWEBENGINE_DISABLE_SANDBOX set to anything but "0", "--no-sandbox" inside
  // QTWEBENGINE_CHROMIUM_FLAGS, or --no-sandbox among the program's arguments.
  if (geteuid() != 0) return true;
  const char* off = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
  if (off && *off && std::strcmp(off, "0") != 0) return true;
  const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags && std::strstr(flags, "--no-sandbox")) return true;
  return QCoreApplication::arguments().contains("--no-sandbox");
}

// Unlike BarButton, this places the button by hand at `x` with `width`, 5 pixels down and 26 high,
// for a bar without a layout.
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

void OpenUrlExternally(const QString& url) {
  if (!QDesktopServices::openUrl(QUrl(url))) ShowAddressDialog(url, QApplication::activeWindow());
}

void SetManualWebViewEnabled(bool on) { gWebViewOff = !on; }

// --- The manual without a browser engine ------------------------------------------------------

QString ManualPageBody(const QString& html) {
  // The main part starts right after the first div tag carrying role="main" and ends at the first
  // "<footer" after it, or at the end of the page; without such a div the whole page is kept.
  static const QRegularExpression mainStart(R"(<div[^>]*role="main"[^>]*>)");
  const QRegularExpressionMatch m = mainStart.match(html);
  QString body = html;
  if (m.hasMatch()) {
    const qsizetype from = m.capturedEnd();
    qsizetype to = html.indexOf("<footer", from);
    if (to < 0) to = html.size();
    body = html.mid(from, to - from);
  }
  static const QRegularExpression scripts(R"(<script\b.*?</script>)",
                                          QRegularExpression::DotMatchesEverythingOption);
  // The non-greedy pattern removes each script element on its own, across line breaks because of
  // DotMatchesEverythingOption.
  body.remove(scripts);
  // Wrapped in a fresh html and body so the browser gets a whole document; when the main part was
  // cut out, the page's head and its title are gone, which is why PageTitle falls back to the
  // first heading.
  return "<html><body>" + body + "</body></html>";
}

TTextHelpWindow::TTextHelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("TextHelpWindow");
  auto* bar = new QWidget(this);
  bar->setObjectName("Bar");
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(6, 4, 6, 4);
  BackBtn = BarButton(bar, "BackBtn", "<", "Back");
  FwdBtn = BarButton(bar, "FwdBtn", ">", "Forward");
  HomeBtn = BarButton(bar, "HomeBtn", "Contents", "The front page of the manual");
  ExtBtn = BarButton(bar, "ExtBtn", "Open in Browser", "Open this page in the default web browser");
  // The platform's Back and Forward keys also press the buttons.
  BackBtn->setShortcut(QKeySequence::Back);
  FwdBtn->setShortcut(QKeySequence::Forward);
  barLayout->addStretch(1);
  auto* split = new QSplitter(Qt::Horizontal, this);
  Chapters = new QListWidget(split);
  Chapters->setObjectName("Chapters");
  Chapters->setAccessibleName("Chapters of the manual");
  Browser = new TManualTextBrowser(split);
  Browser->setObjectName("Browser");
  // Links inside the manual load in this browser; links to other schemes are handed by
  // QTextBrowser to the desktop's handler.
  Browser->setOpenLinks(true);
  Browser->setOpenExternalLinks(true);
  split->addWidget(Chapters);
  split->addWidget(Browser);
  split->setStretchFactor(1, 1);
  // The chapter list starts 220 pixels wide, and stretch factor 1 gives any extra width to the
  // page.
  split->setSizes({220, 900});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(split, 1);
  // Placed once here; ShowTextManualWindow and ShowManual may place it again near another window.
  PlaceHelpWindow(this, owner);

  connect(BackBtn, &QPushButton::clicked, Browser, &QTextBrowser::backward);
  connect(FwdBtn, &QPushButton::clicked, Browser, &QTextBrowser::forward);
  connect(HomeBtn, &QPushButton::clicked, this, [this] {
    // "Contents" does nothing until a folder has been opened.
    if (!folder_.empty()) Browser->setSource(QUrl::fromLocalFile(QString::fromStdString((folder_ / "index.html").string())));
  });
  connect(ExtBtn, &QPushButton::clicked, this, [this] {
    const QUrl page = Browser->source();
    OpenUrlExternally(page.isEmpty() ? QString() : page.toString());
  });
  // Activation (Enter or double-click) and a single click both load the file URL kept in the
  // item's UserRole.
  connect(Chapters, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) {
    Browser->setSource(it->data(Qt::UserRole).toUrl());
  });
  connect(Chapters, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
    Browser->setSource(it->data(Qt::UserRole).toUrl());
  });
  // Any change of page or history refreshes the arrows and the highlighted chapter.
  connect(Browser, &QTextBrowser::sourceChanged, this, [this] { UpdateButtons(); });
  connect(Browser, &QTextBrowser::historyChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

bool TTextHelpWindow::OpenFolder(const std::filesystem::path& folder) {
  const std::filesystem::path front = folder / "index.html";
  QFile f(QString::fromStdString(front.string()));
  // When the front page cannot be read, nothing changes: folder_, the chapter list and the page
  // shown stay as they were.
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QString html = QString::fromUtf8(f.readAll());
  folder_ = folder;
  // The chapters as the site's menu lists them.
  Chapters->clear();
  // Matches menu links to local .html files (no '#' or ':' in the address) whose class is nav-link
  // or dropdown-item; a file linked more than once is listed once, under the text of its first
  // link.
  static const QRegularExpression link(R"re(<a href="([^"#:]+\.html)" class="(?:nav-link|dropdown-item)">([^<]+)</a>)re");
  QStringList seen;
  for (auto it = link.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (seen.contains(m.captured(1))) continue;
    seen << m.captured(1);
    auto* item = new QListWidgetItem(m.captured(2).trimmed(), Chapters);
    // The item keeps the page's absolute file URL, built from the folder and the relative href.
    item->setData(Qt::UserRole, QUrl::fromLocalFile(QString::fromStdString((folder / m.captured(1).toStdString()).string())));
  }
  // History is cleared so "<" cannot go back into a page of the previously opened folder.
  Browser->clearHistory();
  Browser->setSource(QUrl::fromLocalFile(QString::fromStdString(front.string())));
  UpdateButtons();
  return true;
}

QString TTextHelpWindow::PageTitle() const {
  // A page cut down by ManualPageBody has no head, so documentTitle is empty and the first block
  // with a heading level gives the title; the source's file name is the last resort.
  const QString title = Browser->documentTitle();
  if (!title.isEmpty()) return title;
  QTextDocument* doc = Browser->document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    if (b.blockFormat().headingLevel() > 0) return b.text();
  return QString::fromStdString(std::filesystem::path(Browser->source().toLocalFile().toStdString()).filename().string());
}

void TTextHelpWindow::UpdateButtons() {
  BackBtn->setEnabled(Browser->isBackwardAvailable());
  FwdBtn->setEnabled(Browser->isForwardAvailable());
  // Chapters are matched on file name alone; when several match, the last one ends up selected.
  const QString shown = Browser->source().fileName();
  for (int i = 0; i < Chapters->count(); ++i)
    if (Chapters->item(i)->data(Qt::UserRole).toUrl().fileName() == shown) {
      // The blocker keeps setCurrentRow from emitting the list's selection signals while the
      // highlight follows the page.
      const QSignalBlocker block(Chapters);
      Chapters->setCurrentRow(i);
    }
}

TTextHelpWindow* TextManualWindow() { return gTextWindow; }

namespace {

// The text window on the front page of `folder`; false when that page cannot be read.
bool ShowTextManualWindow(const std::filesystem::path& folder, const QString& title) {
  // Created on first use, placed near the active window, and deleted at shutdown by the post
  // routine.
  if (!gTextWindow) {
    gTextWindow = new TTextHelpWindow(nullptr);
    PlaceHelpWindow(gTextWindow, QApplication::activeWindow());
    qAddPostRoutine([] {
      delete gTextWindow;
      gTextWindow = nullptr;
    });
  }
  // A front page that cannot be read returns before the window is shown, so the caller can go on
  // to the address dialog.
  if (!gTextWindow->OpenFolder(folder)) return false;
  gTextWindow->setWindowTitle(title);
  gTextWindow->show();
  gTextWindow->raise();
  gTextWindow->activateWindow();
  return true;
}

}  // namespace

// --- The address to copy ----------------------------------------------------------------------

TAddressDialog::TAddressDialog(const QString& url, QWidget* parent) : QDialog(parent) {
  setObjectName("ManualAddressDialog");
  setWindowTitle("Quorix User Manual");
  // With WA_DeleteOnClose the dialog frees itself when closed, so callers of ShowAddressDialog
  // never delete it.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(
      "The manual cannot be shown in a window here. Open this address in a web browser:", this);
  text->setWordWrap(true);
  Address = new QLineEdit(url, this);
  Address->setObjectName("Address");
  Address->setReadOnly(true);
  Address->setAccessibleName("Address of the manual");
  Address->setMinimumWidth(420);
  // The whole address starts selected so it can be copied from the keyboard at once.
  Address->selectAll();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  CopyBtn = buttons->addButton("Copy", QDialogButtonBox::ActionRole);
  CopyBtn->setObjectName("CopyBtn");
  connect(CopyBtn, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(Address->text()); });
  // "Close" has the reject role; rejecting ends the dialog, which then deletes itself.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(text);
  layout->addWidget(Address);
  layout->addWidget(buttons);
}

TAddressDialog* ShowAddressDialog(const QString& url, QWidget* parent) {
  auto* dialog = new TAddressDialog(url, parent ? parent : QApplication::activeWindow());
  dialog->show();
  dialog->raise();
  return dialog;
}

#ifdef QUORIX_HAVE_WEBENGINE

THelpWindow::THelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("HelpWindow");
  auto* bar = new QWidget(this);
  bar->setObjectName("Bar");
  // The bar has no layout; ToolButton places the four buttons at fixed x positions within its
  // 36-pixel height.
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

  PlaceHelpWindow(this, owner);

  connect(BackBtn, &QPushButton::clicked, Browser, &QWebEngineView::back);
  connect(FwdBtn, &QPushButton::clicked, Browser, &QWebEngineView::forward);
  connect(HomeBtn, &QPushButton::clicked, this, [this] {
    // Reloads FHome, the first address given to NavigateTo since the last ResetHome; empty before
    // any call.
    if (!FHome.isEmpty()) Browser->load(QUrl(FHome));
  });
  connect(ExtBtn, &QPushButton::clicked, this, [this] {
    const QString current = Browser->url().toString();
    // Before any page is loaded, the front page address is passed on instead.
    OpenUrlExternally(current.isEmpty() ? FHome : current);
  });
  connect(Browser, &QWebEngineView::loadFinished, this, [this](bool ok) {
    // The arrows follow every finished load, successful or not.
    UpdateButtons();
    emit PageLoaded(ok);
  });
  connect(Browser->page(), &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            // A normal end of the page process is ignored; a crash or kill emits Failed with the
            // current address, or the home page when there is none, and ShowManualWindow's handler
            // turns that into the text fallback.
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

// Checks the run-wide failure flag, then the switch and environment variable, then the root
// sandbox rule.
bool ManualBrowserAvailable() { return !gWindowFailed && !WebViewSwitchedOff() && SandboxAllowsWebView(); }

bool ShowManualWindow(const QString& url, const QString& title) {
  // A failure earlier in the run or an empty address sends the caller to its fallback.
  if (gWindowFailed || url.isEmpty() || !ManualBrowserAvailable()) return false;
  if (!gWindow) {
    gWindow = new THelpWindow;
    // The window lives for the run and goes before the application object does.
    qAddPostRoutine([] {
      delete gWindow;
      gWindow = nullptr;
    });
    QObject::connect(gWindow, &THelpWindow::Failed, [](const QString& failedUrl) {
      // The flag is set first so no later call reuses the web view; the window is only hidden
      // here, and the post routine still deletes it at shutdown.
      gWindowFailed = true;
      if (gWindow) gWindow->hide();
      // The same pages without the browser engine, else the address to copy.
      const std::filesystem::path folder = FindManualFolder("Quorix");
      // When the folder is missing or its front page cannot be read, the dialog shows the address
      // that failed.
      if (folder.empty() || !ShowTextManualWindow(folder, "Quorix User Manual")) ShowAddressDialog(failedUrl);
    });
  }
  // A different title means a different manual: the home is cleared so this url becomes the new
  // front page in NavigateTo.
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
  (void)WebViewSwitchedOff();
  return false;
}

#endif

void OpenManualFolder(const std::filesystem::path& folder, const QString& title) {
  // Tries in order: the web view on the address ManualAddress gives for the folder, then the text
  // window on the folder, then the dialog with the file URL of its index.html.
  if (ManualBrowserAvailable()) {
    const QString url = QString::fromStdString(ManualAddress(folder));
    if (ShowManualWindow(url, title)) return;
  }
  if (ShowTextManualWindow(folder, title)) return;
  ShowAddressDialog(QUrl::fromLocalFile(QString::fromStdString((folder / "index.html").string())).toString());
}

QWidget* ShownManualWindow() {
#ifdef QUORIX_HAVE_WEBENGINE
  // The web view window wins when both are visible.
  if (gWindow && gWindow->isVisible()) return gWindow;
#endif
  if (gTextWindow && gTextWindow->isVisible()) return gTextWindow;
  return nullptr;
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
  // Notes which windows existed before, so only a window created by this call is moved near
  // `parent`; one that already existed keeps its place.
  const bool existed = gWindow != nullptr;
#endif
  const bool textExisted = gTextWindow != nullptr;
  OpenManual("Quorix", "Quorix User Manual");
  // A new window opens centred on the screen of the window that asked for it.
#ifdef QUORIX_HAVE_WEBENGINE
  if (!existed && gWindow) PlaceHelpWindow(gWindow, parent);
#endif
  if (!textExisted && gTextWindow) PlaceHelpWindow(gTextWindow, parent);
}

}  // namespace quorix
