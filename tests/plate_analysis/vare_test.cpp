/*
 * Exercises TVare, the model behind the plate analysis window, on a small generated DNA plate. The
 * tests open a plate folder, pick a reporter parameter, place band gates in MainGate, assign
 * ploidy from peaks or event ranges, and read settings from an ini file, writing them back only
 * when writing is on. TErrorList and the shown-message queue are shared queues. Tests drain them
 * with TErrorList::TakeAll and TakeShownMessages so that messages left by loading do not count in
 * later checks. Most steps depend on OpenPlate having run first, and several expect
 * MplexParChange(1) to have selected the DNA parameter.
 */
#include "plate_analysis/vare.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dna_plate.h"
#include "fitting/minimi.h"
#include "gates/multi_band_gate.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "infra/text_utils.h"
#include "plate_analysis/reporter_match.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;
using test::TempDir;

// The generated plate opened in a temporary folder with parameter 1 selected. wellInRowI adds a
// well in row I, which makes the plate a 384-well plate.
struct OpenVare {
  TempDir dir;
  // A null ini with writing off means settings come from the built-in defaults and nothing is
  // written back.
  TVare vare{nullptr, false};
  explicit OpenVare(bool wellInRowI = false) {
    test::WriteDnaPlate(dir.path(), wellInRowI);
    // Options are set before OpenPlate because opening uses them to pick the reporter.
    vare.Options.DefaultReporter = "DAPI-A";
    vare.LoadContext.DecodedWellsWithoutMap = true;
    vare.OpenPlate(dir.path(), true);
    vare.MplexParChange(1);
    // Drains the errors queued while loading, so each test starts with an empty list.
    TErrorList::TakeAll();
  }
};

// Band gates drawn by hand go to the other reporter in display units where its histogram holds
// events there; the others are dropped and named in a message.
TEST(Vare, HandDrawnBandsFollowTheReporterWhereTheyHoldEvents) {
  OpenVare o;
  TVare& v = o.vare;
  ASSERT_EQ(v.ReporterIndex(), 1);
  // Builds a Gauss band gate on parameter 1 between a and b in the registrar's display scales,
  // then adds it to the main gate under "G".
  auto add = [&](double a, double b, const char* name) {
    auto gate = std::make_unique<TBandGate>(gkGauss);
    gate->SetThreshold(1, a, b, v.Registrar.GetScales());
    gate->Caption = name;
    v.MainGate->Add(std::move(gate), "G");
  };
  add(80, 120, "2C");
  add(1015, 1020, "Top");  // above every FSC value (10 .. 1009)
  v.MainGate->Apply();
  v.RefreshAll();
  // With hand-drawn gates present, AutoGates reports false, so the switch below starts from
  // exactly the two drawn bands.
  ASSERT_FALSE(v.AutoGates());
  // Clears older messages so that only the one produced by the switch is counted.
  TakeShownMessages();
  // On parameter 0, "2C" (80 .. 120) covers FSC events and stays at 80, while "Top" (1015 .. 1020)
  // covers none and is dropped with one message naming it.
  v.MplexParChange(0);
  ASSERT_EQ(v.MainGate->GetCount(), 1);
  EXPECT_EQ(v.MainGate->Gate(0)->Caption, "2C");
  EXPECT_TRUE(Near(v.MainGate->Gate(0)->GetThreshold1(), 80, 1e-6));
  const auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Top"), std::string::npos) << shown[0];
  // Back: the first reporter keeps the bands it had.
  v.MplexParChange(1);
  // Switching back shows both bands again, so the drop applied only to the other reporter.
  EXPECT_EQ(v.PeakNames(), (std::vector<std::string>{"2C", "Top"}));
}

TEST(Vare, OpeningAPlateReadsItsCustomerFile) {
  TempDir dir;
  test::WriteDnaPlate(dir.path());
  std::filesystem::create_directories(dir.path() / "INFO");
  // The line gives the plate ID first and the well A2 second, and ends with A2's legend text.
  WriteFileAtomic(dir.path() / "INFO" / kBrennFile, "Tray 7,A2,4,leaf sample\r\n");
  TVare vare{nullptr, false};
  vare.LoadContext.DecodedWellsWithoutMap = true;
  vare.OpenPlate(dir.path(), true);
  TErrorList::TakeAll();
  ASSERT_TRUE(vare.DataLoaded());
  // The legend table's first index counts wells from 1, so (2, 0) is A2 and (1, 0) is A1.
  EXPECT_EQ(vare.LegendTable->GetCell(2, 0), "leaf sample");
  EXPECT_EQ(vare.Plate->PlateID, "Tray 7");
  // A well the file does not name takes its file name.
  EXPECT_EQ(vare.LegendTable->GetCell(1, 0), "P_A01");
}

