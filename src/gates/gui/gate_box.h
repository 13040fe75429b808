#pragma once
// One page of the gate-chain frame: a density dot plot of two parameters (the events that pass
// every other page's gates) on which the user draws, moves, reshapes and deletes the polygons of
// the page's multi-contour gate.
//
// Shift + left release starts a polygon (each left click adds a corner; touching the first corner
// or a right click closes it, Escape drops it); Shift + right release deletes the polygon under
// the pointer. A click on a polygon selects it (and the corner under the pointer): Delete removes
// that corner or the polygon. Ctrl+Z undoes the chain's last gate edit. A click on an axis chooses
// its parameter, one on the corner between the axes exchanges them; a double click opens the
// chart editor.

#include <QFrame>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gates/gate_page_plot.h"

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

namespace quorix {

class Tdata;
class TGateRegistrarBase;
class TIniFile;
class TMultiContourGate;
class TVPChartWidget;
class TVPSelectTool;

inline constexpr const char* kGateBoxSettingsSection = "VPChart1";

class TGateBox : public QFrame {
  Q_OBJECT

 public:
  // Reads its chart's colour table from section "VPChart1" of `settings` (none: defaults).
  explicit TGateBox(TIniFile* settings, QWidget* parent = nullptr);
  // Writes the colour table back.
  ~TGateBox() override;

  int32_t PopupX = 0, PopupY = 0;           // the parameters shown on X and Y
  int64_t GateID = -1;                      // the chain gate of this page
  TGateRegistrarBase* Registrar = nullptr;  // not owned

  // The page's gate, looked up in the chain by its identity (none once it left the chain).
  TMultiContourGate* Gate() const;
  Tdata* Data() const;

  // Notifications.
  std::function<void(TGateBox&)> OnChange;       // the gate changed (a polygon drawn, edited, deleted)
  std::function<void(TGateBox&)> OnColorChange;  // the user chose another colour
  std::function<void(TGateBox&)> OnDelete;       // "Close Page" removed the gate from the chain
  std::function<void(const std::vector<double>&)> OnMarkerChange;
  std::function<void(TGateBox&)> OnAxesChange;  // other parameters shown
  std::function<void(TGateBox&)> OnEditChart;   // double click
  std::function<void()> OnUndo;                 // Ctrl+Z
  // Around every edit of the chain (the frame keeps its undo list): before it, and after it with
  // whether it happened.
  std::function<void()> OnBeforeEdit;
  std::function<void(bool done)> OnAfterEdit;
  // Whether the core may be changed now (no work of the window runs); edits wait otherwise.
  std::function<bool()> CanEdit;

  TColor32 GetGateColor() const { return gateColor_; }
  // Sets the colour box and the gate's colour without raising OnColorChange.
  void SetGateColor(TColor32 c);
  void SetMarkers(const std::vector<double>& markers);
  // Plots the page (needs a plate and the gate); AutoZoom: the axes span the parameters' ranges.
  void PlotData(bool AutoZoom);

  // Actions of the page's buttons, menus and keys.
  void ClosePage();  // queued: runs after the current event
  void NativeCoordinates();
  void Unzoom();
  void SetAxes(int32_t x, int32_t y);  // a parameter chosen on an axis
  void ExchangeAxes();                 // the corner between the axes
  void ChangeDotSize(int32_t by);
  // A click on the X (Y) axis: the parameter menu at the pointer.
  void AxisMenu(bool xAxis);
  // Escape: the polygon being drawn is dropped; false when none was.
  bool CancelDrawing();
  // Delete: the chosen corner, else the chosen polygon; false when nothing was chosen.
  bool DeleteSelection();
  bool Drawing() const;

  TVPChartWidget* ChartWidget() const { return chart_; }
  QLabel* CountLabel() const { return counts_; }
  QToolButton* MenuButton() const { return menu_; }
  QMenu* PopupMenu() const { return popup_; }
  // The parameters offered by a click on an axis (filled by the click).
  QMenu* ParMenu() const { return parMenu_; }
  QComboBox* ColorBox() const { return colorBox_; }
  // What the last plot showed.
  int64_t ShownEvents() const { return shown_; }
  int64_t InsideEvents() const { return inside_; }
  // The contour gate chosen by a click (-1: none) and its corner.
  int64_t SelectedGate() const { return selected_; }
  int32_t SelectedVertex() const { return selectedVertex_; }
  // The chart's colour table written to the settings when it changed since it was read or last
  // written (the chart editor; a page that goes).
  void SaveColorTable();
  void LoadColorTable();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void StartPolygon(float x, float y);
  void TakePolygon(TVPSelectTool* tool, bool created);
  void DeletePolygon(TVPSelectTool* tool);
  void ShowPolygons();
  void Select(int64_t id, int32_t vertex);
  bool Editable() const { return !CanEdit || CanEdit(); }
  void PlaceButtons();

  TIniFile* settings_;
  TVPChartWidget* chart_;
  QLabel* counts_;
  QToolButton* menu_;
  QToolButton* minus_;
  QToolButton* plus_;
  QComboBox* colorBox_;
  QMenu* popup_;
  QMenu* parMenu_;
  TColor32 gateColor_ = 0xFFFF6347;  // tomato
  bool justFinished_ = false;        // a polygon was closed by the release being handled
  bool clickedTool_ = false;         // the release being handled clicked or moved a polygon
  int64_t selected_ = -1;
  int32_t selectedVertex_ = -1;
  int64_t shown_ = 0, inside_ = 0;
  std::string keptTable_;  // the colour table as last read from or written to the settings
};

}  // namespace quorix
