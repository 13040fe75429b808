#include <gtest/gtest.h>

#include <cmath>

#include "chart_test_util.h"
#include "infra/error_list.h"

namespace quorix {
namespace {

using test::Near;

struct Tools : ::testing::Test {
  void SetUp() override {
    test::SetUpChart(c);
    test::AddLine(c, {0, 10}, {0, 10});
    c.Draw();
  }
  float X(double v) const { return static_cast<float>(c.XValueToScreenF(v)); }
  float Y(double v) const { return static_cast<float>(c.YValueToScreenF(v)); }
  TVPChart c;
};

TEST_F(Tools, CursorLineIsHitFromFivePixelsLeftToFivePixelsRight) {
  auto* t = c.NewTool<TVPHorCursorTool>();
  t->XValue = 5;
  const float sx = static_cast<float>(c.XValueToScreen(5)), y = Y(5);
  for (int d = -7; d <= 7; ++d) EXPECT_EQ(t->MouseIn(sx + d, y), std::abs(d) <= 5) << d;
  EXPECT_FALSE(t->MouseIn(sx, static_cast<float>(c.PanelTop() + c.PanelHeight() + 1)));
}

TEST_F(Tools, DraggedCursorLineFollowsThePointerAndReportsOnce) {
  auto* t = c.NewTool<TVPHorCursorTool>();
  t->XValue = 5;
  int changes = 0, endMoves = 0;
  c.OnCursorToolChange = [&](TVPHorCursorTool* tool) { changes += tool == t; };
  t->OnEndMoveEx = [&](TVPHorCursorTool*) { ++endMoves; };
  const float sx = static_cast<float>(c.XValueToScreen(5));
  test::Drag(c, sx, Y(5), sx + 30, Y(5));
  EXPECT_EQ(c.XValueToScreen(t->XValue), sx + 30);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(endMoves, 1);
  EXPECT_EQ(c.Capture(), nullptr);
  EXPECT_EQ(c.vpEvents, 0u);
  EXPECT_EQ(c.GetHorCursorPositions(), std::vector<float>{t->XValue});
}

TEST_F(Tools, CursorLineIsDrawnWithItsFlags) {
  auto* t = c.NewTool<TVPHorCursorTool>();
  t->XValue = 5;
  t->SetColor(0xFF000080);
  t->LeftColor = 0xFF00FF00;
  c.Draw();
  const int x = c.XValueToScreen(5), top = c.PanelTop();
  EXPECT_EQ(test::PixelAt(c, x, c.PanelTop() + 100), 0xFF000080u);
  EXPECT_EQ(test::PixelAt(c, x - 3, top + 5), 0xFF00FF00u);
  EXPECT_EQ(test::PixelAt(c, x + 3, top + 5), 0xFFFF0000u);
  EXPECT_NE(test::PixelAt(c, x - 3, top + 20), 0xFF00FF00u);
}

// A band 20 pixels wide starting 100 pixels into the panel.
struct Band : Tools {
  void SetUp() override {
    Tools::SetUp();
    b = c.NewTool<TVPBandTool>();
    l = static_cast<float>(c.PanelLeft() + 100);
    b->XLeft = c.XScreenToValue(l);
    b->XRight = c.XScreenToValue(l + 20);
    c.OnBandToolChange = [&](TVPBandTool* t) {
      ++changes;
      ordered = t->XLeft <= t->XRight;
    };
    c.OnBandToolClick = [&](TVPBandTool*) { ++clicks; };
  }
  float Below() const { return static_cast<float>(c.PanelTop() + 60); }
  TVPBandTool* b = nullptr;
  float l = 0;
  int changes = 0, clicks = 0;
  bool ordered = false;
};

TEST_F(Band, PressNearABorderResizesThatBorder) {
  const float right = b->XRight;
  test::Drag(c, l + 3, Below(), l + 13, Below());
  EXPECT_EQ(c.XValueToScreen(b->XLeft), l + 10);
  EXPECT_EQ(b->XRight, right);
  EXPECT_EQ(changes, 1);
  const float left = b->XLeft;
  test::Drag(c, l + 20 + 4, Below(), l + 40, Below());
  EXPECT_EQ(b->XLeft, left);
  EXPECT_EQ(c.XValueToScreen(b->XRight), l + 36);
}

TEST_F(Band, PressInsideBelowTheStripMovesTheWholeBand) {
  EXPECT_TRUE(b->MouseIn(l + 8, Below()));
  EXPECT_EQ(b->CursorInd, 1);
  test::Drag(c, l + 8, Below(), l - 22, Below() + 30);
  EXPECT_EQ(c.XValueToScreen(b->XLeft), l - 30);
  EXPECT_EQ(c.XValueToScreen(b->XRight), l - 10);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(clicks, 0);
}

TEST_F(Band, RightClickInTheTopStripIsAClickNotAChange) {
  const float strip = static_cast<float>(c.PanelTop() + 5);
  EXPECT_TRUE(b->MouseIn(l + 10, strip));
  EXPECT_EQ(b->CursorInd, 3);
  test::Click(c, l + 10, strip, mbRight);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(changes, 0);
  test::Click(c, l + 10, strip, mbLeft);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(Band, LeftBorderDraggedPastTheRightIsReportedExchanged) {
  test::Drag(c, l, Below(), l + 60, Below());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(c.XValueToScreen(b->XLeft), l + 20);
  EXPECT_EQ(c.XValueToScreen(b->XRight), l + 60);
  const auto pos = c.GetBandPositions();
  ASSERT_EQ(pos.size(), 2u);
  EXPECT_LE(pos[0], pos[1]);
}

TEST_F(Band, StripAndBordersAreDrawnWithTheCaptionBox) {
  b->SetColor(0xFF0000C0);
  b->SetTopColor(0xFF80FF80);
  c.Draw();
  const int top = c.PanelTop();
  EXPECT_EQ(test::PixelAt(c, static_cast<int>(l), top + 50), 0xFF0000C0u);
  EXPECT_EQ(test::PixelAt(c, static_cast<int>(l) + 20, top + 50), 0xFF0000C0u);
  EXPECT_EQ(test::PixelAt(c, static_cast<int>(l) + 10, top + 5), 0xFF80FF80u);
  EXPECT_EQ(test::PixelAt(c, static_cast<int>(l) + 10, top + 12), 0xFFFFFFFFu);
  b->Caption = "G1";
  c.Draw();
  // The caption box takes the background colour over the strip.
  EXPECT_EQ(test::PixelAt(c, static_cast<int>(l) + 10, top + 5), 0xFFFFFFFFu);
}

// A polygon drawn by the user: created as the gate page does it, then clicked corner by corner.
struct Drawing : Tools {
  void SetUp() override {
    Tools::SetUp();
    c.OnSelectToolCreate = [&](TVPSelectTool* t) { created.push_back(t); };
    t = TVPSelectTool::CreateNew(&c);
    t->AddVertex(X(2), Y(2));
  }
  void ClickAt(double vx, double vy, TMouseButton b = mbLeft) {
    c.MouseMove(0, X(vx), Y(vy));
    test::Click(c, X(vx), Y(vy), b);
  }
  TVPSelectTool* t = nullptr;
  std::vector<TVPSelectTool*> created;
};

TEST_F(Drawing, ThreeClicksAndTouchingTheFirstCornerCloseATriangle) {
  ClickAt(2, 2);
  ClickAt(8, 2);
  ClickAt(5, 8);
  EXPECT_EQ(t->Count(), 4);
  EXPECT_TRUE(c.ToolCreation);
  ClickAt(2, 2);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0], t);
  EXPECT_EQ(t->Count(), 3);
  EXPECT_FALSE(t->Sticky);
  EXPECT_FALSE(c.ToolCreation);
  EXPECT_EQ(c.Capture(), nullptr);
  EXPECT_TRUE(Near(t->vertices[2]->x, 5, 0, 0.05));
  EXPECT_FALSE(c.GetXAutoScale());
}

TEST_F(Drawing, TouchingTheFirstCornerWithTwoFixedCornersDoesNotClose) {
  ClickAt(2, 2);
  ClickAt(8, 2);
  ClickAt(2, 2);
  EXPECT_TRUE(created.empty());
  EXPECT_TRUE(t->Sticky);
  EXPECT_EQ(c.Capture(), t);
}

TEST_F(Drawing, RightReleaseClosesAtThePointer) {
  ClickAt(2, 2);
  ClickAt(8, 2);
  ClickAt(8, 8);
  ClickAt(3, 7, mbRight);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(t->Count(), 4);
  EXPECT_TRUE(Near(t->vertices[3]->x, 3, 0, 0.05));
  EXPECT_TRUE(Near(t->vertices[3]->y, 7, 0, 0.05));
}

TEST_F(Drawing, ANewPolygonRemovesTheUnfinishedOne) {
  ClickAt(2, 2);
  auto* second = TVPSelectTool::CreateNew(&c);
  EXPECT_EQ(c.Tools.size(), 1u);
  EXPECT_EQ(c.Tools[0], second);
}

// A finished square polygon 2 .. 6 on both axes.
struct Polygon : Tools {
  void SetUp() override {
    Tools::SetUp();
    c.SetXAutoScale(false);
    c.SetYAutoScale(false);
    p = c.AddContour({2, 6, 6, 2}, {2, 2, 6, 6}, nullptr, 0xFFFF0000);
    c.OnSelectToolChange = [&](TVPSelectTool*) { ++changes; };
    c.OnSelectToolClick = [&](TVPSelectTool*, TShiftState, float, float) { ++clicks; };
  }
  TVPSelectTool* p = nullptr;
  int changes = 0, clicks = 0;
};

TEST_F(Polygon, PressAndReleaseOnOnePointIsAClickAndChangesNothing) {
  const auto before = p->AsPolygon();
  c.MouseMove(0, X(4), Y(4));
  test::Click(c, X(4), Y(4));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(p->AsPolygon(), before);
}

TEST_F(Polygon, DraggingAVertexOrTheWholePolygonIsAChange) {
  c.MouseMove(0, X(6), Y(6));
  test::Drag(c, X(6), Y(6), X(6) + 20, Y(6) - 10);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(Near(p->vertices[2]->CalcXPos(), X(6) + 20, 0, 1e-4));
  EXPECT_TRUE(Near(p->vertices[1]->x, 6, 1e-9));
  const double x0 = p->vertices[0]->CalcXPos();
  c.MouseMove(0, X(3), Y(3));
  test::Drag(c, X(3), Y(3), X(3) + 25, Y(3));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(Near(p->vertices[0]->CalcXPos(), x0 + 25, 0, 1e-4));
}

TEST_F(Polygon, RotatingToTwiceTheDistanceDoublesEveryVertexDistance) {
  const double cx = X(4), cy = Y(4);
  std::vector<double> before;
  for (const auto& v : p->vertices) before.push_back(std::hypot(v->CalcXPos() - cx, v->CalcYPos() - cy));
  c.MouseMove(0, X(5), Y(4));
  test::Drag(c, X(5), Y(4), static_cast<float>(cx + 2 * (X(5) - cx)), Y(4), mbRight);
  for (size_t i = 0; i < before.size(); ++i) {
    const auto& v = p->vertices[i];
    EXPECT_TRUE(Near(std::hypot(v->CalcXPos() - cx, v->CalcYPos() - cy), 2 * before[i], 0, 1.5)) << i;
  }
  EXPECT_EQ(changes, 1);
}

TEST_F(Polygon, QuarterTurnRotatesTheVertices) {
  const double cx = X(4), cy = Y(4);
  const double r = X(5) - cx;
  c.MouseMove(0, X(5), Y(4));
  c.MouseDown(mbRight, ssRight, X(5), Y(4));
  c.MouseMove(ssRight, static_cast<float>(cx), static_cast<float>(cy - r));
  c.MouseUp(mbRight, 0, static_cast<float>(cx), static_cast<float>(cy - r));
  // The pointer turned from right of the centre to above it: on screen (dx, dy) -> (dy, -dx).
  const double dx = p->vertices[1]->CalcXPos() - cx, dy = p->vertices[1]->CalcYPos() - cy;
  EXPECT_TRUE(Near(dx, Y(2) - cy, 0, 1.5));
  EXPECT_TRUE(Near(dy, -(X(6) - cx), 0, 1.5));
}

TEST_F(Polygon, HitTestsAndEvenOddInside) {
  EXPECT_TRUE(p->IsValueIn(4, 4));
  EXPECT_TRUE(p->IsValueIn(2, 2));  // a vertex itself
  EXPECT_FALSE(p->IsValueIn(7, 4));
  EXPECT_TRUE(p->MouseIn(X(4), Y(4)));
  const double x6 = c.XValueToScreenF(6), y6 = c.YValueToScreenF(6);
  EXPECT_EQ(p->VertexUnderMouse(x6 + 4, y6 - 4), 2);
  EXPECT_EQ(p->VertexUnderMouse(x6 + 5, y6), -1);  // the square is half-open
  EXPECT_EQ(p->VertexUnderMouse(x6 - 5, y6), 2);
}

TEST_F(Polygon, HoverMakesTheNewestHitToolActive) {
  auto* line = c.NewTool<TVPHorCursorTool>();
  line->XValue = 4;
  c.MouseMove(0, X(3), Y(4));
  EXPECT_TRUE(p->GetActive());
  EXPECT_EQ(c.ActiveSelectTool(), p);
  c.MouseMove(0, X(4), Y(4));
  EXPECT_TRUE(line->GetActive());
  EXPECT_FALSE(p->GetActive());
  EXPECT_EQ(c.ActiveSelectTool(), nullptr);
  c.MouseMove(0, X(3), Y(4));
  EXPECT_FALSE(line->GetActive());
  EXPECT_TRUE(p->GetActive());
  c.MouseMove(0, X(9), Y(9));
  EXPECT_TRUE(c.MouseControls.empty());
  EXPECT_EQ(c.Cursor(), crDefault);
}

TEST_F(Polygon, HandlerThatDeletesTheToolOnReleaseIsSafe) {
  c.OnSelectToolChange = [&](TVPSelectTool* t) { c.DeleteTool(t); };
  c.OnSelectToolClick = [&](TVPSelectTool*, TShiftState, float, float) {
    FAIL() << "raised for a deleted tool";
  };
  c.MouseMove(0, X(6), Y(6));
  test::Drag(c, X(6), Y(6), X(6) + 20, Y(6));
  EXPECT_TRUE(c.Tools.empty());
  EXPECT_TRUE(c.MouseControls.empty());
}

TEST_F(Polygon, ClearingTheToolListLeavesNoToolUnderThePointer) {
  // An owner refilling the chart clears the list while a tool is under the pointer, or from a
  // handler of the tool's own release.
  c.MouseMove(0, X(3), Y(4));
  ASSERT_EQ(c.ActiveSelectTool(), p);
  c.Tools.Clear();
  EXPECT_TRUE(c.MouseControls.empty());
  EXPECT_EQ(c.ActiveSelectTool(), nullptr);
  c.MouseMove(0, X(3) + 1, Y(4));
  c.MouseDown(mbLeft, ssLeft, X(3) + 1, Y(4));
  c.MouseUp(mbLeft, 0, X(3) + 1, Y(4));

  p = c.AddContour({2, 6, 6, 2}, {2, 2, 6, 6}, nullptr, 0xFFFF0000);
  int clears = 0;
  c.OnSelectToolChange = [&](TVPSelectTool*) {
    c.Tools.Clear();
    ++clears;
  };
  c.MouseMove(0, X(4), Y(3));
  test::Drag(c, X(4), Y(3), X(4) + 20, Y(3));
  EXPECT_EQ(clears, 1);
  EXPECT_TRUE(c.Tools.empty());
  EXPECT_TRUE(c.MouseControls.empty());
  c.MouseMove(0, X(4), Y(3));
}

TEST_F(Polygon, CaptionBoxIsPlacedOverTheTopAndCanBeMoved) {
  p->Caption = "Cells";
  c.Draw();
  const TRectF r = p->CaptionRect;
  EXPECT_GT(r.Width(), 8);
  EXPECT_TRUE(Near((r.left + r.right) / 2, c.XValueToScreenF(4), 0, 1));
  const auto before = p->AsPolygon();
  c.MouseMove(0, static_cast<float>(r.left + 2), static_cast<float>(r.top + 2));
  test::Drag(c, static_cast<float>(r.left + 2), static_cast<float>(r.top + 2),
             static_cast<float>(r.left + 32), static_cast<float>(r.top + 12));
  EXPECT_EQ(p->CaptionShift.x, 30);
  EXPECT_EQ(p->AsPolygon(), before);
  c.Draw();
  EXPECT_TRUE(Near(p->CaptionRect.left, r.left + 30, 0, 1e-9));
}

TEST(PolygonOnLogAxis, MovedVertexStaysUnderThePointer) {
  TVPChart c;
  test::SetUpChart(c);
  test::AddLine(c, {0, 3}, {0, 3});
  c.XAxes->SetLog(true);
  c.YAxes->SetLog(true);
  c.Draw();
  c.SetXAutoScale(false);
  c.SetYAutoScale(false);
  auto* p = c.AddContour({std::log10(5.0), std::log10(500.0), std::log10(50.0)}, {0.5, 0.5, 2.5}, nullptr,
                         0xFF000000);
  const double x = p->vertices[2]->CalcXPos(), y = p->vertices[2]->CalcYPos();
  c.MouseMove(0, static_cast<float>(x), static_cast<float>(y));
  test::Drag(c, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 37),
             static_cast<float>(y + 11));
  EXPECT_TRUE(Near(p->vertices[2]->CalcXPos(), x + 37, 0, 1e-6));
  EXPECT_TRUE(Near(p->vertices[2]->CalcYPos(), y + 11, 0, 1e-6));
  EXPECT_TRUE(Near(p->vertices[0]->x, std::log10(5.0), 1e-12));
}

