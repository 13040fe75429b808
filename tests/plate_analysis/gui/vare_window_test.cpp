// The plate window over small generated plates, on the offscreen platform: what the views show
// against what the core holds, the selections between map and grid, the recomputation chain of a
// changed option, the well-type popup, the legend locks, projects, the open dialog and bad input.

#include "plate_analysis/gui/vare_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <memory>
#include <numeric>

#include "../dna_plate.h"
#include "chart/gui/vp_chart_widget.h"
#include "chart/vp_tools.h"
#include "gates/multi_band_gate.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "infra/gui/message_face.h"
#include "infra/gui/work_queue.h"
#include "infra/ini_file.h"
#include "plate_analysis/gui/well_type_popup.h"
#include "plate_analysis/gui/wells_grid.h"
#include "plate_analysis/project_file.h"
#include "plate_analysis/vare.h"
#include "plate_layout/gui/multi_open_dialog_window.h"
#include "plate_layout/gui/plate_map_widget.h"
#include "plate_layout/plate_text_files.h"
#include "support/gui/desktop_test.h"
#include "support/test_support.h"

namespace quorix {
namespace {

// Fixture for the plate window tests. settings_, home_, queue_, questions_ and TakeShownMessages
// come from the DesktopTest base. Windows live in windows_, so a test may open several and keep
// references to them until TearDown.
class VareWindowTest : public test::DesktopTest {
 protected:
  void TearDown() override {
    // The windows were built on settings_.get(), so they are destroyed before the base TearDown
    // runs.
    windows_.clear();
    DesktopTest::TearDown();
  }

