/*
 * Tests the gate registrar on small plates built in memory, with no settings file unless one is
 * passed to the constructor. Registering names gates in letters and stacks their colour priorities
 * between 255 and 192; leaving, freeing and bringing a gate on top move those priorities. Handing
 * over plate data sets the wells' event ranges and masks, parameter ranges, histograms and
 * thresholds, then applies the gates and colours the events through the main gate. Further tests
 * cover spillover, finding parameters by name, the checked parameters kept in the settings file,
 * barcodes and CSV export.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "fitting/histogram.h"
#include "gates/contour_gate.h"
#include "gates/gate_plate.h"
#include "gates/gate_registrar.h"
#include "infra/ini_file.h"
#include "plate_layout/nwell_plate.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::SmallPlate;

// Lists the priorities in registration order, so one vector comparison checks every registered
// gate at once.
std::vector<uint32_t> Priorities(const TGateRegistrarBase& reg) {
  std::vector<uint32_t> p;
  for (const TCustomGate* g : reg.Gates) p.push_back(g->ColorPriority);
  return p;
}

TEST(GateRegistrar, CaptionsCountInLettersAndThenRepeatThem) {
  // Letter n mod 26 is repeated n / 26 + 1 times: 27 gives B twice, 52 gives A three times, and a
  // negative number gives the empty text.
  const std::pair<int32_t, const char*> cases[] = {{0, "A"},   {1, "B"},   {25, "Z"},   {26, "AA"},
                                                   {27, "BB"}, {51, "ZZ"}, {52, "AAA"}, {-1, ""}};
  for (auto [n, s] : cases) EXPECT_EQ(alpha(n), s) << n;

  TGateRegistrar<> reg(nullptr);
  std::vector<std::unique_ptr<TWellGate>> gates;
  for (int i = 0; i < 28; ++i) {
    gates.push_back(std::make_unique<TWellGate>());
    // A caption set before registering is kept, yet it still uses up its letter: gate 3 gets D,
    // not C.
    if (i == 2) gates.back()->Caption = "Mine";
    reg.DoRegister(gates.back().get());
  }
  EXPECT_EQ(gates[0]->Caption, "A");
  EXPECT_EQ(gates[1]->Caption, "B");
  EXPECT_EQ(gates[2]->Caption, "Mine") << "a caption of its own stays";
  EXPECT_EQ(gates[3]->Caption, "D");
  EXPECT_EQ(gates[26]->Caption, "AA");
  EXPECT_EQ(gates[27]->Caption, "BB");
}

TEST(GateRegistrar, NewcomersTakeTheTopPriorityAndOlderGatesSinkToTheFloor) {
  TGateRegistrar<> reg(nullptr);
  std::vector<std::unique_ptr<TWellGate>> gates;
  for (int i = 0; i < 70; ++i) {
    gates.push_back(std::make_unique<TWellGate>());
    reg.DoRegister(gates.back().get());
  }
  std::vector<uint32_t> expected(70);
  // The newest gate holds 255 and each older one is one step lower, with 192 as the floor. Gate 69
  // gets 255 and gate 6 gets 255 - 63 = 192; gate 0 would get 186, which is raised to 192.
  for (int i = 0; i < 70; ++i) expected[static_cast<size_t>(i)] = std::max<uint32_t>(192, 255 - (69 - i));
  EXPECT_EQ(Priorities(reg), expected);

  // Registering again changes nothing.
  reg.DoRegister(gates[69].get());
  EXPECT_EQ(reg.Gates.size(), 70u);
  EXPECT_EQ(Priorities(reg), expected);

  // Leaving: every gate below the leaver's priority rises by one.
  TCustomGate* leaver = gates[64].get();  // 250
  // Gate 64 holds 255 - (69 - 64) = 250.
  ASSERT_EQ(leaver->ColorPriority, 250u);
  reg.UnRegister(leaver);
  EXPECT_EQ(reg.IndexOf(leaver), -1);
  // OnDestroy is clear once the gate has left, as it is for a gate whose registrar has been freed
  // (see the lifetime test below).
  EXPECT_FALSE(leaver->OnDestroy);
  for (int i = 0; i < 70; ++i) {
    if (i == 64) continue;
    const uint32_t before = expected[static_cast<size_t>(i)];
    EXPECT_EQ(gates[static_cast<size_t>(i)]->ColorPriority, before < 250 ? before + 1 : before) << i;
  }

  // On top: the others above 192 sink one step, the gate takes 255.
  std::vector<uint32_t> before = Priorities(reg);
  // Gates resting at the floor of 192 stay there, and every gate above the floor sinks by one. The
  // order of reg.Gates stays as it was, so before[k] still belongs to reg.Gates[k].
  reg.BringOnTop(gates[10].get());
  for (size_t k = 0; k < reg.Gates.size(); ++k) {
    const uint32_t want =
        reg.Gates[k] == gates[10].get() ? 255 : (before[k] > 192 ? before[k] - 1 : before[k]);
    EXPECT_EQ(reg.Gates[k]->ColorPriority, want) << k;
  }
  before = Priorities(reg);
  TWellGate stranger;
  reg.BringOnTop(&stranger);
  EXPECT_EQ(Priorities(reg), before) << "an unregistered gate is not brought on top";
  // After the leaver's removal 69 gates remain, so the valid indexes are 0 to 68.
  EXPECT_THROW(reg.GetGate(69), std::out_of_range);
  EXPECT_EQ(reg.GetGate(0), gates[0].get());
}

TEST(GateRegistrar, GatesWithoutPriorityGetAColourThoseWithOneKeepTheirs) {
  TGateRegistrar<> reg(nullptr);
  TWellGate own;
  // A gate that already holds a priority keeps both its colour and its priority when it registers.
  own.SetColor(0xFF010203u);
  own.ColorPriority = 200;
  reg.DoRegister(&own);
  EXPECT_EQ(own.GetColor(), 0xFF010203u);
  EXPECT_EQ(own.ColorPriority, 200u);
  std::vector<std::unique_ptr<TWellGate>> fresh;
  for (int i = 0; i < 10; ++i) {
    fresh.push_back(std::make_unique<TWellGate>());
    reg.DoRegister(fresh.back().get());
    const uint32_t c = fresh.back()->GetColor();
    // Fresh gates are coloured fully opaque.
    EXPECT_EQ(c >> 24, 0xFFu);
    // Full saturation and value: one channel at 255, one at 0.
    const uint32_t ch[3] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF};
    EXPECT_EQ(*std::max_element(ch, ch + 3), 255u) << std::hex << c;
    EXPECT_EQ(*std::min_element(ch, ch + 3), 0u) << std::hex << c;
  }
}

// Freeing a registered gate takes it out of Gates and, when it is the main gate, clears the main
// gate. Freeing the registrar detaches every gate that is left.
TEST(GateRegistrar, FreedGatesLeaveByThemselvesAndAGoneRegistrarLeavesGatesDetached) {
  auto reg = std::make_unique<TGateRegistrar<TWellGate>>(nullptr);
  auto main = std::make_unique<TWellGate>();
  auto kept = std::make_unique<TGateChain>();
  reg->DoRegister(main.get());
  reg->SetMainGate(main.get());
  reg->DoRegister(kept.get());
  reg->Pregate = kept.get();
  EXPECT_EQ(reg->GetMainGate(), main.get());
  main.reset();
  EXPECT_EQ(reg->Gates, std::vector<TCustomGate*>{kept.get()});
  EXPECT_EQ(reg->GetMainGate(), nullptr) << "a freed main gate no longer colours the events";
  reg.reset();
  EXPECT_EQ(kept->GetRegistrar(), nullptr);
  EXPECT_FALSE(kept->OnDestroy);
  // The detached chain has no registrar and therefore no data to apply to, so its acceptance stays
  // empty.
  kept->Apply();  // no data: nothing happens, nothing dangles
  EXPECT_TRUE(kept->CAT.empty());
}

// Wells 2 x 3, values per (well, event, parameter): parameter 0 = 100 * well + event, parameter 1
// = 7 for every event, parameter 2 = -well.
std::unique_ptr<Tdata> Plate2x3(const std::vector<int32_t>& counts) {
  // For example, well 4 (B2), event 3 gives parameter 0 = 403, parameter 1 = 7 and parameter 2 =
  // -4.
  return SmallPlate(2, 3, counts, 3, [](int32_t w, int32_t e, int32_t p) {
    return p == 0 ? float(100 * w + e) : (p == 1 ? 7.0f : float(-w));
  });
}

TEST(GateRegistrar, NewDataKeepsTheEnabledWellsMasksTheOthersAndRangesOverTheEnabledOnes) {
  TNWellPlate plate;
  plate.SetPlateType(pt96);
  // AdminEnabled and Enabled are set apart here, and either one being false leaves a well's events
  // masked.
  plate.Cell(0, 1)->SetAdminEnabled(false);  // A2: disabled by the user
  plate.Cell(1, 2)->SetEnabled(false);       // B3: no usable data
  TGateRegistrar<> reg(nullptr);
  reg.Plate = &plate;
  // A1 2 events, A2 3, A3 none, B1 1, B2 4, B3 2: events 0-1, 2-4, -, 5, 6-9, 10-11.
  reg.SetPlateData(Plate2x3({2, 3, 0, 1, 4, 2}));
  const Tdata& d = *reg.GetPlateData();

  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (const auto& w : reg.EnabledWells) ranges.emplace_back(w.Offset, w.Count);
  // A3 holds no events and is absent from the list, so EnabledWells keeps only wells that have
  // events.
  EXPECT_EQ(ranges, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {5, 1}, {6, 4}}));
  std::vector<bool> mask(12, true);
  // Only the events of A2 (2 to 4) and B3 (10 and 11) are masked; A3 has no events to mask.
  for (int e : {2, 3, 4, 10, 11}) mask[static_cast<size_t>(e)] = false;
  EXPECT_EQ(d.DataMask, mask);
  EXPECT_EQ(plate.Cell(1, 1)->DataOffset, 6);
  EXPECT_EQ(plate.Cell(1, 1)->DataCount, 4);
  EXPECT_EQ(plate.Cell(0, 1)->DataCount, 3) << "disabled wells still learn their events";

  // Parameter 0 over the enabled wells: A1 0..1, B1 300, B2 400..403.
  EXPECT_EQ(reg.ParMin, (std::vector<float>{0, 7, -4}));
  EXPECT_EQ(reg.ParMax, (std::vector<float>{403, 7, 0}));
  ASSERT_EQ(reg.Histos.size(), 3u);
  ASSERT_EQ(reg.Scales.size(), 3u);
  for (size_t p = 0; p < 3; ++p) {
    EXPECT_EQ(reg.Histos[p]->GetCount(), 256);
    // The enabled wells hold 2 + 1 + 4 = 7 events, and each one is counted in every parameter's
    // histogram.
    EXPECT_EQ(reg.Histos[p]->Total, 7) << "the events of the enabled wells";
    EXPECT_EQ(reg.Scales[p]->GetCount(), 128);
    EXPECT_EQ(reg.Scales[p]->Total, 0);
  }
  EXPECT_EQ(reg.Histos[0]->GetMinXValue(), 0);
  EXPECT_EQ(reg.Histos[0]->GetMaxXValue(), 403);
  // The reference histogram spans the same range with the same 256 bins, gets the same seven
  // values and is smoothed in the same way.
  Thistogram expectedHisto(0.0, 403.0, 256);
  for (float v : {0.0f, 1.0f, 300.0f, 400.0f, 401.0f, 402.0f, 403.0f}) expectedHisto.AddValue(v);
  expectedHisto.Smooth();
  EXPECT_EQ(reg.Histos[0]->Yvalue, expectedHisto.Yvalue) << "filled from the enabled wells, then smoothed";
}

TEST(GateRegistrar, APlateWithoutEnabledWellsRangesZeroToOneEverywhere) {
  TNWellPlate plate;
  plate.SetPlateType(pt96);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) plate.Cell(r, c)->SetAdminEnabled(false);
  TGateRegistrar<> reg(nullptr);
  reg.Plate = &plate;
  reg.SetPlateData(Plate2x3({2, 3, 0, 1, 4, 2}));
  // When no well is enabled, every parameter falls back to a range of 0 to 1 and every event is
  // masked.
  EXPECT_TRUE(reg.EnabledWells.empty());
  EXPECT_EQ(reg.ParMin, std::vector<float>(3, 0));
  EXPECT_EQ(reg.ParMax, std::vector<float>(3, 1));
  EXPECT_EQ(reg.GetPlateData()->DataMask, std::vector<bool>(12, false));
  for (const auto& h : reg.Histos) {
    EXPECT_EQ(h->Total, 0);
    EXPECT_EQ(std::accumulate(h->Yvalue.begin(), h->Yvalue.end(), 0.0), 0.0);
  }
  // Wells that are enabled but empty count as nothing either.
  TGateRegistrar<> empty(nullptr);
  // This registrar has no plate model, so all six wells take part; they are empty, so the ranges
  // fall back all the same.
  empty.SetPlateData(Plate2x3({0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(empty.ParMax, std::vector<float>(3, 1));

  // Letting go of the plate forgets the wells' events.
  reg.SetPlateData(nullptr);
  // Handing over no data clears the ranges and histograms and resets each cell's event range in
  // the plate model to 0.
  EXPECT_TRUE(reg.ParMin.empty());
  EXPECT_TRUE(reg.Histos.empty());
  EXPECT_EQ(plate.Cell(1, 1)->DataCount, 0);
  EXPECT_EQ(plate.Cell(1, 1)->DataOffset, 0);
}

TEST(GateRegistrar, ThresholdsOutsideTheNewRangeAreGuessedFromTheHistogram) {
  auto d = Plate2x3({2, 3, 0, 1, 4, 2});
  d->Desc[0].Threshold1 = 50;  // inside 0 .. 1102: kept
  d->Desc[0].Threshold2 = 60;
  // No plate model is set, so all six wells count and parameter 2 spans -5 to 0. Since 3 lies
  // outside that span, all three thresholds of parameter 2 are replaced by the histogram's guess,
  // including Threshold2, which was never set.
  d->Desc[2].Threshold1 = 3;  // outside -5 .. 0
  d->Desc[2].Threshold3 = 99;
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(std::move(d));
  const Tdata& data = *reg.GetPlateData();
  // 50 and 60 lie within parameter 0's range, so they stay as they are.
  EXPECT_EQ(data.Desc[0].Threshold1, 50);
  EXPECT_EQ(data.Desc[0].Threshold2, 60);
  const double guess = reg.Histos[2]->GuessThreshold();
  EXPECT_EQ(data.Desc[2].Threshold1, guess);
  EXPECT_EQ(data.Desc[2].Threshold2, guess);
  EXPECT_EQ(data.Desc[2].Threshold3, guess);
  EXPECT_EQ(data.Desc[1].Threshold1, reg.Histos[1]->GuessThreshold()) << "0 lies outside 7 .. 7";
}

TEST(GateRegistrar, SettingAPlateSizesAppliesAndColoursThroughTheMainGate) {
  TGateRegistrar<TWellGate> reg(nullptr);
  TWellGate main;
  reg.DoRegister(&main);
  reg.SetMainGate(&main);
  auto tri = std::make_unique<TContourgate>(0, 1);
  // The corners (0,0), (1000,0) and (1000,1000) enclose the area below y = x. Every event has y =
  // 7, so only the events with x below 7 fall outside: events 0 and 1 of A1.
  tri->SetContour(0, 1, {0, 1000, 1000}, {0, 0, 1000}, {});
  reg.DoRegister(tri.get());
  reg.Spillover = {{1, 0}, {0, 1}};
  reg.SetPlateData(Plate2x3({2, 3, 0, 1, 4, 2}));
  EXPECT_EQ(main.CAT.size(), 12u);
  TAcceptance below(12, 255);
  below[0] = below[1] = 0;  // (0, 7) and (1, 7) lie above y = x
  EXPECT_EQ(tri->CAT, below);
  // The spillover matrix set before loading is emptied when a new plate arrives.
  EXPECT_TRUE(reg.Spillover.empty());
  reg.ColorPoints();
  EXPECT_EQ(reg.GetPlateData()->GetColors(), std::vector<uint32_t>(12, 0xBF000000u));
  reg.GetPlateData()->GetColors().assign(12, 0x12345678u);
  reg.SetMainGate(nullptr);
  reg.ColorPoints();
  // Colouring gives the same result with and without a main gate, and it overwrites whatever
  // colours were there before.
  EXPECT_EQ(reg.GetPlateData()->GetColors(), std::vector<uint32_t>(12, 0xBF000000u));
}

TEST(GateRegistrar, ApplySpilloverRebuildsTheDisplayMatrixThenAppliesAndRangesAgain) {
  // The display matrix starts at 0; the data set holds the linear values 0, 10, ..., 50.
  auto d = SmallPlate(1, 1, {6}, 2, [](int32_t, int32_t, int32_t) { return 0.0f; });
  // With an empty scale list, the display values are rebuilt from the linear ones as they are,
  // because neither parameter is logarithmic.
  test::WithScales(*d, {});
  for (size_t e = 0; e < 6; ++e) {
    d->dataset->data[0][e] = float(10 * e);
    d->dataset->data[1][e] = 1;
  }
  d->dataset->logpar = {false, false};  // linear display: the values themselves
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(std::move(d));
  TContourgate interval(0, 1);
  interval.SetContour(0, 1, {15, 35, 20}, {0, 0, 0}, {});
  reg.DoRegister(&interval);
  interval.Apply();
  // Before the spillover step every display value is 0, so no event reaches the interval's x span
  // of 15 to 35, and the range of parameter 0 tops out at 0.
  EXPECT_EQ(interval.CAT, TAcceptance(6, 0));
  EXPECT_EQ(reg.ParMax[0], 0);
  reg.Spillover = {{1}};
  // Rebuilding through the identity matrix copies the linear values 0 to 50 into the display
  // matrix. The gates are then applied again, so 20 and 30 are accepted, and the ranges are worked
  // out again.
  reg.ApplySpillover();
  EXPECT_EQ(reg.GetPlateData()->data[0], (std::vector<float>{0, 10, 20, 30, 40, 50}));
  EXPECT_EQ(interval.CAT, (TAcceptance{0, 0, 255, 255, 0, 0}));
  EXPECT_EQ(reg.ParMax[0], 50);
  EXPECT_EQ(reg.Spillover.size(), 1u) << "kept: only a new plate empties it";
}

TEST(GateRegistrar, ParIndexFindsTheFirstNameHoldingTheTextInAnyCase) {
  TGateRegistrar<> reg(nullptr);
  // Without a plate the lookup returns parameter 0.
  EXPECT_EQ(reg.ParIndex("SS"), 0) << "no plate";
  auto d = SmallPlate(1, 1, {1}, 4, [](int32_t, int32_t, int32_t) { return 0.0f; });
  d->Desc[0].pname = "FSC-A";
  d->Desc[1].pname = "Fl1";
  d->Desc[2].pname = "BaSSo";
  d->Desc[3].pname = "SSC-H";
  d->fparList.clear();
  reg.SetPlateData(std::move(d));
  // The search is by substring in any case: "SS" hits BaSSo before SSC-H, because the first match
  // in parameter order wins.
  EXPECT_EQ(reg.ParIndex("SS"), 2);
  EXPECT_EQ(reg.ParIndex("ssc"), 3);
  EXPECT_EQ(reg.ParIndex("fl1"), 1);
  // When no name matches, the lookup falls back to parameter 0.
  EXPECT_EQ(reg.ParIndex("DAPI"), 0);
}

TEST(GateRegistrar, CheckedParsTravelThroughTheSettingsFile) {
  test::TempDir dir;
  TIniFile ini(dir.path() / "settings.ini");
  ini.WriteInteger("CheckedPars", "Count", 5);
  ini.WriteString("CheckedPars", "Par0", "FSC-A");
  ini.WriteString("CheckedPars", "Par1", "");
  ini.WriteString("CheckedPars", "Par2", "fsc-a");
  ini.WriteString("CheckedPars", "Par3", "DAPI");
  {
    TGateRegistrar<> reg(&ini);
    // Reading drops the empty Par1, drops the missing Par4, and drops Par2 because it repeats Par0
    // in a different case.
    EXPECT_EQ(reg.CheckedPars, (std::vector<std::string>{"FSC-A", "DAPI"}));
    EXPECT_TRUE(reg.InCheckedPars("dapi"));
    EXPECT_FALSE(reg.InCheckedPars("SSC"));
    reg.CheckedPars.push_back("SSC-H");
  }
  // The list is written back when the registrar goes out of scope: three entries, numbered from
  // Par0.
  EXPECT_EQ(ini.ReadInteger("CheckedPars", "Count", 0), 3);
  EXPECT_EQ(ini.ReadString("CheckedPars", "Par1", ""), "DAPI");
  EXPECT_EQ(ini.ReadString("CheckedPars", "Par2", ""), "SSC-H");

  // A count beyond the keys present reads only what is there.
  ini.WriteInteger("CheckedPars", "Count", 2000000000);
  TGateRegistrar<> again(&ini);
  // The count of two billion is followed only as far as the keys that exist.
  EXPECT_EQ(again.CheckedPars, (std::vector<std::string>{"FSC-A", "DAPI", "SSC-H"}));
}

TEST(GateRegistrar, BarcodeSetsOneBitPerNameForEventsAtOrAboveTheThreshold) {
  TGateRegistrar<> reg(nullptr);
  // Without a plate the barcode is empty.
  EXPECT_TRUE(reg.Barcode({"A"}).empty()) << "no plate";
  // The values are e * 10 + p: event 0 holds 0, 1, 2; event 1 holds 10, 11, 12; event 2 holds 20,
  // 21, 22.
  auto d = SmallPlate(1, 1, {3}, 3, [](int32_t, int32_t e, int32_t p) { return float(e * 10 + p); });
  d->Desc[0].pname = "Bead-A";
  d->Desc[1].pname = "Bead-B";
  d->Desc[2].pname = "Other";
  d->fparList.clear();
  reg.SetPlateData(std::move(d));
  Tdata& data = *reg.GetPlateData();
  data.Desc[0].Threshold1 = 10;  // events 1, 2
  data.Desc[1].Threshold1 = 21;  // event 2 (21)
  data.Desc[2].Threshold1 = 2;   // every event
  const std::vector<uint8_t> code = reg.Barcode({"Bead-B", "Bead", "bead", "Oth"});
  // Bit 0 Bead-B, bit 1 the first "Bead..." (Bead-A), bit 2 "bead" matches no name: parameter 0.
  EXPECT_EQ(code, (std::vector<uint8_t>{8, 2 | 4 | 8, 1 | 2 | 4 | 8}));
  // Every parameter that supplied a bit is marked as a barcode parameter.
  EXPECT_TRUE(data.Desc[0].barcode);
  EXPECT_TRUE(data.Desc[1].barcode);
  EXPECT_TRUE(data.Desc[2].barcode);
}

TEST(GateRegistrar, ExportCSVWritesTheRowsThatHoldEventsWithRoundedValues) {
  test::TempDir dir;
  TNWellPlate plate;
  plate.SetPlateType(pt96);
  TGateRegistrar<> reg(nullptr);
  reg.Plate = &plate;
  // Events only in row B: B1 two, B3 one. Parameter values with halves.
  auto d = SmallPlate(2, 3, {0, 0, 0, 2, 0, 1}, 2, [](int32_t w, int32_t e, int32_t p) {
    const float v[3][2] = {{2.5f, -1.5f}, {3.5f, 0.49f}, {1e6f, -7.6f}};
    // The events of B1 (well 3) take the first two rows of values, and every other event takes the
    // third row.
    return v[w == 3 ? e : 2][p];
  });
  d->Desc[0].pname = "FSC";
  d->Desc[1].pname = "DAPI";
  d->Desc[1].sname = "DNA";
  d->fparList.clear();
  reg.SetPlateData(std::move(d));
  // Rows are chosen by the TotalCount of the plate model, so these counts are set by hand. NewData
  // then loads the wells again after the change to the plate model.
  plate.Well(1, 0)->Pars.TotalCount = 2;
  plate.Well(1, 2)->Pars.TotalCount = 1;
  plate.Cell(1, 0)->SetAdminEnabled(false);  // exported all the same
  reg.NewData();
  const auto file = dir.path() / "events.csv";
  reg.ExportCSV(file);
  // The first header holds pname alone; the second joins pname and sname with an underscore. Rows
  // and columns count from 0. Halves round to the even neighbour: 2.5 becomes 2, -1.5 becomes -2,
  // 3.5 becomes 4, and -7.6 becomes -8.
  EXPECT_EQ(test::ReadFile(file), "Row, Col, FSC, DAPI_DNA\r\n1,0,2,-2\r\n1,0,4,0\r\n1,2,1000000,-8\r\n");

  // A row whose total is 0 in the plate model is left out even when its wells hold events.
  plate.Well(1, 0)->Pars.TotalCount = 0;
  plate.Well(1, 2)->Pars.TotalCount = 0;
  reg.ExportCSV(file);
  EXPECT_EQ(test::ReadFile(file), "Row, Col, FSC, DAPI_DNA\r\n");
  // A folder that does not exist: the file error reaches the caller.
  EXPECT_THROW(reg.ExportCSV(dir.path() / "missing" / "x.csv"), std::runtime_error);
}

}  // namespace
}  // namespace quorix
