#pragma once
// The gate-chain frame: one page (TGateBox) per multi-contour gate of the pre-gate chain, in chain
// order, and a last tab "+" that adds a page with a new gate. A page exists as long as its gate is
// in the chain: PlotData adds pages for new gates and drops those whose gate left. The frame keeps
// the undo list of the chain's edits made on its pages (Ctrl+Z on a page).

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "gates/gate_edit_history.h"
#include "infra/canvas.h"

class QTabWidget;

namespace quorix {

class Tdata;
class TGateBox;
class TGateRegistrarBase;
class TIniFile;
class TMultiContourGate;

class TGateChainFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TGateChainFrame(QWidget* parent = nullptr);
  ~TGateChainFrame() override;

  // The registrar whose plate and pre-gate chain the pages show (not owned).
  void SetRegistrar(TGateRegistrarBase* registrar);
  TGateRegistrarBase* Registrar() const { return registrar_; }
  Tdata* Data() const;
  // The settings the pages keep their colour table in (none: not kept).
  void SetSettings(TIniFile* settings) { settings_ = settings; }
  // The X-axis markers given to every page (none: no markers).
  void SetMarkers(const std::vector<double>* markers);
  // Every page takes this colour.
  void SetGateColor(TColor32 c);
  // Drops every page.
  void Clear();
  // Pages follow the chain (added, dropped, ordered), then every page is plotted.
  void PlotData(bool unZoom);
  // A page for `gate` of the chain, or for a new gate added to the chain (none without a plate).
  TGateBox* AddGatePage(TMultiContourGate* gate);
  // The "+" tab: a page with a new gate, plotted.
  void PlusClicked();
  // Ctrl+Z: the chain as it was before its last edit on the pages; false when nothing was undone.
  bool Undo();

  // The pages in page (= chain) order.
  const std::vector<TGateBox*>& FrameList() const { return frameList_; }
  // The page showing the gate of that identity, -1 when none.
  int32_t IndexOf(int64_t gateId) const;
  TGateBox* CurrentBox() const;
  QTabWidget* Gates() const { return gates_; }
  TGateEditHistory& History() { return history_; }
  // The pages' tab captions, and bringing one to the front.
  QStringList PageCaptions() const;
  bool ShowPage(const QString& caption);

  // The chain changed (a gate edited, a page closed, an edit undone): the owner recomputes.
  std::function<void()> OnChange;
  // The colour of the gates changed: the owner redraws the pages.
  std::function<void()> OnColorChange;
  std::function<void(const std::vector<double>&)> OnMarkerChange;
  // Whether the chain may be changed now (no work of the owner runs).
  std::function<bool()> CanEdit;
  // A page's chart asks for the chart editor.
  std::function<void(TGateBox&)> OnEditChart;

 private:
  void Connect(TGateBox* box);
  void RemoveBox(TGateBox* box);
  void UpdateTabText(TGateBox* box);
  void FollowChainOrder();
  bool Editable() const { return !CanEdit || CanEdit(); }

  TGateRegistrarBase* registrar_ = nullptr;
  TIniFile* settings_ = nullptr;
  QTabWidget* gates_;
  QWidget* plusTab_;
  std::vector<TGateBox*> frameList_;
  std::vector<double> markers_;
  bool hasMarkers_ = false;
  TColor32 gateColor_ = 0xFFFF0000;
  TGateEditHistory history_;
  const Tdata* historyData_ = nullptr;  // the plate the undo list belongs to
};

}  // namespace quorix
