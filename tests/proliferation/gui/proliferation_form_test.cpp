// The proliferation view in the browser over three generated plates whose A1 peak moves by known
// factors, on the offscreen platform.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <future>
#include <memory>

#include "../prol_plates.h"
#include "browser/gui/quorix_browser.h"
#include "browser/gui/tab_container.h"
#include "chart/gui/vp_chart_widget.h"
#include "infra/error_list.h"
#include "infra/gui/message_face.h"
#include "infra/gui/work_queue.h"
#include "infra/ini_file.h"
#include "plate_actions.h"
#include "plate_analysis/gui/plate_summary_view.h"
#include "proliferation/gui/proliferation_form.h"
#include "proliferation/prol_charts.h"
#include "support/gui/desktop_test.h"
#include "support/test_support.h"

namespace quorix {
namespace {

// The 400, 200 and 100 plates opened in tabs in the order 200, 400, 100.
class ProliferationFormTest : public test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    settings_->WriteString("Main", "DefaultReporter", "DAPI-A");
    browser_ = std::make_unique<TQuorixBrowser>(
        settings_.get(), nullptr, [](TIniFile* s) -> TPlateWindow* { return new TPlateSummaryView(s); });
    form_ = new TProliferationForm(*browser_);
    browser_->resize(1000, 900);
    browser_->show();
    browser_->AllWindowsCreated(true);
  }

  void TearDown() override {
    browser_.reset();
    DesktopTest::TearDown();
  }

  void OpenPlates() {
    for (size_t index : {1, 0, 2}) {
      const auto dir = home_->path() / ("plate" + std::to_string(index));
      test::WriteMovingPlate(dir, index);
      browser_->OpenInTab(dir, true);
    }
    WaitIdle();
    ASSERT_EQ(browser_->TabCount(), 3);
    for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(browser_->PlateWindow(i)->HasPlate());
  }
  void WaitIdle() {
    queue_->WaitIdle();
    QApplication::processEvents();
  }
  void ShowView() {
    browser_->ProliferationAction()->setVisible(true);
    browser_->ProliferationAction()->setChecked(true);
    QApplication::processEvents();
  }
  // Selects one well in the map of tab `tab` as a click does, and lets the selection arrive.
  void Select(int32_t tab, int32_t col, int32_t row) {
    test::ClickWell(*browser_->PlateWindow(tab), col, row);
    QApplication::processEvents();
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (TVPChartWidget* c : form_->Charts()) out.push_back(c->Chart().GetTitle());
    return out;
  }
  std::vector<float> DivisionValues() const {
    const TVPChart& c = form_->DivisionChart()->Chart();
    return c.Series.empty() ? std::vector<float>{} : c.Series[0]->fYValues;
  }

  std::unique_ptr<TQuorixBrowser> browser_;
  TProliferationForm* form_ = nullptr;
};

TEST_F(ProliferationFormTest, HiddenAtStartAndShownByItsMenuEntry) {
  OpenPlates();
  EXPECT_FALSE(browser_->ProliferationAction()->isVisible());
  EXPECT_FALSE(browser_->ProliferationPanel()->isVisible());
  EXPECT_FALSE(form_->Active());
  EXPECT_TRUE(form_->Charts().empty());

  ShowView();
  EXPECT_TRUE(browser_->ProliferationPanel()->isVisible());
  EXPECT_TRUE(form_->isVisible());
  ASSERT_TRUE(form_->Active());
  // Nothing selected yet: the first well with data.
  ASSERT_TRUE(form_->ShownWell().has_value());
  EXPECT_EQ(form_->ShownWell()->x, 0);
  EXPECT_EQ(form_->ShownWell()->y, 0);
  EXPECT_EQ(form_->TitleStrip()->text(), "Well A1");
  EXPECT_EQ(form_->Charts().size(), 3u);

  browser_->ProliferationAction()->setChecked(false);
  EXPECT_FALSE(browser_->ProliferationPanel()->isVisible());
  EXPECT_FALSE(form_->Active());
  EXPECT_TRUE(form_->Charts().empty());
  Select(0, 1, 0);  // no longer followed
  EXPECT_TRUE(form_->Charts().empty());
  EXPECT_EQ(form_->TitleStrip()->text(), "Well");
}

