// The main window on a laptop screen, offscreen: at 1280x720 and 1366x768 it keeps exactly that
// size, every control of every page is shown whole (no check box cut to "Sh") and inside the
// window, and the splitters the user moves are remembered by the next window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <memory>

#include "browser/gui/program_windows_setup.h"
#include "browser/gui/quorix_browser.h"
#include "infra/error_box.h"
#include "infra/history.h"
#include "infra/syslog.h"
#include "plate_analysis/dna_plate.h"
#include "plate_analysis/gui/vare_window.h"
#include "plate_analysis/gui/wells_grid.h"
#include "plate_analysis/vare.h"
#include "proliferation/gui/proliferation_form.h"
#include "support/gui/desktop_test.h"
#include "support/test_support.h"

namespace quorix {
namespace {

class LaptopWindowTest : public test::DesktopTest {
 protected:
  void TearDown() override {
    browser_.reset();
    box_.reset();
    log_.reset();
    history_.reset();
    DesktopTest::TearDown();
  }
  TQuorixBrowser& MakeBrowser(bool proliferation = false) {
    browser_ = std::make_unique<TQuorixBrowser>(
        settings_.get(), nullptr, [](TIniFile* s) -> TPlateWindow* { return new TVareWindow(s); });
    history_ = std::make_unique<THistory>(settings_.get());
    log_ = std::make_unique<TSyslog>([p = home_->path()] { return p; }, TSyslog::TClock{});
    box_ = std::make_unique<TErrorBox>(settings_.get(), *log_);
    auto* prol = new TProliferationForm(*browser_);
    (void)prol;
    if (proliferation) {
      browser_->ProliferationAction()->setVisible(true);
      browser_->ProliferationAction()->setChecked(true);
    }
    CreateProgramWindows(*browser_, *history_, *box_);
    browser_->show();
    browser_->AllWindowsCreated(true);
    return *browser_;
  }
  std::filesystem::path Plate(const std::string& name) {
    const auto dir = home_->path() / name;
    std::filesystem::create_directories(dir);
    test::WriteDnaPlate(dir);
    return dir;
  }
  void Settle() {
    queue_->WaitIdle();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  static bool InScrollArea(const QWidget* w, const QWidget* top) {
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
      if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
  }
  // Every shown control outside a scroll area is at least as wide as it asks to be and lies inside
  // each of its parents (so inside the window). Returns the number of controls checked.
  static int CheckNothingClipped(QWidget& top, const std::string& where) {
    int checked = 0;
    for (QWidget* c : top.findChildren<QWidget*>()) {
      const bool button = qobject_cast<QAbstractButton*>(c) != nullptr;
      const bool field = qobject_cast<QComboBox*>(c) || qobject_cast<QLineEdit*>(c) ||
                         qobject_cast<QAbstractSpinBox*>(c);
      if ((!button && !field) || !c->isVisibleTo(&top) || !c->isVisible()) continue;
      if (qobject_cast<QTabBar*>(c->parentWidget()) || qobject_cast<QAbstractSpinBox*>(c->parentWidget()) ||
          qobject_cast<QComboBox*>(c->parentWidget()) || InScrollArea(c, &top))
        continue;
      ++checked;
      if (c->minimumWidth() == c->maximumWidth()) continue;  // sized on purpose (the tab bar's "+")
      const int wanted = button ? c->sizeHint().width() : c->minimumSizeHint().width();
      EXPECT_GE(c->width(), wanted) << where << ": " << c->accessibleName().toStdString() << " "
                                    << c->objectName().toStdString() << " is cut";
      QRect r = c->rect();
      for (QWidget* p = c; p != &top; p = p->parentWidget()) {
        r.translate(p->pos());
        EXPECT_TRUE(p->parentWidget()->rect().contains(r))
            << where << ": " << c->objectName().toStdString() << " reaches out of "
            << p->parentWidget()->objectName().toStdString();
        if (!p->parentWidget()->rect().contains(r)) break;
      }
    }
    return checked;
  }

  std::unique_ptr<TQuorixBrowser> browser_;
  std::unique_ptr<THistory> history_;
  std::unique_ptr<TSyslog> log_;
  std::unique_ptr<TErrorBox> box_;
};

TEST_F(LaptopWindowTest, FitsLaptopScreensWithEveryControlWholeOnEveryPage) {
  TQuorixBrowser& b = MakeBrowser();
  b.OpenInTab(Plate("p1"), true);
  Settle();
  auto* w = static_cast<TVareWindow*>(b.CurrentPlateWindow());
  ASSERT_TRUE(w->HasPlate());
  for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
    const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height());
    EXPECT_LE(b.minimumSizeHint().width(), size.width()) << where;
    EXPECT_LE(b.minimumSizeHint().height(), size.height()) << where;
    b.resize(size);
    Settle();
    EXPECT_EQ(b.size(), size) << where;
    for (const QString& page : w->PageCaptions()) {
      ASSERT_TRUE(w->ShowPage(page));
      Settle();
      EXPECT_GT(CheckNothingClipped(b, where + " page " + page.toStdString()), 20);
    }
  }
}

TEST_F(LaptopWindowTest, APictureSizeIsKeptWithTheProliferationPanel) {
  TQuorixBrowser& b = MakeBrowser(true);
  for (const QSize size : {QSize(1600, 1000), QSize(1280, 720), QSize(1024, 700)}) {
    b.resize(size);
    Settle();
    EXPECT_EQ(b.size(), size);
  }
}

TEST_F(LaptopWindowTest, LargeScreensGiveTheRoomToTheWellsGridAndTheChart) {
  TQuorixBrowser& b = MakeBrowser();
  b.resize(1920, 1080);
  Settle();
  auto* w = static_cast<TVareWindow*>(b.CurrentPlateWindow());
  const int gridWide = w->WellsGrid()->width();
  b.resize(1280, 720);
  Settle();
  EXPECT_GT(gridWide, w->WellsGrid()->width() + 150) << "the grid grows with the window";
  auto* top = w->findChild<QSplitter*>("TopSplitter");
  ASSERT_NE(top, nullptr);
  EXPECT_GT(top->sizes().value(1), top->sizes().value(0)) << "the chart is wider than the gate plots";
}

TEST_F(LaptopWindowTest, MovedSplittersAreRememberedByTheNextWindow) {
  TQuorixBrowser& b = MakeBrowser();
  b.resize(1366, 768);
  Settle();
  auto* w = static_cast<TVareWindow*>(b.CurrentPlateWindow());
  auto* main = w->findChild<QSplitter*>("MainSplitter");
  ASSERT_NE(main, nullptr);
  // The user drags the handle between the wells grid and the rest 120 pixels to the right.
  QSplitterHandle* handle = main->handle(1);
  const QPoint from = handle->rect().center();
  const int before = main->sizes().value(0);
  QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(handle, &press);
  const QPoint to = from + QPoint(120, 0);
  QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(handle, &release);
  Settle();
  const int moved = main->sizes().value(0);
  EXPECT_NEAR(moved, before + 120, 4);
  const double share = double(moved) / (main->sizes().value(0) + main->sizes().value(1));
  // The window keeps the share when it changes size.
  b.resize(1280, 720);
  Settle();
  EXPECT_NEAR(double(main->sizes().value(0)) / (main->sizes().value(0) + main->sizes().value(1)), share, 0.01);
  browser_.reset();  // the plate windows write their layout as they close

  TQuorixBrowser& again = MakeBrowser();
  again.resize(1366, 768);
  Settle();
  auto* w2 = static_cast<TVareWindow*>(again.CurrentPlateWindow());
  auto* main2 = w2->findChild<QSplitter*>("MainSplitter");
  EXPECT_NEAR(double(main2->sizes().value(0)) / (main2->sizes().value(0) + main2->sizes().value(1)), share, 0.01);
}

}  // namespace
}  // namespace quorix
