/*
 * Checks polygon gates, their unions and chains of unions. A TContourgate's Apply uses half-open
 * borders, counting the lower and left edges of a square in and the upper and right out, while
 * Contains counts every border point. With fewer than two vertices a polygon accepts everything
 * and with two nothing; three on a slanted line accept only their own points, and vertices all at
 * y 0 form an interval on x. TMultiContourGate accepts the union of its polygons and TGateChain
 * the intersection of its unions, and an empty one of either accepts everything. Vertices are kept
 * as shown on the display scale and as a linear copy, and Backscale and Rescale move between the
 * two; ExpectVerdicts drives most checks on a one-well plate built from the cases' points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "chart/vp_chart.h"
#include "chart/vp_polygon.h"
#include "gates/contour_gate.h"
#include "gates/gate_plate.h"
#include "gates/gate_registrar.h"
#include "infra/error_list.h"
#include "infra/multi_thread.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;
using test::PointsPlate;

// Stands for an event with no number; each gate that reads the coordinate must reject it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One event and the verdict it should get; `what` names it in a failure.
struct PointCase {
  float x, y;
  bool inside;
  const char* what;
};

std::vector<std::pair<float, float>> Points(const std::vector<PointCase>& cases) {
  std::vector<std::pair<float, float>> p;
  for (const auto& c : cases) p.emplace_back(c.x, c.y);
  return p;
}

// Builds a gate on parameters 0 and 1 with the given vertices and an empty scale list.
std::unique_ptr<TContourgate> Polygon(const std::vector<double>& x, const std::vector<double>& y) {
  auto g = std::make_unique<TContourgate>(0, 1);
  g->SetContour(0, 1, x, y, {});
  return g;
}

// Registers `gate` with a registrar holding one well of `cases`, applies it and checks each verdict.
void ExpectVerdicts(TCustomGate& gate, const std::vector<PointCase>& cases) {
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(PointsPlate(Points(cases)));
  reg.DoRegister(&gate);
  gate.Apply();
  ASSERT_EQ(gate.CAT.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(gate.CAT[i], cases[i].inside ? 255 : 0)
        << cases[i].what << " (" << cases[i].x << ", " << cases[i].y << ")";
    EXPECT_EQ(gate.MaskedCells[i], gate.CAT[i]) << cases[i].what;
  }
  // Unregistered before the registrar goes out of scope, since the gate lives on with the caller.
  reg.UnRegister(&gate);
}

TEST(ContourGate, ApplyCountsTheLowerAndLeftBordersOfASquareButNotTheUpperAndRight) {
  auto g = Polygon({0, 10, 10, 0}, {0, 0, 10, 10});
  // For the square 0..10 the bottom and left edges are in and the top and right edges out, while
  // each vertex checked, (0, 0), (10, 10) and (10, 0), is in.
  ExpectVerdicts(*g, {
                         {5, 5, true, "centre"},
                         {0, 0, true, "vertex"},
                         {10, 10, true, "opposite vertex"},
                         {10, 0, true, "vertex on the right edge"},
                         {5, 0, true, "bottom edge"},
                         {0, 5, true, "left edge"},
                         {5, 10, false, "top edge: upper end exclusive"},
                         {10, 5, false, "right edge: x < x' is strict"},
                         {10.5f, 5, false, "right of the box"},
                         {-0.001f, 5, false, "left of the box"},
                         {5, 10.001f, false, "above the box"},
                         {kNaN, 5, false, "no number"},
                         {5, kNaN, false, "no number in Y"},
                     });
}

TEST(ContourGate, ContainsCountsEveryBorderPointOfTheSquareAsInside) {
  auto g = Polygon({0, 10, 10, 0}, {0, 0, 10, 10});
  const PointCase cases[] = {
      {5, 5, true, "centre"},          {5, 10, true, "top edge"},
      {10, 5, true, "right edge"},     {0, 5, true, "left edge"},
      {5, 0, true, "bottom edge"},     {10, 10, true, "vertex"},
      {0, 10, true, "vertex"},         {11, 5, false, "right of it"},
      {5, 10.001f, false, "above it"}, {-1, 10, false, "on the top line, left of the edge"},
  };
  // Contains takes every border point, yet a point on the top line extended beyond the left edge
  // stays out.
  for (const auto& c : cases) EXPECT_EQ(g->Contains({c.x, c.y}), c.inside) << c.what;
}

TEST(ContourGate, DegeneratePolygonsFollowTheVertexCountRules) {
  // Points anywhere, even at -1e30 or with no number in either coordinate.
  const std::vector<PointCase> anywhere = {
      {1, 1, true, "a"}, {-1e30f, 7, true, "b"}, {kNaN, kNaN, true, "c"}};
  std::vector<PointCase> nowhere = anywhere;
  for (auto& c : nowhere) c.inside = false;
  {
    auto none = Polygon({}, {});
    // No vertex: everything is accepted.
    ExpectVerdicts(*none, anywhere);
  }
  {
    auto one = Polygon({1}, {1});
    // One vertex: still everything.
    ExpectVerdicts(*one, anywhere);
  }
  {
    // Two vertices, slanted here and flat below, accept nothing.
    auto two = Polygon({0, 10}, {0, 10});
    ExpectVerdicts(*two, nowhere);
  }
  {
    auto flatTwo = Polygon({0, 10}, {0, 0});
    ExpectVerdicts(*flatTwo, nowhere);
  }
  {
    // Three vertices on one line enclose no area: only the vertices themselves count.
    auto line = Polygon({0, 5, 10}, {0, 5, 10});
    ExpectVerdicts(*line, {{5, 5, true, "vertex"}, {2, 2, false, "on the line"}, {0, 0, true, "vertex"}});
  }
}

TEST(ContourGate, VerticesAllOnTheXAxisMakeAnIntervalOnXInclusiveAtBothEnds) {
  // The vertices lie along x in no order (3, 10, 0); the interval runs from the smallest to the
  // largest.
  auto g = Polygon({3, 10, 0}, {0, 0, 0});
  ExpectVerdicts(*g, {
                         {0, 1000, true, "lower end, Y far away"},
                         {10, -5, true, "upper end"},
                         {5, kNaN, true, "Y is not read"},
                         {10.001f, 0, false, "beyond the upper end"},
                         {-0.001f, 0, false, "below the lower end"},
                         {kNaN, 0, false, "no number"},
                     });
}

TEST(ContourGate, IntervalBordersLeaveOutVerticesThatAreNoNumber) {
  // Found by the stream fuzzer: the interval's ends are the smallest and largest numbers among
  // the vertices, as for a polygon's box, and a border below the smallest single is kept exact.
  auto g = Polygon({std::nan(""), 3.2378592100206092e-319, 0, 0}, {0, 0, 0, 0});
  // The ends are 0 and a double far below the smallest positive single, 1.4e-45, so that single
  // already lies beyond the upper end while 0 and -0 are in.
  ExpectVerdicts(*g, {
                         {0, 5, true, "lower end"},
                         {-0.0f, 5, true, "minus zero equals zero"},
                         {1.4e-45f, 5, false, "the smallest single lies beyond the upper end"},
                         {kNaN, 5, false, "no number"},
                     });
}

TEST(ContourGate, ConcavePolygonExcludesItsNotch) {
  // A "U": the notch between x 3 and 7 above y 3 is outside.
  auto g = Polygon({0, 10, 10, 7, 7, 3, 3, 0}, {0, 0, 10, 10, 3, 3, 10, 10});
  // x 7 is the left wall of the right arm and x 3 the right wall of the left arm: as in the
  // square, left borders are in and right borders out.
  ExpectVerdicts(*g, {
                         {5, 5, false, "in the notch"},
                         {5, 2, true, "below the notch"},
                         {1, 9, true, "left arm"},
                         {9, 9, true, "right arm"},
                         {7, 5, true, "vertex-high inner wall: the walk's left border rule"},
                         {3, 5, false, "inner wall on the right of the left arm"},
                         {7, 3, true, "inner vertex"},
                     });
}

TEST(ContourGate, UnsizedGateWithTwoOrMoreVerticesSaysItIsNotRegistered) {
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(PointsPlate({{1, 1}, {2, 2}}));
  auto g = Polygon({0, 10, 10}, {0, 0, 10});
  g->SetRegistrar(&reg);  // not registered: nobody sized its arrays
  TakeShownMessages();
  // Apply shows kGateNotRegistered once and leaves CAT unsized.
  g->Apply();
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{kGateNotRegistered});
  EXPECT_TRUE(g->CAT.empty());
  // With fewer than two vertices it needs no sizing: it accepts everything.
  g->SetCount(1);
  g->Apply();
  // CAT is sized to the plate's two events, all accepted, and no message is shown.
  EXPECT_EQ(g->CAT, TAcceptance(2, 255));
  EXPECT_TRUE(TakeShownMessages().empty());
}

TEST(ContourGate, ParameterBeyondThePlateSetsOutOfWhackAndKeepsTheLastVerdict) {
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(PointsPlate({{1, 1}, {20, 20}}));
  auto g = Polygon({0, 10, 10, 0}, {0, 0, 10, 10});
  reg.DoRegister(g.get());
  g->Apply();
  ASSERT_EQ(g->CAT, (TAcceptance{255, 0}));
  // Index 2 lies past the two parameters and -1 below them; both leave the verdicts of the last
  // good apply.
  for (int32_t bad : {2, -1}) {
    g->yind = bad;
    g->Apply();
    EXPECT_TRUE(g->OutOfWhack) << bad;
    EXPECT_EQ(g->CAT, (TAcceptance{255, 0})) << bad;
  }
  // A valid index clears the flag again.
  g->yind = 1;
  g->Apply();
  EXPECT_FALSE(g->OutOfWhack);
}

TEST(ContourGate, WithoutDataApplyDoesNothing) {
  auto g = Polygon({0, 10, 10}, {0, 0, 10});
  // Without a registrar nothing happens.
  g->Apply();
  EXPECT_TRUE(g->CAT.empty());
  TGateRegistrar<> reg(nullptr);
  reg.DoRegister(g.get());
  // A registrar without plate data: still nothing, and the gate is not flagged.
  g->Apply();
  EXPECT_TRUE(g->CAT.empty());
  EXPECT_FALSE(g->OutOfWhack);
}

TEST(ContourGate, ContainsUsesAllBordersOfATriangleAndIntersectsNeedsAVertexInside) {
  auto tri = Polygon({0, 10, 0}, {0, 0, 10});
  EXPECT_TRUE(tri->Contains({5, 5})) << "on the slanted edge";
  EXPECT_TRUE(tri->Contains({2, 2}));
  EXPECT_FALSE(tri->Contains({6, 6}));
  EXPECT_FALSE(tri->Contains({kNaN, 1}));

  auto inside = Polygon({1, 2, 1}, {1, 1, 2});
  auto far = Polygon({20, 30, 20}, {20, 20, 30});
  auto cornerOn = Polygon({5, 15, 15}, {5, 5, 15});  // its first vertex lies on the slanted edge
  // Intersects holds when a vertex of either polygon lies in the other; the small triangle's
  // vertices all lie in tri.
  EXPECT_TRUE(tri->Intersects(*inside));
  EXPECT_TRUE(inside->Intersects(*tri))
      << "the other way round: tri's vertices are not in it, its are in tri";
  EXPECT_FALSE(tri->Intersects(*far));
  // cornerOn's first vertex (5, 5) lies on tri's slanted edge and counts as inside.
  EXPECT_TRUE(tri->Intersects(*cornerOn));
  // Two bars crossing like a plus sign share no vertex region: not counted.
  auto bar1 = Polygon({0, 10, 10, 0}, {4, 4, 6, 6});
  auto bar2 = Polygon({4, 6, 6, 4}, {0, 0, 10, 10});
  // The bars overlap in the middle, but no vertex of either lies in the other.
  EXPECT_FALSE(bar1->Intersects(*bar2));
}

TEST(ContourGate, CenterBoundRectInflateAndSwapXY) {
  TContourgate empty;
  // An empty polygon centres at (0, 0) with an empty box; a single vertex is its own centre.
  EXPECT_EQ(empty.Center(), (TPointF{0, 0}));
  EXPECT_EQ(empty.BoundRect(), TRectF{});
  auto one = Polygon({3}, {4});
  EXPECT_EQ(one->Center(), (TPointF{3, 4}));

  auto g = Polygon({0, 4, 4, 0}, {0, 0, 2, 2});
  g->xind = 2;
  g->yind = 5;
  // The 4 by 2 rectangle centres at (2, 1).
  EXPECT_EQ(g->Center(), (TPointF{2, 1}));
  EXPECT_EQ(g->BoundRect(), (TRectF{0, 0, 4, 2}));
  const std::vector<double> lin = g->Linxv;
  // Inflate(2) scales the vertices about the centre by 2: x 0..4 becomes -2..6 and y 0..2 becomes
  // -1..3.
  g->Inflate(2);
  EXPECT_EQ(g->xv, (std::vector<double>{-2, 6, 6, -2}));
  EXPECT_EQ(g->yv, (std::vector<double>{-1, -1, 3, 3}));
  EXPECT_EQ(g->Linxv, lin) << "the linear copy is not touched";

  // Distinct linear copies show that SwapXY exchanges them too, along with the indices and the
  // shown vertices.
  g->Linxv = {1, 2, 3, 4};
  g->linyv = {5, 6, 7, 8};
  g->SwapXY();
  EXPECT_EQ(g->xind, 5);
  EXPECT_EQ(g->yind, 2);
  EXPECT_EQ(g->xv, (std::vector<double>{-1, -1, 3, 3}));
  EXPECT_EQ(g->yv, (std::vector<double>{-2, 6, 6, -2}));
  EXPECT_EQ(g->Linxv, (std::vector<double>{5, 6, 7, 8}));
}

TEST(ContourGate, CountSizesAllFourArraysAndClearAcceptsEverything) {
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(PointsPlate({{1, 1}, {50, 50}}));
  auto g = Polygon({0, 10, 10}, {0, 0, 10});
  reg.DoRegister(g.get());
  // SetCount(5) resizes the shown and the linear vertex arrays of both axes.
  g->SetCount(5);
  EXPECT_EQ(g->Linxv.size(), 5u);
  EXPECT_EQ(g->linyv.size(), 5u);
  EXPECT_EQ(g->yv.size(), 5u);
  // Vertex 4, new after the resize, can be set and read back.
  g->SetVertex(4, {7, 8});
  EXPECT_EQ(g->GetVertex(4), (TPointF{7, 8}));
  // Clear removes the vertices, and with none left the gate accepts both events.
  g->Clear();
  EXPECT_EQ(g->GetCount(), 0);
  EXPECT_EQ(g->CAT, TAcceptance(2, 255));
}

// Log display: 3 decades for 1000. Linear scale: display = data.
TScale LogScale() {
  TMinMax r;
  r.Minimum = 1;
  r.Maximum = 262144;
  r.NegD = 1;
  r.NP = -10;
  r.PosD = 5;
  TScale s;
  s.SetScale(r, stLog);
  return s;
}

TScale LinScale() {
  TMinMax r;
  r.Minimum = 0;
  r.Maximum = 262144;
  TScale s;
  s.SetScale(r, stLin);
  return s;
}

TEST(ContourGate, BackscaleAndRescaleCarryThePolygonBetweenScales) {
  const std::vector<TScale> log = {LogScale(), LogScale()};
  const std::vector<TScale> lin = {LinScale(), LinScale()};
  TContourgate g(0, 1);
  g.xv = {1, 3, 3};
  g.yv = {2, 2, 4};
  g.SetCount(3);
  g.Rescale(lin);
  EXPECT_EQ(g.xv, (std::vector<double>{1, 3, 3})) << "Rescale before any Backscale changes nothing";
  EXPECT_FALSE(g.Backscaled);

  // On the log scale display 3 is 1000 and display 4 is 10000 in linear units.
  g.Backscale(log);
  EXPECT_TRUE(g.Backscaled);
  EXPECT_TRUE(Near(g.Linxv[1], 1000, 1e-5));
  EXPECT_TRUE(Near(g.linyv[2], 10000, 1e-5));
  g.Rescale(lin);
  // Shown on the linear scale, display 1 becomes 10.
  EXPECT_TRUE(Near(g.xv[0], 10, 1e-5));
  EXPECT_TRUE(Near(g.yv[2], 10000, 1e-5));
  // Back on the log scale the original vertices return within rounding.
  g.Rescale(log);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(Near(g.xv[i], std::vector<double>{1, 3, 3}[i], 1e-6)) << i;
    EXPECT_TRUE(Near(g.yv[i], std::vector<double>{2, 2, 4}[i], 1e-6)) << i;
  }
  // Scales that do not reach the gate's parameters leave it alone.
  g.xind = 2;
  const std::vector<double> before = g.xv;
  g.Rescale(lin);
  EXPECT_EQ(g.xv, before);
  // Values beyond the single range are clamped before the transform.
  TContourgate huge(0, 1);
  huge.xv = {1e300, -1e300, 0};
  huge.yv = {0, 0, 0};
  huge.SetCount(3);
  huge.Backscale(lin);
  // 1e300 and -1e300 become the largest finite single and its negative in the linear copy.
  EXPECT_EQ(huge.Linxv[0], std::numeric_limits<float>::max());
  EXPECT_EQ(huge.Linxv[1], -std::numeric_limits<float>::max());
}

TEST(ContourGate, PolygonDrawnOnALogAxisKeepsItsEventsWhenTheAxisTurnsLinear) {
  const std::vector<TScale> log = {LogScale(), LogScale()};
  const std::vector<TScale> lin = {LinScale(), LinScale()};
  // Events in linear units; the display matrix first holds their log display values.
  const std::vector<std::pair<float, float>> linear = {{100, 100}, {5000, 100}, {100, 5000}, {30, 30}};
  // The matrix gets the log display values, while `linear` keeps the events' linear values for
  // later.
  auto plate = PointsPlate(linear);
  for (size_t e = 0; e < linear.size(); ++e) {
    plate->data[0][e] = log[0].Scale(linear[e].first);
    plate->data[1][e] = log[1].Scale(linear[e].second);
  }
  test::WithScales(*plate, log);
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(std::move(plate));
  auto g = std::make_unique<TContourgate>(0, 1);
  g->SetContour(0, 1, {1.8, 2.5, 2.5, 1.8}, {1.8, 1.8, 2.5, 2.5}, log);  // 63 .. 316 on both axes
  reg.DoRegister(g.get());
  g->Apply();
  // Only (100, 100) falls within 63 .. 316 on both axes; 5000 lies above and 30 below.
  EXPECT_EQ(g->CAT, (TAcceptance{255, 0, 0, 0}));

  Tdata& d = *reg.GetPlateData();
  for (size_t e = 0; e < linear.size(); ++e) {
    d.data[0][e] = linear[e].first;
    d.data[1][e] = linear[e].second;
  }
  d.dataset->Scales = lin;
  // With linear data and scales, RescaleAndApplyGates carries the polygon into linear units and
  // applies it again: display 2.5 becomes 10^2.5, about 316, and the verdicts stay.
  reg.RescaleAndApplyGates();
  EXPECT_TRUE(Near(g->xv[1], std::pow(10.0, 2.5), 1e-5));
  EXPECT_EQ(g->CAT, (TAcceptance{255, 0, 0, 0}));
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TMultiContourGate> Union(std::vector<std::unique_ptr<TContourgate>> parts) {
  // Moves each polygon into a new union gate.
  auto m = std::make_unique<TMultiContourGate>();
  for (auto& p : parts) m->Add(std::move(p));
  return m;
}

// Collects one or two polygons; a null second one is left out.
std::vector<std::unique_ptr<TContourgate>> Parts(std::unique_ptr<TContourgate> a,
                                                 std::unique_ptr<TContourgate> b = nullptr) {
  std::vector<std::unique_ptr<TContourgate>> v;
  v.push_back(std::move(a));
  if (b) v.push_back(std::move(b));
  return v;
}

TEST(MultiContourGate, IsTheUnionOfItsPolygonsAndAcceptsEverythingWhenEmpty) {
  const std::vector<PointCase> base = {
      {1, 1, true, "in the first square"},
      {11, 11, true, "in the second square"},
      {6, 6, false, "between them"},
  };
  // Two disjoint squares, 0..5 and 10..15.
  auto m = Union(Parts(Polygon({0, 5, 5, 0}, {0, 0, 5, 5}), Polygon({10, 15, 15, 10}, {10, 10, 15, 15})));
  ExpectVerdicts(*m, base);
  for (const auto& g : m->Gates) EXPECT_EQ(g->CAT.size(), base.size()) << "children sized through SetCAT";

  TMultiContourGate empty;
  std::vector<PointCase> all = base;
  for (auto& c : all) c.inside = true;
  // An empty union accepts every event.
  ExpectVerdicts(empty, all);
}

TEST(MultiContourGate, AddingAGateOnAnotherParameterPairDropsTheEarlierOnes) {
  TMultiContourGate m;
  auto* first = m.Add(Polygon({0, 1, 1}, {0, 0, 1}));
  // A gate on the same parameter pair as the first is added beside it.
  m.Add(Polygon({0, 2, 2}, {0, 0, 2}));
  EXPECT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.IndexOf(first->ID), 0);
  auto other = std::make_unique<TContourgate>(1, 0);
  // A gate on the pair (1, 0) drops both earlier gates, and the union takes on the new pair.
  auto* third = m.Add(std::move(other));
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_EQ(m.Gates[0].get(), third);
  EXPECT_EQ(m.xind, 1);
  EXPECT_EQ(m.yind, 0);
  m.SetCount(7);
  EXPECT_EQ(m.GetCount(), 1) << "Count cannot be set";
  const int64_t thirdID = third->ID;
  // An unknown ID gives -1; deleting by pointer removes the gate, and its ID is no longer found.
  EXPECT_EQ(m.IndexOf(thirdID + 1000), -1);
  m.Delete(third);
  EXPECT_EQ(m.GetCount(), 0);
  EXPECT_EQ(m.IndexOf(thirdID), -1);
}

// Replaces the tool's vertices with new ones owned by the tool.
void SetVertices(TVPClusterTool& tool, const std::vector<std::pair<double, double>>& points) {
  tool.vertices.clear();
  for (auto [x, y] : points) {
    auto v = std::make_unique<TVPVertex>(&tool);
    v->x = x;
    v->y = y;
    tool.vertices.push_back(std::move(v));
  }
}

TEST(MultiContourGate, PolygonToolsOfAChartBecomeContourGatesFoundAgainByTheirTag) {
  const std::vector<TScale> log = {LogScale(), LogScale()};
  TVPChart chart;
  TVPClusterTool first(&chart), second(&chart);
  first.Tag = -12345;  // no gate has it
  second.Tag = -12345;
  SetVertices(first, {{1, 1}, {3, 1}, {3, 3}});
  first.SetColor(0xFF00AA00u);
  TMultiContourGate m(0, 1);
  // With no gate holding the tag, SetContour creates one from the tool's vertices and colour,
  // gives the tool the gate's ID as its Tag and backscales the vertices: display 3 on the log
  // scale is 1000.
  TContourgate* a = m.SetContour(0, 1, log, first);
  ASSERT_EQ(m.GetCount(), 1);
  EXPECT_EQ(first.Tag, a->ID);
  EXPECT_EQ(a->xv, (std::vector<double>{1, 3, 3}));
  EXPECT_EQ(a->GetColor(), 0xFF00AA00u);
  EXPECT_TRUE(a->Backscaled);
  EXPECT_TRUE(Near(a->Linxv[1], 1000, 1e-5));

  SetVertices(first, {{2, 2}, {4, 2}, {4, 4}, {2, 4}});
  EXPECT_EQ(m.SetContour(0, 1, log, first), a) << "the tool's Tag finds its gate again";
  // The found gate takes the tool's four new vertices.
  EXPECT_EQ(a->GetCount(), 4);
  SetVertices(second, {{5, 5}, {6, 5}, {6, 6}});
  // second still holds the unused tag, so it gets a gate of its own.
  TContourgate* b = m.SetContour(0, 1, log, second);
  EXPECT_NE(b, a);
  EXPECT_EQ(m.GetCount(), 2);
  // Deleting by tool removes the gate its Tag names.
  m.Delete(first);
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_EQ(m.Gates[0].get(), b);
  // Another parameter pair starts over with the tool's polygon alone.
  TContourgate* c = m.SetContour(1, 0, log, second);
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_EQ(m.xind, 1);
  EXPECT_EQ(c->xind, 1);
  EXPECT_EQ(c->yind, 0);
  EXPECT_EQ(second.Tag, c->ID);
}

TEST(MultiContourGate, ColourRegistrarAndMaskReachEveryContourGate) {
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(PointsPlate({{1, 1}, {2, 2}, {30, 30}}));
  auto m = Union(Parts(Polygon({0, 5, 5, 0}, {0, 0, 5, 5}), Polygon({20, 40, 40, 20}, {20, 20, 40, 40})));
  // Registering the union registers its polygons too.
  reg.DoRegister(m.get());
  EXPECT_EQ(m->Gates[0]->GetRegistrar(), &reg);
  // The colour set on the union reaches each polygon.
  m->SetColor(0xFF123456u);
  EXPECT_EQ(m->Gates[1]->GetColor(), 0xFF123456u);
  m->Apply();
  ASSERT_EQ(m->CAT, (TAcceptance{255, 255, 255}));
  const TAcceptance mask = {0, 255, 255};
  // The union's MaskedCells is its CAT and the mask combined, and each polygon masks its own
  // verdicts: the first (events 0 and 1) keeps event 1 and the second (event 2) keeps event 2.
  m->MaskCells(&mask);
  EXPECT_EQ(m->MaskedCells, (TAcceptance{0, 255, 255}));
  EXPECT_EQ(m->Gates[0]->MaskedCells, (TAcceptance{0, 255, 0}));
  EXPECT_EQ(m->Gates[1]->MaskedCells, (TAcceptance{0, 0, 255}));
  const TAcceptance shortMask = {255};
  m->MaskCells(&shortMask);
  EXPECT_EQ(m->MaskedCells, (TAcceptance{255, 0, 0})) << "events the mask lacks count as outside";
  // Without a mask MaskedCells is CAT again.
  m->MaskCells(nullptr);
  EXPECT_EQ(m->MaskedCells, m->CAT);
}

TEST(MultiContourGate, AContourGateThatCannotApplyAddsNothingToTheUnion) {
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(PointsPlate({{1, 1}, {11, 11}}));
  auto m = Union(Parts(Polygon({0, 5, 5, 0}, {0, 0, 5, 5}), Polygon({10, 15, 15, 10}, {10, 10, 15, 15})));
  reg.DoRegister(m.get());
  m->Apply();
  ASSERT_EQ(m->CAT, (TAcceptance{255, 255}));
  // Index 9 lies beyond the plate's two parameters.
  m->Gates[1]->yind = 9;
  m->Apply();
  EXPECT_TRUE(m->Gates[1]->OutOfWhack);
  // A lone gate keeps its last verdicts when flagged, but in a union the flagged polygon adds
  // nothing, so event 1 is now out.
  EXPECT_EQ(m->CAT, (TAcceptance{255, 0}));
}

TEST(GateChain, IsTheIntersectionOfItsUnionsAndAcceptsEverythingWhenEmpty) {
  // Parameter 2 is a third axis for the second link of the chain.
  auto plate = test::SmallPlate(1, 1, {4}, 3, [](int32_t, int32_t e, int32_t p) {
    const float v[4][3] = {{1, 1, 1}, {1, 1, 9}, {9, 9, 1}, {20, 20, 20}};
    return v[e][p];
  });
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(std::move(plate));
  TGateChain chain;
  reg.DoRegister(&chain);
  chain.Apply();
  EXPECT_EQ(chain.CAT, TAcceptance(4, 255)) << "an empty chain";
  chain.Add(std::make_unique<TMultiContourGate>());
  // Add applies the chain, so CAT is current without a call to Apply.
  EXPECT_EQ(chain.CAT, TAcceptance(4, 255)) << "a chain holding one empty multi-contour gate";

  chain.Chain[0]->Add(Polygon({0, 10, 10, 0}, {0, 0, 10, 10}));  // events 0, 1, 2
  auto second = std::make_unique<TContourgate>(0, 2);
  second->SetContour(0, 2, {0, 10, 10, 0}, {0, 0, 5, 5}, {});  // events 0, 2
  chain.Add(Union(Parts(std::move(second))));
  // The intersection of {0, 1, 2} and {0, 2}: event 1 fails on parameter 2 (9 above 5), and event
  // 3 fails the first link (20 above 10).
  EXPECT_EQ(chain.CAT, (TAcceptance{255, 0, 255, 0}));
  EXPECT_EQ(chain.MaskedCells, chain.CAT);
  EXPECT_EQ(chain.IndexOf(chain.Chain[1]->ID), 1);
  // With the first link deleted, the second alone gives {0, 2} as well.
  chain.Delete(chain.Chain[0].get());
  chain.Apply();
  EXPECT_EQ(chain.GetCount(), 1);
  EXPECT_EQ(chain.CAT, (TAcceptance{255, 0, 255, 0}));
  // An empty chain again accepts all four events.
  chain.Delete(chain.Chain[0].get());
  chain.Apply();
  EXPECT_EQ(chain.CAT, TAcceptance(4, 255));
}

TEST(GateChain, ChunkedAndPooledApplyGiveTheVerdictsOfEachGateAppliedAlone) {
  // 50,000 events: several chunks, and a remainder that is no multiple of the kernel's width.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-5, 105);
  const int32_t n = 50003;
  auto plate = test::SmallPlate(1, 1, {n}, 3, [&](int32_t, int32_t, int32_t) { return u(rng); });
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(std::move(plate));
  TGateChain chain;
  reg.DoRegister(&chain);
  // Builds one contour gate on parameters x and y without scales.
  const auto part = [](int32_t x, int32_t y, std::vector<double> xv, std::vector<double> yv) {
    auto g = std::make_unique<TContourgate>(x, y);
    g->SetContour(x, y, xv, yv, {});
    return g;
  };
  auto m1 = std::make_unique<TMultiContourGate>();
  // The first union joins two polygons on parameters 0 and 1.
  m1->Add(part(0, 1, {10, 90, 70, 20}, {5, 15, 95, 80}));
  m1->Add(part(0, 1, {50, 100, 100}, {0, 0, 60}));
  auto m2 = std::make_unique<TMultiContourGate>();
  m2->Add(part(2, 1, {0, 100, 30}, {0, 0, 0}));  // an interval on parameter 2
  auto m3 = std::make_unique<TMultiContourGate>();
  // A pentagon whose fifth vertex (30, 40) lies inside the rectangle of the other four, cutting a
  // notch from its left side.
  m3->Add(part(0, 2, {0, 60, 60, 0, 30}, {0, 0, 90, 90, 40}));
  m3->Add(part(0, 2, {0, 1}, {0, 1}));  // two vertices: nothing
  chain.Add(std::move(m1));
  chain.Add(std::move(m2));
  chain.Add(std::move(m3));
  chain.Add(std::make_unique<TMultiContourGate>());  // empty: everything

  // Each contour gate alone, then the unions and the intersection by hand.
  TAcceptance expected(static_cast<size_t>(n), 255);
  std::vector<TAcceptance> unions;
  for (const auto& m : chain.Chain) {
    // A union without polygons accepts everything; otherwise it starts empty and takes in each
    // polygon's verdicts.
    TAcceptance u(static_cast<size_t>(n), m->Gates.empty() ? 255 : 0);
    for (const auto& g : m->Gates) {
      TContourgate alone(g->xind, g->yind);
      alone.SetContour(g->xind, g->yind, g->xv, g->yv, {});
      // Each copy is registered only while it is applied, then unregistered.
      reg.DoRegister(&alone);
      alone.Apply();
      OrAcceptance(u, alone.CAT);
      reg.UnRegister(&alone);
    }
    AndAcceptance(expected, u);
    unions.push_back(u);
  }
  chain.Apply();
  // The chain's result and each union's must equal the ones built by hand.
  EXPECT_EQ(chain.CAT, expected);
  EXPECT_EQ(chain.MaskedCells, expected);
  for (size_t i = 0; i < unions.size(); ++i) EXPECT_EQ(chain.Chain[i]->CAT, unions[i]) << i;
  // More than 1000 events in and more than 1000 out, so an all-in or all-out result cannot pass.
  const auto inside = std::count(expected.begin(), expected.end(), 255);
  EXPECT_GT(inside, 1000);
  EXPECT_LT(inside, n - 1000);

  // The second polygon of the first union, kept from the serial apply for comparison with the
  // pooled one.
  const TAcceptance serialChild = chain.Chain[0]->Gates[1]->MaskedCells;
  TMultiThread pool(2);
  // The same chain through a two-thread pool must give the same verdicts at every level; the pool
  // is detached right after.
  reg.Pool = &pool;
  chain.Apply();
  reg.Pool = nullptr;
  EXPECT_EQ(chain.CAT, expected);
  for (size_t i = 0; i < unions.size(); ++i) EXPECT_EQ(chain.Chain[i]->MaskedCells, unions[i]) << i;
  EXPECT_EQ(chain.Chain[0]->Gates[1]->MaskedCells, serialChild);
}

TEST(GateChain, RegistrarAndScalesReachTheContourGatesTwoLevelsDown) {
  TGateRegistrar<> reg(nullptr);
  TGateChain chain;
  auto m = std::make_unique<TMultiContourGate>();
  m->Add(std::make_unique<TContourgate>(0, 1));
  chain.Add(std::move(m));
  // Registering the chain reaches the contour gate inside its union.
  reg.DoRegister(&chain);
  EXPECT_EQ(chain.Chain[0]->Gates[0]->GetRegistrar(), &reg);
  auto& cg = *chain.Chain[0]->Gates[0];
  cg.xv = {1, 2, 2};
  cg.yv = {1, 1, 2};
  cg.SetCount(3);
  // The chain passes scales down: display 2 on the log scale is 100 in linear units, and the
  // linear scale then shows it as 100.
  chain.Backscale({LogScale(), LogScale()});
  EXPECT_TRUE(cg.Backscaled);
  EXPECT_TRUE(Near(cg.Linxv[1], 100, 1e-5));
  chain.Rescale({LinScale(), LinScale()});
  EXPECT_TRUE(Near(cg.xv[1], 100, 1e-5));
}

}  // namespace
}  // namespace quorix
