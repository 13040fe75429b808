// The browser window and its tab container over small plate folders, on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "browser/browser_settings.h"
#include "browser/gui/program_windows_setup.h"
#include "plate_analysis/gui/program_windows.h"
#include "browser/gui/quorix_browser.h"
#include "browser/gui/tab_container.h"
#include "infra/error_box.h"
#include "infra/error_list.h"
#include "infra/gui/message_face.h"
#include "infra/gui/work_queue.h"
#include "infra/history.h"
#include "infra/ini_file.h"
#include "infra/syslog.h"
#include "plate_analysis/dna_plate.h"
#include "plate_analysis/gui/add_marker_dialog.h"
#include "plate_analysis/gui/plate_summary_view.h"
#include "plate_analysis/gui/vare_window.h"
#include "plate_analysis/vare.h"
#include "report/gui/print_preview.h"
#include "support/gui/desktop_test.h"
#include "support/test_support.h"

namespace quorix {
namespace {

// Every test gets a per-user folder, a work queue and a clean error list of its own.
class BrowserTest : public test::DesktopTest {
 protected:
  // The browser is destroyed before the base fixture's own teardown runs, while the settings
  // object it was handed is still alive.
  void TearDown() override {
    browser_.reset();
    DesktopTest::TearDown();
  }

  // The third argument is the factory the browser calls with its settings for every new plate
  // window. Here each tab gets a TPlateSummaryView. The fixed 800x500 size keeps the tab-width
  // arithmetic in the layout tests reproducible, and show() makes geometry and visibility apply.
  TQuorixBrowser& MakeBrowser() {
    browser_ = std::make_unique<TQuorixBrowser>(
        settings_.get(), nullptr, [](TIniFile* s) -> TPlateWindow* { return new TPlateSummaryView(s); });
    browser_->resize(800, 500);
    browser_->show();
    return *browser_;
  }
  // Writes a DNA plate into a fresh folder under the per-user home. The returned path serves both
  // as the folder to open and as the value PlateFolder() must report.
  std::filesystem::path Plate(const std::string& name) {
    const auto dir = home_->path() / name;
    std::filesystem::create_directories(dir);
    test::WriteDnaPlate(dir);
    return dir;
  }
  // Plates load through the work queue. Waiting for it alone is not enough: processEvents then
  // delivers what the finished jobs left for the GUI, before the test looks at captions or
  // HasPlate().
  void WaitIdle() {
    queue_->WaitIdle();
    QApplication::processEvents();
  }

