/*
 * Exercises band gates alone and in their containers. A TBandGate accepts a value above its first
 * border and at or below its second, writing 255 or 0 per event into CAT and copying it to
 * MaskedCells; bans and allows are sets of well pairs, and the borders keep a linear copy that
 * carries them across scale changes. TBandGateList keeps its bands sorted by centre, while
 * TMultiBandGate numbers captions, applies the union of its bands with or without a thread pool,
 * keeps a band set per reporter parameter and defers applying while an update is open. ValuesPlate
 * supplies the one-well plates.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gates/band_gate.h"
#include "gates/band_plate.h"
#include "gates/gate_plate.h"
#include "gates/gate_registrar.h"
#include "gates/multi_band_gate.h"
#include "infra/error_list.h"
#include "infra/multi_thread.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::SmallPlate;

// One well whose parameter 0 holds the given values.
std::unique_ptr<Tdata> ValuesPlate(const std::vector<float>& v, int32_t pars = 1) {
  // The callback ignores the parameter index, so every parameter of the well carries the same
  // values v[e].
  return SmallPlate(1, 1, {static_cast<int32_t>(v.size())}, pars,
                    [&v](int32_t, int32_t e, int32_t) { return v[static_cast<size_t>(e)]; });
}

// Copies the verdicts into ints so that comparisons and failure messages show numbers.
std::vector<int> Verdicts(const TAcceptance& a) { return {a.begin(), a.end()}; }

TEST(BandGate, LowerBorderIsOutsideAndUpperBorderInside) {
  TGateRegistrar<> reg(nullptr);
  // Traced against borders 1 and 2: 0.9 out, 1.0 on the lower border out, 1.5 in, 2.0 on the upper
  // border in, 2.1 out, NaN out, and 1.0000001f, the next single above 1, in.
  reg.SetPlateData(ValuesPlate({0.9f, 1.0f, 1.5f, 2.0f, 2.1f, std::nanf(""), 1.0000001f}));
  TBandGate g;
  reg.DoRegister(&g);
  g.SetThreshold(0, 2.0, 1.0, {});  // given in reverse order
  EXPECT_EQ(g.GetThreshold1(), 1.0);
  EXPECT_EQ(g.GetThreshold2(), 2.0);
  g.Apply();
  EXPECT_FALSE(g.OutOfWhack);
  EXPECT_EQ(Verdicts(g.CAT), (std::vector<int>{0, 0, 255, 255, 0, 0, 255}));
  // With no mask set, MaskedCells equals CAT.
  EXPECT_EQ(g.MaskedCells, g.CAT);
}

TEST(BandGate, ReporterBeyondTheParametersLeavesTheVerdictsAlone) {
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(ValuesPlate({1, 2, 3}));
  TBandGate g;
  reg.DoRegister(&g);
  g.SetThreshold(0, 0, 10, {});
  g.Apply();
  ASSERT_EQ(Verdicts(g.CAT), (std::vector<int>{255, 255, 255}));
  // The plate holds one parameter, so index 1 is out of range: the gate is flagged and keeps the
  // verdicts of the last good apply.
  g.xind = 1;
  g.Apply();
  EXPECT_TRUE(g.OutOfWhack);
  EXPECT_EQ(Verdicts(g.CAT), (std::vector<int>{255, 255, 255}));
  // The slice test of an invalid parameter copies CAT into MaskedCells; without a registrar it refuses.
  g.MaskedCells.assign(3, 0);
  g.ThreadApply(0, 3);
  EXPECT_EQ(g.MaskedCells, g.CAT);
  TBandGate lone;
  EXPECT_THROW(lone.ThreadApply(0, 1), std::runtime_error);
}

TEST(BandGate, BansAndAllowsAreSetsOfWells) {
  TBandGate g;
  // Adding the same pair twice stores it once, and pairs are ordered: (2, 1) is not (1, 2).
  g.SetBan(1, 2, true);
  g.SetBan(1, 2, true);
  g.SetBan(3, 4, true);
  EXPECT_EQ(g.Bans, (std::vector<TWellPair>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(g.GetBan(1, 2));
  EXPECT_FALSE(g.GetBan(2, 1));
  g.SetBan(1, 2, false);
  // Removing a pair that is absent changes nothing.
  g.SetBan(7, 7, false);
  EXPECT_EQ(g.Bans, (std::vector<TWellPair>{{3, 4}}));
  g.SetAllow(0, 0, true);
  EXPECT_TRUE(g.GetAllow(0, 0));
  // An allow is kept apart from the bans.
  EXPECT_FALSE(g.GetBan(0, 0));
}

TEST(BandGate, BordersFollowTheScaleThroughTheirLinearCopy) {
  TScale lin;
  lin.SetScale({0, 1000}, stLin);
  TScale log;
  log.SetScale({1, 1000}, stLog);
  TBandGate g;
  // Setting borders with a scale marks them backscaled and stores their linear values.
  g.SetThreshold(0, 100, 300, {lin});
  EXPECT_TRUE(g.Backscaled);
  const double l1 = g.LinThreshold1, l2 = g.linThreshold2;
  g.Rescale({log});
  // After Rescale the shown borders are the new scale applied to the linear copies.
  EXPECT_TRUE(test::Near(g.GetThreshold1(), log.Scale(static_cast<float>(l1)), 1e-6));
  EXPECT_TRUE(test::Near(g.GetThreshold2(), log.Scale(static_cast<float>(l2)), 1e-6));
  // Back on the linear scale the original borders 100 and 300 return within rounding.
  g.Rescale({lin});
  EXPECT_TRUE(test::Near(g.GetThreshold1(), 100, 1e-5));
  EXPECT_TRUE(test::Near(g.GetThreshold2(), 300, 1e-5));
}

TEST(BandGateList, KeepsItsGatesInTheOrderOfTheirCentres) {
  TBandGateList list;
  auto add = [&list](double t1, double t2, const char* name) {
    auto g = std::make_unique<TBandGate>();
    g->SetRawThresholds(t1, t2);
    g->Caption = name;
    return list.Add(std::move(g));
  };
  // Add returns the index the band was appended at although the list re-sorts by centre: centre 55
  // gets 0, then centre 15 gets 1 and moves to the front.
  EXPECT_EQ(add(50, 60, "c"), 0);
  EXPECT_EQ(add(10, 20, "a"), 1) << "the index it was appended at";
  add(30, 40, "b");
  std::vector<std::string> order;
  for (const auto& g : list) order.push_back(g->Caption);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list[0]->Owner, &list);
  // Moving a border re-sorts through the owner.
  list[0]->SetThreshold(70, 80, {});
  EXPECT_EQ(list[2]->Caption, "a");
  // Captions are matched without regard to case, so "B" finds "b".
  EXPECT_EQ(list.FindGate("B"), list[0]);
  EXPECT_EQ(list.FindGate("d"), nullptr);

  list[0]->Kind = gkGauss;
  list[1]->Kind = gkGaussMixture;
  list[2]->Kind = gkLogGauss;
  // SetGaussType(true) turns plain Gauss bands into log-Gauss and false turns log-Gauss back,
  // while the mixture band keeps its kind.
  list.SetGaussType(true);
  EXPECT_EQ(list[0]->Kind, gkLogGauss);
  EXPECT_EQ(list[1]->Kind, gkGaussMixture);
  list.SetGaussType(false);
  EXPECT_EQ(list[0]->Kind, gkGauss);
  EXPECT_EQ(list[2]->Kind, gkGauss);
}

TEST(MultiBandGate, CaptionsTakeTheSmallestFreeNumberOfTheirPrefix) {
  TMultiBandGate m;
  m.ColorPriority = 200;
  struct Case {
    TBandGateKind kind;
    const char* given;
    const char* expected;
  };
  // g2 counts as taken despite its case, so the next free G number is 3; log-Gauss bands share the
  // G numbers, mixture and multi-Gauss bands share S, and flat-top and Lorentz bands get bare
  // numbers.
  const Case cases[] = {{gkGauss, "G1", "G1"},  {gkGauss, "g2", "g2"},      {gkGauss, "", "G3"},
                        {gkLogGauss, "", "G4"}, {gkGaussMixture, "", "S1"}, {gkMultiGauss, "", "S2"},
                        {gkFlatTop, "", "1"},   {gkLorentz, "", "2"},       {gkGauss, "", "G5"}};
  // Borders two apart keep the bands disjoint and in the order they were added.
  double t = 0;
  for (const Case& c : cases) {
    auto g = std::make_unique<TBandGate>(c.kind);
    g->Caption = c.given;
    g->SetRawThresholds(t, t + 1);
    t += 2;
    TBandGate* p = g.get();
    m.Add(std::move(g), "G");
    EXPECT_EQ(p->Caption, c.expected);
    // Every added band takes the multi-band gate's ColorPriority.
    EXPECT_EQ(p->ColorPriority, 200u);
  }
}

TEST(MultiBandGate, ApplyIsTheUnionOfItsBandsWithAndWithoutThePool) {
  std::vector<float> v;
  // 70000 values cycling through 0.0 to 99.9 in steps of 0.1, so each value occurs 70 times.
  for (int i = 0; i < 70000; ++i) v.push_back(static_cast<float>(i % 1000) / 10);
  for (bool pooled : {false, true}) {
    TMultiThread pool(2);
    TGateRegistrar<> reg(nullptr);
    // The same checks run once serially and once through a two-thread pool.
    if (pooled) reg.Pool = &pool;
    reg.SetPlateData(ValuesPlate(v, 2));
    TMultiBandGate m;
    reg.DoRegister(&m);
    int applied = 0;
    m.OnApply = [&applied](TMultiBandGate&) { ++applied; };
    // Two overlapping bands (10 to 20 and 15 to 30), one narrower than the step so that 50.0 sits
    // on its lower border and it holds nothing, and one reaching past the largest value.
    for (auto [a, b] : {std::pair{10.0, 20.0}, {15.0, 30.0}, {50.0, 50.05}, {90.0, 200.0}}) {
      auto g = std::make_unique<TBandGate>();
      g->SetThreshold(0, a, b, {});
      m.Add(std::move(g), "G");
    }
    auto off = std::make_unique<TBandGate>();
    off->SetThreshold(5, 0, 100, {});  // a parameter the plate lacks
    m.Add(std::move(off), "G");
    m.Apply();
    // One Apply of the multi-band gate fires OnApply once.
    EXPECT_EQ(applied, 1);
    for (size_t k = 0; k < v.size(); ++k) {
      bool in = false;
      for (const auto& g : m.Gates) {
        // Each band's verdict is recomputed from its borders, lower border exclusive and upper
        // inclusive; a flagged band accepts nothing.
        const bool mine = !g->OutOfWhack && g->GetThreshold1() < v[k] && v[k] <= g->GetThreshold2();
        ASSERT_EQ(g->CAT[k] != 0, mine) << k;
        in = in || mine;
      }
      ASSERT_EQ(m.CAT[k] != 0, in) << k;
      ASSERT_EQ(m.MaskedCells[k], m.CAT[k]);
    }
    // Only the band on parameter 5 is flagged.
    for (const auto& g : m.Gates) EXPECT_EQ(g->OutOfWhack, g->xind == 5);
  }
}

TEST(MultiBandGate, CountIsReadOnlyAndBordersAnswerOutsideTheList) {
  TMultiBandGate m;
  // An empty gate answers 0 for its extent and its borders and null for its last band.
  EXPECT_EQ(m.MinX(), 0);
  EXPECT_EQ(m.MaxX(), 0);
  EXPECT_EQ(m.GetBorder(0), 0);
  EXPECT_EQ(m.Last(), nullptr);
  for (auto [a, b] : {std::pair{10.0, 20.0}, {30.0, 45.0}}) {
    auto g = std::make_unique<TBandGate>();
    g->SetRawThresholds(a, b);
    m.Add(std::move(g), "G");
  }
  TakeShownMessages();
  // The count follows the bands: setting it only shows kReadonlyCountMessage.
  m.SetCount(7);
  EXPECT_EQ(TakeShownMessages(), (std::vector<std::string>{kReadonlyCountMessage}));
  EXPECT_EQ(m.GetCount(), 2);
  // Border 1 is the lower border of the second band (30), border 2 the upper border of the last
  // (45), and any higher index stays at 45.
  EXPECT_EQ(m.GetBorder(1), 30);
  EXPECT_EQ(m.GetBorder(2), 45);
  EXPECT_EQ(m.GetBorder(9), 45);
  EXPECT_EQ(m.MinX(), 10);
  EXPECT_EQ(m.MaxX(), 45);
  m.SetColors(1, 0xFF123456u);
  // Index 5 has no band, so its colour is dropped; indices 2 and -1 lie outside the list and both
  // read the same fallback colour.
  m.SetColors(5, 0xFF654321u);
  EXPECT_EQ(m.GetColors(1), 0xFF123456u);
  EXPECT_EQ(m.GetColors(2), 0xFF000000u);
  EXPECT_EQ(m.GetColors(-1), 0xFF000000u);

  std::vector<double> xo, yo;
  // SliceXY keeps the points whose x lies in a band with both borders included: with bands 10 to
  // 20 and 30 to 45, x 10, 15, 20 and 30 stay with their y values, while 5, 25 and 50 go.
  m.SliceXY({5, 10, 15, 20, 25, 30, 50}, {1, 2, 3, 4, 5, 6, 7}, xo, yo);
  EXPECT_EQ(xo, (std::vector<double>{10, 15, 20, 30}));
  EXPECT_EQ(yo, (std::vector<double>{2, 3, 4, 6}));

  // A list shorter than the bands names only the first band; the second reads G2.
  m.NameGates({"one"});
  EXPECT_EQ(m.Gates[0]->Caption, "one");
  EXPECT_EQ(m.Gates[1]->Caption, "G2");
}

TEST(MultiBandGate, SelectingABandGivesItThePriorityAndTellsTheOwner) {
  TMultiBandGate m;
  m.ColorPriority = 230;
  for (double t : {1.0, 3.0, 5.0}) {
    auto g = std::make_unique<TBandGate>();
    g->SetRawThresholds(t, t + 1);
    m.Add(std::move(g), "G");
  }
  TBandGate* told = nullptr;
  m.OnMultiGateChangeIndex = [&told](TBandGate* g) { told = g; };
  // Selecting band 1 gives it the gate's ColorPriority, sets the others to 0 and passes the band
  // to OnMultiGateChangeIndex.
  m.SetItemIndex(1);
  EXPECT_EQ(told, m.Gates[1]);
  EXPECT_EQ(m.Gates[0]->ColorPriority, 0u);
  EXPECT_EQ(m.Gates[1]->ColorPriority, 230u);
  // The selected colour goes to the selected band.
  m.SetSelectedColor(0xFFAA0000u);
  EXPECT_EQ(m.GetColors(1), 0xFFAA0000u);
  told = nullptr;
  m.SetItemIndex(7);  // no band: stored, nobody told
  EXPECT_EQ(m.GetItemIndex(), 7);
  EXPECT_EQ(told, nullptr);
}

TEST(MultiBandGate, EachReporterRemembersItsOwnBands) {
  // Two wells of 100 events around 50 and 80 with standard deviation 5, on a plate of three
  // parameters.
  test::BandPlate p(1, 2, {100, 100}, {{{50, 5, 1}}, {{80, 5, 1}}}, 3);
  p.gate.SetParIndex(0);
  p.AddBand(40, 60, gkGauss, "low");
  p.AddBand(70, 90, gkLogGauss, "high");
  // Switching to parameter 2 shows that parameter's own band set, still empty.
  p.gate.SetParIndex(2);
  EXPECT_EQ(p.gate.GetCount(), 0) << "parameter 2 has no bands yet";
  auto g = std::make_unique<TBandGate>();
  // Set on parameter 2 and added with prefix X, the band is captioned X1.
  g->SetThreshold(2, 1, 2, {});
  p.gate.Add(std::move(g), "X");
  // Back on parameter 0 the two earlier bands return and the gate is applied again.
  p.gate.SetParIndex(0);
  ASSERT_EQ(p.gate.GetCount(), 2);
  EXPECT_EQ(p.gate.Gates[0]->Caption, "low");
  EXPECT_EQ(p.gate.Gates[1]->Kind, gkLogGauss);
  EXPECT_EQ(p.gate.Gates[1]->GetThreshold2(), 90);
  // CAT covers both wells: 2 x 100 events.
  EXPECT_EQ(p.gate.Gates[1]->CAT.size(), 200u);
  const std::vector<float>& x = p.Data().data[0];
  // Counted by hand with the bands' border rule; more than 150 of the 200 events shows the bands
  // catch most of them.
  const auto inBands =
      std::count_if(x.begin(), x.end(), [](float v) { return (40 < v && v <= 60) || (70 < v && v <= 90); });
  EXPECT_GT(inBands, 150);
  EXPECT_EQ(std::count(p.gate.CAT.begin(), p.gate.CAT.end(), kInside), inBands) << "applied after the change";
  p.gate.SetParIndex(2);
  ASSERT_EQ(p.gate.GetCount(), 1);
  EXPECT_EQ(p.gate.Gates[0]->Caption, "X1");

  // While updating the apply waits for EndUpdate.
  int applied = 0;
  p.gate.OnApply = [&applied](TMultiBandGate&) { ++applied; };
  // Between BeginUpdate and EndUpdate a change only sets NeedUpdate, and EndUpdate then applies
  // once.
  p.gate.BeginUpdate();
  p.gate.SetParIndex(0);
  EXPECT_EQ(applied, 0);
  EXPECT_TRUE(p.gate.NeedUpdate);
  p.gate.EndUpdate();
  EXPECT_EQ(applied, 1);
}

}  // namespace
}  // namespace quorix