TEST(PolygonLinks, LinkedVerticesFollowAlongTheirLockedAxes) {
  TVPChart c;
  test::SetUpChart(c);
  test::AddLine(c, {0, 10}, {0, 10});
  c.Draw();
  auto* a = c.AddContour({1, 2, 3}, {1, 2, 1}, nullptr, 0xFF000000);
  auto* b = c.AddContour({5, 6, 7}, {5, 6, 5}, nullptr, 0xFF000000);
  TVPVertex* va = a->vertices[0].get();
  TVPVertex* vb = b->vertices[0].get();
  va->Link(vb, {true, false}, {true, true});
  const double bx = vb->CalcXPos(), by = vb->CalcYPos();
  a->MoveVertexby(0, 10, 10);
  EXPECT_TRUE(Near(vb->CalcXPos(), bx + 10, 0, 1e-6));
  EXPECT_TRUE(Near(vb->CalcYPos(), by, 0, 1e-6));
  const double ax = va->CalcXPos(), ay = va->CalcYPos();
  b->MoveVertexby(0, -4, 6);
  EXPECT_TRUE(Near(va->CalcXPos(), ax - 4, 0, 1e-6));
  EXPECT_TRUE(Near(va->CalcYPos(), ay + 6, 0, 1e-6));
  c.DeleteTool(b);  // the freed vertex leaves its sibling's map
  EXPECT_TRUE(va->Siblings.empty());
  a->Link(a, {true, true}, {true, true});  // a polygon never links to itself
  EXPECT_TRUE(a->Siblings.empty());
}

