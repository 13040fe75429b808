/*
 * Tests cover the acceptance arrays that gates fill, with one byte per event and a nonzero byte
 * meaning inside. A well gate is registered with a registrar that holds a small plate, then sized,
 * given wells and applied. Its CAT and MaskedCells are then compared with the expected events, and
 * the registrar also supplies the event count that ZeroCAT sizes to. Other tests check ID
 * allocation across threads, the destroy callback, and how UpdateColors and SetDye blend a gate's
 * colour into the plate's per-event colours by alpha priority.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "gates/contour_gate.h"
#include "gates/custom_gate.h"
#include "gates/gate_plate.h"
#include "gates/gate_registrar.h"
#include "plate_layout/nwell_plate.h"

namespace quorix {
namespace {

// Two rows by three columns; well i holds i + 1 events (21 in all), except well 4 which is empty.
std::unique_ptr<Tdata> SixWells() {
  // The counts list adds up to 16 events, the length every acceptance array below takes; event e
  // of well w carries the value w * 10 + e.
  return test::SmallPlate(2, 3, {1, 2, 3, 4, 0, 6}, 1,
                          [](int32_t w, int32_t e, int32_t) { return float(w * 10 + e); });
}

TEST(Acceptance, AndOrKeepTheFirstLengthAndTreatAnyNonZeroByteAsInside) {
  TAcceptance a = {0, 1, 7, 255, 0, 9};
  // Only five entries have a partner, yet the sixth, 9, still comes out 255: every kept byte is
  // normalised to 0 or 255.
  OrAcceptance(a, TAcceptance{0, 0, 0, 0, 3});
  EXPECT_EQ(a, (TAcceptance{0, 255, 255, 255, 255, 255}));
  TAcceptance b = {1, 1, 0, 200, 5};
  // Entry 0 (1 and 9) gives 255 and entry 1 meets 0; entries 3 and 4, holding 200 and 5 with no
  // partner, come out 0, so a missing partner counts as outside.
  AndAcceptance(b, TAcceptance{9, 0, 4});
  EXPECT_EQ(b, (TAcceptance{255, 0, 0, 0, 0}));
}

TEST(CustomGate, IdsAreUniqueAcrossThreads) {
  std::vector<std::vector<int64_t>> ids(4);
  std::vector<std::thread> threads;
  for (auto& list : ids)
    threads.emplace_back([&list] {
      // Each temporary gate draws a fresh ID from the shared counter.
      for (int i = 0; i < 500; ++i) list.push_back(TWellGate().ID);
    });
  for (auto& t : threads) t.join();
  std::set<int64_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  // Four threads of 500 gates each: 2000 IDs, none repeated.
  EXPECT_EQ(all.size(), 2000u);
  TWellGate g(4, 7);
  EXPECT_TRUE(g.NewBorn);
  EXPECT_EQ(g.xind, 4);
  EXPECT_EQ(g.yind, 7);
  // IDs only grow, so a gate made after the threads outranks them all.
  EXPECT_GT(g.ID, *all.rbegin());
}

TEST(CustomGate, DestructorCallsOnDestroyFirst) {
  int64_t seen = -1;
  size_t catSize = 0;
  {
    TWellGate g;
    g.CAT.assign(5, 255);
    g.OnDestroy = [&](TCustomGate& gate) {
      seen = gate.ID;
      catSize = gate.CAT.size();
    };
  }
  EXPECT_GE(seen, 0);
  EXPECT_EQ(catSize, 5u) << "still holding its arrays when the callback runs";
}

TEST(CustomGate, AcceptanceSizingZeroingAndMasking) {
  TWellGate g;
  // MaskedCells is sized along with CAT, both zero-filled.
  g.SetCATSize(4);
  EXPECT_EQ(g.CAT, TAcceptance(4, 0));
  EXPECT_EQ(g.MaskedCells, TAcceptance(4, 0));
  g.CAT = {255, 0, 255, 255};
  g.SetCATSize(4);
  EXPECT_EQ(g.CAT, (TAcceptance{255, 0, 255, 255})) << "same length: nothing happens";
  const TAcceptance mask = {255, 255, 0, 255, 0};
  // The mask is one entry longer than CAT; the result keeps CAT's four entries ANDed with the
  // mask's first four.
  g.MaskCells(&mask);
  EXPECT_EQ(g.MaskedCells, (TAcceptance{255, 0, 0, 255}));
  // Without a mask, MaskedCells becomes a copy of CAT.
  g.MaskCells(nullptr);
  EXPECT_EQ(g.MaskedCells, g.CAT);
  g.ZeroCAT();
  EXPECT_TRUE(g.CAT.empty()) << "without data both arrays go";
  EXPECT_TRUE(g.MaskedCells.empty());

  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(SixWells());
  g.SetRegistrar(&reg);
  g.ZeroCAT();
  EXPECT_EQ(g.CAT, TAcceptance(16, 0)) << "sized to the plate's events";
  g.CAT.assign(16, 255);
  g.MaskedCells.assign(16, 255);
  const uint8_t* storage = g.CAT.data();
  g.ZeroCAT();
  EXPECT_EQ(g.CAT, TAcceptance(16, 0));
  EXPECT_EQ(g.MaskedCells, TAcceptance(16, 0));
  EXPECT_EQ(g.CAT.data(), storage) << "the right length is filled, not reallocated";
  // reg is destroyed before g, so the gate is detached first rather than keep a pointer to it.
  g.SetRegistrar(nullptr);
}

TEST(WellGate, AcceptsEveryEventOfTheChosenWellsOnly) {
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(SixWells());
  // Well events: A1 0, A2 1-2, A3 3-5, B1 6-9, B2 none, B3 10-15.
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> wells;  // (col, row)
    int32_t sizeCols, sizeRows;
    std::vector<int32_t> inside;
  };
  const Case cases[] = {
      {{}, 3, 2, {}},
      {{{1, 0}}, 3, 2, {1, 2}},
      {{{0, 1}, {2, 1}}, 3, 2, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {{{1, 1}}, 3, 2, {}},                 // an empty well
      {{{2, 0}, {5, 5}}, 8, 8, {3, 4, 5}},  // a matrix larger than the plate: the extra wells count nothing
      {{{0, 0}, {2, 1}}, 1, 1, {0}},        // a smaller matrix only reaches its own wells
  };
  for (const auto& c : cases) {
    TWellGate g;
    // Registration gives Apply the plate's 16 events to map the wells onto.
    reg.DoRegister(&g);
    g.SetSize(c.sizeCols, c.sizeRows);
    for (auto [col, row] : c.wells) g.AddWell(col, row);
    g.Apply();
    TAcceptance expected(16, 0);
    for (int32_t e : c.inside) expected[static_cast<size_t>(e)] = 255;
    EXPECT_EQ(g.CAT, expected) << c.inside.size();
    EXPECT_EQ(g.MaskedCells, expected);
    // Each case's gate leaves the registrar before it is destroyed at the end of the loop body.
    reg.UnRegister(&g);
  }
}

TEST(WellGate, SetSizeAndAddWellIgnoreIndicesOutsideTheMatrix) {
  TWellGate g;
  EXPECT_EQ(g.GetColCount(), 0);
  g.SetSize(4, 2);
  EXPECT_EQ(g.GetRowCount(), 2);
  EXPECT_EQ(g.GetColCount(), 4);
  // Each pair lies one step beyond an edge of the 4 by 2 matrix.
  for (auto [c, r] : std::vector<std::pair<int, int>>{{-1, 0}, {4, 0}, {0, 2}, {0, -1}}) g.AddWell(c, r);
  EXPECT_EQ(g.Wells, TBoolMatrix(2, std::vector<bool>(4, false)));
  g.AddWell(3, 1);
  // AddWell takes (col, row) while Wells is indexed [row][col].
  EXPECT_TRUE(g.Wells[1][3]);
}

TEST(WellGate, SetWellsCopiesThePlateSelection) {
  TNWellPlate plate;
  plate.SetPlateType(pt96);
  plate.Cell(0, 0)->SetSelectedQuietly(true);
  plate.Cell(7, 11)->SetSelectedQuietly(true);
  plate.Cell(3, 4)->SetSelectedQuietly(true);
  TWellGate g;
  g.SetSize(2, 2);
  // The returned count is the number of selected wells, and the matrix takes the plate's 8 by 12
  // shape in place of 2 by 2.
  EXPECT_EQ(g.SetWells(plate), 3);
  EXPECT_EQ(g.GetRowCount(), 8);
  EXPECT_EQ(g.GetColCount(), 12);
  TBoolMatrix expected(8, std::vector<bool>(12, false));
  expected[0][0] = expected[7][11] = expected[3][4] = true;
  EXPECT_EQ(g.Wells, expected);
  EXPECT_EQ(g.SetWells(TNWellPlate()), 0) << "a grid without wells";
  EXPECT_TRUE(g.Wells.empty());
}

TEST(CustomGate, SetDyePaintsInsideEventsAboveLowerPrioritiesAndMarksOutsideOnes) {
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(test::PointsPlate({{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  TWellGate g;
  reg.DoRegister(&g);
  g.SetColor(0xFF123456u);
  g.ColorPriority = 0xC8;
  // A CAT byte of 1 counts as inside just like 255.
  g.CAT = {255, 255, 0, 1};
  std::vector<uint32_t>& colors = reg.GetPlateData()->GetColors();
  colors = {0xBF00FF00u, 0xD0ABCDEFu, 0xFFABCDEFu, 0x00000001u};
  g.UpdateColors();
  // Priority 0xC8: event 0 (alpha 0xBF) and event 3 (alpha 0) are painted, event 1 keeps its
  // higher 0xD0, and outside event 2 keeps its RGB with alpha 0xBE.
  EXPECT_EQ(colors, (std::vector<uint32_t>{0xC8123456u, 0xD0ABCDEFu, 0xBEABCDEFu, 0xC8123456u}));
  g.SetDye(99);  // beyond the plate: nothing
  g.SetDye(-1);

  struct Case {
    uint32_t test, dye, expected;
  };
  const Case cases[] = {
      {0, 0xFF00FF00u, 0xBE00FF00u},  // not tested by the chain: RGB kept, alpha 0xBE
      {1, 0xFF00FF00u, 0xBE00FF00u},  // bit 2 clear whatever bit 1 says
      {3, 0xBF00FF00u, 0xC8123456u},  // inside, below the priority
      {3, 0xD000FF00u, 0xD000FF00u},  // inside, a higher priority is there already
      {2, 0xFF00FF00u, 0x00000000u},  // tested and outside: transparent black
  };
  for (const auto& c : cases) {
    uint32_t dye = c.dye;
    // Bit value 2 means tested by the chain and bit value 1 means inside; only 3 paints, and 2
    // alone clears the colour.
    g.SetDye(c.test, dye);
    EXPECT_EQ(dye, c.expected) << c.test << " " << std::hex << c.dye;
  }
  EXPECT_EQ(g.CellColor(0), 0xBF000000u);
}

}  // namespace
}  // namespace quorix