  TVareWindow& Window() {
    // Each window is held by a unique_ptr, so the reference returned below stays valid when
    // windows_ grows for a second window.
    windows_.push_back(std::make_unique<TVareWindow>(settings_.get()));
    TVareWindow& w = *windows_.back();
    w.resize(1280, 800);
    w.show();
    // Lets the shown window lay itself out before the test reads geometry or clicks.
    QApplication::processEvents();
    return w;
  }
  std::filesystem::path Plate(const std::string& name) {
    const auto dir = home_->path() / name;
    // Each call writes the four-well DNA plate into a new folder under the scratch home.
    test::WriteDnaPlate(dir);
    return dir;
  }
  // Four wells, each with the standard at 100 and its sample at 200, 210, 190 and 300.
  std::filesystem::path HybridPlate() {
    const auto dir = home_->path() / "hybrid";
    const double samples[] = {200, 210, 190, 300};
    // Peaks alternates the centres by event number, so each 2000-event well holds 1000 standard
    // events and 1000 sample events. Seeds 10 to 13 keep the wells distinct and repeatable.
    for (int i = 0; i < 4; ++i)
      test::WriteWell(dir / ("H_A0" + std::to_string(i + 1) + ".fcs"), 2000,
                      test::Peaks({100, samples[i]}, 10 + i));
    return dir;
  }
  void WaitIdle() {
    // Waits for the queued background work, then runs the event loop three times. This lets the
    // signals posted when that work ends, and the refreshes they start, reach the views.
    queue_->WaitIdle();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // Most tests place their band gates by hand; autoGate opens as a new user's plate does.
  TVareWindow& Opened(const std::filesystem::path& dir, bool autoGate = false) {
    TVareWindow& w = Window();
    // The reporter and the gating choice are set before the folder opens, so the open uses them.
    // Passing true opens straight away, without the dialog that false shows in the dialog tests.
    w.Vare().Options.DefaultReporter = "DAPI-A";
    w.Vare().Options.AutoGateOnOpen = autoGate;
    w.OpenPlateFolder(dir, true);
    WaitIdle();
    // EXPECT rather than ASSERT, so a failed open is recorded while the window is still returned
    // for the test's own checks.
    EXPECT_TRUE(w.HasPlate());
    return w;
  }
  template <class T>
  static T* Find(QWidget& w, const char* name) {
    // Looks the widget up by object name; a missing one records a failure that names it.
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Adds the y values of a series, which for a histogram is its event count, so it can be compared
  // with the core's totals.
  static double Sum(const TVPSeries& s) { return std::accumulate(s.fYValues.begin(), s.fYValues.end(), 0.0); }
  static QString GridText(TVareWindow& w, int row, int col) {
    // Reads the displayed text of a cell through the grid's model, as the user sees it.
    return w.WellsGrid()->model()->index(row, col).data().toString();
  }

  std::vector<std::unique_ptr<TVareWindow>> windows_;
};

TEST_F(VareWindowTest, OpeningFillsGridMapAndHistogramWithTheCoresNumbers) {
  TVareWindow& w = Opened(Plate("p1"));
  const TVare& v = w.Vare();
  // The reporter box lists the core's reporters, selects the core's index and shows the parameter
  // name.
  ASSERT_EQ(w.ReporterBox()->count(), int(v.ReporterList().size()));
  EXPECT_EQ(w.ReporterBox()->currentIndex(), v.ReporterIndex());
  EXPECT_EQ(w.ReporterBox()->currentText().toStdString(), v.MplexParName());

  QAbstractItemModel* grid = w.WellsGrid()->model();
  // 97 rows: row r shows well r - 1 for r from 1 to 96, so row 96 is H12.
  ASSERT_EQ(grid->rowCount(), 97);
  ASSERT_EQ(grid->columnCount(), int(v.WellColumns().size()));
  // Checks row 0 and the rows of the written wells A1, A2, A3 and H12 cell by cell against
  // Grid1GetValue(col, row).
  for (int row : {0, 1, 2, 3, 96})
    for (int col = 0; col < grid->columnCount(); ++col)
      EXPECT_EQ(GridText(w, row, col).toStdString(), v.Grid1GetValue(col, row)) << row << "," << col;

  // The histogram chart shows the plate histogram on the reporter.
  const TVPChart& c = w.HistogramChart()->Chart();
  ASSERT_FALSE(c.Series.empty());
  // The first series holds the plate histogram, so its bins add up to the main gate's total.
  EXPECT_EQ(Sum(*c.Series[0]), v.MainGate->MainHisto->Total);
  EXPECT_EQ(c.XAxes->Caption, v.MplexParName());

  // The map paints the core's cells and the ploidy grid their levels.
  ASSERT_FALSE(w.Map()->LastPicture().isNull());
  // CellRect takes the column first, then the row. The pixel at the centre of A1's cell must carry
  // the well's own colour.
  const TRectF a1 = v.Plate->CellRect(0, 0);
  const QColor painted =
      w.Map()->LastPicture().pixelColor(int((a1.left + a1.right) / 2), int((a1.top + a1.bottom) / 2));
  EXPECT_EQ(painted.rgba(), v.Plate->Well(0, 0)->GetColor());
  // Eight rows, one per plate row. PloidyGridText takes the column first, like the legend table's
  // GetCell.
  EXPECT_EQ(w.PloidyGrid()->rowCount(), 8);
  EXPECT_EQ(w.PloidyGrid()->item(0, 2)->text().toStdString(), v.PloidyGridText(2, 0));
  EXPECT_EQ(w.LegendGrid()->item(0, 1)->text().toStdString(), v.LegendTable->GetCell(1, 0));

  // The heat map colours the wells by their gated events and shows its colour bar.
  w.ShowPage("Plate Map");
  Find<QCheckBox>(w, "Show Heat Map")->setChecked(true);
  QApplication::processEvents();
  w.Map()->repaint();
  EXPECT_TRUE(v.Options.ShowHeatMap);
  // A1 holds as many gated events as any well, so it gets the last colour of the heat scale.
  EXPECT_EQ(v.Plate->Well(0, 0)->GetColor(), v.ColorScale.GetColor(int32_t(kHeatColors - 1)))
      << "A1 holds as many gated events as any well";
  const QColor heat =
      w.Map()->LastPicture().pixelColor(int((a1.left + a1.right) / 2), int((a1.top + a1.bottom) / 2));
  // The repaint above makes LastPicture hold the heat colours rather than the earlier picture.
  EXPECT_EQ(heat.rgba(), v.Plate->Well(0, 0)->GetColor());
  auto* bar = w.findChild<QWidget*>("Color Bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
}

TEST_F(VareWindowTest, APlateOpenedWithoutAProjectShowsTheAutomaticLevels) {
  TVareWindow& w = Opened(Plate("p1"), true);
  const TVare& v = w.Vare();
  // With autoGate the band gates exist before the first check, so A1 has a level and the ploidy
  // column, column 2, is filled for A1 to A3.
  ASSERT_GT(v.MainGate->GetCount(), 0) << "the automatic band gates are placed while the plate opens";
  EXPECT_GT(v.Plate->Well(0, 0)->PloidyNumber, 0);
  for (int row : {1, 2, 3}) {
    EXPECT_EQ(GridText(w, row, 2).toStdString(), v.Grid1GetValue(2, row)) << "the ploidy column";
    EXPECT_FALSE(GridText(w, row, 2).isEmpty());
  }
  // No question was put to the user during the open.
  EXPECT_TRUE(questions_.empty()) << "nothing is asked";
}

TEST_F(VareWindowTest, QcThresholdsAndGatingOptionsReachTheCoreAndTheSettings) {
  TVareWindow& w = Opened(Plate("p1"), true);
  const TVare& v = w.Vare();
  const auto flagged = [&v] {
    int n = 0;
    for (const TWell* well : v.Plate->EnumerateWells()) n += (well->QcFlags & qcHighCV) != 0;
    return n;
  };
  const int before = flagged();
  // 0.1 % is narrower than any fitted G1 peak, so more wells get the high-CV flag once the refit
  // ends.
  Find<QDoubleSpinBox>(w, "QC High CV (%)")->setValue(0.1);  // every fitted G1 is wider than this
  WaitIdle();
  EXPECT_EQ(v.Options.Qc.MaxCV, 0.1);
  EXPECT_GT(flagged(), before) << "wells flagged \"high CV\"";
  // The new threshold is also written to the settings under QcHighCV; 5 is only the fallback
  // returned when the key is missing.
  EXPECT_EQ(settings_->ReadFloat(kVareSection, "QcHighCV", 5), 0.1);
  Find<QCheckBox>(w, "Gate New Plates Automatically")->setChecked(false);
  Find<QComboBox>(w, "Debris Model")->setCurrentIndex(1);
  WaitIdle();
  EXPECT_FALSE(v.Options.AutoGateOnOpen);
  EXPECT_EQ(v.Options.DebrisModel, 1);
  // Both choices reach the options, and AutoGateOnOpen is stored as false; the fallback true would
  // show that the key is missing.
  EXPECT_FALSE(settings_->ReadBool(kVareSection, "AutoGateOnOpen", true));
}

TEST_F(VareWindowTest, MapClicksSelectTheGridRowAndGridRowsSelectTheWell) {
  TVareWindow& w = Opened(Plate("p1"));
  w.ShowPage("Plate Map");
  QApplication::processEvents();
  const TVare& v = w.Vare();
  // A2 is column 1, row 0 for CellRect but row 0, column 1 for Plate->Well. The click lands on its
  // centre.
  const TRectF a2 = v.Plate->CellRect(1, 0);
  // The cell is more than 2 pixels wide, so its centre lies inside it.
  ASSERT_GT(a2.Width(), 2);
  QTest::mouseClick(w.Map(), Qt::LeftButton, {},
                    QPoint(int((a2.left + a2.right) / 2), int((a2.top + a2.bottom) / 2)));
  WaitIdle();
  EXPECT_TRUE(v.Plate->Well(0, 1)->GetSelected());
  // Grid row 2 is A2, since row r shows well r - 1.
  EXPECT_EQ(w.WellsGrid()->SelectedRows(), std::vector<int32_t>{2});
  EXPECT_EQ(w.HistogramChart()->Chart().GetTitle(), v.WellCaption(1, 0)) << "the chart shows the well";

  // Selecting the last row of the grid selects H12 on the map, and only it.
  w.WellsGrid()->selectRow(96);
  WaitIdle();
  EXPECT_TRUE(v.Plate->Well(7, 11)->GetSelected());
  EXPECT_FALSE(v.Plate->Well(0, 1)->GetSelected());
  EXPECT_EQ(w.HistogramChart()->Chart().GetTitle(), v.WellCaption(11, 7));
}

TEST_F(VareWindowTest, OptionChangesRunTheChainOnceAndEveryViewFollows) {
  TVareWindow& w = Opened(Plate("p1"));
  TVare& v = w.Vare();
  // These are the counters before any change. Every later check is a difference from them, so work
  // done while opening does not count.
  const int builds = w.HistogramBuilds();
  const int charts = w.ViewRefreshes(TVareWindow::vwChart);
  const int legends = w.ViewRefreshes(TVareWindow::vwLegend);

  // Reporter: the histograms are built once, on the new parameter, and every view shows them.
  w.ReporterBox()->setCurrentIndex(0);
  WaitIdle();
  // Reporter 0 causes one histogram build and one chart refresh; the axis caption, the chart total
  // and the grid's column 4 follow the new parameter.
  EXPECT_EQ(w.HistogramBuilds(), builds + 1);
  EXPECT_EQ(w.ViewRefreshes(TVareWindow::vwChart), charts + 1);
  EXPECT_EQ(v.ReporterIndex(), 0);
  EXPECT_EQ(w.HistogramChart()->Chart().XAxes->Caption, v.Data()->ParName(0));
  EXPECT_EQ(Sum(*w.HistogramChart()->Chart().Series[0]), v.MainGate->MainHisto->Total);
  EXPECT_EQ(GridText(w, 1, 4).toStdString(), v.Grid1GetValue(4, 1));

  // Noise level: refits without building histograms again; the legend page is left alone.
  w.ReporterBox()->setCurrentIndex(1);
  WaitIdle();
  // Back on reporter 1, one band gate is added so that a refit has a gate to fit.
  Find<QPushButton>(w, "AddGate")->click();
  WaitIdle();
  ASSERT_EQ(v.MainGate->GetCount(), 1);
  const int builds2 = w.HistogramBuilds(), charts2 = w.ViewRefreshes(TVareWindow::vwChart);
  // A change of noise level refits without building new histograms: one more chart refresh, and
  // the legend page is untouched.
  Find<QDoubleSpinBox>(w, "Noise Level")->setValue(5);
  WaitIdle();
  EXPECT_EQ(v.Options.IgnoranceLevel, 5);
  EXPECT_EQ(w.HistogramBuilds(), builds2);
  EXPECT_EQ(w.ViewRefreshes(TVareWindow::vwChart), charts2 + 1);
  EXPECT_EQ(w.ViewRefreshes(TVareWindow::vwLegend), legends) << "a change draws only the views it touches";
  for (int row : {1, 2, 3})
    EXPECT_EQ(GridText(w, row, 2).toStdString(), v.Grid1GetValue(2, row)) << "the ploidy column";

  // Minimizer: the full chain, once.
  Find<QComboBox>(w, "Minimization Algorithm")->setCurrentIndex(1);
  WaitIdle();
  EXPECT_EQ(v.Options.MinimiAlgorythm, 1);
  // The minimizer change reruns the full chain: one more build, and the second chart refresh since
  // builds2.
  EXPECT_EQ(w.HistogramBuilds(), builds2 + 1);
  EXPECT_EQ(w.ViewRefreshes(TVareWindow::vwChart), charts2 + 2);
}

TEST_F(VareWindowTest, TheWellTypePopupChangesTheHybridTable) {
  TVareWindow& w = Opened(HybridPlate());
  TVare& v = w.Vare();
  Find<QPushButton>(w, "AddGate")->click();
  Find<QPushButton>(w, "AddGate")->click();
  WaitIdle();
  ASSERT_EQ(v.MainGate->GetCount(), 2);
  // The internal standard is band 0 and the control is band 1. With no well marked as the internal
  // standard, the table stays empty and the status says so.
  Find<QComboBox>(w, "Internal Standard Peak")->setCurrentIndex(0);
  Find<QComboBox>(w, "Control Standard Peak")->setCurrentIndex(1);
  WaitIdle();
  EXPECT_EQ(w.HybridTable()->rowCount(), 0);
  EXPECT_EQ(v.Hybrid().Status, "Internal Standard not Found. ");

  // A1 becomes the internal standard through the popup of the wells grid.
  QTest::mouseClick(w.WellsGrid()->viewport(), Qt::RightButton, {},
                    w.WellsGrid()->visualRect(w.WellsGrid()->model()->index(1, 0)).center());
  // The right click on grid row 1, which is A1, opened the well-type popup for that well.
  auto* popup = w.findChild<TGrid1Popup*>("Grid1Popup");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->isVisible());
  EXPECT_FALSE(popup->InternalStandard()->isChecked());
  popup->InternalStandard()->setChecked(true);
  popup->OkButton()->click();
  WaitIdle();
  EXPECT_TRUE(v.Plate->Well(0, 0)->WellType.Contains(wtInternalStandard));
  const auto& table = v.Hybrid().Table;
  // Once A1 is the internal standard, the table holds one row per well, four rows of eight
  // columns, and the widget shows it cell for cell.
  ASSERT_EQ(table.size(), 4u);
  ASSERT_EQ(w.HybridTable()->rowCount(), 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c)
      EXPECT_EQ(w.HybridTable()->item(r, c)->text().toStdString(), table[size_t(r)][size_t(c)]);
  EXPECT_EQ(table[3][3], kHybridFailed) << "A4's sample at 300 lies in no band gate: no ratio, no number";
  // A2's sample sits at 210 and the standard at 100, so the ratio starts with 2.1.
  EXPECT_EQ(table[1][3].substr(0, 3), "2.1") << "A2: the sample at 210 over the standard at 100";
  // The grid shows the well's new type under its level.
  EXPECT_EQ(v.Grid1GetValue(0, 1), "A1");
}

TEST_F(VareWindowTest, LegendEditsFollowTheLocks) {
  TVareWindow& w = Opened(Plate("p1"));
  const TVare& v = w.Vare();
  w.ShowPage("Legend");
  // With Lock Vert an edit is copied down its column, from the edited row to the last.
  Find<QCheckBox>(w, "Lock Vert")->setChecked(true);
  // Legend grid cell (row 2, column 3) is GetCell(3, 2) of the table, so rows 2 to 7 of column 3
  // get "leaf".
  w.LegendGrid()->item(2, 3)->setText("leaf");
  QApplication::processEvents();
  for (int r = 2; r < 8; ++r) EXPECT_EQ(v.LegendTable->GetCell(3, r), "leaf") << r;
  EXPECT_NE(v.LegendTable->GetCell(3, 1), "leaf") << "not above the edited cell";
  EXPECT_EQ(w.LegendGrid()->item(7, 3)->text(), "leaf");
  // Row 1 + 7 * 12 + 2 = 87 shows well 86, H3. Its legend sits in column 1 of the wells grid.
  EXPECT_EQ(GridText(w, 1 + 7 * 12 + 2, 1), "leaf") << "the wells grid shows H3's new legend";

  // With Lock Hor the edit at row 0, column 10 is copied along its row to column 12. It is copied
  // neither leftwards nor to row 1.
  Find<QCheckBox>(w, "Lock Hor")->setChecked(true);
  EXPECT_FALSE(Find<QCheckBox>(w, "Lock Vert")->isChecked()) << "Lock Hor unchecks Lock Vert";
  w.LegendGrid()->item(0, 10)->setText("root");
  QApplication::processEvents();
  EXPECT_EQ(v.LegendTable->GetCell(10, 0), "root");
  EXPECT_EQ(v.LegendTable->GetCell(12, 0), "root");
  EXPECT_NE(v.LegendTable->GetCell(10, 1), "root");
  EXPECT_NE(v.LegendTable->GetCell(9, 0), "root");
}

TEST_F(VareWindowTest, AProjectLoadedIntoASecondWindowGivesTheSameViews) {
  const auto dir = Plate("p1");
  TVareWindow& a = Opened(dir);
  Find<QPushButton>(a, "AddGate")->click();
  Find<QPushButton>(a, "AddGate")->click();
  WaitIdle();
  // A noise level and a table option that differ from the defaults make it visible whether the
  // project's content arrived in b.
  Find<QDoubleSpinBox>(a, "Noise Level")->setValue(4.5);
  Find<QCheckBox>(a, "Use Peaks instead of The Table")->setChecked(false);
  WaitIdle();
  const auto file = home_->path() / "saved.qprj";
  // The project carries the two band gates and both options. b opens the same folder first and
  // then loads the project.
  a.SaveProjectTo(file);
  ASSERT_TRUE(std::filesystem::exists(file));

  TVareWindow& b = Opened(dir);
  b.LoadProjectFrom(file);
  WaitIdle();
  const TVare& va = a.Vare();
  const TVare& vb = b.Vare();
  EXPECT_EQ(vb.MainGate->GetCount(), 2);
  EXPECT_EQ(Find<QDoubleSpinBox>(b, "Noise Level")->value(), 4.5);
  EXPECT_FALSE(Find<QCheckBox>(b, "Use Peaks instead of The Table")->isChecked());
  EXPECT_EQ(b.ReporterBox()->currentIndex(), a.ReporterBox()->currentIndex());
  ASSERT_EQ(b.WellsGrid()->model()->columnCount(), a.WellsGrid()->model()->columnCount());
  // Every grid cell of b must equal a's for all 97 rows. The ploidy grid, the well colours and the
  // histograms are compared the same way.
  for (int row = 0; row < 97; ++row)
    for (int col = 0; col < a.WellsGrid()->model()->columnCount(); ++col)
      ASSERT_EQ(GridText(b, row, col), GridText(a, row, col)) << row << "," << col;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 13; ++c)
      EXPECT_EQ(b.PloidyGrid()->item(r, c)->text(), a.PloidyGrid()->item(r, c)->text());
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 12; ++c)
      EXPECT_EQ(vb.Plate->Well(r, c)->GetColor(), va.Plate->Well(r, c)->GetColor());
  const TVPChart& ca = a.HistogramChart()->Chart();
  const TVPChart& cb = b.HistogramChart()->Chart();
  ASSERT_EQ(cb.Series.size(), ca.Series.size());
  for (size_t i = 0; i < ca.Series.size(); ++i) EXPECT_EQ(Sum(*cb.Series[i]), Sum(*ca.Series[i]));
  // One band tool is drawn for each loaded gate.
  EXPECT_EQ(cb.Tools.size(), 2u);
}

TEST_F(VareWindowTest, CorrectionsInTheOpenDialogEndInThePlateMap) {
  const auto dir = Plate("p1");
  TVareWindow& w = Window();
  // false shows the open dialog without waiting for any work, so the window is not busy.
  w.OpenPlateFolder(dir, false);
  TMultiOpenDialogWindow* d = w.OpenDialog();
  ASSERT_TRUE(d->isVisible()) << "the dialog opens without waiting";
  EXPECT_FALSE(w.IsBusy());
  QTableWidget* t = d->Table();
  // Cell (0, 2) is A2, filled from the name P_A02.
  EXPECT_EQ(t->item(0, 2)->text(), "P_A02.fcs") << "decoded from the file name";
  // P_A02 belongs in B1: typed into that cell, it leaves A2.
  t->item(1, 1)->setText("P_A02.fcs");
  // Cell (1, 1) is B1. Typing the file there clears its old cell, since a file has one place.
  EXPECT_EQ(t->item(0, 2)->text(), "");
  EXPECT_EQ(t->item(1, 1)->text(), "P_A02.fcs");
  // An unchecked file keeps its place but is not loaded.
  d->FileList()->item(2)->setCheckState(Qt::Unchecked);
  // Item 2 of the file list is P_A03, as the check on A3 below confirms.
  d->OkButton()->click();
  WaitIdle();
  ASSERT_TRUE(w.HasPlate());
  // B1 now holds P_A02's 1000 events, while A2 and the unchecked A3 have none.
  EXPECT_EQ(w.Vare().Plate->Well(1, 0)->Pars.TotalCount, 1000);
  EXPECT_EQ(w.Vare().Plate->Well(0, 1)->Pars.TotalCount, 0);
  EXPECT_EQ(w.Vare().Plate->Well(0, 2)->Pars.TotalCount, 0) << "P_A03 was unchecked";
  EXPECT_EQ(w.Vare().Plate->Well(0, 0)->Pars.TotalCount, 1000);
  const auto map = ReadPlateMap(InfoFolder(dir) / kPlateMapFile);
  ASSERT_TRUE(map.has_value());
  bool movedFound = false;
  for (const auto& f : map->Items()) {
    // Row * 100 + Col is 1 only for row 0, column 1, that is A2.
    EXPECT_NE(f.Row * 100 + f.Col, 1) << "nothing at A2";
    movedFound = movedFound || (f.FileName == "P_A02.fcs" && f.Row == 1 && f.Col == 0);
  }
  EXPECT_TRUE(movedFound) << ReadFileBytes(InfoFolder(dir) / kPlateMapFile);
  // Four entries: A1, the moved file in B1, H12 and the unchecked A3.
  EXPECT_EQ(map->Count(), 4);
}

TEST_F(VareWindowTest, CancellingTheOpenDialogKeepsThePlate) {
  TVareWindow& w = Opened(Plate("p1"));
  bool finished = false;
  // WorkFinished is caught to check that a cancelled open still reports its end.
  QObject::connect(&w, &TPlateWindow::WorkFinished, [&] { finished = true; });
  w.OpenPlateFolder(Plate("p2"), false);
  w.OpenDialog()->reject();
  WaitIdle();
  EXPECT_TRUE(finished) << "whoever waits for the open hears that it ended";
  EXPECT_TRUE(w.HasPlate());
  // The first plate stays loaded from p1.
  EXPECT_EQ(w.PlateFolder(), home_->path() / "p1");
}

// A damaged first file and a file cut in its DATA: the rest of the plate opens, the Error Log
// names each file with its reason, and one message says so.
TEST_F(VareWindowTest, DamagedFilesGoToTheErrorLogWithOneMessageAndTheRestOpens) {
  const auto dir = Plate("damaged");
  test::WriteText(dir / "P_A01.fcs", "not an FCS file");
  // B1 gets only the first 400 bytes of a good well file, so its data ends early.
  test::WriteText(dir / "P_B01.fcs", test::ReadFile(dir / "P_A02.fcs").substr(0, 400));
  // Both calls drain what earlier steps left, so the counts below belong to this open alone.
  TErrorList::TakeAll();
  TakeShownMessages();
  TVareWindow& w = Opened(dir);
  ASSERT_TRUE(w.HasPlate());
  // A1 is dropped, and B1, loaded in part, joins the three good wells.
  EXPECT_EQ(w.Vare().Data()->Wells.WellNames(), (std::vector<std::string>{"A2", "A3", "B1", "H12"}));
  const auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u) << "one message for the load";
  EXPECT_NE(shown[0].find("1 file of the plate was not loaded; 1 file was loaded only in part"),
            std::string::npos)
      << shown[0];
  const auto lines = TErrorList::TakeAll();
  auto logged = [&lines](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("File not loaded: P_A01.fcs: ")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(logged("File loaded in part: P_B01.fcs: ")) << ::testing::PrintToString(lines);
}

TEST_F(VareWindowTest, BadInputGivesAMessageAndTheWindowStaysUsable) {
  const auto empty = home_->path() / "nofiles";
  std::filesystem::create_directories(empty);
  test::WriteText(empty / "notes.txt", "no plate here");
  TVareWindow& w = Window();
  QString failed;
  // PlateFailed gives the folder that failed; its second argument is ignored here.
  QObject::connect(&w, &TPlateWindow::PlateFailed, [&](const QString& f, const QString&) { failed = f; });
  w.OpenPlateFolder(empty, true);
  WaitIdle();
  // A folder with no plate files fails by name, and the window stays without a plate.
  EXPECT_EQ(failed.toStdString(), empty.string());
  EXPECT_FALSE(w.HasPlate());
  // Through the dialog: OK on a folder without plate files keeps the dialog open and says why.
  w.OpenPlateFolder(empty, false);
  w.OpenDialog()->OkButton()->click();
  EXPECT_TRUE(w.OpenDialog()->isVisible());
  auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("holds no plate files"), std::string::npos);
  const auto dir = Plate("p1");
  // The same dialog then accepts a real plate folder.
  w.OpenDialog()->FolderEdit()->setText(QString::fromStdString(dir.string()));
  w.OpenDialog()->OkButton()->click();
  WaitIdle();
  ASSERT_TRUE(w.HasPlate()) << "the same window opens a plate afterwards";

