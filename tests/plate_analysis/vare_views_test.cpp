/*
 * Tests the views built from TVare state: histogram and PCA charts, painted cells of the wells and
 * cluster grids, tab-separated text of the tables, grid selections, the parameters page and
 * project loading. Band tools work as a round trip. FillHistogramChart draws one tool per gate,
 * BandToolEdits reads the tools back, and ApplyBandToolEdits turns the edits into gates and
 * refits. Painting goes to a TRecordingCanvas, whose recorded calls and texts are checked instead
 * of pixels. Most tests start from GatedVare, so each view sees the two gates that AddBandGate
 * places around 2C and 4C.
 */
#include "plate_analysis/vare_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "chart/vp_chart.h"
#include "dna_plate.h"
#include "gates/multi_band_gate.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "plate_analysis/parameters_page.h"
#include "plate_analysis/project_file.h"
#include "plate_analysis/vare.h"
#include "support/test_support.h"
#include "testkit/recording_canvas.h"

namespace quorix {
namespace {

using Op = TRecordingCanvas::Op;

// The small DNA plate opened on its DNA parameter, with two band gates around 2C and 4C.
struct GatedVare {
  test::TempDir dir;
  TVare vare{nullptr, false};
  GatedVare() {
    test::WriteDnaPlate(dir.path());
    vare.LoadContext.DecodedWellsWithoutMap = true;
    vare.OpenPlate(dir.path(), true);
    vare.MplexParChange(1);
    // The two calls place G1 on the 2C peak and G2 on the next peak to the right.
    vare.AddBandGate(false);
    vare.AddBandGate(false);
    TErrorList::TakeAll();
  }
};

// Sums the bin heights, which equals the number of events drawn.
double SumY(const TVPSeries& s) { return std::accumulate(s.fYValues.begin(), s.fYValues.end(), 0.0); }

// Keeps only area series, leaving out the fit and peak lines, so the count gives the number of
// histograms shown.
std::vector<const TVPSeries*> Areas(const TVPChart& c) {
  std::vector<const TVPSeries*> out;
  for (const auto& s : c.Series)
    if (s->IsArea()) out.push_back(s.get());
  return out;
}

TEST(VareViews, HistogramChartShowsThePlateOrTheSelectedWells) {
  GatedVare g;
  TVare& v = g.vare;
  TVPChart chart;
  THistogramChartOptions o;
  FillHistogramChart(v, o, chart);
  ASSERT_EQ(Areas(chart).size(), 1u);
  EXPECT_EQ(SumY(*Areas(chart)[0]), v.MainGate->MainHisto->Total) << "the plate histogram";
  EXPECT_EQ(chart.GetTitle(), "");
  EXPECT_EQ(chart.YAxes->Caption, "Count");
  EXPECT_EQ(chart.XAxes->Caption, v.Data()->ParName(1));
  // Tool order follows gate order, so tool 1 is gate 1, G2, with its left edge at the gate's first
  // threshold.
  ASSERT_EQ(chart.Tools.size(), 2u) << "one band tool per band gate";
  const auto* tool = dynamic_cast<const TVPBandTool*>(chart.Tools[1]);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->Caption, "G2");
  EXPECT_FLOAT_EQ(tool->XLeft, float(v.MainGate->Gate(1)->GetThreshold1()));
  const size_t withPeaks = chart.Series.size();
  EXPECT_EQ(withPeaks, 1u + 1u + 2u) << "histogram, fitted sum, one line per peak";
  // With peaks and gates both off, only the histogram series remains and no tools are left.
  o.ShowPeaks = o.ShowGates = false;
  FillHistogramChart(v, o, chart);
  EXPECT_EQ(chart.Series.size(), 1u);
  EXPECT_EQ(chart.Tools.size(), 0u);

