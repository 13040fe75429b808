#pragma once
// The windows that live for the whole run. The program makes them once at start, in this order:
// the browser, the history window, the colour dialog, the chart editor, the error box, the
// band-gate name dialog, the well-type popup, the marker dialog, the print preview, the quick
// view, the update window and the plate-open dialog; every plate window reaches them here.
// Slots stay empty until the window exists; tests may leave them all empty.

#include <QPointer>
#include <memory>

class QWidget;

namespace quorix {

class TAddMarker;
class TErrorBox;
class TErrorBoxWindow;
class THistory;
class THistoryWindow;
class TIniFile;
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

// The program's windows; every slot empty until the program made them.
TProgramWindows& ProgramWindows();

// Makes the shared windows after the browser, in the order above, owned by the browser. The
// history and error box models are the program's: `history` and `errorBox` outlive the windows.
void CreateProgramWindows(TQuorixBrowser& browser, THistory& history, TErrorBox& errorBox);

}  // namespace quorix
