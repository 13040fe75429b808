#include "browser/browser_settings.h"

#include <gtest/gtest.h>

#include "infra/ini_file.h"
#include "support/test_support.h"

namespace quorix {
namespace {

const std::vector<TWindowRect> kScreens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};

TEST(BrowserSettings, StoredRectangleCountsOnlyWhenItSharesAPixelWithAScreen) {
  struct Case {
    TWindowRect r;
    bool on;
  };
  const Case table[] = {
      {{100, 100, 800, 600}, true},        // inside the first screen
      {{3000, 500, 400, 300}, true},       // on the second
      {{-799, 10, 800, 600}, true},        // one column on the first
      {{-800, 10, 800, 600}, false},       // just left of it
      {{3200, 0, 100, 100}, false},        // right of the second
      {{100, 1080, 800, 600}, false},      // just below the first
      {{100, 100, 0, 600}, false},         // no width
      {{100, 100, 800, -5}, false},        // negative height
      {{2147483000, 0, 2000, 10}, false},  // far off, no overflow
  };
  for (const auto& c : table)
    EXPECT_EQ(RectOnSomeScreen(c.r, kScreens), c.on)
        << c.r.Left << "," << c.r.Top << " " << c.r.Width << "x" << c.r.Height;
}

TEST(BrowserSettings, GeometryRoundTripsAndGarbageFallsBackToTheCurrentValues) {
  test::TempDir dir;
  TIniFile ini(dir.path() / "q.ini");
  TBrowserGeometry current{bwsNormal, {10, 20, 1000, 700}};
  // Nothing stored: the current values.
  TBrowserGeometry g = ReadBrowserGeometry(ini, current);
  EXPECT_EQ(g.Rect.Width, 1000);
  WriteBrowserGeometry(ini, {bwsNormal, {50, 60, 900, 500}});
  g = ReadBrowserGeometry(ini, current);
  EXPECT_EQ(g.State, bwsNormal);
  EXPECT_EQ(g.Rect.Left, 50);
  EXPECT_EQ(g.Rect.Top, 60);
  EXPECT_EQ(g.Rect.Width, 900);
  EXPECT_EQ(g.Rect.Height, 500);
  // A damaged file: each unreadable value keeps its default; an unknown state is normal.
  ini.WriteString(kBrowserSection, "Width", "wide");
  ini.WriteString(kBrowserSection, "Top", "1e9x");
  ini.WriteString(kBrowserSection, "WindowState", "17");
  g = ReadBrowserGeometry(ini, current);
  EXPECT_EQ(g.State, bwsNormal);
  EXPECT_EQ(g.Rect.Width, 1000);
  EXPECT_EQ(g.Rect.Top, 20);
  EXPECT_EQ(g.Rect.Left, 50);
  // Maximised: the rectangle is not read.
  ini.WriteInteger(kBrowserSection, "WindowState", bwsMaximized);
  g = ReadBrowserGeometry(ini, current);
  EXPECT_EQ(g.State, bwsMaximized);
  EXPECT_EQ(g.Rect.Left, 10);
}

TEST(BrowserSettings, OnlyTabsWithAPlateAreStoredUnderTheirTabNumber) {
  test::TempDir dir;
  TIniFile ini(dir.path() / "q.ini");
  ini.WriteString(kStateSection, "Plate5", "/old/plate");
  SaveOpenPlates(ini, {"/plates/a", "", "/plates/c"});
  EXPECT_EQ(ini.ReadString(kStateSection, "Plate0", ""), "/plates/a");
  EXPECT_EQ(ini.ReadString(kStateSection, "Plate1", "none"), "none");
  EXPECT_EQ(ini.ReadString(kStateSection, "Plate2", ""), "/plates/c");
  EXPECT_EQ(ini.ReadString(kStateSection, "Plate5", "gone"), "gone");
  EXPECT_EQ(StoredOpenPlates(ini), (std::vector<std::string>{"/plates/a", "/plates/c"}));
  SaveOpenPlates(ini, {"", ""});
  EXPECT_TRUE(StoredOpenPlates(ini).empty());
}

}  // namespace
}  // namespace quorix
