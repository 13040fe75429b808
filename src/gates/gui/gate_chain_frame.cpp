/*
 * Keeps one tab page per multi-contour gate of the registrar's pre-gate chain, in chain order,
 * with a plain "+" tab kept last. Connect wires every page's callbacks into the frame: edits are
 * bracketed by undo snapshots of the chain, a colour chosen on one page spreads to every page and
 * to the chain, and a closed page is removed. PlotData first makes the pages match the chain
 * (drops pages whose gate left, adds pages for new gates, reorders them), then plots each one. The
 * undo list is emptied by Clear and whenever PlotData sees another plate.
 */
#include "gates/gui/gate_chain_frame.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "gates/contour_gate.h"
#include "gates/gate_registrar.h"
#include "gates/gui/gate_box.h"
#include "infra/gui/control_text.h"
#include "plate_events/plate_data.h"

namespace quorix {

TGateChainFrame::TGateChainFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("GateChainFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  gates_ = new QTabWidget(this);
  gates_->setObjectName("Gates");
  gates_->setDocumentMode(true);
  // Tabs shrink before they scroll, so the "+" tab stays in sight; the plot keeps room for its axes.
  gates_->setElideMode(Qt::ElideRight);
  gates_->setUsesScrollButtons(true);
  setMinimumWidth(350);
  // The "+" page is not a TGateBox, so CurrentBox returns null while it is shown.
  plusTab_ = new QWidget(gates_);
  plusTab_->setObjectName("TabPlus");
  gates_->addTab(plusTab_, "+");
  gates_->setTabToolTip(0, "Add a page with a new gate");
  layout->addWidget(gates_);
  // After the tab bar's own handling of the click, which would select the "+" tab.
  connect(gates_, &QTabWidget::tabBarClicked, this, [this](int index) {
    if (gates_->widget(index) == plusTab_) QTimer::singleShot(0, this, [this] { PlusClicked(); });
  });
}

TGateChainFrame::~TGateChainFrame() = default;

void TGateChainFrame::SetRegistrar(TGateRegistrarBase* registrar) { registrar_ = registrar; }

Tdata* TGateChainFrame::Data() const { return registrar_ ? registrar_->GetPlateData() : nullptr; }

// A null pointer leaves an empty marker list; hasMarkers_ records which case it was.
void TGateChainFrame::SetMarkers(const std::vector<double>* markers) {
  hasMarkers_ = markers != nullptr;
  markers_ = markers ? *markers : std::vector<double>{};
  for (TGateBox* b : frameList_) b->SetMarkers(markers_);
}

void TGateChainFrame::SetGateColor(TColor32 c) {
  gateColor_ = c;
  for (TGateBox* b : frameList_) b->SetGateColor(c);
}

// The position found here is also the tab index, because pages are inserted at the same position
// in both and the "+" tab stays after them.
int32_t TGateChainFrame::IndexOf(int64_t gateId) const {
  for (size_t i = 0; i < frameList_.size(); ++i)
    if (frameList_[i]->GateID == gateId) return int32_t(i);
  return -1;
}

TGateBox* TGateChainFrame::CurrentBox() const { return qobject_cast<TGateBox*>(gates_->currentWidget()); }

// deleteLater rather than delete, since the call can come from a page's own callback; with no
// pages left, no snapshot has anything to undo.
void TGateChainFrame::Clear() {
  for (TGateBox* b : frameList_) {
    gates_->removeTab(gates_->indexOf(b));
    b->hide();
    b->deleteLater();
  }
  frameList_.clear();
  history_.Clear();
}

void TGateChainFrame::Connect(TGateBox* box) {
  box->Registrar = registrar_;
  box->CanEdit = [this] { return Editable(); };
  // Each Push here is followed by a Commit against the edited chain, or by a Drop when the edit
  // did not happen or the chain is gone.
  box->OnBeforeEdit = [this] {
    if (registrar_ && registrar_->Pregate) history_.Push(*registrar_->Pregate);
  };
  box->OnAfterEdit = [this](bool done) {
    if (!done || !registrar_ || !registrar_->Pregate)
      history_.Drop();
    else
      history_.Commit(*registrar_->Pregate);
  };
  box->OnChange = [this](TGateBox&) {
    if (OnChange) OnChange();
  };
  box->OnColorChange = [this](TGateBox& sender) {
    // One colour for every page and for the events the chain takes.
    const TColor32 c = sender.GetGateColor();
    // The sender already holds the colour; SetGateColor raises no OnColorChange, so the other
    // pages do not echo it back.
    for (TGateBox* b : frameList_)
      if (b != &sender) b->SetGateColor(c);
    if (registrar_ && registrar_->Pregate) registrar_->Pregate->SetColor(c);
    if (OnColorChange) OnColorChange();
  };
  box->OnDelete = [this](TGateBox& b) {
    RemoveBox(&b);
    // The chain lost a gate: what it takes changed.
    if (OnChange) OnChange();
  };
  box->OnMarkerChange = [this](const std::vector<double>& m) {
    if (OnMarkerChange) OnMarkerChange(m);
  };
  box->OnAxesChange = [this](TGateBox& b) { UpdateTabText(&b); };
  box->OnEditChart = [this](TGateBox& b) {
    if (OnEditChart) OnEditChart(b);
  };
  box->OnUndo = [this] { Undo(); };
}

TGateBox* TGateChainFrame::AddGatePage(TMultiContourGate* gate) {
  if (!Data() || !registrar_ || !registrar_->Pregate) return nullptr;
  TGateChain& chain = *registrar_->Pregate;
  // Only a new gate needs the chain to be editable; a page for an existing gate changes nothing in
  // the chain.
  if (!gate && !Editable()) return nullptr;
  auto* box = new TGateBox(settings_, gates_);
  Connect(box);
  // New pages take the first page's colour, so every page shares one colour.
  box->SetGateColor(frameList_.empty() ? gateColor_ : frameList_.front()->GetGateColor());
  if (!gate) {
    // The new gate is added between Push and Commit, so Ctrl+Z removes it again.
    history_.Push(chain);
    auto g = std::make_unique<TMultiContourGate>(registrar_->ParIndex("SS"), registrar_->ParIndex("FS"));
    g->SetColor(box->GetGateColor());
    gate = chain.Add(std::move(g));
    history_.Commit(chain);
  }
  box->PopupX = gate->xind;
  box->PopupY = gate->yind;
  box->GateID = gate->ID;
  // Pages stand in chain order.
  const int32_t at = std::clamp(chain.IndexOf(gate->ID), 0, int32_t(frameList_.size()));
  frameList_.insert(frameList_.begin() + at, box);
  gates_->insertTab(at, box, QString());
  UpdateTabText(box);
  gates_->setCurrentIndex(at);
  return box;
}

void TGateChainFrame::PlusClicked() {
  TGateBox* box = Data() && Editable() ? AddGatePage(nullptr) : nullptr;
  if (!box) {
    // Nothing to add to: back to the page that was shown.
    if (gates_->currentWidget() == plusTab_ && !frameList_.empty())
      gates_->setCurrentWidget(frameList_.back());
    return;
  }
  box->PlotData(true);
}

void TGateChainFrame::RemoveBox(TGateBox* box) {
  const auto it = std::find(frameList_.begin(), frameList_.end(), box);
  if (it == frameList_.end()) return;
  frameList_.erase(it);
  const int index = gates_->indexOf(box);
  gates_->removeTab(index);
  box->hide();
  box->deleteLater();
  // The page before the removed one is shown. With pages A, B, C, removing B (index 1) shows A;
  // removing A shows the new first page.
  if (!frameList_.empty()) gates_->setCurrentIndex(std::clamp(index - 1, 0, int(frameList_.size()) - 1));
}

void TGateChainFrame::UpdateTabText(TGateBox* box) {
  const int index = gates_->indexOf(box);
  const Tdata* d = Data();
  if (index < 0 || !d) return;
  gates_->setTabText(index, QString::fromStdString(d->ParName(box->PopupX) + "," + d->ParName(box->PopupY)));
}

// This dereferences the chain without a check; PlotData checks the registrar and the chain before
// it calls here.
void TGateChainFrame::FollowChainOrder() {
  const TGateChain& chain = *registrar_->Pregate;
  for (size_t i = 0; i < chain.Chain.size() && i < frameList_.size(); ++i) {
    const int32_t j = IndexOf(chain.Chain[i]->ID);
    if (j < 0 || size_t(j) == i) continue;
    TGateBox* box = frameList_[size_t(j)];
    frameList_.erase(frameList_.begin() + j);
    frameList_.insert(frameList_.begin() + int32_t(i), box);
    // The list and the tab bar are moved together, so a page's list position stays equal to its
    // tab index.
    gates_->tabBar()->moveTab(j, int(i));
  }
}

void TGateChainFrame::PlotData(bool unZoom) {
  const Tdata* d = Data();
  if (!d || !registrar_ || !registrar_->Pregate) return;
  if (d != historyData_) {
    // Another plate: edits of the last one cannot be undone here.
    history_.Clear();
    historyData_ = d;
  }
  TGateChain& chain = *registrar_->Pregate;
  // The chain takes the first page's colour. Each page then sets its own colour again, which also
  // writes it into that page's gate.
  if (!frameList_.empty()) chain.SetColor(frameList_.front()->GetGateColor());
  for (TGateBox* b : frameList_)
    if (b->Gate()) b->SetGateColor(b->GetGateColor());
  // The loop runs backwards so that RemoveBox's erase does not shift entries that are still to be
  // visited.
  for (size_t i = frameList_.size(); i-- > 0;)
    if (!frameList_[i]->Gate()) RemoveBox(frameList_[i]);
  for (const auto& g : chain.Chain)
    if (IndexOf(g->ID) < 0) AddGatePage(g.get());
  FollowChainOrder();
  for (TGateBox* b : frameList_) {
    b->SetMarkers(markers_);
    b->PlotData(unZoom);
    UpdateTabText(b);
  }
}

bool TGateChainFrame::Undo() {
  if (!Editable() || !registrar_ || !registrar_->Pregate) return false;
  if (!history_.Undo(*registrar_->Pregate)) return false;
  // An owner listening to OnChange recomputes and replots; without one, the frame replots itself
  // and keeps the zoom.
  if (OnChange)
    OnChange();
  else
    PlotData(false);
  return true;
}

QStringList TGateChainFrame::PageCaptions() const {
  QStringList out;
  for (TGateBox* b : frameList_) out << gates_->tabText(gates_->indexOf(b));
  return out;
}

bool TGateChainFrame::ShowPage(const QString& caption) {
  // When two pages show the same parameter pair, the first of them is shown.
  for (TGateBox* b : frameList_)
    if (gates_->tabText(gates_->indexOf(b)) == caption) {
      gates_->setCurrentWidget(b);
      return true;
    }
  return false;
}

}  // namespace quorix
