// Times "Help": from the call that opens the manual (server start included) to its front page
// loaded in the help window, and to the first frame that shows it; then the same for a second
// "Help" with the window and its web engine already running. Needs an X display (xvfb-run) and,
// as root, QTWEBENGINE_DISABLE_SANDBOX=1:
//
//   QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s "-screen 0 1600x1000x24"
//       build/release/tools/help-window-timing [--png FILE] [--page PAGE] [MANUAL_FOLDER]
//
// (one command line).
//
// Without MANUAL_FOLDER the built or installed manual is used. --png saves the painted window;
// --page makes the second "Help" open that page ("cli.html") instead of the front page.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "help/gui/help_window.h"
#include "help/manual_server.h"

#ifdef QUORIX_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

using namespace quorix;

namespace {

#ifdef QUORIX_HAVE_WEBENGINE
// True when the web view's area shows more than one colour (the page has been painted).
bool Painted(THelpWindow* w) {
  const QImage image = w->Browser->grab().toImage();
  if (image.isNull()) return false;
  const QRgb first = image.pixel(image.width() / 2, image.height() / 2);
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      if (image.pixel(x, y) != first) return true;
  return false;
}

struct TTiming {
  double loadedMs = -1, paintedMs = -1;
};

// Opens the manual and runs the event loop until the page is loaded and painted (or 60 s pass).
TTiming TimeHelp(const std::filesystem::path& folder, const QString& url) {
  TTiming t;
  QElapsedTimer clock;
  clock.start();
  if (url.isEmpty())
    OpenManualFolder(folder, "Quorix User Manual");
  else
    ShowManualWindow(url, "Quorix User Manual");
  THelpWindow* w = ManualWindow();
  if (!w) return t;
  QEventLoop loop;
  QObject::connect(w, &THelpWindow::PageLoaded, &loop, [&] {
    if (t.loadedMs < 0) t.loadedMs = clock.nsecsElapsed() / 1e6;
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (t.loadedMs >= 0 && Painted(w)) {
      t.paintedMs = clock.nsecsElapsed() / 1e6;
      loop.quit();
    }
    if (clock.elapsed() > 60000) loop.quit();
  });
  poll.start(5);
  loop.exec();
  return t;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  PrepareManualWindow();
  QApplication app(argc, argv);
  std::string png, page = "index.html";
  std::filesystem::path folder;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--png" && i + 1 < argc)
      png = argv[++i];
    else if (a == "--page" && i + 1 < argc)
      page = argv[++i];
    else
      folder = a;
  }
  if (folder.empty()) folder = FindManualFolder("Quorix");
  if (folder.empty()) {
    std::fprintf(stderr, "%s\n", ManualNotFoundMessage("Quorix").c_str());
    return 1;
  }
#ifdef QUORIX_HAVE_WEBENGINE
  const TTiming first = TimeHelp(folder, {});
  std::printf("first Help:  front page loaded after %.0f ms, painted after %.0f ms\n", first.loadedMs,
              first.paintedMs);
  // The second "Help" of a run: server, window and web engine are up; the page is loaded again.
  ManualWindow()->hide();
  const TTiming second = TimeHelp(folder, QString::fromStdString(ManualUrl(page)));
  std::printf("second Help: %s loaded after %.0f ms, painted after %.0f ms\n", page.c_str(), second.loadedMs,
              second.paintedMs);
  if (!png.empty()) {
    // The web view hands over its new frame a little after "loaded"; until then a grab shows the
    // page before. The picture is taken after the timing, so the wait does not count.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const bool saved = ManualWindow()->grab().save(QString::fromStdString(png));
    std::printf("%s %s\n", saved ? "saved" : "could not save", png.c_str());
  }
  return first.paintedMs >= 0 && second.paintedMs >= 0 ? 0 : 1;
#else
  std::fprintf(stderr, "this build has no Qt WebEngine: the manual opens in the default browser\n");
  return 1;
#endif
}