TEST(Vare, PreviewStepFollowsTheDividerTable) {
  struct Case {
    bool preview, downsizer;
    int32_t divider;
    const char* max;
    int32_t code;
  };
  // Preview off gives 0. With the downsizer on, the divider maps to a step: 0 or below gives 1, 8
  // gives 9, 9 gives 49, and 10 or above gives 99. With the downsizer off, the result is the
  // negated, trimmed maximum: " 250 " gives -250.
  const Case cases[] = {{false, true, 3, "5", 0}, {true, true, 0, "", 1},         {true, true, 8, "", 9},
                        {true, true, 9, "", 49},  {true, true, 10, "", 99},       {true, true, 11, "", 99},
                        {true, true, -4, "", 1},  {true, false, 8, " 250 ", -250}};
  for (const Case& c : cases)
    EXPECT_EQ(PreviewStep(c.preview, c.downsizer, c.divider, c.max), c.code) << c.divider << " " << c.max;
  // Empties the message queue so the comparison below sees only the message caused by "many".
  TakeShownMessages();
  // A maximum that cannot be read as a number shows a message and falls back to 1000 cells,
  // returned as -1000.
  EXPECT_EQ(PreviewStep(true, false, 0, "many"), -1000);
  EXPECT_EQ(TakeShownMessages(),
            std::vector<std::string>{"Wrong Number of Cells Per Well. Setting Default 1000"});
}

TEST(Vare, StartUpReadsTheSettings) {
  TempDir home;
  TIniFile ini(home.path() / "quorix.ini");
  ini.WriteFloat("Main", "IgnoranceLevel", 12);
  ini.WriteInteger("Main", "MinimiAlgorythm", 3);
  ini.WriteString("Main", "DefaultReporter", "FSC");
  ini.WriteString("Main", "MarkerList", "02000000000000000000F83F0000000000000440");
  ini.WriteFloat("Main", "QcHighCV", 7.5);
  ini.WriteFloat("Main", "QcLowNuclei", 0);
  ini.WriteInteger("Main", "DebrisModel", 1);
  ini.WriteBool("Main", "Aggregates", false);
  ini.WriteInteger("Main", "AutoGateMode", 1);
  {
    // The constructor reads the Main section right away; keys never written keep their defaults,
    // as the checks below show.
    TVare v(&ini, false);
    EXPECT_EQ(v.Options.Qc.MaxCV, 7.5);
    EXPECT_EQ(v.Options.Qc.MinNuclei, 0) << "a flag turned off";
    EXPECT_EQ(v.Options.Qc.MaxRcs, 4) << "the defaults of the keys not written";
    EXPECT_EQ(v.Options.Qc.MaxOffScale, 10);
    EXPECT_EQ(v.Options.Qc.NoCallZ, 1.96);
    EXPECT_EQ(v.MainGate->DnaOptions.Debris, dmExponential);
    EXPECT_FALSE(v.MainGate->DnaOptions.Aggregates);
    // AutoGateMode 1 turns PopulationGating off.
    EXPECT_FALSE(v.MainGate->PopulationGating) << "\"+A\" places the mixture's components";
    EXPECT_EQ(v.Options.IgnoranceLevel, 4) << "a stored noise level above 10 comes back as 4";
    // The minimizer kind is global state, so the second TVare constructed below replaces it. Here
    // a stored algorithm of 3 reads back as kind 4.
    EXPECT_EQ(GetMinimizerKind(), 4) << "\"BFGS\"";
    EXPECT_EQ(v.Options.DefaultReporter, "FSC");
    EXPECT_EQ(v.MarkerList, (std::vector<double>{1.5, 2.5}));
    EXPECT_FALSE(v.DataLoaded());
    // With no plate loaded, the empty plate reports pt384.
    EXPECT_EQ(v.Plate->GetPlateType(), pt384);
    EXPECT_EQ(v.WellColumns(),
              (std::vector<std::string>{"Well", "Legend", "Ploidy", "Histogram", "Count", "QC"}));
  }
  // A stored level of exactly 10 is kept, unlike 12 above, and algorithm 0 maps to kind 0.
  ini.WriteFloat("Main", "IgnoranceLevel", 10);
  ini.WriteInteger("Main", "MinimiAlgorythm", 0);
  TVare v(&ini, false);
  EXPECT_EQ(v.Options.IgnoranceLevel, 10);
  EXPECT_EQ(GetMinimizerKind(), 0);
  // With no ini at all, every option comes from the built-in defaults.
  TVare none(nullptr, false);
  EXPECT_EQ(none.Options.DefaultReporter, "FL-3-H/DAPI P450 H");
  EXPECT_EQ(none.Options.IgnoranceLevel, 3);
  EXPECT_TRUE(none.Options.RemoveFirstGate);
  EXPECT_TRUE(none.MainGate->PopulationGating);
  EXPECT_EQ(none.MainGate->DnaOptions.Debris, dmSingleCutExponential);
}

