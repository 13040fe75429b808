#pragma once
// The user manual's window: a web view with "<", ">", "Contents" and "Open in Browser", showing the
// manual served on loopback (help/manual_server.h). Without Qt WebEngine, or when the web view
// fails, the manual opens in the default web browser; when the server cannot start, from disk.
//
// The desktop program calls ShowManual(parent) from its "Help" button and menu entry, and
// PrepareManualWindow() in main() before it creates the QApplication.

#include <QString>
#include <QWidget>
#include <filesystem>

#ifdef QUORIX_HAVE_WEBENGINE
class QPushButton;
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

// True when the web view was built in and has not failed during this run.
bool ManualBrowserAvailable();
// Shows `url` in the help window; false (and the default browser should be used) when the web view
// is not available or failed. A new title makes `url` the window's front page.
bool ShowManualWindow(const QString& url, const QString& title);
// Passes `url` to the desktop's default handler.
void OpenUrlExternally(const QString& url);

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
