/*
 * Keeps the undo list for the pre-gate chain. Push snapshots each multi-contour gate's stream
 * record before an edit, and Commit stores the geometry key the chain has after it. Undo, CanUndo
 * and the next Push compare the chain's current key with that stored key; a mismatch means the
 * chain was changed elsewhere, and the list is cleared. Calls come in pairs: Push, then Commit or
 * Drop.
 */
#include "gates/gate_edit_history.h"

#include <memory>

#include "gates/contour_gate.h"
#include "infra/binary_stream.h"

namespace quorix {

std::string TGateEditHistory::GeometryKey(const TGateChain& chain) {
  // Serialised to bytes so the key compares as a plain string; colours and captions are not
  // written.
  TByteWriter w;
  w.WriteInt32(chain.GetCount());
  for (const auto& g : chain.Chain) {
    w.WriteInt64(g->ID);
    w.WriteInt32(g->xind);
    w.WriteInt32(g->yind);
    w.WriteInt32(g->GetCount());
    for (const auto& cg : g->Gates) {
      w.WriteInt32(cg->xind);
      w.WriteInt32(cg->yind);
      WriteDoubleArray(w, cg->xv);
      WriteDoubleArray(w, cg->yv);
    }
  }
  const auto& b = w.Bytes();
  return std::string(b.begin(), b.end());
}

void TGateEditHistory::Push(const TGateChain& chain) {
  const std::string now = GeometryKey(chain);
  // The chain no longer matches the last committed edit, so older entries could not be replayed.
  if (!entries_.empty() && now != expected_) entries_.clear();
  TEntry e;
  e.Before = now;
  for (const auto& g : chain.Chain) {
    TByteWriter w;
    g->SaveToStream(w);
    e.Gates.push_back({g->ID, w.Take()});
  }
  entries_.push_back(std::move(e));
  while (entries_.size() > depth_) entries_.pop_front();
  open_ = true;
}

void TGateEditHistory::Commit(const TGateChain& chain) {
  expected_ = GeometryKey(chain);
  open_ = false;
}

void TGateEditHistory::Drop() {
  if (open_ && !entries_.empty()) entries_.pop_back();
  open_ = false;
}

bool TGateEditHistory::CanUndo(const TGateChain& chain) const {
  return !entries_.empty() && !open_ && GeometryKey(chain) == expected_;
}

bool TGateEditHistory::Undo(TGateChain& chain) {
  // An edit that was pushed and not yet committed blocks undo.
  if (entries_.empty() || open_) return false;
  if (GeometryKey(chain) != expected_) {
    Clear();
    return false;
  }
  TEntry e = std::move(entries_.back());
  entries_.pop_back();
  std::vector<std::unique_ptr<TMultiContourGate>> restored;
  for (const TGateState& s : e.Gates) {
    std::unique_ptr<TMultiContourGate> g;
    // A gate still in the chain is taken out of it by identity and reloaded, keeping its object;
    // gates not in the entry are freed when the chain is replaced.
    for (auto& held : chain.Chain)
      if (held && held->ID == s.ID) g = std::move(held);
    if (!g) {
      // A gate that was removed returns under its old identity (the removed object is gone).
      g = std::make_unique<TMultiContourGate>();
      g->ID = s.ID;
    }
    TByteReader r(s.Record);
    g->LoadFromStream(r);
    restored.push_back(std::move(g));
  }
  chain.Chain = std::move(restored);
  chain.SetRegistrar(chain.GetRegistrar());
  // The restored chain becomes the one the next undo expects.
  expected_ = GeometryKey(chain);
  return true;
}

void TGateEditHistory::Clear() {
  entries_.clear();
  expected_.clear();
  open_ = false;
}

}  // namespace quorix