TEST(Vare, OptionChangesAreWrittenBackOnlyWhenWritingIsOn) {
  TempDir home;
  TIniFile ini(home.path() / "quorix.ini");
  {
    // Writing is off, so these changes stay in memory and the ini gains no IgnoranceLevel key.
    TVare quiet(&ini, false);
    quiet.SetNoiseLevel(5);
    quiet.AddMarker(2);
  }
  EXPECT_FALSE(ini.ValueExists("Main", "IgnoranceLevel"));
  // With writing on, each setter stores its key as soon as it is called.
  TVare v(&ini, true);
  v.SetNoiseLevel(5);
  v.AddMarker(3);
  v.AddMarker(1);
  EXPECT_EQ(v.MarkerList, (std::vector<double>{1, 3})) << "markers are kept sorted";
  EXPECT_EQ(ini.ReadFloat("Main", "IgnoranceLevel", 0), 5);
  // The marker list is stored in the same encoded string form that StartUpReadsTheSettings reads
  // back.
  EXPECT_EQ(ini.ReadString("Main", "MarkerList", ""), "02000000000000000000F03F0000000000000840");
  v.SetQcLowNuclei(500);
  v.SetQcHighCV(6);
  v.SetQcPoorFit(3);
  v.SetQcOffScale(0);
  v.SetQcNoCall(2.5);
  v.SetDebrisModel(1);
  v.SetAggregates(false);
  v.SetAutoGateMode(1);
  // Each numeric setter stores its key as a number that reads back as a float; Aggregates is
  // stored as a bool.
  for (const auto& [key, value] : {std::pair{"QcLowNuclei", 500.0},
                                   {"QcHighCV", 6.0},
                                   {"QcPoorFit", 3.0},
                                   {"QcOffScale", 0.0},
                                   {"QcNoCall", 2.5},
                                   {"DebrisModel", 1.0},
                                   {"AutoGateMode", 1.0}})
    EXPECT_EQ(ini.ReadFloat("Main", key, -1), value) << key;
  EXPECT_FALSE(ini.ReadBool("Main", "Aggregates", true));
}

TEST(Vare, PlateTypeFollowsTheHighestWell) {
  OpenVare small;
  EXPECT_EQ(small.vare.Plate->GetPlateType(), pt96);
  EXPECT_EQ(small.vare.WellRowCount(), 97);
  OpenVare large(true);
  EXPECT_EQ(large.vare.Plate->GetPlateType(), pt384);
  EXPECT_EQ(large.vare.WellRowCount(), 385);
}

