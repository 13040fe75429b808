#include "main/gui/program_windows.h"

#include "infra/gui/error_box_window.h"
#include "main/gui/add_marker_dialog.h"
#include "main/gui/quorix_browser.h"
#include "main/gui/well_type_popup.h"
#include "plate/gui/multi_open_dialog_window.h"
#include "report/gui/history_window.h"
#include "report/history.h"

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
  w.WellTypePopup = new TGrid1Popup(&browser);
  w.AddMarker = new TAddMarker(&browser);
  auto* open = new TMultiOpenDialogWindow(&browser);
  open->RecentFolders = [&history] { return history.Files(); };
  w.OpenDialog = open;
  QObject::connect(&browser, &QObject::destroyed, [] { ProgramWindows() = TProgramWindows{}; });
}

}  // namespace quorix