  // One selected well: titled with its caption, its own histogram.
  v.Plate->Well(0, 1)->SetSelectedQuietly(true);
  FillHistogramChart(v, o, chart);
  EXPECT_EQ(chart.GetTitle(), v.WellCaption(1, 0));
  ASSERT_EQ(Areas(chart).size(), 1u);
  EXPECT_EQ(SumY(*Areas(chart)[0]), v.Plate->Well(0, 1)->GetHisto()->Total);
  // Two wells summed, or one series each with their own colours.
  v.Plate->Well(0, 0)->SetSelectedQuietly(true);
  // A1 and A2 at 1000 events each are summed into one area of 2000, shown without a title.
  FillHistogramChart(v, o, chart);
  ASSERT_EQ(Areas(chart).size(), 1u);
  EXPECT_EQ(SumY(*Areas(chart)[0]), 2000);
  EXPECT_EQ(chart.GetTitle(), "");
  // SeparateWells draws one area per selected well, each in its own colour.
  o.SeparateWells = true;
  FillHistogramChart(v, o, chart);
  ASSERT_EQ(Areas(chart).size(), 2u);
  EXPECT_NE(Areas(chart)[0]->GetColor(), Areas(chart)[1]->GetColor());

  // Another parameter: 256 bins over the selected wells' events.
  v.popupX1 = 0;
  o.SeparateWells = false;
  FillHistogramChart(v, o, chart);
  ASSERT_EQ(Areas(chart).size(), 1u);
  EXPECT_EQ(Areas(chart)[0]->Count(), kAdHocBins);
  EXPECT_EQ(SumY(*Areas(chart)[0]), 2000);
  EXPECT_EQ(chart.XAxes->Caption, v.Data()->ParName(0));
}

TEST(VareViews, MovedBandToolsBecomeTheGatesAndMarkedOnesAreDeleted) {
  GatedVare g;
  TVare& v = g.vare;
  TVPChart chart;
  FillHistogramChart(v, {}, chart);
  // One edit per band tool, each carrying the index of the gate it came from.
  auto edits = BandToolEdits(chart);
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].Gate, 0);
  edits[1].Left = 180;
  edits[1].Right = 230;
  edits[1].Caption = "4C";
  // Applying the edits moves and renames gate 1, then refits, leaving one Gauss per gate.
  ApplyBandToolEdits(v, edits);
  ASSERT_EQ(v.MainGate->GetCount(), 2);
  EXPECT_EQ(v.MainGate->Gate(1)->Caption, "4C");
  EXPECT_NEAR(v.MainGate->Gate(1)->GetThreshold1(), 180, 1e-3);
  EXPECT_NEAR(v.MainGate->Gate(1)->GetThreshold2(), 230, 1e-3);
  ASSERT_TRUE(v.MainGate->GaussList);
  EXPECT_EQ(v.MainGate->GaussList->Count(), 2) << "refitted";

  FillHistogramChart(v, {}, chart);
  edits = BandToolEdits(chart);
  // A removed edit deletes its gate, so 4C moves to index 0.
  edits[0].Remove = true;
  ApplyBandToolEdits(v, edits);
  ASSERT_EQ(v.MainGate->GetCount(), 1);
  EXPECT_EQ(v.MainGate->Gate(0)->Caption, "4C");
}

// Builds the selection and colour state handed to the cell painter.
TWellsGridCellLook Look(bool selected, TColor32 background, TColor32 text) {
  TWellsGridCellLook look;
  look.Selected = selected;
  look.Background = background;
  look.Text = text;
  return look;
}

