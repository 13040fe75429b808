#include "infra/progress.h"

#include <gtest/gtest.h>

#include <thread>

#include "testkit/recording_progress.h"

namespace quorix {
namespace {

TEST(Progress, BarRefreshesAtMostEvery30MsExceptAtTheEnd) {
  TRecordingProgress p("Loading plate", 10);
  p.SetPosition(1);
  p.Advance(10);
  p.SetPosition(2);  // within 30 ms: held back
  p.Advance(10);
  p.SetPosition(10);  // the maximum is always shown
  p.Advance(29);
  p.SetPosition(11);  // past the maximum counts as the end as well
  p.Advance(30);
  p.SetPosition(3, "A3");  // 30 ms after the last refresh
  p.SetMax(6);             // forced
  EXPECT_EQ(p.Bars, (std::vector<int32_t>{100, 1000, 1000, 300, 500}));
  EXPECT_EQ(p.Texts, (std::vector<std::string>{"A3"}));
  EXPECT_EQ(p.GetText(), "A3");
}

TEST(Progress, BarPositionRoundsHalvesToEvenAndStaysInRange) {
  struct Case {
    double pos, max;
    int32_t bar;
  };
  const Case cases[] = {{1, 8000, 0}, {4, 8000, 0}, {12, 8000, 2}, {20, 8000, 2},
                        {5, 0, 1000}, {-3, 10, 0},  {7, -5, 1000}, {0.5, 1, 500}};
  for (const Case& c : cases) {
    TRecordingProgress p("t", c.max);
    p.SetPosition(c.pos);
    EXPECT_EQ(p.BarPosition(), c.bar) << c.pos << " of " << c.max;
  }
}

TEST(Progress, RestartResetsPositionCancelAndTexts) {
  TRecordingProgress p("Building matrices", 50, true);
  EXPECT_EQ(p.GetText(), "Building matrices");
  p.StepBy(10, "FL-1");
  p.StepIt();
  EXPECT_EQ(p.GetPosition(), 11);
  std::thread face([&] { p.Cancel(); });
  face.join();
  EXPECT_TRUE(p.Cancelled());

  p.Restart("Reading files", 0);  // max <= 0 keeps the old maximum
  EXPECT_FALSE(p.Cancelled());
  EXPECT_EQ(p.GetPosition(), 0);
  EXPECT_EQ(p.GetMax(), 50);
  EXPECT_EQ(p.GetTitle(), "Reading files");
  EXPECT_EQ(p.GetText(), "Reading files");
  EXPECT_EQ(p.CancelResets, 1);
  EXPECT_EQ(p.Titles, (std::vector<std::string>{"Reading files"}));
  EXPECT_EQ(p.Bars.back(), 0);
  p.Restart("Again", 4);
  EXPECT_EQ(p.GetMax(), 4);

  TNullProgress quiet("x", -1);
  EXPECT_EQ(quiet.GetMax(), 1);
  quiet.Cancel();
  EXPECT_TRUE(quiet.Cancelled());
}

}  // namespace
}  // namespace quorix