TEST(Vare, ReporterFromDataIniAndTheDefaultName) {
  OpenVare o;
  TVare& v = o.vare;
  // The reporter chosen on opening shows under the name DAPI-A_DNA.
  EXPECT_EQ(v.MplexParName(), "DAPI-A_DNA");
  EXPECT_FALSE(std::filesystem::exists(o.dir.path() / "INFO")) << "nothing is written into the plate";
  // A stored index beyond the parameters: no selection, the histograms on parameter 0.
  test::WriteText(o.dir.path() / "INFO" / "Data.ini", "[Main]\r\nMplexPar=7\r\n");
  // FillReporterList reads INFO/Data.ini again. MplexPar=7 lies past the parameter list, so
  // nothing is selected and popupX1 returns to 0.
  v.FillReporterList();
  EXPECT_EQ(v.ReporterIndex(), -1);
  EXPECT_EQ(v.popupX1, 0);
  v.BuildHistograms();
  ASSERT_TRUE(v.MainGate->MainHisto);
  EXPECT_LT(v.MainGate->MainHisto->GetMinXValue(), 50) << "FSC values start at 10";
  // An empty name is equally similar to every reporter, so the first one, index 0, is chosen.
  EXPECT_EQ(BestMatch("", v.ReporterList()), 0);
}

TEST(Vare, PlusCentresGatesOnTheStrongestRemainingPeak) {
  OpenVare o;
  TVare& v = o.vare;
  // Each call centres a new band on the strongest peak not yet covered. First that is the 2C peak
  // near 100, then the next peak to the right, near 200.
  v.AddBandGate(false);
  ASSERT_EQ(v.MainGate->GetCount(), 1);
  const TBandGate& first = *v.MainGate->Gate(0);
  EXPECT_EQ(first.Caption, "G1");
  EXPECT_LT(first.GetThreshold1(), 100);
  EXPECT_GT(first.GetThreshold2(), 100) << "the 2C peak holds the most events";
  EXPECT_LT(first.GetThreshold2(), 130);
  v.AddBandGate(false);
  ASSERT_EQ(v.MainGate->GetCount(), 2);
  const TBandGate& second = *v.MainGate->Gate(1);
  EXPECT_GT(second.GetThreshold1(), first.GetThreshold2() - 1);
  EXPECT_LT(second.GetThreshold1(), 200);
  EXPECT_GT(second.GetThreshold2(), 200) << "the next peak right of the first gate";
  // With true, the band is captioned with an S prefix and numbered on its own, so it becomes S1
  // after G1 and G2.
  v.AddBandGate(true);
  EXPECT_EQ(v.MainGate->Gate(2)->Caption, "S1");
  EXPECT_EQ(v.PeakNames(), (std::vector<std::string>{"G1", "G2", "S1"}));
}

TEST(Vare, PeakMethodCountsFromTheDiploidBand) {
  OpenVare o;
  TVare& v = o.vare;
  // Diploid peak number "1" makes band 0 the diploid band. Ploidy then counts up from it: A1 gives
  // 2, A2 gives 4, and A3 gives 2 from its first enabled peak.
  v.Options.DefaultDiploidPeakNumber = "1";
  v.AddBandGate(false);
  v.AddBandGate(false);
  v.AddBandGate(false);
  v.RefreshAll();
  EXPECT_EQ(v.MainGate->DiploidPeak, 0);
  EXPECT_EQ(v.Plate->Well(0, 0)->PloidyNumber, 2);
  EXPECT_EQ(v.Plate->Well(0, 1)->PloidyNumber, 4);
  EXPECT_EQ(v.Plate->Well(0, 2)->PloidyNumber, 2) << "the first enabled peak of the well";
  EXPECT_EQ(v.Grid1GetValue(2, 2), "4");
  EXPECT_EQ(v.PloidyGridText(2, 0), "4");
  // Range columns are titled by ploidy, starting at C2, and none exist beyond the fitted peaks.
  EXPECT_EQ(v.RangesGrid().Titles[0], "C2");
  EXPECT_EQ(v.RangesGrid().Titles[3], "") << "no columns beyond the fitted peaks";
  // DoubleOr reads the reference text as a number, with 0 as the fallback. After fitting, the
  // reference sits on the 2C peak near 100.
  EXPECT_TRUE(Near(DoubleOr(v.Options.RangeReference, 0), 100, 0.02)) << "the reference follows the 2C peak";

  // A digit run matching no band leaves the selection to the reference.
  v.Options.DefaultDiploidPeakNumber = " 2";
  v.AssignPloidy();
  EXPECT_EQ(v.MainGate->DiploidPeak, 0);
}