  // Held by the fixture rather than the test, so that TearDown decides when it is destroyed.
  std::unique_ptr<TQuorixBrowser> browser_;
};

TEST_F(BrowserTest, ClosingAsksOnlyForTabsWithAPlateAndKeepsTheTabOnNo) {
  TQuorixBrowser& b = MakeBrowser();
  b.AllWindowsCreated(false);  // nothing stored: one empty tab
  ASSERT_EQ(b.TabCount(), 1);
  b.OpenInTab(Plate("plate1"), true);  // the empty tab takes it
  b.Container().AddTab();
  // The caption names the plate only once loading has finished, so the queue must be idle before
  // it is checked.
  WaitIdle();
  ASSERT_EQ(b.TabCount(), 2);
  EXPECT_EQ(b.Container().Tab(0)->Caption(), "plate1");
  EXPECT_TRUE(b.PlateWindow(0)->HasPlate());

  EXPECT_TRUE(b.Container().CloseTab(1));  // empty: no question
  EXPECT_TRUE(questions_.empty());
  // The fixture answers every question with this value. With "no", CloseTab reports false and the
  // tab stays.
  answer_ = false;
  EXPECT_FALSE(b.Container().CloseTab(0));
  EXPECT_EQ(questions_, (std::vector<std::string>{"Close the tab \"plate1\"? Are You Sure?"}));
  EXPECT_EQ(b.TabCount(), 1);
  answer_ = true;
  EXPECT_TRUE(b.Container().CloseTab(0));
  EXPECT_EQ(b.TabCount(), 0);
  // With no tab left, the container reports -1 as the current tab.
  EXPECT_EQ(b.Container().CurrentTab(), -1);
}

TEST_F(BrowserTest, StateNamesTheTabsWithPlatesByTheirTabNumber) {
  TQuorixBrowser& b = MakeBrowser();
  const auto p1 = Plate("p1"), p3 = Plate("p3");
  b.AllWindowsCreated(false);
  b.OpenInTab(p1, true);  // the one empty tab takes it
  b.Container().AddTab();
  b.Container().AddTab();
  b.OpenInTab(p3, true);  // the active third tab is empty: it takes it
  WaitIdle();
  ASSERT_EQ(b.TabCount(), 3);
  EXPECT_FALSE(b.PlateWindow(1)->HasPlate());
  // Closing the browser writes the open plates to the settings and closes every tab.
  b.close();
  EXPECT_EQ(settings_->ReadString(kStateSection, "Plate0", ""), p1.string());
  // The empty middle tab leaves no Plate1 key, and the "none" default tells an absent key from a
  // stored empty string.
  EXPECT_EQ(settings_->ReadString(kStateSection, "Plate1", "none"), "none");
  EXPECT_EQ(settings_->ReadString(kStateSection, "Plate2", ""), p3.string());
  EXPECT_EQ(b.TabCount(), 0);  // closing the browser closes every tab without asking
  EXPECT_TRUE(questions_.empty());
}

TEST_F(BrowserTest, RestoreSkipsMissingFoldersReportsBadOnesOnceAndKeepsTheOthers) {
  const auto p1 = Plate("p1"), p2 = Plate("p2");
  const auto notPlate = home_->path() / "empty";
  std::filesystem::create_directories(notPlate);
  // Four stored entries: a plate, a folder that no longer exists, an existing folder holding no
  // plate, and a second plate.
  SaveOpenPlates(*settings_,
                 {p1.string(), (home_->path() / "gone").string(), notPlate.string(), p2.string()});
  TQuorixBrowser& b = MakeBrowser();
  b.AllWindowsCreated(false);
  WaitIdle();
  // Only the two real plates become tabs, kept in their stored order.
  ASSERT_EQ(b.TabCount(), 2);
  EXPECT_EQ(b.PlateWindow(0)->PlateFolder(), p1);
  EXPECT_EQ(b.PlateWindow(1)->PlateFolder(), p2);
  // TakeAll drains the error list. Exactly one line is expected, and it names the folder without a
  // plate, so the vanished folder is skipped without a report.
  const auto lines = TErrorList::TakeAll();
  ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.front());
  EXPECT_NE(lines[0].find(notPlate.string()), std::string::npos);
}

TEST_F(BrowserTest, ShiftHeldAtStartGivesOneEmptyTab) {
  SaveOpenPlates(*settings_, {Plate("p1").string()});
  TQuorixBrowser& b = MakeBrowser();
  // true here stands for Shift held at start: the stored plate is ignored and one empty tab is
  // made.
  b.AllWindowsCreated(true);
  WaitIdle();
  ASSERT_EQ(b.TabCount(), 1);
  EXPECT_FALSE(b.PlateWindow(0)->HasPlate());
}

TEST_F(BrowserTest, GeometryIsAppliedOnlyWhenItLiesOnAScreen) {
  WriteBrowserGeometry(*settings_, {bwsNormal, {20, 30, 640, 400}});
  {
    // Built in its own scope so it is destroyed before the second browser reads the settings. The
    // empty factory is enough because no tab is opened.
    TQuorixBrowser b(settings_.get(), nullptr, {});
    EXPECT_EQ(b.geometry(), QRect(20, 30, 640, 400));
  }
  // This rectangle shares no pixel with any screen, so the stored geometry is ignored and the
  // browser keeps its default placement and size.
  WriteBrowserGeometry(*settings_, {bwsNormal, {-5000, -5000, 640, 400}});
  TQuorixBrowser b(settings_.get(), nullptr, {});
  EXPECT_NE(b.geometry().x(), -5000);
  EXPECT_GT(b.width(), 640);  // the default size
}

TEST_F(BrowserTest, TabsShareTheBarAndFollowResizes) {
  TQuorixBrowser& b = MakeBrowser();
  for (int i = 0; i < 4; ++i) b.Container().AddTab();
  QApplication::processEvents();
  TContainer& c = b.Container();
  // The tabs share the bar's width minus the plus button. Widths use integer division while
  // positions are truncated from real stops. For example, usable 701 gives tabs 175 wide and the
  // fourth tab at int(525.75) = 525.
  const int usable = c.Bar()->width() - c.PlusButton()->width();
  EXPECT_EQ(c.Tab(1)->width(), usable / 4);
  EXPECT_EQ(c.Tab(3)->x(), static_cast<int>(3 * (usable / 4.0)));
  EXPECT_EQ(c.PlusButton()->x(), c.Bar()->width() - c.PlusButton()->width());
  b.resize(1000, 500);
  QApplication::processEvents();
  EXPECT_EQ(c.Tab(1)->width(), (c.Bar()->width() - c.PlusButton()->width()) / 4);
  // The last tab added stays current across the resize. Object names count from 1, so index 3 is
  // "Tab4".
  EXPECT_EQ(c.CurrentTab(), 3);
  EXPECT_EQ(c.Tab(3)->objectName(), "Tab4");
  EXPECT_EQ(c.Tab(3)->DeleteMark()->objectName(), "Tab4_Del");
}

TEST_F(BrowserTest, DraggingATabReordersOnlyPastTheThreshold) {
  TQuorixBrowser& b = MakeBrowser();
  for (int i = 0; i < 3; ++i) b.Container().AddTab();
  QApplication::processEvents();
  TContainer& c = b.Container();
  const int w = c.Tab(0)->width();
  TTab* first = c.Tab(0);
  // A 2-pixel drag stays below the reorder threshold: the order is kept, but the press alone makes
  // the tab current.
  QTest::mousePress(first, Qt::LeftButton, {}, QPoint(w / 2, 10));
  QTest::mouseMove(first, QPoint(w / 2 + 2, 10));
  QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(w / 2 + 2, 10));
  EXPECT_EQ(c.Tab(0), first);
  EXPECT_EQ(c.CurrentTab(), 0);  // a press activates