  // A legend file that is no text.
  const std::string before = w.Vare().LegendTable->GetCell(1, 0);
  const auto garbage = home_->path() / "legend.csv";
  // The length of 13 makes the string keep its embedded zero bytes.
  WriteFileAtomic(garbage, std::string("PK\x03\x04\0\0\x14garbage", 13));
  w.ImportLegendFrom(garbage);
  shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("is not a legend table"), std::string::npos);
  // The refused import leaves the legend table as it was.
  EXPECT_EQ(w.Vare().LegendTable->GetCell(1, 0), before);

  // An export target that cannot be written: nothing is written.
  const auto target = home_->path() / "missing" / "wells.csv";
  // The folder "missing" is never created, so the write fails.
  w.ExportWellsTo(target);
  shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u) << "a message says why";
  EXPECT_FALSE(std::filesystem::exists(target));

  // A project of the 384-well layout on this 96-well plate.
  const auto large = home_->path() / "large";
  test::WriteDnaPlate(large, true);
  // A core without a window opens the plate with I1, which needs the larger layout, and saves its
  // project.
  TVare big{nullptr, false};
  big.LoadContext.DecodedWellsWithoutMap = true;
  big.OpenPlate(large, true);
  big.WriteProject(home_->path() / "large.qprj");
  TErrorList::TakeAll();
  w.LoadProjectFrom(home_->path() / "large.qprj");
  WaitIdle();
  shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  // One message, beginning with kOtherPlateType. The grid keeps its 96-well rows, and exporting
  // still works.
  EXPECT_EQ(shown[0].rfind(kOtherPlateType, 0), 0u);
  EXPECT_EQ(w.WellsGrid()->model()->rowCount(), 97);
  w.ExportWellsTo(home_->path() / "wells.csv");
  EXPECT_TRUE(std::filesystem::exists(home_->path() / "wells.csv"));
}

