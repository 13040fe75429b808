#include "browser/gui/program_windows_setup.h"

#include <QColorDialog>

#include "browser/gui/quorix_browser.h"
#include "chart/gui/chart_editor.h"
#include "gates/gui/band_gate_dialog.h"
#include "infra/gui/error_box_window.h"
#include "infra/gui/history_window.h"
#include "infra/gui/modal_dialog.h"
#include "infra/history.h"
#include "plate_analysis/gui/add_marker_dialog.h"
#include "plate_analysis/gui/program_windows.h"
#include "plate_analysis/gui/vare_window.h"
#include "plate_analysis/gui/well_type_popup.h"
#include "plate_analysis/gui/wells_grid.h"
#include "plate_layout/gui/multi_open_dialog_window.h"
#include "report/gui/print_preview.h"

namespace quorix {

namespace {

// The print preview, a window of its own reused by every plate window: "Report" shows the hybrid
// report of the window's plate, "Print" its wells grid with the columns as wide as on the screen.
// The pages keep pointers into the plate's core, so a plate window that goes empties it first.
TPrintPreview* MakePrintPreview(QWidget& owner) {
  auto* preview = new TPrintPreview(&owner);
  preview->setWindowFlag(Qt::Window);
  preview->setWindowTitle(QObject::tr("Print Preview"));
  preview->resize(900, 1000);
  QPointer<TPrintPreview> guard(preview);
  auto shown = std::make_shared<QPointer<TVareWindow>>();
  TVareWindow::PrintHook() = [guard, shown](TVareWindow& window, TPrintSubject subject) {
    if (!guard || !window.HasPlate()) return;
    if (*shown != &window) {
      *shown = &window;
      TVareWindow* source = &window;
      QObject::connect(&window, &QObject::destroyed, guard, [guard, shown, source] {
        // A widget says it goes before its guards are cleared: compare with the raw pointer.
        if (!guard || (!shown->isNull() && shown->data() != source)) return;
        guard->Reset();
        guard->hide();
      });
    }
    if (subject == psHybridReport) {
      ShowHybridReport(*guard, window.Vare());
    } else {
      std::vector<double> widths;
      if (const TWellsGrid* grid = window.WellsGrid())
        for (int c = 0; c < grid->model()->columnCount(); ++c) widths.push_back(grid->columnWidth(c));
      ShowWellsGridPrint(*guard, window.Vare(), widths);
    }
    guard->show();
    guard->raise();
  };
  return preview;
}

}  // namespace

void CreateProgramWindows(TQuorixBrowser& browser, THistory& history, TErrorBox& errorBox) {
  TProgramWindows& w = ProgramWindows();
  w.Browser = &browser;
  w.HistoryWindow = new THistoryWindow(history, &browser);
  auto* colors = new QColorDialog(&browser);
  colors->setObjectName("ColorDialog");
  SetColorDialog(colors);
  w.ColorDialog = colors;
  w.ChartEditor = new TChartEditor(&browser);
  TVareWindow::ChartEditorHook() = [](TVareWindow& window, TVPChartWidget& chart) {
    window.EditChart(chart);
  };
  w.ErrorBoxWindow = new TErrorBoxWindow(errorBox, &browser);
  w.BandGateDialog = new TBandGateDialog(&browser);
  w.WellTypePopup = new TGrid1Popup(&browser);
  w.AddMarker = new TAddMarker(&browser);
  w.PrintPreview = MakePrintPreview(browser);
  auto* open = new TMultiOpenDialogWindow(&browser);
  open->RecentFolders = [&history] { return history.Files(); };
  w.OpenDialog = open;
  // The hooks go with the windows they open: plate windows made later (tests) find none.
  QObject::connect(&browser, &QObject::destroyed, [] {
    ProgramWindows() = TProgramWindows{};
    TVareWindow::ChartEditorHook() = nullptr;
    TVareWindow::PrintHook() = nullptr;
  });
}

}  // namespace quorix