TEST(VareViews, WellsGridCellsFollowTheDrawingRules) {
  GatedVare g;
  TVare& v = g.vare;
  v.SetWellType(0, 0, true, true);  // A1: internal standard and control
  const TRectF r{0, 0, 120, 60};
  TRecordingCanvas c;
  // A well without data (B1) is grey in every column.
  PaintWellsGridCell(c, r, v, 0, WellsGridRow(v, 0, 1), Look(false, 0xFFFFFFFF, 0xFF000000));
  ASSERT_FALSE(c.CallsOf(Op::FillRect).empty());
  // B1 has no data and is filled with the grey 0xFFA0A0A0, with only its well name as text.
  EXPECT_EQ(c.CallsOf(Op::FillRect)[0]->color, 0xFFA0A0A0u);
  EXPECT_EQ(c.Texts(), std::vector<std::string>{"B1"});

  c.Clear();
  // The ploidy column paints the background first, then the ploidy colour made opaque by the OR
  // with 0xFF000000. The text is the ploidy number followed by the labels of the well's type
  // flags.
  PaintWellsGridCell(c, r, v, 2, WellsGridRow(v, 0, 0), Look(false, 0xFFFFFFFF, 0xFF000000));
  const auto fills = c.CallsOf(Op::FillRect);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[1]->color, PloidyColor(v.Plate->Well(0, 0)->PloidyNumber) | 0xFF000000u);
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{std::to_string(v.Plate->Well(0, 0)->PloidyNumber),
                                                 "Internal STD", "Control"}));

  // The histogram column draws the well's counts; the plate row the plate's with the fit in red.
  c.Clear();
  // WellsGridRow takes the column first, so (1, 0) is A2. Its histogram column draws counts as
  // line segments in kHistoGreen.
  PaintWellsGridCell(c, r, v, 3, WellsGridRow(v, 1, 0), Look(false, 0xFFFFFFFF, 0xFF000000));
  ASSERT_GT(c.CallsOf(Op::Line).size(), 5u);
  EXPECT_EQ(c.CallsOf(Op::Line)[0]->pen.color, kHistoGreen);
  c.Clear();
  // Row 0 is the plate row; its histogram cell adds the fit as a single polyline.
  PaintWellsGridCell(c, r, v, 3, 0, Look(false, 0xFFFFFFFF, 0xFF000000));
  const auto curves = c.CallsOf(Op::Polyline);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0]->pen.color, kPlateFitColor);

  // A statistic of a peak the well lacks is filled light grey: A1 has no 4C peak.
  v.MainGate->StatSelect({0});
  v.UpdateWellColumns();
  ASSERT_GE(v.WellColumns().size(), 6u);
  const int32_t a1 = WellsGridRow(v, 0, 0);
  bool missing = false;
  for (int32_t col = 4; col < int32_t(v.WellColumns().size()); ++col) {
    c.Clear();
    PaintWellsGridCell(c, r, v, col, a1, Look(true, 0xFF3399FFu, 0xFFFFFFFF));
    EXPECT_EQ(c.CallsOf(Op::FillRect)[0]->color, 0xFF3399FFu) << "a selected row keeps its colour";
    // Column col belongs to peak col - 4. The light grey fill is expected only where A1 lacks that
    // peak, and never in column 4 or the last (QC) column.
    const bool exists = v.MainGate->PeakExists(0, 0, col - 4);
    bool grey = false;
    for (const auto* f : c.CallsOf(Op::FillRect)) grey = grey || f->color == 0xFFC0C0C0u;
    const bool qc = col + 1 == int32_t(v.WellColumns().size());
    EXPECT_EQ(grey, col >= 5 && !qc && !exists) << col << ": column 4 and the QC column are drawn plain";
    missing = missing || grey;
  }
  EXPECT_TRUE(missing);
  // Unselected, the statistic columns from index 5 on alternate per group of ten.
  c.Clear();
  // An unselected statistics column 5 gets the alternating group background 0xFFF0F0F0 instead of
  // white.
  PaintWellsGridCell(c, r, v, 5, a1, Look(false, 0xFFFFFFFFu, 0xFF000000));
  EXPECT_EQ(c.CallsOf(Op::FillRect)[0]->color, 0xFFF0F0F0u);
}

TEST(VareViews, TablesAsTabSeparatedText) {
  // Tabs inside a cell become spaces, and every line ends with CRLF, including the last.
  EXPECT_EQ(TabText({"a", "b"}, {{"1", "x\ty"}, {"", "3"}}), "a\tb\r\n1\tx y\r\n\t3\r\n");
  // Text with commas, tabs and 8-bit bytes is accepted as a table; the binary buffer below, which
  // contains zero bytes, is not.
  EXPECT_TRUE(LooksLikeTextTable("V2\r\n 2.0E+0000,14\r\nleaf\tx,\xE9t\xE9\n"));
  EXPECT_FALSE(LooksLikeTextTable(std::string("PK\x03\x04\0\0", 6)));
  GatedVare g;
  TVare& v = g.vare;
  const std::string wells = WellsGridTabText(v);
  // 98 lines: the titles, the plate row and 96 wells; the text has no histogram column.
  EXPECT_EQ(std::count(wells.begin(), wells.end(), '\n'), 1 + 97) << "titles, plate row, 96 wells";
  EXPECT_EQ(wells.rfind("Well\tLegend\tPloidy\t", 0), 0u) << "no histogram column";
  EXPECT_NE(wells.find("\r\nTOT\t"), std::string::npos);

  v.Options.ShowHeatMap = true;
  v.UpdatePlateMap();
  const std::string map = PlateMapTabText(v);
  // The first line lists the column numbers after an empty corner cell. Each row line starts with
  // its row letter, and a well without data leaves its cell empty.
  EXPECT_EQ(map.substr(0, map.find('\r')), "\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12");
  const std::string rowA = map.substr(map.find("\nA\t") + 1, map.find("\nB\t") - map.find("\nA\t") - 1);
  EXPECT_EQ(rowA.rfind("A\t" + std::to_string(v.Plate->Well(0, 0)->Pars.Count) + "\t", 0), 0u) << rowA;
  EXPECT_NE(map.find("\nB\t\t\t"), std::string::npos) << "wells without data stay empty";
}

