// Edits of the gate pages: polygons checked before they become gates, polygons stored in the gate's
// orientation, band gate names, the undo list, and which events each page of the chain shows.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gates/band_gate.h"
#include "gates/contour_gate.h"
#include "gates/gate_edit.h"
#include "gates/gate_edit_history.h"
#include "gates/gate_page_plot.h"
#include "gates/gate_plate.h"
#include "gates/gate_registrar.h"
#include "gates/multi_band_gate.h"
#include "plate_layout/nwell_plate.h"

namespace quorix {
namespace {

using test::SmallPlate;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const TAxisRange kRange{0, 100, 0, 1000};

TEST(GatePolygonCheck, RefusesWhatCannotEncloseEventsAndMendsCornersBeyondTheAxes) {
  struct Case {
    const char* what;
    TGatePolygon polygon;
    TPolygonVerdict verdict;
    const char* message;
  };
  const Case cases[] = {
      {"triangle", {{10, 50, 30}, {100, 100, 900}}, TPolygonVerdict::Accepted, ""},
      {"two corners", {{10, 50}, {100, 900}}, TPolygonVerdict::Refused, kPolygonTooFewCorners},
      {"nothing", {{}, {}}, TPolygonVerdict::Refused, kPolygonTooFewCorners},
      {"three corners, two of them equal",
       {{10, 50, 10}, {100, 900, 100}},
       TPolygonVerdict::Refused,
       kPolygonNoArea},
      {"one point three times",
       {{10, 10, 10}, {100, 100, 100}},
       TPolygonVerdict::Refused,
       kPolygonTooFewCorners},
      {"corners on one line",
       {{10, 20, 30, 40}, {100, 200, 300, 400}},
       TPolygonVerdict::Refused,
       kPolygonNoArea},
      {"a corner at no number",
       {{10, kNaN, 30}, {100, 100, 900}},
       TPolygonVerdict::Refused,
       kPolygonNotANumber},
      {"a corner at infinity",
       {{10, 50, 30}, {100, HUGE_VAL, 900}},
       TPolygonVerdict::Refused,
       kPolygonNotANumber},
      {"a crossed (bow-tie) polygon encloses events",
       {{0, 50, 50, 0}, {0, 500, 0, 500}},
       TPolygonVerdict::Accepted,
       ""},
      {"within reach of the data", {{-9, 109, 50}, {-99, -99, 1099}}, TPolygonVerdict::Accepted, ""},
      {"beyond the axes", {{-50, 500, 50}, {-1e30, 10, 5000}}, TPolygonVerdict::Mended, kPolygonMoved},
  };
  for (const Case& c : cases) {
    const TPolygonCheck r = CheckGatePolygon(c.polygon, kRange);
    EXPECT_EQ(r.Verdict, c.verdict) << c.what;
    EXPECT_EQ(r.Message, c.message) << c.what;
  }
  // Mended corners lie on the edge of the reach: 10 % of each span beyond the data.
  const TPolygonCheck m = CheckGatePolygon({{-50, 500, 50}, {-1e30, 10, 5000}}, kRange);
  EXPECT_EQ(m.Polygon.X, (std::vector<double>{-10, 110, 50}));
  EXPECT_EQ(m.Polygon.Y, (std::vector<double>{-100, 10, 1100}));
  // An empty range counts as one unit wide.
  const TPolygonCheck flat = CheckGatePolygon({{5, 6, 7}, {0, 3, 0}}, {5, 5, 0, 10});
  EXPECT_EQ(flat.Verdict, TPolygonVerdict::Mended);
  ASSERT_EQ(flat.Polygon.X.size(), 3u);
  EXPECT_DOUBLE_EQ(flat.Polygon.X[2], 6.1);
}

TEST(GatePolygonEdit, PolygonsKeepTheirIdentityAndTheGatesOrientation) {
  TMultiContourGate g(0, 1);
  TContourgate* a = SetGatePolygon(g, 0, 1, {{0, 10, 0}, {0, 0, 10}}, 0xFF112233, -1, {});
  ASSERT_EQ(g.GetCount(), 1);
  EXPECT_EQ(a->GetColor(), 0xFF112233u);
  // The same identity reshapes that polygon.
  TContourgate* again = SetGatePolygon(g, 0, 1, {{0, 20, 0}, {0, 0, 20}}, 0xFF112233, a->ID, {});
  EXPECT_EQ(again, a);
  EXPECT_EQ(a->xv, (std::vector<double>{0, 20, 0}));
  // Drawn on the exchanged axes: stored exchanged, nothing dropped.
  EXPECT_FALSE(PolygonDropsOthers(g, 1, 0));
  TContourgate* b = SetGatePolygon(g, 1, 0, {{1, 2, 3}, {7, 8, 6}}, 0xFF445566, -1, {});
  ASSERT_EQ(g.GetCount(), 2);
  EXPECT_EQ(b->xind, 0);
  EXPECT_EQ(b->yind, 1);
  EXPECT_EQ(b->xv, (std::vector<double>{7, 8, 6}));
  EXPECT_EQ(b->yv, (std::vector<double>{1, 2, 3}));
  // Shown as drawn on the exchanged pair, exchanged again on the gate's pair.
  const auto shownExchanged = PagePolygons(g, 1, 0);
  ASSERT_EQ(shownExchanged.size(), 2u);
  EXPECT_EQ(shownExchanged[1].ID, b->ID);
  EXPECT_EQ(shownExchanged[1].X, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(PagePolygons(g, 0, 1)[1].X, (std::vector<double>{7, 8, 6}));
  EXPECT_TRUE(PagePolygons(g, 0, 2).empty()) << "polygons of another pair are not shown";
  // Another pair: the gate takes it and the earlier polygons go.
  EXPECT_TRUE(PolygonDropsOthers(g, 2, 1));
  SetGatePolygon(g, 2, 1, {{0, 1, 0}, {0, 0, 1}}, 0xFF000000, b->ID, {});
  EXPECT_EQ(g.GetCount(), 1);
  EXPECT_EQ(g.xind, 2);
  EXPECT_EQ(g.yind, 1);
}

TEST(BandGateNames, AnotherGatesNameOrNoNameIsRefusedAndDeleteAlwaysPasses) {
  TMultiBandGate m;
  for (const char* name : {"G1", "G2"}) {
    auto g = std::make_unique<TBandGate>(gkGauss);
    g->Caption = name;
    m.Gates.Add(std::move(g));
  }
  const TBandGate* g1 = m.Gate(0);
  struct Case {
    const char* name;
    bool ok;
  };
  for (const Case& c : {Case{"G1", true}, Case{"G3", true}, Case{"G2", false}, Case{" g2 ", false},
                        Case{"", false}, Case{"   ", false}, Case{"delete", true}, Case{"Delete", true}}) {
    const std::string why = BandGateNameProblem(m, g1, c.name);
    EXPECT_EQ(why.empty(), c.ok) << "\"" << c.name << "\": " << why;
  }
  EXPECT_EQ(BandGateNameProblem(m, g1, "G2"), "A peak named \"G2\" exists already; pick another name");
  EXPECT_EQ(BandGateNameProblem(m, g1, ""), kBandNameEmpty);
}

// A chain of two pages, each with one polygon, on a plate of one well.
struct ChainFixture {
  ChainFixture() {
    a = chain.Add(std::make_unique<TMultiContourGate>(0, 1));
    b = chain.Add(std::make_unique<TMultiContourGate>(0, 1));
    SetGatePolygon(*a, 0, 1, {{0, 10, 10, 0}, {0, 0, 10, 10}}, 0xFFFF0000, -1, {});
    SetGatePolygon(*b, 0, 1, {{5, 20, 20, 5}, {5, 5, 20, 20}}, 0xFF00FF00, -1, {});
  }
  TGateChain chain;
  TMultiContourGate* a;
  TMultiContourGate* b;
};

TEST(GateEditHistory, UndoRestoresTheChainInPlaceAndBringsClosedPagesBackUnderTheirIdentity) {
  ChainFixture f;
  TGateEditHistory h;
  const int64_t aId = f.a->ID, bId = f.b->ID;
  EXPECT_FALSE(h.CanUndo(f.chain));

  // Edit 1: reshape A's polygon.
  h.Push(f.chain);
  SetGatePolygon(*f.a, 0, 1, {{0, 30, 0}, {0, 0, 30}}, 0xFFFF0000, f.a->Gates[0]->ID, {});
  h.Commit(f.chain);
  // Edit 2: close page B.
  h.Push(f.chain);
  f.chain.Delete(f.b);
  h.Commit(f.chain);
  ASSERT_EQ(f.chain.GetCount(), 1);
  EXPECT_EQ(h.Size(), 2u);

  ASSERT_TRUE(h.Undo(f.chain));
  ASSERT_EQ(f.chain.GetCount(), 2);
  EXPECT_EQ(f.chain.Chain[0].get(), f.a) << "a gate still there is reloaded in place";
  EXPECT_EQ(f.chain.Chain[1]->ID, bId) << "the closed page's gate returns under its identity";
  EXPECT_EQ(f.chain.Chain[1]->Gates.at(0)->xv, (std::vector<double>{5, 20, 20, 5}));
  EXPECT_EQ(f.a->Gates.at(0)->xv, (std::vector<double>{0, 30, 0}));

  ASSERT_TRUE(h.Undo(f.chain));
  EXPECT_EQ(f.chain.Chain[0]->ID, aId);
  EXPECT_EQ(f.a->Gates.at(0)->xv, (std::vector<double>{0, 10, 10, 0}));
  EXPECT_FALSE(h.Undo(f.chain)) << "nothing left";
}

TEST(GateEditHistory, AnEditMadeElsewhereDropsTheListAndADroppedEditLeavesNoEntry) {
  ChainFixture f;
  TGateEditHistory h;
  h.Push(f.chain);
  SetGatePolygon(*f.a, 0, 1, {{0, 30, 0}, {0, 0, 30}}, 0xFFFF0000, f.a->Gates[0]->ID, {});
  h.Commit(f.chain);
  // A refused edit.
  h.Push(f.chain);
  h.Drop();
  EXPECT_EQ(h.Size(), 1u);
  EXPECT_TRUE(h.CanUndo(f.chain));
  // Colours are the pages' business and do not make the list stale.
  f.a->SetColor(0xFF123456);
  EXPECT_TRUE(h.CanUndo(f.chain));
  // The "new" button (or a project loaded) empties the chain: undo would rebuild a chain it does
  // not know.
  f.chain.Chain.clear();
  EXPECT_FALSE(h.CanUndo(f.chain));
  EXPECT_FALSE(h.Undo(f.chain));
  EXPECT_EQ(h.Size(), 0u);
  EXPECT_EQ(f.chain.GetCount(), 0);
}

TEST(GateEditHistory, KeepsOnlyTheNewestEdits) {
  ChainFixture f;
  TGateEditHistory h(3);
  for (int i = 1; i <= 5; ++i) {
    h.Push(f.chain);
    SetGatePolygon(*f.a, 0, 1, {{0, 10.0 * i, 0}, {0, 0, 10}}, 0xFFFF0000, f.a->Gates[0]->ID, {});
    h.Commit(f.chain);
  }
  EXPECT_EQ(h.Size(), 3u);
  while (h.Undo(f.chain)) {
  }
  EXPECT_EQ(f.a->Gates.at(0)->xv, (std::vector<double>{0, 20, 0})) << "back to the state before edit 3";
}

// A 96-well plate model over wells A1 (events 0-3), A2 (4-7), A3 (8-9): X = event number, Y = 1.
struct PagePlate {
  PagePlate() {
    plate.SetPlateType(pt96);
    reg.Plate = &plate;
    reg.Pregate = &chain;
    chain.SetColor(0xFFFF0000);
    chain.SetRegistrar(&reg);
    reg.SetPlateData(SmallPlate(1, 3, {4, 4, 2}, 2, [](int32_t w, int32_t e, int32_t p) {
      return p == 0 ? float(w * 4 + e) : 1.0f;
    }));
  }
  // A box around events first .. last on X.
  TMultiContourGate* Page(float first, float last) {
    TMultiContourGate* g = chain.Add(std::make_unique<TMultiContourGate>(0, 1));
    SetGatePolygon(*g, 0, 1, {{first - 0.5, last + 0.5, last + 0.5, first - 0.5}, {0, 0, 2, 2}}, 0xFF00FF00,
                   -1, {});
    return g;
  }
  TNWellPlate plate;
  TGateRegistrar<> reg{nullptr};
  TGateChain chain;
};

std::vector<float> Xs(const TGatePagePlot& p) { return p.X; }

TEST(GatePagePlot, EachPageShowsTheEventsInsideEveryOtherPagesGates) {
  PagePlate p;
  // Without pages: every event of the enabled wells, in well order, none gated.
  TGatePagePlot none = GatePagePlot(p.reg, -1, 0, 1);
  EXPECT_EQ(Xs(none), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(none.Inside, 10) << "an empty chain takes every event";

  TMultiContourGate* first = p.Page(2, 7);   // events 2 .. 7
  TMultiContourGate* second = p.Page(5, 9);  // events 5 .. 9
  p.chain.Apply();
  const TColor32 in = ChainEventColor(0xFFFF0000);
  EXPECT_EQ(in, 0xFF0000FFu) << "red and blue exchanged";

  // Page 1 shows what page 2 takes; its own gate picks 5 .. 7 of them.
  const TGatePagePlot one = GatePagePlot(p.reg, first->ID, 0, 1);
  EXPECT_EQ(Xs(one), (std::vector<float>{5, 6, 7, 8, 9}));
  EXPECT_EQ(one.Colors, (std::vector<TColor32>{in, in, in, kGateDefaultCellColor, kGateDefaultCellColor}));
  EXPECT_EQ(one.Inside, 3);
  // Page 2 shows what page 1 takes.
  const TGatePagePlot two = GatePagePlot(p.reg, second->ID, 0, 1);
  EXPECT_EQ(Xs(two), (std::vector<float>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(two.Inside, 3);
  // The parameters shown are the page's, whatever its gate's pair.
  EXPECT_EQ(GatePagePlot(p.reg, second->ID, 1, 0).Y, Xs(two));
  EXPECT_EQ(GatePagePlot(p.reg, second->ID, 2, 0).Size(), 0) << "a parameter the plate lacks";

  // A disabled well leaves every page; in selected-only mode unselected wells stay, dimmed.
  p.plate.Cell(0, 1)->SetAdminEnabled(false);
  EXPECT_EQ(Xs(GatePagePlot(p.reg, second->ID, 0, 1)), (std::vector<float>{2, 3}));
  p.plate.Cell(0, 1)->SetAdminEnabled(true);
  p.plate.Cell(0, 0)->SetSelectedQuietly(true);
  p.plate.SetSelected(true);
  const TGatePagePlot sel = GatePagePlot(p.reg, second->ID, 0, 1);
  EXPECT_EQ(Xs(sel), Xs(two));
  EXPECT_EQ(sel.Colors[0], kGateDefaultCellColor) << "A1, selected";
  EXPECT_EQ(sel.Colors[2], 0xBE000000u) << "A2, not selected";
}

}  // namespace
}  // namespace quorix