TEST_F(VareWindowTest, TheClipboardGetsTheMapAsPictureAndTextAndTheTablesAsText) {
  TVareWindow& w = Opened(Plate("p1"));
  w.CopyPlateMap();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasImage());
  // The map goes on the clipboard both as an image and as the same tab text that PlateMapTabText
  // builds.
  EXPECT_EQ(mime->text().toStdString(), PlateMapTabText(w.Vare()));
  w.CopyWellsGrid();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), WellsGridTabText(w.Vare()));
  // 98 line ends, one more than the grid's 97 rows.
  EXPECT_EQ(QGuiApplication::clipboard()->text().count('\n'), 98);
}

TEST_F(VareWindowTest, EveryControlCarriesItsCaptionAndAHintAndEveryPageShows) {
  TVareWindow& w = Window();
  int controls = 0;
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
    // Tab bar scroll buttons and buttons without text are not counted.
    if (b->text().isEmpty() || qobject_cast<QTabBar*>(b->parentWidget())) continue;  // tab scrollers
    ++controls;
    QString caption = b->text();
    // The ampersand marks a shortcut in the caption and is not part of the accessible name.
    caption.remove('&');
    EXPECT_EQ(b->accessibleName(), caption);
    EXPECT_FALSE(b->toolTip().isEmpty()) << caption.toStdString();
  }
  for (QWidget* c : w.findChildren<QWidget*>())
    if (qobject_cast<QComboBox*>(c) || qobject_cast<QLineEdit*>(c) || qobject_cast<QAbstractSpinBox*>(c)) {
      // Spin boxes and combo boxes hold inner editors, which are skipped so that each control
      // counts once.
      if (qobject_cast<QAbstractSpinBox*>(c->parentWidget()) || qobject_cast<QComboBox*>(c->parentWidget()))
        continue;
      ++controls;
      EXPECT_FALSE(c->accessibleName().isEmpty()) << c->metaObject()->className();
      EXPECT_FALSE(c->toolTip().isEmpty()) << c->accessibleName().toStdString();
    }
  // More than 80 controls, so the loops have checked a fully built window.
  EXPECT_GT(controls, 80);
  EXPECT_EQ(Find<QPushButton>(w, "SD")->toolTip(), "Save Project as Default");
  EXPECT_EQ(Find<QPushButton>(w, "Export Raw Data")->toolTip(), "Saves whole plate as text file. ");
  EXPECT_FALSE(Find<QPushButton>(w, "PrintWells")->isEnabled()) << "until the report is wired";

  const QStringList pages = w.PageCaptions();
  for (const char* p : {"Plate Map", "Parameters", "Legend", "Ranges For Ploidy", "Hybrid", "Error Log",
                        "Ploidy Levels", "Ploidy Table", "Clusters", "PCA", "Options", "Exports", "Markers"})
    EXPECT_TRUE(pages.contains(p)) << p;
  // Each page, once shown, must be the current and visible tab of some tab widget.
  for (const QString& p : pages) {
    ASSERT_TRUE(w.ShowPage(p));
    bool current = false;
    for (QTabWidget* t : w.findChildren<QTabWidget*>())
      current = current || (t->tabText(t->currentIndex()) == p && t->currentWidget()->isVisible());
    EXPECT_TRUE(current) << p.toStdString();
  }
  // An unknown caption shows nothing and returns false.
  EXPECT_FALSE(w.ShowPage("No Such Page"));
}


