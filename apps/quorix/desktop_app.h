#pragma once
// The desktop program: its command line, its windows made in their order, and the unattended
// picture mode (--screenshot) that opens plate folders, waits until every tab is idle and writes
// the window as a PNG file.

#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QStringList>

namespace quorix {

struct TDesktopOptions {
  QStringList Folders;    // plate folders to open, one tab each
  QString Screenshot;     // --screenshot FILE
  QSize Size{1280, 800};  // --size WxH
  QString Page;           // --page NAME
  bool Timings = false;   // --timings: start, open and UI-block figures on stderr
  QElapsedTimer Started;  // started first thing in main
  // --proliferation: the menu entry "Proliferation" and its panel shown
  bool Proliferation = false;
};

// Runs the program with a QApplication that exists; returns the exit status.
int RunDesktop(const TDesktopOptions& options);

}  // namespace quorix