TEST(VareViews, GridSelectionsSelectTheWellsOfThePlate) {
  GatedVare g;
  TVare& v = g.vare;
  // Column 11, row 7 is H12, grid row 96.
  EXPECT_EQ(WellsGridRow(v, 11, 7), 96);
  // Selecting grid rows selects their wells and updates the selected gated count; the result is
  // true when any well was selected.
  EXPECT_TRUE(SelectWellsGridRows(v, {1, 96}));
  EXPECT_TRUE(v.Plate->Well(0, 0)->GetSelected());
  EXPECT_TRUE(v.Plate->Well(7, 11)->GetSelected());
  EXPECT_EQ(v.SelectedGatedCount, v.Plate->Well(0, 0)->Pars.Count + v.Plate->Well(7, 11)->Pars.Count);
  // Row 0 is the plate row, so nothing is selected and the earlier selection is cleared.
  EXPECT_FALSE(SelectWellsGridRows(v, {0}));
  EXPECT_EQ(v.Plate->SelectedCount(), 0) << "the plate row is no well";

  const int32_t cluster = v.Plate->Well(0, 1)->GetCluster();
  ASSERT_GE(cluster, 0);
  // Selecting a cluster also turns on "Selected Wells", which puts the plate into selected-only
  // mode.
  SelectClusterWells(v, cluster);
  EXPECT_TRUE(v.Plate->Well(0, 1)->GetSelected());
  EXPECT_TRUE(v.Options.SelectedWells);
  EXPECT_TRUE(v.Plate->GetSelected()) << "selected-only mode follows \"Selected Wells\"";

  TRecordingCanvas c;
  // The cluster cell is filled with the cluster's colour and shows two texts, the first being the
  // well count.
  PaintClusterCell(c, {0, 0, 200, 80}, v, cluster);
  const auto texts = c.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Well Count = " + std::to_string(v.ClusterRows()[size_t(cluster)].WellCount));
  EXPECT_EQ(c.CallsOf(Op::FillRect)[0]->color, v.ClusterRows()[size_t(cluster)].Color);
}

TEST(VareViews, PcaChartShowsOnePointPerWellInsideTheAxes) {
  GatedVare g;
  TVare& v = g.vare;
  TVPChart chart;
  FillPcaChart(v, chart);
  // Before DoPca there are no points, so the chart gets no series.
  EXPECT_TRUE(chart.Series.empty()) << "nothing before the analysis ran";
  v.DoPca();
  FillPcaChart(v, chart);
  ASSERT_EQ(chart.Series.size(), 1u);
  const TVPSeries& s = *chart.Series[0];
  // One point per well with a histogram, coloured like the well, all lying strictly inside the
  // chart's manual axis limits.
  ASSERT_EQ(s.Count(), 4) << "one point per well with a histogram";
  EXPECT_EQ(s.PointColor(0), v.Plate->Well(0, 0)->GetColor());
  for (int i = 0; i < s.Count(); ++i) {
    EXPECT_GT(s.fXValues[size_t(i)], chart.MinXMan);
    EXPECT_LT(s.fXValues[size_t(i)], chart.MaxXMan);
    EXPECT_GT(s.fYValues[size_t(i)], chart.MinYMan);
    EXPECT_LT(s.fYValues[size_t(i)], chart.MaxYMan);
  }
}

