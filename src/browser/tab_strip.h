#pragma once
// The geometry and order rules of the browser's tab bar, without widgets: n tabs share the bar's
// width left of the "+" button equally, slot i starts at TabStops[i], one tab is active, and a tab
// dragged more than kDragThreshold units follows the pointer while the others step aside; on
// release the tabs are ordered by position and snap to their slots.

#include <cstdint>
#include <vector>

namespace quorix {

class TTabStrip {
 public:
  static constexpr double kDragThreshold = 3;

  struct TTabPos {
    int32_t Tag = 0;  // the tab's number
    double X = 0;     // left edge
  };

  // A new tab at the end, numbered ++TabID; it becomes the active one. Returns its number.
  int32_t Add();
  // Removes the tab at `index`; the active index is clamped and the tabs arranged again.
  void Remove(int32_t index);
  // Every tab (barWidth - plusWidth) / n wide, side by side from 0; TabStops follow.
  void Arrange(double barWidth, double plusWidth);
  // Index k clamped to 0 .. n-1 becomes CurrentTab (-1 without tabs).
  void Activate(int32_t k);

  // Pointer pressed on tab `index` at (x, y): the drag starts there.
  void BeginDrag(int32_t index, double x, double y);
  // Pointer at (x, y): once more than the threshold away from where the drag started, the dragged
  // tab follows it and each other tab steps one slot aside when the dragged tab's centre has
  // passed its own. Returns whether positions changed.
  bool DragTo(double x, double y);
  // Release: tabs ordered by position, each put at its slot. Returns the new index of the tab
  // that was dragged (its old index when it did not move), -1 without a drag.
  int32_t EndDrag();
  bool Dragging() const { return DraggedTab >= 0; }
  bool DragStarted() const { return dragMoved_; }

  int32_t Count() const { return static_cast<int32_t>(Tabs.size()); }
  int32_t IndexOf(int32_t tag) const;
  double TabWidth() const { return width_; }

  int32_t TabID = 0;        // tabs ever added
  int32_t CurrentTab = -1;  // active index
  double PickupX = 0, PickupY = 0;
  int32_t DraggedTab = -1;  // index of the dragged tab, -1 none
  double TabX = 0;          // its x when the drag started
  std::vector<double> TabStops;
  std::vector<TTabPos> Tabs;  // display order

 private:
  double width_ = 0;
  double barWidth_ = 0, plusWidth_ = 0;
  bool dragMoved_ = false;
};

}  // namespace quorix