// Shift+click A1 then C3 on the map selects nine wells: the grid highlights all nine rows and the
// ploidy grid its nine cells. Hovering a well gives its tooltip; the grid's rows carry the same.
TEST_F(VareWindowTest, ARangeChosenOnTheMapShowsInEveryViewAndWellsCarryTooltips) {
  TVareWindow& w = Opened(Plate("p1"), true);
  w.ShowPage("Plate Map");
  QApplication::processEvents();
  const TVare& v = w.Vare();
  auto centre = [&](int col, int row) {
    const TRectF r = v.Plate->CellRect(col, row);
    return QPoint(int((r.left + r.right) / 2), int((r.top + r.bottom) / 2));
  };
  // A plain click selects A1; the Shift click on C3 extends the selection to the rectangle between
  // them.
  QTest::mouseClick(w.Map(), Qt::LeftButton, {}, centre(0, 0));
  WaitIdle();
  QTest::mouseClick(w.Map(), Qt::LeftButton, Qt::ShiftModifier, centre(2, 2));
  WaitIdle();
  ASSERT_EQ(v.Plate->SelectedCount(), 9);
  // Rows of A1..A3, B1..B3, C1..C3 (row r of the grid is well r - 1, 12 per plate row).
  EXPECT_EQ(w.WellsGrid()->SelectedRows(), (std::vector<int32_t>{1, 2, 3, 13, 14, 15, 25, 26, 27}));
  // The ploidy grid selects the same nine cells; its item(2, 3) is C3.
  EXPECT_EQ(w.PloidyGrid()->selectedItems().size(), 9);
  EXPECT_TRUE(w.PloidyGrid()->item(2, 3)->isSelected()) << "C3";

  // The tooltip of a well names it, its level, QC flags, G1 and events.
  QTest::mouseMove(w.Map(), centre(1, 0));
  QApplication::processEvents();
  // Moving over A2 has set the map's tooltip.
  const QString tip = w.Map()->toolTip();
  EXPECT_TRUE(tip.contains("<b>A2</b>")) << tip.toStdString();
  const TWell* a2 = v.Plate->Well(0, 1);
  EXPECT_TRUE(tip.contains("Level: " + QString::number(a2->PloidyNumber))) << tip.toStdString();
  for (const char* part : {"QC: ", "G1: ", "Events: "}) EXPECT_TRUE(tip.contains(part)) << part;
  // Grid row 2 is A2 and carries the same tooltip, as does WellToolTip(1, 0).
  EXPECT_EQ(w.WellsGrid()->model()->index(2, 0).data(Qt::ToolTipRole).toString(), tip)
      << "the grid's row of A2 has the map's tooltip";
  EXPECT_EQ(w.WellToolTip(1, 0), tip);
  // The QC flags sit right after the well's name, so they are seen without scrolling.
  const int qc = w.WellsGrid()->model()->columnCount() - 1;
  EXPECT_EQ(w.WellsGrid()->model()->headerData(qc, Qt::Horizontal).toString(), "QC");
  EXPECT_EQ(w.WellsGrid()->horizontalHeader()->visualIndex(qc), 1);
  // The map says what its colours are.
  EXPECT_TRUE(w.MapLegend()->isVisible());
  // The legend beside the map is shown and explains what the colours are.
  EXPECT_TRUE(w.MapLegend()->text().contains("not ploidy levels")) << w.MapLegend()->text().toStdString();
}

