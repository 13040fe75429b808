/*
 * Implements TTabStrip. Add and Remove change Tabs and then rerun Arrange with the widths it last
 * received, so slots stay equal and every tab sits in its slot. A drag is BeginDrag, any number of
 * DragTo calls, then EndDrag, which reorders Tabs by X. Tags are what identify a tab across
 * reorders, so after a drop CurrentTab is found again by tag.
 */
#include "browser/tab_strip.h"

#include <algorithm>
#include <cmath>

namespace quorix {

int32_t TTabStrip::Add() {
  // Tags come from ++TabID and are never reused, even after removals. The tab's X is set by the
  // Arrange call that follows.
  Tabs.push_back({++TabID, 0});
  Arrange(barWidth_, plusWidth_);
  Activate(Count() - 1);
  return TabID;
}

void TTabStrip::Remove(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // Indexes shift on erase, so a running drag is dropped rather than left pointing at the wrong
  // tab.
  if (DraggedTab >= 0) DraggedTab = -1;
  Tabs.erase(Tabs.begin() + index);
  Arrange(barWidth_, plusWidth_);
  // Activate clamps the index: removing the active last tab activates the new last tab, and
  // removing the only tab gives -1.
  Activate(CurrentTab);
}

void TTabStrip::Arrange(double barWidth, double plusWidth) {
  barWidth_ = barWidth;
  plusWidth_ = plusWidth;
  const int32_t n = Count();
  // Example: barWidth 500 and plusWidth 20 with 4 tabs gives 120 each, with stops 0, 120, 240 and
  // 360. A "+" wider than the bar gives width 0.
  width_ = n > 0 ? std::max(0.0, barWidth - plusWidth) / n : 0;
  TabStops.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    TabStops[size_t(i)] = i * width_;
    Tabs[size_t(i)].X = TabStops[size_t(i)];
  }
}

void TTabStrip::Activate(int32_t k) { CurrentTab = Tabs.empty() ? -1 : std::clamp(k, 0, Count() - 1); }

int32_t TTabStrip::IndexOf(int32_t tag) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Tabs[size_t(i)].Tag == tag) return i;
  return -1;
}

void TTabStrip::BeginDrag(int32_t index, double x, double y) {
  if (index < 0 || index >= Count()) return;
  DraggedTab = index;
  PickupX = x;
  PickupY = y;
  TabX = Tabs[size_t(index)].X;
  dragMoved_ = false;
}

bool TTabStrip::DragTo(double x, double y) {
  if (DraggedTab < 0) return false;
  // The distance is the straight-line distance from the pickup point. Once it is passed,
  // dragMoved_ stays set, so coming back within 3 units still moves the tab.
  if (!dragMoved_ && std::hypot(x - PickupX, y - PickupY) <= kDragThreshold) return false;
  dragMoved_ = true;
  Tabs[size_t(DraggedTab)].X = TabX + x - PickupX;
  const double centre = Tabs[size_t(DraggedTab)].X + width_ / 2;
  // Each other tab sits in its own slot, or one slot towards the dragged tab's old place once the
  // dragged tab's centre has passed its centre.
  for (int32_t j = 0; j < Count(); ++j) {
    if (j == DraggedTab) continue;
    const double own = TabStops[size_t(j)], mid = own + width_ / 2;
    double x2 = own;
    // Example: width 100 and dragged index 1, with its slot at 100. A pointer 60 to the right puts
    // X at 160 and the centre at 210, short of tab 2's mid at 250. At 110 the centre is 260, and
    // tab 2 moves to 100.
    if (j > DraggedTab && centre > mid) x2 = own - width_;
    if (j < DraggedTab && centre < mid) x2 = own + width_;
    Tabs[size_t(j)].X = x2;
  }
  return true;
}

int32_t TTabStrip::EndDrag() {
  if (DraggedTab < 0) return -1;
  const int32_t tag = Tabs[size_t(DraggedTab)].Tag;
  const int32_t currentTag = CurrentTab >= 0 ? Tabs[size_t(CurrentTab)].Tag : -1;
  // Stable, so tabs with equal X keep their present relative order.
  std::stable_sort(Tabs.begin(), Tabs.end(), [](const TTabPos& a, const TTabPos& b) { return a.X < b.X; });
  for (int32_t i = 0; i < Count(); ++i) Tabs[size_t(i)].X = TabStops[size_t(i)];
  DraggedTab = -1;
  dragMoved_ = false;
  // The sort may have moved the active tab, so its index is found again by its tag.
  if (currentTag >= 0) CurrentTab = IndexOf(currentTag);
  return IndexOf(tag);
}

}  // namespace quorix
