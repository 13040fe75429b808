#pragma once
// The user manual's window: a web view with "<", ">", "Contents" and "Open in Browser", showing the
// manual served on loopback (help/manual_server.h). Without Qt WebEngine, when the web view cannot
// be used (as root with Chromium's sandbox on, QUORIX_NO_WEBENGINE set) or when it fails, the same
// pages show in a help window without a browser engine (TTextHelpWindow: a text browser over the
// built HTML, read from disk); when even that cannot read the front page, a dialog shows the
// address to copy. Help never ends in a line on stderr only.
//
// The desktop program calls ShowManual(parent) from its "Help" button and menu entry, and
// PrepareManualWindow() in main() before it creates the QApplication.

#include <QDialog>
#include <QString>
#include <QTextBrowser>
#include <QWidget>
#include <filesystem>

class QLineEdit;
class QListWidget;
class QPushButton;

#ifdef QUORIX_HAVE_WEBENGINE
class QWebEngineView;
#endif

namespace quorix {

// Before the QApplication exists: the web view shares OpenGL contexts with the widgets.
void PrepareManualWindow();

// "Help": OpenManual("Quorix", "Quorix User Manual"); a new help window opens on the screen of
// `parent`.
void ShowManual(QWidget* parent = nullptr);
// Finds the manual (a message names the install folder when there is none) and opens it.
void OpenManual(const QString& product, const QString& title);
// Opens the front page of the manual in `folder`: served when the server starts, else the file
// address; in the help window when it can be used, else in the default browser.
void OpenManualFolder(const std::filesystem::path& folder, const QString& title);

// True when the web view was built in, is switched on and has not failed during this run.
bool ManualBrowserAvailable();
// Switches the web view off (tests, the picture of the help window) or on again; the environment
// variable QUORIX_NO_WEBENGINE (any value but "0") switches it off too.
void SetManualWebViewEnabled(bool on);
// Shows `url` in the help window; false (and the default browser should be used) when the web view
// is not available or failed. A new title makes `url` the window's front page.
bool ShowManualWindow(const QString& url, const QString& title);
// Passes `url` to the desktop's default handler; when there is none, the address dialog shows it.
void OpenUrlExternally(const QString& url);

// The manual's pages without a browser engine: "<", ">", "Contents", "Open in Browser", the list of
// chapters and a text browser over the built HTML files of the manual folder (each page's main
// part; the site's menus and scripts are left out).
class TTextHelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TTextHelpWindow(QWidget* owner = nullptr);

  // Shows the front page (index.html) of `folder`; false when it cannot be read.
  bool OpenFolder(const std::filesystem::path& folder);
  const std::filesystem::path& Folder() const { return folder_; }
  // The title of the page shown (its first heading, else its file name).
  QString PageTitle() const;

  QPushButton* BackBtn;
  QPushButton* FwdBtn;
  QPushButton* HomeBtn;
  QPushButton* ExtBtn;
  QListWidget* Chapters;
  QTextBrowser* Browser;

 private:
  void UpdateButtons();
  std::filesystem::path folder_;
};

// The program-wide text help window, or nullptr before it was first needed.
TTextHelpWindow* TextManualWindow();
// The window that shows the manual now (web view or text), or nullptr.
QWidget* ShownManualWindow();

// "The manual cannot be shown here": the address in a selected field, "Copy" and "Close". Not
// modal; it deletes itself when closed.
class TAddressDialog : public QDialog {
  Q_OBJECT

 public:
  TAddressDialog(const QString& url, QWidget* parent = nullptr);
  QLineEdit* Address;
  QPushButton* CopyBtn;
};
// Shows the address dialog over `parent` (or the active window) and returns it.
TAddressDialog* ShowAddressDialog(const QString& url, QWidget* parent = nullptr);

// The main part of a page of the built manual (MkDocs): the "role=main" block, without the site's
// menus, search box and scripts; the whole page when it has no such block.
QString ManualPageBody(const QString& html);

#ifdef QUORIX_HAVE_WEBENGINE
class THelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit THelpWindow(QWidget* owner = nullptr);

  // The first address becomes the front page ("Contents").
  void NavigateTo(const QString& url);
  const QString& Home() const { return FHome; }
  void ResetHome() { FHome.clear(); }

  QPushButton* BackBtn;
  QPushButton* FwdBtn;
  QPushButton* HomeBtn;
  QPushButton* ExtBtn;
  QWebEngineView* Browser;

 signals:
  void PageLoaded(bool ok);
  // The web view's page process died: the manual goes to the default browser instead.
  void Failed(const QString& url);

 private:
  void UpdateButtons();
  QString FHome;
};

// The program-wide window, or nullptr before the first "Help".
THelpWindow* ManualWindow();
#endif

}  // namespace quorix