// An empty tab says how to open a plate instead of drawing 384 wells of level 0.
TEST_F(VareWindowTest, AnEmptyTabSaysHowToOpenAPlate) {
  TVareWindow& w = Window();
  EXPECT_TRUE(w.EmptyHint()->isVisible());
  EXPECT_TRUE(w.EmptyHint()->text().contains("Ctrl+O"));
  EXPECT_FALSE(w.Map()->EmptyText().isEmpty());
  EXPECT_EQ(w.WellsGrid()->model()->rowCount(), 0);
  EXPECT_FALSE(w.HistogramChart()->isVisible());
  w.Vare().Options.DefaultReporter = "DAPI-A";
  w.OpenPlateFolder(Plate("p1"), true);
  WaitIdle();
  EXPECT_FALSE(w.EmptyHint()->isVisible());
  EXPECT_TRUE(w.Map()->EmptyText().isEmpty());
  EXPECT_EQ(w.WellsGrid()->model()->rowCount(), 97);
  EXPECT_TRUE(w.HistogramChart()->isVisible());
}


// QC sits beside the well, and the legend and the level keep their places after it, however the
// statistics columns came after the first view of the grid.
TEST_F(VareWindowTest, TheWellsGridShowsQcBesideTheWellAndTheLevelAfterTheLegend) {
  TVareWindow& w = Opened(Plate("p1"), true);
  const auto& cols = w.Vare().WellColumns();
  ASSERT_GT(cols.size(), 5u) << "the statistics columns";
  ASSERT_EQ(cols[2], "Ploidy");
  const QHeaderView* h = w.WellsGrid()->horizontalHeader();
  // QC is last in logical order and moved to visual 1. The legend (1), the ploidy (2) and the
  // statistic at 4 each shift one place to the right.
  EXPECT_EQ(h->visualIndex(int(cols.size()) - 1), 1);
  EXPECT_EQ(h->visualIndex(1), 2);
  EXPECT_EQ(h->visualIndex(2), 3);
  EXPECT_EQ(h->visualIndex(4), 5) << "the first statistic after the histogram";
}