TEST(Vare, TableMethodCountsEventsPerRange) {
  OpenVare o;
  TVare& v = o.vare;
  // With peaks off, ploidy comes from how many events fall in each range derived from the
  // reference 100.
  v.Options.UsePeaks = false;
  v.Options.RangeReference = "100";
  v.AssignPloidy();
  EXPECT_EQ(v.Plate->Well(0, 0)->PloidyNumber, 2);
  EXPECT_EQ(v.Plate->Well(0, 1)->PloidyNumber, 4);
  EXPECT_EQ(v.Plate->Well(0, 2)->PloidyNumber, 2) << "the lowest range with enough events";
  EXPECT_EQ(v.Plate->Well(7, 11)->PloidyNumber, 2);
  EXPECT_EQ(v.Plate->Well(3, 3)->PloidyNumber, 0) << "no data";
  // Peakmax is the highest per-well count on the plate, 1000, and the minimum range follows the
  // reference as "100".
  EXPECT_EQ(v.Plate->Peakmax, 1000);
  EXPECT_EQ(v.Options.RangeMinimum, "100");
  // The ranges chain together: the first spans 40 .. 60 and the next starts at 60 and ends at 120.
  EXPECT_EQ(v.RangesGrid().Cells[1][0], "40");
  EXPECT_EQ(v.RangesGrid().Cells[1][1], "60") << "each range starts where the one below ends";
  EXPECT_EQ(v.RangesGrid().Cells[2][1], "120");
  // At 60 %, a range needs 600 of Peakmax 1000. A3 has half of its 1000 events, 500, in its lowest
  // range, so it gets no ploidy.
  v.Options.RangeMinimumPercent = "60";
  v.AssignPloidy();
  EXPECT_EQ(v.Plate->Well(0, 2)->PloidyNumber, 0) << "half the events is below 60 % of the plate maximum";
  // Range text that cannot be parsed makes AssignPloidy throw EConvertError instead of being
  // skipped.
  v.Options.RangePercent = "x";
  EXPECT_THROW(v.AssignPloidy(), EConvertError);
}

TEST(Vare, PeakFlagTogglesBanThenUnban) {
  OpenVare o;
  TVare& v = o.vare;
  v.AddBandGate(false);
  const TWell& w = *v.Plate->Well(0, 0);
  ASSERT_EQ(w.Gauss.Count(), 1);
  ASSERT_TRUE(w.Gauss[0]->GetEnabled());
  // The first toggle bans peak 0 in the well and mirrors the ban into the gate's per-well flags.
  // With its only peak banned, A1 loses its ploidy.
  v.TogglePeakFlag(0, 0, 0);
  EXPECT_TRUE(w.Gauss[0]->Ban);
  EXPECT_TRUE(v.MainGate->Gate(0)->GetBan(0, 0));
  EXPECT_EQ(w.PloidyNumber, 0);
  // The second toggle clears Ban but does not set Allow, so the peak returns to its plain state.
  v.TogglePeakFlag(0, 0, 0);
  EXPECT_FALSE(w.Gauss[0]->Ban);
  EXPECT_FALSE(w.Gauss[0]->Allow) << "unbanned, not allowed";
  EXPECT_FALSE(v.MainGate->Gate(0)->GetBan(0, 0));
  EXPECT_FALSE(v.MainGate->Gate(0)->GetAllow(0, 0));
}

TEST(Vare, PlateMapCountsAndHeatColours) {
  OpenVare o;
  TVare& v = o.vare;
  // Four wells with data at 1000 events each give totals of 4000. A1 gets the top heat colour, A6
  // has no data and gets kEmptyWellColor, and hovering over A2 shows its count over its gated
  // count.
  v.Options.ShowHeatMap = true;
  v.UpdatePlateMap();
  EXPECT_EQ(v.AnaTotalCount, 4000);
  EXPECT_EQ(v.AnaGatedCount, 4000);
  EXPECT_EQ(v.TotalLabel(), "Total = 4000/4000");
  EXPECT_EQ(v.Plate->Well(0, 0)->GetColor(), v.ColorScale.GetColor(kHeatColors - 1));
  EXPECT_EQ(v.Plate->Well(0, 0)->Pars.Percent, 100);
  EXPECT_EQ(v.Plate->Well(0, 5)->GetColor(), kEmptyWellColor);
  EXPECT_EQ(v.HoverText(0, 1), "A2 = 1000/1000");

  // Disabling a well removes its 1000 events from the plate totals.
  v.ToggleWellEnabled(0, 1);
  EXPECT_EQ(v.AnaTotalCount, 3000) << "a disabled well leaves the totals";
  // The selection totals are read only after SelectWell and ProcessMessages have both run.
  v.Plate->Well(0, 0)->SetSelected(true);
  v.SelectWell();
  v.ProcessMessages();
  EXPECT_TRUE(v.Options.SelectedWells);
  EXPECT_EQ(v.SelectedTotalCount, 1000);
}