TEST_F(ProliferationFormTest, FollowsTheWellSelectedInAnyTab) {
  OpenPlates();
  ShowView();
  Select(2, 1, 0);  // A2 in the third tab
  EXPECT_EQ(form_->TitleStrip()->text(), "Well A2");
  EXPECT_EQ(form_->Charts().size(), 3u);
  Select(1, 0, 1);  // B1 in the second tab: only that plate has it
  EXPECT_EQ(form_->TitleStrip()->text(), "Well B1");
  ASSERT_EQ(form_->Charts().size(), 1u);
  EXPECT_TRUE(DivisionValues().empty());
  Select(0, 0, 0);  // A1 in the first tab
  EXPECT_EQ(form_->TitleStrip()->text(), "Well A1");
  ASSERT_EQ(form_->Charts().size(), 3u);
  // The plates by falling intensity, each chart with its histogram and Gaussians.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"day 0  (plate0)", "day 1  (plate1)", "day 2  (plate2)"}));
  for (TVPChartWidget* c : form_->Charts()) {
    ASSERT_GE(c->Chart().Series.size(), 2u);
    EXPECT_EQ(c->Chart().Series[0]->GetColor(), kProlHistogramColor);
    EXPECT_EQ(c->height(), form_->Charts().back() == c ? c->height() : kProlChartHeight);
  }
  // The division chart: 400 -> 200 -> 100 gives 1 and (400 - 100) / (200 - 100).
  const auto values = DivisionValues();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_FLOAT_EQ(values[0], 1);
  EXPECT_NEAR(values[1], test::ExpectedDivision(400, 200, 100), 0.03 * 3);

  // A well no plate has clears the stacked charts.
  emit browser_->WellSelected(browser_->PlateWindow(0), 7, 5);
  EXPECT_EQ(form_->TitleStrip()->text(), "Well F8");
  EXPECT_TRUE(form_->Charts().empty());
  EXPECT_TRUE(DivisionValues().empty());
}

TEST_F(ProliferationFormTest, ClosingATabRemovesItsHistogram) {
  OpenPlates();
  ShowView();
  Select(0, 0, 0);
  ASSERT_EQ(form_->Charts().size(), 3u);
  ASSERT_TRUE(browser_->Container().CloseTab(0));  // the 200 plate
  ASSERT_EQ(form_->Charts().size(), 2u);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"day 0  (plate0)", "day 2  (plate2)"}));
  // Now 400 -> 100: only the first plate lies above the last.
  const auto values = DivisionValues();
  ASSERT_EQ(values.size(), 1u);
  EXPECT_FLOAT_EQ(values[0], 1);
  ASSERT_TRUE(browser_->Container().CloseTab(1));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"day 0  (plate0)"}));
  ASSERT_TRUE(browser_->Container().CloseTab(0));
  EXPECT_TRUE(form_->Charts().empty());
}

TEST_F(ProliferationFormTest, LeavesBusyPlatesOutAndShowsThemAgainWhenTheirWorkEnds) {
  OpenPlates();
  ShowView();
  ASSERT_EQ(form_->Charts().size(), 3u);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  TPlateWindow* w = browser_->PlateWindow(1);  // the 400 plate
  w->RunCoreWork("Renaming", [released](TVare& v, TProgress&) {
    released.wait();
    test::RenameA1(v, "renamed");
  });
  ASSERT_TRUE(w->IsBusy());
  // A tab added meanwhile: the view is made again without the busy plate.
  browser_->Container().AddTab();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"day 1  (plate1)", "day 2  (plate2)"}));
  release.set_value();
  WaitIdle();
  ASSERT_EQ(form_->Charts().size(), 3u);
  EXPECT_EQ(Titles()[0], "renamed  (plate0)");
}

}  // namespace
}  // namespace quorix
