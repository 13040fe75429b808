#include "browser/tab_strip.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorix {
namespace {

std::vector<int32_t> Order(const TTabStrip& s) {
  std::vector<int32_t> tags;
  for (const auto& t : s.Tabs) tags.push_back(t.Tag);
  return tags;
}

TTabStrip ThreeTabs() {
  TTabStrip s;
  s.Arrange(326, 26);  // 300 units for the tabs
  s.Add();
  s.Add();
  s.Add();
  return s;
}

TEST(TabStrip, TabsShareTheBarLeftOfThePlusButtonAndTheNewestIsActive) {
  TTabStrip s = ThreeTabs();
  EXPECT_EQ(s.TabID, 3);
  EXPECT_EQ(s.CurrentTab, 2);
  EXPECT_DOUBLE_EQ(s.TabWidth(), 100);
  EXPECT_EQ(s.TabStops, (std::vector<double>{0, 100, 200}));
  s.Arrange(526, 26);  // the window grew
  EXPECT_EQ(s.TabStops, (std::vector<double>{0, 500.0 / 3, 1000.0 / 3}));
  EXPECT_DOUBLE_EQ(s.Tabs[2].X, 1000.0 / 3);
}

TEST(TabStrip, ClosingClampsTheActiveIndexAndNumbersAreNeverReused) {
  TTabStrip s = ThreeTabs();
  s.Remove(2);
  EXPECT_EQ(s.CurrentTab, 1);
  EXPECT_DOUBLE_EQ(s.TabWidth(), 150);
  s.Activate(0);
  s.Remove(0);
  EXPECT_EQ(s.CurrentTab, 0);
  EXPECT_EQ(Order(s), (std::vector<int32_t>{2}));
  s.Remove(0);
  EXPECT_EQ(s.CurrentTab, -1);
  EXPECT_EQ(s.Add(), 4);
  s.Activate(7);
  EXPECT_EQ(s.CurrentTab, 0);
}

TEST(TabStrip, DragWithinTheThresholdMovesNothing) {
  TTabStrip s = ThreeTabs();
  s.BeginDrag(0, 50, 10);
  EXPECT_FALSE(s.DragTo(53, 10));  // exactly 3 units: still a click
  EXPECT_FALSE(s.DragTo(52, 12));
  EXPECT_DOUBLE_EQ(s.Tabs[0].X, 0);
  EXPECT_EQ(s.EndDrag(), 0);
  EXPECT_EQ(Order(s), (std::vector<int32_t>{1, 2, 3}));
}

TEST(TabStrip, DraggedTabFollowsThePointerAndOthersStepAside) {
  struct Case {
    int32_t from;
    double dx;
    std::vector<int32_t> order;
  };
  const Case table[] = {
      {0, 4, {1, 2, 3}},     // just past the threshold
      {0, 60, {1, 2, 3}},    // centre 110 has not passed the next tab's centre 150
      {0, 110, {2, 1, 3}},   // centre 160 has
      {0, 160, {2, 1, 3}},   // centre 210: past the second tab's centre, not the third's (250)
      {0, 210, {2, 3, 1}},   // past both
      {2, -210, {3, 1, 2}},  // the last tab to the front
      {1, 101, {1, 3, 2}},   // the middle tab past the last one's centre 250
      {1, -51, {1, 2, 3}},   // centre 99 has not passed the first one's centre 50
      {1, -101, {2, 1, 3}},  // centre 49 has
  };
  for (const auto& c : table) {
    TTabStrip s = ThreeTabs();
    const double x0 = s.TabStops[size_t(c.from)] + 50;
    s.BeginDrag(c.from, x0, 10);
    EXPECT_TRUE(s.DragTo(x0 + c.dx, 10)) << c.from << " " << c.dx;
    EXPECT_DOUBLE_EQ(s.Tabs[size_t(c.from)].X, s.TabStops[size_t(c.from)] + c.dx);
    s.EndDrag();
    EXPECT_EQ(Order(s), c.order) << "from " << c.from << " by " << c.dx;
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(s.Tabs[size_t(i)].X, s.TabStops[size_t(i)]);
  }
}

TEST(TabStrip, OtherTabsStepOneSlotTowardsTheDraggedTabsPlace) {
  TTabStrip s = ThreeTabs();
  s.BeginDrag(0, 50, 10);
  s.DragTo(50 + 120, 10);  // centre 170: past tab 2 (150), not tab 3 (250)
  EXPECT_DOUBLE_EQ(s.Tabs[1].X, 0);
  EXPECT_DOUBLE_EQ(s.Tabs[2].X, 200);
  s.DragTo(50 + 40, 10);  // back before tab 2's centre: it returns to its slot
  EXPECT_DOUBLE_EQ(s.Tabs[1].X, 100);
}

TEST(TabStrip, ActiveTabStaysActiveWhenTheOrderChanges) {
  TTabStrip s = ThreeTabs();
  s.Activate(1);  // tag 2
  s.BeginDrag(2, 250, 5);
  s.DragTo(250 - 210, 5);
  EXPECT_EQ(s.EndDrag(), 0);
  EXPECT_EQ(Order(s), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(s.Tabs[size_t(s.CurrentTab)].Tag, 2);
}

}  // namespace
}  // namespace quorix