// The internal standard's band carries "std" on the chart; the gate's own name is left alone.
TEST_F(VareWindowTest, TheStandardsBandIsMarkedOnTheChart) {
  TVareWindow& w = Opened(Plate("p1"), true);
  ASSERT_GE(w.Vare().MainGate->GetCount(), 2);
  const std::string name = w.Vare().MainGate->Gate(1)->Caption;
  // The option is set directly rather than through a control, so the toggle below is what redraws
  // the chart.
  w.Vare().Options.Hybrid.InternalStandardPeak = 1;
  Find<QCheckBox>(w, "Show Peaks")->toggle();  // the chart is drawn again
  WaitIdle();
  int marked = 0;
  TVPToolList& tools = w.HistogramChart()->Chart().Tools;
  for (size_t i = 0; i < tools.size(); ++i)
    if (auto* band = dynamic_cast<TVPBandTool*>(tools[i])) {
      // A band's label holds "std" exactly when its Tag is 1, the internal standard's band.
      EXPECT_EQ(band->LabelText().find("std") != std::string::npos, band->Tag == 1) << band->LabelText();
      marked += band->Tag == 1;
    }
  EXPECT_EQ(marked, 1);
  // Only the drawn label changes; the gate keeps its caption.
  EXPECT_EQ(w.Vare().MainGate->Gate(1)->Caption, name);
}

}  // namespace
}  // namespace quorix