TEST(PolygonLinks, MutuallyLinkedPolygonsMoveOnce) {
  TVPChart c;
  test::SetUpChart(c);
  test::AddLine(c, {0, 10}, {0, 10});
  c.Draw();
  auto* a = c.AddContour({1, 2, 3}, {1, 2, 1}, nullptr, 0xFF000000);
  auto* b = c.AddContour({5, 6, 7}, {5, 6, 5}, nullptr, 0xFF000000);
  a->Link(b, {}, {});
  const double bx = b->vertices[0]->CalcXPos();
  a->MoveBy(12, 0);
  EXPECT_TRUE(Near(b->vertices[0]->CalcXPos(), bx + 12, 0, 1e-6));
}

TEST(PolygonEdgeCases, OneVertexOrNoneNeverFails) {
  TVPChart c;
  test::SetUpChart(c);
  test::AddLine(c, {0, 10}, {0, 10});
  c.Draw();
  auto* empty = c.NewTool<TVPSelectTool>();
  EXPECT_FALSE(empty->IsValueIn(1, 1));
  EXPECT_FALSE(empty->MouseIn(100, 100));
  EXPECT_EQ(empty->MinXVal(), 0);
  auto* one = c.AddContour({4}, {4}, nullptr, 0xFF000000);
  one->Caption = "lonely";
  EXPECT_TRUE(one->IsValueIn(4, 4));
  EXPECT_FALSE(one->IsValueIn(4.5, 4));
  EXPECT_TRUE(Near(one->Center().x, c.XValueToBitmapF(4), 1e-12));
  EXPECT_NO_THROW(c.Draw());
  EXPECT_NO_THROW(
      test::Drag(c, c.XValueToScreen(4), c.YValueToScreen(4), c.XValueToScreen(6), c.YValueToScreen(6)));
  EXPECT_NO_THROW(test::Drag(c, c.XValueToScreen(4), c.YValueToScreen(4), c.XValueToScreen(6),
                             c.YValueToScreen(6), mbRight));
}

TEST(PolygonEdgeCases, VertexWithoutOwnerShowsEob) {
  TakeShownMessages();
  TVPVertex v(nullptr);
  EXPECT_FALSE(v.MouseIn(0, 0));
  const auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "EOB");
}

}  // namespace
}  // namespace quorix
