// The program's dialogs and the print preview over the main window, offscreen: they open centred
// over it and inside the screen's available area, Escape closes them, and the exports propose a
// file name with its extension in the folder last used.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <memory>

#include "browser/gui/program_windows_setup.h"
#include "chart/gui/chart_editor.h"
#include "gates/gui/band_gate_dialog.h"
#include "infra/gui/error_box_window.h"
#include "infra/gui/history_window.h"
#include "plate_analysis/gui/add_marker_dialog.h"
#include "plate_layout/gui/multi_open_dialog_window.h"
#include "browser/gui/quorix_browser.h"
#include "infra/error_box.h"
#include "infra/gui/window_placement.h"
#include "infra/history.h"
#include "infra/syslog.h"
#include "plate_analysis/dna_plate.h"
#include "plate_analysis/gui/program_windows.h"
#include "plate_analysis/gui/vare_window.h"
#include "report/gui/print_preview.h"
#include "support/gui/desktop_test.h"
#include "support/test_support.h"

namespace quorix {
namespace {

// Each test gets the browser with TVareWindow tabs, the shared program windows, and the history,
// log and error box those windows are created over.
class DialogsTest : public test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // Window placement is installed first, ahead of every window the fixture creates.
    InstallWindowPlacement();
    browser_ = std::make_unique<TQuorixBrowser>(
        settings_.get(), nullptr, [](TIniFile* s) -> TPlateWindow* { return new TVareWindow(s); });
    history_ = std::make_unique<THistory>(settings_.get());
    log_ = std::make_unique<TSyslog>([p = home_->path()] { return p; }, TSyslog::TClock{});
    box_ = std::make_unique<TErrorBox>(settings_.get(), *log_);
    CreateProgramWindows(*browser_, *history_, *box_);
    const QRect work = browser_->screen()->availableGeometry();
    browser_->setGeometry(work.x() + 40, work.y() + 30, 1280, 720);
    browser_->show();
    // true ignores stored plates and gives one empty tab, so every test starts from the same
    // state.
    browser_->AllWindowsCreated(true);
  }
  void TearDown() override {
    // SaveFileHook is static, and a test's lambda captures that test's locals. It is cleared
    // before they are gone. The browser is then reset before the history, log and box it was built
    // over.
    TVareWindow::SaveFileHook() = nullptr;
    browser_.reset();
    box_.reset();
    log_.reset();
    history_.reset();
    DesktopTest::TearDown();
  }
  TVareWindow* OpenPlate(const std::string& name) {
    const auto dir = home_->path() / name;
    std::filesystem::create_directories(dir);
    test::WriteDnaPlate(dir);
    browser_->OpenInTab(dir, true);
    queue_->WaitIdle();
    // Three rounds of events let the loaded plate's results reach the tab before the current
    // window is checked. EXPECT rather than ASSERT means a null window can still be returned.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    auto* w = static_cast<TVareWindow*>(browser_->CurrentPlateWindow());
    EXPECT_TRUE(w && w->HasPlate());
    return w;
  }
  // Inside the available area and centred over the main window when it fits there.
  void ExpectPlaced(QWidget* window, const std::string& what) {
    const QRect work = window->screen()->availableGeometry();
    EXPECT_TRUE(work.contains(window->frameGeometry()))
        << what << " lies outside the screen's available area";
    // The two frames' centres may differ by at most 60 in Manhattan length. For example, a dialog
    // centred at (420, 310) over a window centred at (400, 300) gives 20 + 10 = 30. The centring
    // check applies only when the window fits the area with 100 pixels to spare.
    const QPoint d = window->frameGeometry().center() - browser_->frameGeometry().center();
    if (window->frameGeometry().width() < work.width() - 100 &&
        window->frameGeometry().height() < work.height() - 100) {
      EXPECT_LE(d.manhattanLength(), 60) << what << " is not centred over the main window";
    }
  }

  std::unique_ptr<TQuorixBrowser> browser_;
  std::unique_ptr<THistory> history_;
  std::unique_ptr<TSyslog> log_;
  std::unique_ptr<TErrorBox> box_;
};

