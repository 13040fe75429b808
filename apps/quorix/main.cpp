// quorix: the desktop program. `quorix [DIR...]` opens each plate folder in a tab of its own;
// `quorix --screenshot FILE [--size WxH] [--page NAME] [DIR...]` writes a picture of the window
// without anyone at the screen. `--proliferation` shows the proliferation view.

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>

#include "desktop_app.h"
#include "help/gui/help_window.h"
#include "infra/error_list.h"
#include "infra/syslog.h"
#include "plate_analysis/vare.h"
#include "quorix_version.h"
#include "report/gui/report_pdf.h"

namespace {

QtMessageHandler gQtMessages = nullptr;

// An exception that leaves an event handler would end the program (Qt passes none through its
// event loop): it is reported in the error box (stderr too) and the program goes on.
class TGuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      Report(e.what());
    } catch (...) {
      Report("unknown error");
    }
    return false;
  }

 private:
  static void Report(const std::string& what) {
    std::fprintf(stderr, "quorix: %s\n", what.c_str());
    quorix::ReportError(what);
  }
};

// --report makes a file and nothing else: the window's options do not go with it.
bool ReportOnlyOptions(const QCommandLineParser& parser,
                       std::initializer_list<QCommandLineOption> windowOnly) {
  for (const auto& option : windowOnly)
    if (parser.isSet(option)) return false;
  return true;
}

bool HasArg(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

int Run(int argc, char** argv, const QElapsedTimer& started);

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  // The log's owner is the UI thread.
  quorix::TSyslog::Instance();
  // Pictures and the help text need no screen: without a display they are drawn offscreen. The
  // window itself needs one, and says so instead of aborting inside the toolkit.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    const bool noWindow = HasArg(argc, argv, "--screenshot") || HasArg(argc, argv, "--report") ||
                          HasArg(argc, argv, "--help") || HasArg(argc, argv, "-h") ||
                          HasArg(argc, argv, "--version") || HasArg(argc, argv, "-v");
    if (!noWindow) {
      std::fprintf(stderr,
                   "quorix: no display to open the window on (DISPLAY is not set); "
                   "quorix --screenshot FILE DIR draws it into a picture without one\n");
      return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // Notes of the toolkit that tell a user nothing: the offscreen platform cannot size windows by
  // hints, and root has no runtime folder.
  gQtMessages =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.startsWith("This plugin does not support propagateSizeHints") ||
            text.startsWith("This plugin does not support raise()") ||
            text.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set"))
          return;
        if (gQtMessages) gQtMessages(type, context, text);
      });

  try {
    return Run(argc, argv, started);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorix: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "quorix: unknown error\n");
  }
  return 1;
}

namespace {

int Run(int argc, char** argv, const QElapsedTimer& started) {
  quorix::PrepareManualWindow();
  TGuardedApplication app(argc, argv);
  QApplication::setApplicationName("quorix");
  QApplication::setApplicationDisplayName("Quorix");
  QApplication::setApplicationVersion(quorix::kVersionLine);  // --version: package version and commit
  QApplication::setWindowIcon(QIcon(":/quorix/quorix.svg"));
  QApplication::setDesktopFileName("quorix");

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Flow-cytometry DNA-content (ploidy) analysis of 96- and 384-well plates.\n"
      "Opens each plate folder given in a tab of its own; without folders it reopens the plates\n"
      "open at the last exit (hold Shift while it starts to begin with one empty tab).");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument("DIR", "plate folders to open", "[DIR...]");
  QCommandLineOption screenshot("screenshot",
                                "open the folders, wait until loading and fitting have ended, write the "
                                "window as a PNG file and exit (0 on success; the reason on stderr "
                                "otherwise). Uses a fresh per-user folder unless QUORIX_HOME is set.",
                                "FILE");
  QCommandLineOption size("size", "window size for --screenshot (default 1280x800)", "WxH");
  QCommandLineOption page("page", "with --screenshot: the page of the active plate window to show", "NAME");
  QCommandLineOption timings("timings",
                             "print to stderr: start to the first painted window, each folder's open to "
                             "an idle window, and the longest time the UI thread was blocked");
  QCommandLineOption proliferation(
      "proliferation",
      "show the \"Proliferation\" entry of the View menu and its panel: one well "
      "followed across the plates of all tabs");
  QCommandLineOption report("report",
                            "write the report of the plate folder DIR's hybrid analysis (or with "
                            "--wells-grid the print of its wells grid) as a PDF file and exit, without "
                            "any window: 0 written, 3 no plate, 4 not written, 5 no hybrid analysis, 6 nothing to print "
                            "(every well empty, or no level could be called)",
                            "FILE.pdf");
  QCommandLineOption wellsGrid("wells-grid", "with --report: the wells grid instead of the hybrid report");
  parser.addOptions({screenshot, size, page, timings, proliferation, report, wellsGrid});
  parser.process(app);

  if (parser.isSet(report)) {
    const QStringList dirs = parser.positionalArguments();
    if (dirs.size() != 1 || !ReportOnlyOptions(parser, {screenshot, size, page, proliferation})) {
      std::fprintf(
          stderr,
          "quorix: --report FILE.pdf [--wells-grid] DIR takes one plate folder and no window options\n");
      return 2;
    }
    std::string error;
    quorix::TReportPdfInfo info;
    int status = quorix::kReportNotWritten;
    try {
      status = quorix::WriteReportPdf(parser.value(report).toStdString(), parser.isSet(wellsGrid),
                                      dirs.front().toStdString(), error, &info);
    } catch (const std::exception& e) {
      error = "cannot write " + parser.value(report).toStdString() + ": " + e.what();
    }
    // The plate is reported without the files it could not load; each is named.
    for (const auto& note : info.Notes) std::fprintf(stderr, "quorix: %s\n", note.c_str());
    if (status != quorix::kReportOk) std::fprintf(stderr, "quorix: %s\n", error.c_str());
    return status;
  }
  if (parser.isSet(wellsGrid)) {
    std::fprintf(stderr, "quorix: --wells-grid goes with --report\n");
    return 2;
  }

  quorix::TDesktopOptions o;
  o.Started = started;
  o.Folders = parser.positionalArguments();
  o.Screenshot = parser.value(screenshot);
  o.Page = parser.value(page);
  o.Timings = parser.isSet(timings);
  o.Proliferation = parser.isSet(proliferation);
  if (parser.isSet(size)) {
    const QStringList wh = parser.value(size).split('x');
    bool okW = false, okH = false;
    const int w = wh.size() == 2 ? wh[0].toInt(&okW) : 0;
    const int h = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
    if (!okW || !okH || w < 200 || h < 150 || w > 10000 || h > 10000) {
      std::fprintf(stderr, "quorix: --size takes WxH, e.g. 1280x800 (200x150 to 10000x10000)\n");
      return 2;
    }
    o.Size = QSize(w, h);
  }
  if ((parser.isSet(page) || parser.isSet(size)) && o.Screenshot.isEmpty()) {
    std::fprintf(stderr, "quorix: --page and --size go with --screenshot\n");
    return 2;
  }
  return quorix::RunDesktop(o);
}

}  // namespace
