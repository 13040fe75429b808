#pragma once
// The undo list of the gate pages: the pre-gate chain as it was before each edit (a polygon drawn,
// moved, reshaped or deleted, a page added or closed). Undo puts the chain back in place: gates
// that still exist are reloaded where they stand and keep their identity (the pages follow them by
// it), gates that were removed come back with their old identity. An edit made to the chain
// elsewhere (a project loaded, a new plate, the "new" button, a change of scales) makes the list
// stale; it is then dropped rather than undoing into a chain it does not know.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace quorix {

class TGateChain;

class TGateEditHistory {
 public:
  explicit TGateEditHistory(size_t depth = 50) : depth_(depth) {}

  // Before an edit: the chain as it is now.
  void Push(const TGateChain& chain);
  // After the edit: the chain Undo expects to find.
  void Commit(const TGateChain& chain);
  // The edit that was pushed last did not happen after all.
  void Drop();
  // The chain as it was before the last edit; false when there is nothing to undo (or the chain
  // was changed elsewhere since the last edit, which drops the list). The caller applies the chain.
  bool Undo(TGateChain& chain);
  bool CanUndo(const TGateChain& chain) const;
  void Clear();
  size_t Size() const { return entries_.size(); }

 private:
  struct TGateState {
    int64_t ID = 0;
    std::vector<uint8_t> Record;  // the multi-contour gate's stream record
  };
  struct TEntry {
    std::vector<TGateState> Gates;
    std::string Before;  // the geometry key of the chain before the edit
  };
  // What identifies the chain's geometry: gates, pairs and corners (not colours or names, which
  // the pages set on their own).
  static std::string GeometryKey(const TGateChain& chain);

  size_t depth_;
  std::deque<TEntry> entries_;
  std::string expected_;  // the geometry key after the last edit or undo
  bool open_ = false;     // an edit was pushed and not committed yet
};

}  // namespace quorix