TEST(Vare, WellsGridRows) {
  OpenVare o;
  TVare& v = o.vare;
  v.AddBandGate(false);
  v.Plate->SetConcentration(0, 0, " sample 1 ");
  // Grid row 0 is the plate row "TOT" with all 4000 events. Rows 1 .. 96 are the wells from A1 to
  // H12.
  EXPECT_EQ(v.Grid1GetValue(0, 0), "TOT");
  EXPECT_EQ(v.Grid1GetValue(4, 0), "4000");
  EXPECT_EQ(v.Grid1GetValue(0, 1), "A1");
  // The legend is shown trimmed: " sample 1 " becomes "sample 1".
  EXPECT_EQ(v.Grid1GetValue(1, 1), "sample 1");
  EXPECT_EQ(v.Grid1GetValue(0, 96), "H12");
  EXPECT_EQ(v.Grid1GetValue(4, 96), "1000");
  // Hiding legends blanks the legend column only; WellCaption still returns the legend. A well
  // without one falls back to its file name, P_A02.
  v.Options.ShowLegend = false;
  EXPECT_EQ(v.Grid1GetValue(1, 1), "");
  // Column 5 is added by the band gate G1 and holds its event count.
  EXPECT_EQ(v.WellColumns()[5], "G1 count");
  EXPECT_EQ(v.WellCaption(0, 0), "sample 1");
  EXPECT_EQ(v.WellCaption(1, 0), "P_A02");
}

TEST(Vare, ShiftBarNeedsExactlyOneSelectedWell) {
  OpenVare o;
  TVare& v = o.vare;
  v.AddBandGate(false);
  TWell& a1 = *v.Plate->Well(0, 0);
  a1.SetSelected(true);
  v.Plate->Well(0, 1)->SetSelected(true);
  // With two wells selected, the shift is ignored.
  v.SetWellShift(4);
  EXPECT_EQ(a1.GetHistoShift(), 0) << "two wells selected";
  v.Plate->Well(0, 1)->SetSelected(false);
  const double before = a1.Gauss[0]->GetPosition();
  // With A1 as the only selected well, the shift of 4 is stored and the well is refitted, so its
  // first peak moves right.
  v.SetWellShift(4);
  EXPECT_EQ(a1.GetHistoShift(), 4);
  EXPECT_GT(a1.Gauss[0]->GetPosition(), before) << "the shifted well is fitted again";
}

TEST(Vare, ClustersPcaAndHybridFollowTheRecomputation) {
  OpenVare o;
  TVare& v = o.vare;
  // PcaLive makes each recomputation run the principal component analysis as well, so PcaPoints is
  // filled after RefreshAll.
  v.Options.PcaLive = true;
  v.AddBandGate(false);
  v.AddBandGate(false);
  v.SetClusterAmount(2);
  v.RefreshAll();
  ASSERT_EQ(v.ClusterRows().size(), 2u);
  int32_t wells = 0;
  for (const TClusterRow& r : v.ClusterRows()) {
    EXPECT_TRUE(r.HasCluster);
    wells += r.WellCount;
  }
  // The two clusters together hold the four wells with histograms.
  EXPECT_EQ(wells, 4) << "every well with a histogram in one cluster";
  EXPECT_EQ(v.PcaPoints().size(), 4u);

  v.Options.Hybrid.InternalStandardPeak = 0;
  v.Options.Hybrid.ExternalStandardPeak = 1;
  v.RefreshHybrid();
  // Standard peaks are set, but no well is marked as internal standard yet, so the hybrid run
  // stops with this status.
  EXPECT_EQ(v.Hybrid().Status, "Internal Standard not Found. ");
  // SetWellType takes the column first, so (2, 0) is well A3. Setting both flags gives type bits
  // 3.
  v.SetWellType(2, 0, true, true);  // A3 shows the 2C peak of band 0
  EXPECT_EQ(v.Plate->Well(0, 2)->WellType.Bits(), 3);
  EXPECT_EQ(v.Hybrid().Status, "Status: Ok ") << "fewer than two wells have a ratio: the run stops quietly";
}