  QTest::mousePress(first, Qt::LeftButton, {}, QPoint(w / 2, 10));
  // Moving by w + w/4 puts the dragged tab's centre at 1.75w, past the second tab's centre at
  // 1.5w. With w = 200 the tab follows the pointer to x = 250 and, on release, snaps to the second
  // stop.
  QTest::mouseMove(first, QPoint(w / 2 + w + w / 4, 10));  // centre past the second tab's
  EXPECT_EQ(first->x(), w + w / 4);
  QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(w / 2 + w + w / 4, 10));
  EXPECT_EQ(c.Tab(1), first);
  EXPECT_EQ(first->x(), static_cast<int>(c.Strip().TabStops[1]));
  EXPECT_EQ(c.CurrentTab(), 1);
}

TEST_F(BrowserTest, DeleteMarkShowsWhileThePointerIsOverTheTab) {
  TQuorixBrowser& b = MakeBrowser();
  b.Container().AddTab();
  QApplication::processEvents();
  TTab* tab = b.Container().Tab(0);
  EXPECT_FALSE(tab->DeleteMark()->isVisible());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // The delete mark appears on enter and sits kMarkSize + 3 pixels in from the tab's right edge.
  QApplication::sendEvent(tab, &enter);
  EXPECT_TRUE(tab->DeleteMark()->isVisible());
  EXPECT_EQ(tab->DeleteMark()->x(), tab->width() - TTab::kMarkSize - 3);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tab, &leave);
  EXPECT_FALSE(tab->DeleteMark()->isVisible());
  // A click on the mark closes the tab (no plate: no question).
  QApplication::sendEvent(tab, &enter);
  // The leave event hid the mark, so the enter event is sent again before the click. The point (8,
  // 8) lies inside the mark.
  QTest::mouseClick(tab->DeleteMark(), Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_EQ(b.TabCount(), 0);
}

TEST_F(BrowserTest, ProliferationEntryIsHiddenAndTitleCarriesTheVersion) {
  TQuorixBrowser& b = MakeBrowser();
  EXPECT_FALSE(b.ProliferationAction()->isVisible());
  // The title must end with the version and the 64-bit marker.
  EXPECT_TRUE(b.windowTitle().endsWith(" 3.13 x64")) << b.windowTitle().toStdString();
}

TEST_F(BrowserTest, PrintButtonsFillTheSharedPreviewWhichEmptiesWhenTheirTabCloses) {
  browser_ = std::make_unique<TQuorixBrowser>(
      settings_.get(), nullptr, [](TIniFile* s) -> TPlateWindow* { return new TVareWindow(s); });
  TQuorixBrowser& b = *browser_;
  // History, log and error box are locals that the program windows are built over. That is why
  // browser_ is reset explicitly at the end, before these locals go out of scope.
  THistory history(settings_.get());
  TSyslog log([p = home_->path()] { return p; }, {});
  TErrorBox box(settings_.get(), log);
  CreateProgramWindows(b, history, box);
  b.show();
  auto* preview = static_cast<TPrintPreview*>(ProgramWindows().PrintPreview);
  ASSERT_NE(preview, nullptr);
  b.OpenInTab(Plate("p1"), true);
  WaitIdle();
  auto* w = static_cast<TVareWindow*>(b.CurrentPlateWindow());
  ASSERT_TRUE(w->HasPlate());
  ASSERT_TRUE(TVareWindow::PrintHook());
  // Calls the print hook directly with the wells grid, as a print button would.
  TVareWindow::PrintHook()(*w, psWellsGrid);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_GE(preview->PageCount(), 1);
  const std::string gridTitle = preview->Title();
  // The pages point into the plate's core: they go with its tab.
  b.Container().CloseTab(0, false);
  QApplication::processEvents();
  EXPECT_FALSE(preview->isVisible());
  // Closing the tab empties the shared preview, so its title no longer matches the grid's.
  EXPECT_NE(preview->Title(), gridTitle);
  browser_.reset();
}

TEST_F(BrowserTest, MarkerDialogReadsMantissaAndExponent) {
  TAddMarker d;
  // With both fields untouched, the dialog yields 500000.
  EXPECT_DOUBLE_EQ(d.GetNumber(), 500000);
  d.Mantissa()->setText("2.5");
  d.Exponent()->setText("3");
  // The number is mantissa × 10^exponent: 2.5 × 10^3 = 2500.
  EXPECT_DOUBLE_EQ(d.GetNumber(), 2500);
  d.Mantissa()->setText("2,5");
  // A comma decimal separator is not accepted and yields 0.
  EXPECT_DOUBLE_EQ(d.GetNumber(), 0);
}

}  // namespace
}  // namespace quorix