TEST_F(DialogsTest, ThePrintPreviewOpensOverTheWindowInsideTheScreenAndEscapeClosesIt) {
  TVareWindow* w = OpenPlate("p1");
  ASSERT_TRUE(TVareWindow::PrintHook());
  auto* preview = static_cast<TPrintPreview*>(ProgramWindows().PrintPreview);
  // With the pointer in the far corner, a preview placed at the pointer instead of over the window
  // would fail the placement check.
  QCursor::setPos(browser_->screen()->availableGeometry().bottomRight() - QPoint(5, 5));
  TVareWindow::PrintHook()(*w, psWellsGrid);
  QApplication::processEvents();
  ASSERT_TRUE(preview->isVisible());
  ExpectPlaced(preview, "the print preview");
  for (const char* name : {"PrintButton", "PdfButton"}) {
    auto* b = preview->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    // Each button's whole rectangle, in global coordinates, must lie within the available area.
    EXPECT_TRUE(preview->screen()->availableGeometry().contains(QRect(b->mapToGlobal(QPoint()), b->size())))
        << name << " is off-screen";
  }
  preview->activateWindow();
  // The key click reaches the preview only once it is the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
  QTest::keyClick(preview, Qt::Key_Escape);
  EXPECT_FALSE(preview->isVisible()) << "Escape closes the preview";
}

TEST_F(DialogsTest, EveryDialogOpensInsideTheScreenAndEscapeClosesIt) {
  const TProgramWindows& pw = ProgramWindows();
  const std::pair<const char*, QWidget*> dialogs[] = {
      {"history", pw.HistoryWindow}, {"error log", pw.ErrorBoxWindow}, {"band gate", pw.BandGateDialog},
      {"marker", pw.AddMarker},      {"chart editor", pw.ChartEditor},  {"open plate", pw.OpenDialog},
  };
  for (const auto& [what, widget] : dialogs) {
    auto* d = qobject_cast<QDialog*>(widget);
    ASSERT_NE(d, nullptr) << what;
    // Every dialog fits a 1280x720 laptop screen (a title bar and a task bar taken off).
    EXPECT_LE(d->minimumSizeHint().width(), 1260) << what;
    EXPECT_LE(d->minimumSizeHint().height(), 640) << what;
    // A size larger than any screen checks that the dialog is shrunk to the available area on
    // show.
    d->resize(5000, 5000);  // larger than any screen: shrunk to the available area
    d->show();
    QApplication::processEvents();
    // The offscreen screen is 800x600: a dialog that cannot shrink so far is only checked above.
    const QSize work = d->screen()->availableGeometry().size() - QSize(16, 40);
    if (d->minimumSizeHint().width() <= work.width() && d->minimumSizeHint().height() <= work.height())
      ExpectPlaced(d, what);
    QTest::keyClick(d, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(d->isVisible()) << "Escape does not close the " << what << " dialog";
  }
}

TEST_F(DialogsTest, ExportsProposeANameWithItsExtensionInTheFolderLastUsed) {
  TVareWindow* w = OpenPlate("p1");
  QStringList proposed;
  const auto out = home_->path() / "exports";
  std::filesystem::create_directories(out);
  QString answer = QString::fromStdString((out / "grid").string());  // typed without ".csv"
  // The hook records each proposed file name and returns the answer, as the save dialog would.
  TVareWindow::SaveFileHook() = [&](QWidget*, const QString&, const QString& file, const QString&) {
    proposed << file;
    return answer;
  };
  auto* exportCsv = w->findChild<QPushButton*>("Export to CSV File");
  ASSERT_NE(exportCsv, nullptr);
  exportCsv->click();
  QApplication::processEvents();
  ASSERT_EQ(proposed.size(), 1);
  // The first proposal is the plate's own folder with the plate name plus "_wells.csv".
  EXPECT_EQ(proposed[0].toStdString(), (home_->path() / "p1" / "p1_wells.csv").string())
      << "first time: beside the plate";
  EXPECT_TRUE(std::filesystem::exists(out / "grid.csv")) << "the extension is added";
  EXPECT_FALSE(std::filesystem::exists(out / "grid"));

  // The first save already moved the last-used folder to the exports folder, so a cancelled second
  // save still proposes there.
  answer.clear();  // cancelled: nothing written
  exportCsv->click();
  ASSERT_EQ(proposed.size(), 2);
  EXPECT_EQ(proposed[1].toStdString(), (out / "p1_wells.csv").string()) << "then: in the folder last used";
  auto* rawData = w->findChild<QPushButton*>("Export Raw Data");
  ASSERT_NE(rawData, nullptr);
  rawData->click();
  ASSERT_EQ(proposed.size(), 3);
  // Only the suffix of the raw export's name is checked, not its folder.
  EXPECT_TRUE(proposed[2].endsWith("p1_raw.csv")) << proposed[2].toStdString();
}

}  // namespace
}  // namespace quorix