TEST(Vare, ReopeningAPlateStartsAfresh) {
  OpenVare o;
  TVare& v = o.vare;
  v.AddBandGate(false);
  v.Plate->Well(0, 0)->SetAdminEnabled(false);
  std::string loaded;
  // OnLoadData receives the name of the plate folder each time a plate is loaded.
  v.OnLoadData = [&loaded](TVare&, const std::string& name) { loaded = name; };
  v.OpenPlate(o.dir.path(), true);
  TErrorList::TakeAll();
  ASSERT_TRUE(v.DataLoaded());
  EXPECT_EQ(loaded, o.dir.path().filename().string());
  // Reopening drops the gates, re-enables the disabled well and restores the full total of 4000.
  EXPECT_EQ(v.MainGate->GetCount(), 0) << "the band gates of the plate left behind are cleared";
  EXPECT_TRUE(v.Plate->Well(0, 0)->GetEnabled());
  EXPECT_EQ(v.AnaTotalCount, 4000);
}

TEST(Vare, APlateOpenedWithoutBandGatesGetsTheAutomaticOnesUnlessTurnedOff) {
  int asked = 0;
  {
    OpenVare o;
    // OnConfirm counts every question; the check at the end expects none from any block.
    o.vare.OnConfirm = [&asked](const std::string&) { return ++asked, true; };
    // With no band gates and AutoGateOnOpen left on, gates are added and ploidy is assigned right
    // away.
    o.vare.AutoGateIfUngated();
    EXPECT_GT(o.vare.MainGate->GetCount(), 0);
    EXPECT_GT(o.vare.Plate->Well(0, 0)->PloidyNumber, 0) << "the first view already has levels";
  }
  {
    OpenVare o;
    // With AutoGateOnOpen off, the plate stays without gates.
    o.vare.Options.AutoGateOnOpen = false;
    o.vare.AutoGateIfUngated();
    EXPECT_EQ(o.vare.MainGate->GetCount(), 0);
  }
  {
    OpenVare o;  // gates of the user's (or of a project) are never replaced
    o.vare.OnConfirm = [&asked](const std::string&) { return ++asked, true; };
    o.vare.AddBandGate(false);
    o.vare.AutoGateIfUngated();
    EXPECT_EQ(o.vare.MainGate->GetCount(), 1);
  }
  EXPECT_EQ(asked, 0) << "nothing is asked";
  // Drains the errors that the three plates and the automatic gating left in the list.
  TErrorList::TakeAll();
}

TEST(Vare, WithoutAPlateTheHandlersSayNoPlate) {
  TVare v(nullptr, false);
  TakeShownMessages();
  // Only AddBandGate and AutoGating show "No Plate"; the other calls below return without any
  // message.
  v.AddBandGate(false);
  v.AutoGating();
  EXPECT_EQ(TakeShownMessages(), (std::vector<std::string>{"No Plate", "No Plate"}));
  v.RefreshAll();
  v.UpdatePlateMap();
  v.AssignPloidy();
  v.RefreshHybrid();
  EXPECT_EQ(v.Hybrid().Status, "No Data loaded");
  EXPECT_EQ(v.GetHisto(0, 0), nullptr);
  EXPECT_EQ(v.MplexParName(), "");
}

TEST(Vare, AFolderWithoutWellFilesLeavesTheWindowEmpty) {
  TempDir dir;
  // The folder holds a file but no well files, so nothing loads.
  test::WriteText(dir.path() / "notes.txt", "x");
  TVare v(nullptr, false);
  v.LoadContext.DecodedWellsWithoutMap = true;
  v.OpenPlate(dir.path(), true);
  EXPECT_FALSE(v.DataLoaded());
  TErrorList::TakeAll();
}

}  // namespace
}  // namespace quorix