TEST(VareViews, ParametersPageAppliesLogFlagsAndRefusesASingularSpillover) {
  GatedVare g;
  TVare& v = g.vare;
  // The page holds one name per parameter in the data set.
  TParametersPage page = ReadParametersPage(*v.Data());
  ASSERT_EQ(page.Names.size(), size_t(v.Data()->GetCaseSize()));
  EXPECT_FALSE(page.UseSpillover);
  page.SetAllLog(true);
  page.CropOutliers = true;
  // Applying the page sets the log flag on the data, switches the display scale away from linear,
  // and keeps CropOutliers for the next read.
  ApplyParametersPage(v, page);
  EXPECT_TRUE(v.Data()->dataset->logpar[1]);
  EXPECT_NE(v.Registrar.GetScales()[1].Kind, stLin) << "the display scale follows the flag";
  EXPECT_TRUE(ReadParametersPage(*v.Data()).CropOutliers);
  EXPECT_FALSE(std::filesystem::exists(g.dir.path() / "INFO" / Tdata::kDefaultsFile))
      << "a window that writes no files keeps the plate folder as it is";

  // A spillover pair whose table cannot be inverted changes nothing.
  TDataSet& ds = *v.Data()->dataset;
  ds.SpillInds = {0, 1};
  ds.spillover = {{1, 0}, {0, 1}};
  page = ReadParametersPage(*v.Data());
  page.UseSpillover = true;
  // This table has determinant 1·1 − 1·1 = 0, so it cannot be inverted. Applying it throws and
  // leaves both the spillover flag and the old table unchanged.
  page.Spillover = {{1, 1}, {1, 1}};
  EXPECT_THROW(ApplyParametersPage(v, page), std::runtime_error);
  EXPECT_FALSE(ds.ApplySpillover);
  EXPECT_EQ(ds.spillover[0][1], 0);
}

}  // namespace
}  // namespace quorix

namespace quorix {
namespace {

TEST(VareProject, AProjectOfTheOtherPlateTypeIsRefusedWithAMessage) {
  test::TempDir other;
  test::WriteDnaPlate(other.path(), true);  // a well in row I: 384 wells
  TVare large{nullptr, false};
  large.LoadContext.DecodedWellsWithoutMap = true;
  large.OpenPlate(other.path(), true);
  large.MplexParChange(1);
  large.AddBandGate(false);
  const auto file = other.path() / "large.qprj";
  // The project written from the 384-well plate reads back as pt384.
  large.WriteProject(file);
  EXPECT_EQ(ProjectPlateType(ParseProject(ReadFileBytes(file), pt384)), pt384);

  GatedVare g;  // 96 wells, two band gates
  TakeShownMessages();
  // Loading it into the 96-well plate shows one message starting with kOtherPlateType and applies
  // nothing, so both gates and the plate type stay as they were.
  g.vare.LoadProject(file);
  const auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(kOtherPlateType, 0), 0u) << shown[0];
  EXPECT_EQ(g.vare.MainGate->GetCount(), 2) << "nothing of the project was applied";
  EXPECT_EQ(g.vare.Plate->GetPlateType(), pt96);
}

}  // namespace
}  // namespace quorix

namespace quorix {
namespace {

TEST(VareOpen, TheDefaultReporterBecomesTheParameterOfGatesHistogramsAndChart) {
  test::TempDir dir;
  test::WriteDnaPlate(dir.path());
  TVare v{nullptr, false};
  v.Options.DefaultReporter = "DAPI-A";
  v.LoadContext.DecodedWellsWithoutMap = true;
  v.OpenPlate(dir.path(), true);
  TErrorList::TakeAll();
  // The default reporter DAPI-A becomes parameter 1 for the reporter index, the chart parameter
  // popupX1 and the gate's parameter together.
  ASSERT_EQ(v.ReporterIndex(), 1);
  EXPECT_EQ(v.popupX1, 1);
  EXPECT_EQ(v.MainGate->GetParIndex(), 1);
  ASSERT_TRUE(v.MainGate->MainHisto);
  // The main histogram's range ends below 500, so it was built from DNA values rather than FSC.
  EXPECT_LT(v.MainGate->MainHisto->GetMaxXValue(), 500) << "DNA values end near 300, FSC values reach 1009";
  TVPChart chart;
  FillHistogramChart(v, {}, chart);
  EXPECT_EQ(chart.XAxes->Caption, v.Data()->ParName(1));
}

}  // namespace
}  // namespace quorix
