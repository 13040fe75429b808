#include "main/gui/program_windows.h"

#include <QColorDialog>

#include "chart/gui/chart_editor.h"
#include "gates/gui/band_gate_dialog.h"
#include "infra/gui/error_box_window.h"
#include "infra/gui/modal_dialog.h"
#include "main/gui/add_marker_dialog.h"
#include "main/gui/quorix_browser.h"
#include "main/gui/vare_window.h"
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
  auto* colors = new QColorDialog(&browser);
  colors->setObjectName("ColorDialog");
  SetColorDialog(colors);
  w.ColorDialog = colors;
  w.ChartEditor = new TChartEditor(&browser);
  TVareWindow::ChartEditorHook() = [](TVareWindow& window, TVPChartWidget& chart) { window.EditChart(chart); };
  w.ErrorBoxWindow = new TErrorBoxWindow(errorBox, &browser);
  w.BandGateDialog = new TBandGateDialog(&browser);
  w.WellTypePopup = new TGrid1Popup(&browser);
  w.AddMarker = new TAddMarker(&browser);
  auto* open = new TMultiOpenDialogWindow(&browser);
  open->RecentFolders = [&history] { return history.Files(); };
  w.OpenDialog = open;
  QObject::connect(&browser, &QObject::destroyed, [] {
    ProgramWindows() = TProgramWindows{};
    TVareWindow::ChartEditorHook() = nullptr;
  });
}

}  // namespace quorix
