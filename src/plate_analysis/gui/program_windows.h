#pragma once
// The windows that live for the whole run. The program makes them once at start, in this order:
// the browser, the history window, the colour dialog, the chart editor, the error box, the
// band-gate name dialog, the well-type popup, the marker dialog, the print preview, the quick
// view, the update window and the plate-open dialog; every plate window reaches them here.
// Slots stay empty until the window exists; tests may leave them all empty. The browser makes
// them; the plate windows only reach them here.

#include <QPointer>
#include <memory>

class QWidget;

namespace quorix {

class TAddMarker;
class TErrorBoxWindow;
class THistoryWindow;
class TQuorixBrowser;

struct TProgramWindows {
  TQuorixBrowser* Browser = nullptr;
  THistoryWindow* HistoryWindow = nullptr;
  QWidget* ColorDialog = nullptr;
  QWidget* ChartEditor = nullptr;
  TErrorBoxWindow* ErrorBoxWindow = nullptr;
  QWidget* BandGateDialog = nullptr;
  QWidget* WellTypePopup = nullptr;
  TAddMarker* AddMarker = nullptr;
  QWidget* PrintPreview = nullptr;
  QWidget* QuickView = nullptr;
  QWidget* UpdateWindow = nullptr;
  QWidget* OpenDialog = nullptr;
};

// The program's windows; every slot empty until the program made them
// (CreateProgramWindows, browser/gui/program_windows_setup.h).
TProgramWindows& ProgramWindows();

}  // namespace quorix
