#include "main/gui/program_windows.h"

#include "infra/gui/error_box_window.h"
#include "main/gui/add_marker_dialog.h"
#include "main/gui/quorix_browser.h"
#include "report/gui/history_window.h"

namespace quorix {

TProgramWindows& ProgramWindows() {
  static TProgramWindows windows;
  return windows;
}

void CreateProgramWindows(TQuorixBrowser& browser, THistory& history, TErrorBox& errorBox) {
  TProgramWindows& w = ProgramWindows();
  w.Browser = &browser;
  w.HistoryWindow = new THistoryWindow(history, &browser);
  w.ErrorBoxWindow = new TErrorBoxWindow(errorBox, &browser);
  w.AddMarker = new TAddMarker(&browser);
  QObject::connect(&browser, &QObject::destroyed, [] { ProgramWindows() = TProgramWindows{}; });
}

}  // namespace quorix
