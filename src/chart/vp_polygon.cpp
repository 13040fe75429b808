/*
 * Keeps polygon corners in axis units and converts them to pixels through the owning tool's chart,
 * so the shapes follow zoom and scroll. Moves of single vertices spread to linked sibling
 * vertices, and a move id tells a vertex reached again which axes it has already moved on;
 * whole-polygon moves spread to linked polygons, with a flag that stops re-entry. The editable
 * polygon runs a mouse state machine across MouseDown, MouseMove and MouseUp. While Sticky, clicks
 * add corners and the last corner follows the pointer. Afterwards a left drag moves a corner, the
 * caption or the whole outline, and a right drag rotates and scales about the corner centroid that
 * StartRotation records.
 */
#include "chart/vp_polygon.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "chart/vp_chart.h"
#include "infra/error_list.h"

namespace quorix {

namespace {

// Shared by every vertex; NextVertexMoveId advances it with compare-exchange, so concurrent
// callers each get a different id.
std::atomic<int32_t> gMoveCounter{0};
// Re-entered vertices take fresh ids, so a cycle of links could recurse without end; Propagate
// stops 64 hops from the first move.
constexpr int kMaxPropagation = 64;  // a bound for cycles of linked vertices

// Inverts the RGB bytes and forces full alpha, e.g. 0x80FF0000 gives 0xFF00FFFF; it is used as a
// contrasting pen.
TColor32 Complement(TColor32 c) { return (~c & 0x00FFFFFFu) | 0xFF000000u; }

// Maps atan2's range into [0, 2π), e.g. (0, -1) gives 3π/2 instead of -π/2.
double Angle(double dx, double dy) {
  double a = std::atan2(dy, dx);
  if (a < 0) a += 2 * M_PI;
  return a;
}

}  // namespace

// Ids run from 1 to 2147483646 and then restart at 1, so there is no signed overflow, and 0, the
// initial LastID of a vertex, is never handed out.
int32_t NextVertexMoveId() {
  int32_t cur = gMoveCounter.load();
  int32_t next;
  do {
    next = cur >= 2147483646 ? 1 : cur + 1;
  } while (!gMoveCounter.compare_exchange_weak(cur, next));
  return next;
}

// ---------------------------------------------------------------- vertex

TVPVertex::TVPVertex(TVPClusterTool* owner) : Owner(owner) {}

// Removes itself from each sibling's map, so no sibling is left holding a pointer to this vertex.
TVPVertex::~TVPVertex() {
  for (auto& [v, lock] : Siblings) v->Siblings.erase(this);
}

double TVPVertex::CalcXPos() const { return Owner ? Owner->Chart()->XValueToScreenF(x) : 0; }
double TVPVertex::CalcYPos() const { return Owner ? Owner->Chart()->YValueToScreenF(y) : 0; }

// Size / 2 is integer division, so Size 11 gives a half side of 5 and a hit square 10 pixels wide.
bool TVPVertex::MouseIn(double px, double py) const {
  if (!Owner) {
    ShowMessage("EOB");
    return false;
  }
  const double s = Size / 2;
  const double sx = CalcXPos(), sy = CalcYPos();
  return px >= sx - s && px < sx + s && py >= sy - s && py < sy + s;
}

void TVPVertex::Paint(TCanvas& canvas) const {
  if (!Owner) return;
  const TVPChart& c = *Owner->Chart();
  // Rounds to a whole bitmap pixel and adds 0.5 to centre the square on it; positions the chart
  // maps to no finite pixel are not drawn.
  const double cx = std::round(c.XValueToBitmapF(x)) + 0.5, cy = std::round(c.YValueToBitmapF(y)) + 0.5;
  if (!std::isfinite(cx) || !std::isfinite(cy)) return;
  const double h = Size / 2.0;
  canvas.FillRect({cx - h, cy - h, cx + h, cy + h}, Color);
}

// Goes through screen pixels and back, so a pixel delta is right on any axis mapping; a zero delta
// leaves that axis value untouched, with no round-trip rounding.
void TVPVertex::Shift(double dx, double dy) {
  if (!Owner) return;
  const TVPChart& c = *Owner->Chart();
  if (dx != 0) x = c.XScreenToValueF(c.XValueToScreenF(x) + dx);
  if (dy != 0) y = c.YScreenToValueF(c.YValueToScreenF(y) + dy);
}

void TVPVertex::MoveTo(double px, double py) {
  if (!Owner) return;
  const TVPChart& c = *Owner->Chart();
  x = c.XScreenToValueF(px);
  y = c.YScreenToValueF(py);
}

void TVPVertex::Propagate(int32_t id, double dx, double dy, int depth) {
  if (depth >= kMaxPropagation) return;
  // Copy: a sibling's move never changes this map, but be safe against re-entrant unlinking.
  const auto sibs = Siblings;
  // Only the locked axes pass on: a link with XLock alone receives dx with dy zeroed.
  for (const auto& [v, lock] : sibs) v->MoveByDepth(id, lock.XLock ? dx : 0, lock.YLock ? dy : 0, depth + 1);
}

// With first false the vertex only shifts. A user move takes a fresh id, records which axes moved
// and starts propagation at depth 0.
void TVPVertex::MoveBy(double dx, double dy, bool first) {
  Shift(dx, dy);
  if (!first) return;
  LastID = NextVertexMoveId();
  xmoved = dx != 0;
  ymoved = dy != 0;
  Propagate(LastID, dx, dy, 0);
}

void TVPVertex::MoveBy(int32_t id, double dx, double dy) { MoveByDepth(id, dx, dy, 0); }

// Receives a propagated move.
void TVPVertex::MoveByDepth(int32_t id, double dx, double dy, int depth) {
  // Example: a vertex that moved on x only, reached again with (3, 4), shifts by (0, 4) and passes
  // that on under a new id, so siblings already holding the old id take it as a new move.
  if (LastID == id) {
    // Already part of this move: only along an axis it has not moved on yet.
    const double mx = xmoved ? 0 : dx, my = ymoved ? 0 : dy;
    if (mx == 0 && my == 0) return;
    Shift(mx, my);
    xmoved = xmoved || mx != 0;
    ymoved = ymoved || my != 0;
    LastID = NextVertexMoveId();
    Propagate(LastID, mx, my, depth);
    return;
  }
  // The id is recorded even for a zero move, so later arrivals of this move take the branch above.
  LastID = id;
  xmoved = ymoved = false;
  if (dx == 0 && dy == 0) return;
  Shift(dx, dy);
  xmoved = dx != 0;
  ymoved = dy != 0;
  Propagate(id, dx, dy, depth);
}

// A later Link overwrites both entries. Moves of this vertex reach v along master's locked axes,
// and moves of v reach this vertex along slave's.
void TVPVertex::Link(TVPVertex* v, TSibling master, TSibling slave) {
  if (!v || v == this) return;
  Siblings[v] = master;
  v->Siblings[this] = slave;
}

void TVPVertex::UnLink(TVPVertex* v) {
  if (!v) return;
  Siblings.erase(v);
  v->Siblings.erase(this);
}

// ---------------------------------------------------------------- polygon

TVPClusterTool::TVPClusterTool(TVPChart* chart) : TVPTool(chart) { HasX = HasY = true; }

// The same cleanup as the vertex destructor, for linked polygons.
TVPClusterTool::~TVPClusterTool() {
  for (auto& [t, lock] : Siblings) t->Siblings.erase(this);
}

void TVPClusterTool::SetShape(TVPShapeType s) {
  fShape = s;
  for (auto& v : vertices) v->Shape = s;
}

void TVPClusterTool::SetVertexSize(int32_t s) {
  TVPTool::SetVertexSize(s);
  for (auto& v : vertices) v->Size = s;
}

TVPVertex* TVPClusterTool::AddVertex(float x, float y) { return AddVertex(x, y, FColor); }

// MoveTo turns the control pixels into axis values, so this needs a chart with a panel. While
// UnderConstruction the repaint waits for the caller's single one. The vertex stays owned by
// vertices.
TVPVertex* TVPClusterTool::AddVertex(float x, float y, TColor32 color) {
  auto v = std::make_unique<TVPVertex>(this);
  v->Color = color;
  v->Shape = fShape;
  v->Size = fVertexSize;
  v->MoveTo(x, y);
  vertices.push_back(std::move(v));
  if (!UnderConstruction) fChart->PaintTools();
  return vertices.back().get();
}

// Axis values are stored as given (a round trip through pixels would lose them while the chart
// has no panel yet).
void TVPClusterTool::AddVertices(const std::vector<double>& x, const std::vector<double>& y,
                                 const std::vector<TColor32>& colors) {
  // Extra x or y entries are ignored; missing colours fall back to FColor.
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    auto v = std::make_unique<TVPVertex>(this);
    v->Color = i < colors.size() ? colors[i] : FColor;
    v->Shape = fShape;
    v->Size = fVertexSize;
    v->x = x[i];
    v->y = y[i];
    vertices.push_back(std::move(v));
  }
  fChart->PaintTools();
}

void TVPClusterTool::AddVertices(const std::vector<double>& x, const std::vector<double>& y) {
  AddVertices(x, y, {});
}

void TVPClusterTool::AddVertices(const std::vector<float>& x, const std::vector<float>& y) {
  AddVertices(std::vector<double>(x.begin(), x.end()), std::vector<double>(y.begin(), y.end()), {});
}

void TVPClusterTool::AddVertices(const std::vector<TPointF>& pixels) {
  UnderConstruction = true;
  for (const auto& p : pixels) AddVertex(static_cast<float>(p.x), static_cast<float>(p.y));
  UnderConstruction = false;
  fChart->PaintTools();
}

std::vector<TPointS> TVPClusterTool::AsPolygon() const {
  std::vector<TPointS> out;
  for (const auto& v : vertices) out.push_back(v->Point());
  return out;
}

// Averages the axis values and converts them afterwards; with no vertices it gives the bitmap
// position of value (0, 0).
TPointF TVPClusterTool::Center() const {
  double sx = 0, sy = 0;
  for (const auto& v : vertices) sx += v->x, sy += v->y;
  if (vertices.size() >= 2) sx /= vertices.size(), sy /= vertices.size();
  return {fChart->XValueToBitmapF(sx), fChart->YValueToBitmapF(sy)};
}

// Uses the widened extent; with no vertices every extreme is 0.
TPointF TVPClusterTool::TopCenter() const {
  return {fChart->XValueToBitmapF((static_cast<double>(MinXVal()) + MaxXVal()) / 2),
          fChart->YValueToBitmapF(MaxYVal())};
}

void TVPClusterTool::Link(TVPClusterTool* other, TSibling master, TSibling slave) {
  if (!other || other == this) return;
  Siblings[other] = master;
  other->Siblings[this] = slave;
}

void TVPClusterTool::UnLink(TVPClusterTool* other) {
  if (!other) return;
  Siblings.erase(other);
  other->Siblings.erase(this);
}

// Even-odd ray casting in axis units toward larger x. The half-open y test counts a corner shared
// by two edges once and skips horizontal edges, which would divide by zero. Example: square
// (0,0),(2,0),(2,2),(0,2), point (1,1): only the edge at ex = 2 toggles, so the point is inside. A
// point equal to a corner counts as inside.
bool TVPClusterTool::IsValueIn(double x, double y) const {
  if (vertices.empty()) return false;
  bool in = false;
  for (size_t i = 0, j = vertices.size() - 1; i < vertices.size(); j = i++) {
    const TVPVertex& a = *vertices[i];
    const TVPVertex& b = *vertices[j];
    if (a.x == x && a.y == y) return true;
    if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y)) {
      const double ex = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x < ex) in = !in;
    }
  }
  return in;
}

bool TVPClusterTool::IsXYIn(float x, float y) const {
  return IsValueIn(fChart->XScreenToValueF(x), fChart->YScreenToValueF(y));
}

namespace {

// Reads front(), so callers must pass a non-empty vector; each Min/Max below returns 0 first when
// there are no vertices.
template <class F>
double Extreme(const std::vector<std::unique_ptr<TVPVertex>>& vs, F get, bool max) {
  double r = get(*vs.front());
  for (const auto& v : vs) r = max ? std::max(r, get(*v)) : std::min(r, get(*v));
  return r;
}

}  // namespace

// The vertex extent widened by the vertex size in pixels (the raw extent while there is no panel).
float TVPClusterTool::MinXVal() const {
  if (vertices.empty()) return 0;
  const double v = Extreme(
      vertices, [](const TVPVertex& a) { return a.x; }, false);
  // Widens by the vertex size in pixels once the panel is at least 2 pixels wide.
  return static_cast<float>(fChart->PanelWidth() < 2 ? v : fChart->XAddPointSize(v, -fVertexSize));
}

float TVPClusterTool::MaxXVal() const {
  if (vertices.empty()) return 0;
  const double v = Extreme(
      vertices, [](const TVPVertex& a) { return a.x; }, true);
  return static_cast<float>(fChart->PanelWidth() < 2 ? v : fChart->XAddPointSize(v, fVertexSize));
}

float TVPClusterTool::MinYVal() const {
  if (vertices.empty()) return 0;
  const double v = Extreme(
      vertices, [](const TVPVertex& a) { return a.y; }, false);
  return static_cast<float>(fChart->PanelHeight() < 2 ? v : fChart->YAddPointSize(v, -fVertexSize));
}

float TVPClusterTool::MaxYVal() const {
  if (vertices.empty()) return 0;
  const double v = Extreme(
      vertices, [](const TVPVertex& a) { return a.y; }, true);
  return static_cast<float>(fChart->PanelHeight() < 2 ? v : fChart->YAddPointSize(v, fVertexSize));
}

void TVPClusterTool::Paint(TCanvas& canvas) {
  for (const auto& v : vertices) v->Paint(canvas);
}

void TVPClusterTool::MoveBy(float dx, float dy) { MoveByPixels(dx, dy); }

// If A moves B and B links back to A, A returns at once, so each polygon shifts once. Vertex links
// are not followed here, since Shift does not propagate.
void TVPClusterTool::MoveByPixels(double dx, double dy) {
  if (movingLinked_) return;  // linked polygons that link back are moved once
  movingLinked_ = true;
  for (auto& v : vertices) {
    v->Shift(dx, dy);
    v->xmoved = v->ymoved = true;
  }
  for (auto& [t, lock] : Siblings) t->MoveByPixels(dx, dy);
  movingLinked_ = false;
}

// ---------------------------------------------------------------- editable polygon

TVPSelectTool::TVPSelectTool(TVPChart* chart) : TVPClusterTool(chart) {}

// Walking backwards keeps the lower indices valid if DeleteTool removes the tool from Tools.
TVPSelectTool* TVPSelectTool::CreateNew(TVPChart* chart) {
  for (size_t i = chart->Tools.size(); i-- > 0;)
    if (chart->Tools[i]->Sticky) chart->DeleteTool(chart->Tools[i]);
  chart->ToolCreation = true;
  auto* t = chart->NewTool<TVPSelectTool>();
  t->Sticky = true;
  t->CaptureMouse();
  return t;
}

void TVPSelectTool::SetColor(TColor32 c) {
  TVPClusterTool::SetColor(c);
  for (auto& v : vertices) v->Color = c;
}

void TVPSelectTool::SetActive(bool on) {
  const bool changed = on != fActive;
  TVPClusterTool::SetActive(on);
  if (changed) fChart->PaintTools();
}

void TVPSelectTool::MoveVertexTo(int32_t index, double x, double y) {
  if (index < 0 || index >= Count()) return;
  vertices[static_cast<size_t>(index)]->MoveTo(x, y);
}

// first is true, so linked vertices follow this corner.
void TVPSelectTool::MoveVertexby(int32_t index, double dx, double dy) {
  if (index < 0 || index >= Count()) return;
  vertices[static_cast<size_t>(index)]->MoveBy(dx, dy, true);
}

// Where squares overlap, the lowest index wins.
int32_t TVPSelectTool::VertexUnderMouse(double x, double y) const {
  for (size_t i = 0; i < vertices.size(); ++i)
    if (vertices[i]->MouseIn(x, y)) return static_cast<int32_t>(i);
  return -1;
}

bool TVPSelectTool::MouseIn(float x, float y) {
  return VertexUnderMouse(x, y) >= 0 || IsXYIn(x, y) || CaptionRect.Contains(x, y);
}

// Autoscale is turned off so the axis range stays fixed while the shape is edited. Whether a left
// drag moves the caption, a corner or the body is settled in MouseMove. While Sticky, clicks are
// handled in MouseUp.
void TVPSelectTool::MouseDown(TMouseButton button, TShiftState shift, float x, float y) {
  TVPClusterTool::MouseDown(button, shift, x, y);
  changed_ = false;
  if (Sticky) return;
  if (button == mbLeft) {
    fChart->SetXAutoScale(false);
    fChart->SetYAutoScale(false);
    Moving = true;
    MovingCaption = CaptionRect.Contains(x, y);
    MovingVertex = VertexUnderMouse(x, y);
  } else if (button == mbRight) {
    fChart->SetXAutoScale(false);
    fChart->SetYAutoScale(false);
    StartRotation(x, y);
    Rotating = true;
  }
}

void TVPSelectTool::MouseMove(TShiftState, float x, float y) {
  const float dx = x - LastX, dy = y - LastY;
  LastX = x;
  LastY = y;
  if (Sticky) {
    fChart->SetXAutoScale(false);
    fChart->SetYAutoScale(false);
    if (!vertices.empty()) vertices.back()->MoveTo(x, y);
    // More than 3 vertices means at least three placed corners plus the trailing one. Hovering
    // over the first corner flags the end of capture for the next MouseUp.
    if (Count() > 3 && vertices.front()->MouseIn(x, y)) fChart->vpEvents |= vpeEndCapture;
    fChart->SetCursor(crCross);
    fChart->PaintTools();
    return;
  }
  fChart->SetCursor(CurrentCursor());
  if (!MouseIsDown) return;
  if (Moving) {
    if (MovingCaption) {
      CaptionShift.x += dx;
      CaptionShift.y += dy;
    } else if (MovingVertex >= 0) {
      MoveVertexby(MovingVertex, dx, dy);
      changed_ = true;
    } else {
      // The whole polygon is dragged: its outline follows the pointer until the drop.
      Moving = false;
      dragging_ = true;
      dragOffset_ = {x - DownX, y - DownY};
    }
  } else if (dragging_) {
    dragOffset_ = {x - DownX, y - DownY};
    fChart->SetCursor(crDrag);
  } else if (Rotating) {
    Rotate(x, y);
    changed_ = true;
  }
  fChart->PaintTools();
}

void TVPSelectTool::EndDrawing(bool dropLast) {
  Sticky = false;
  fChart->ReleaseCapture(this);
  // Assigns rather than ORs, replacing any pending event flags.
  fChart->vpEvents = vpeSelectToolCreate | vpeEndCapture;
  // dropLast removes the trailing corner that sits on the first one.
  if (dropLast && !vertices.empty()) vertices.pop_back();
  fChart->PaintTools();
}

void TVPSelectTool::MouseUp(TMouseButton button, TShiftState shift, float x, float y) {
  TVPClusterTool::MouseUp(button, shift, x, y);
  // While drawing, a flagged end closes the shape without the trailing corner. A left click fixes
  // a corner. A right click finishes and keeps the trailing corner.
  if (Sticky) {
    if (fChart->vpEvents & vpeEndCapture)
      EndDrawing(true);
    else if (button == mbLeft)
      AddVertex(x, y);
    else if (button == mbRight)
      EndDrawing(false);
    return;
  }
  fChart->ReleaseCapture(this);
  if (dragging_) {
    dragging_ = false;
    // A drop inside the control passes the point to MoveTo. A drop outside goes to OnDropOutside,
    // if set.
    const bool own = x >= 0 && y >= 0 && x < fChart->CtrlWidth() && y < fChart->CtrlHeight();
    if (own) {
      MoveTo({x, y});
      fChart->vpEvents = vpeSelectToolChange;
    } else if (fChart->OnDropOutside) {
      fChart->OnDropOutside(this, x, y);
    }
  } else if (x == DownX && y == DownY) {
    fChart->vpEvents = vpeSelectToolClick;
  } else if (changed_) {
    fChart->vpEvents = vpeSelectToolChange;
  }
  Moving = Rotating = MovingCaption = false;
  MovingVertex = -1;
  changed_ = false;
  fChart->PaintTools();
}

// The centroid is in control pixels. The grab point's and each vertex's polar coordinates about it
// are stored for Rotate.
void TVPSelectTool::StartRotation(double x, double y) {
  CenterX = CenterY = 0;
  for (const auto& v : vertices) CenterX += v->CalcXPos(), CenterY += v->CalcYPos();
  if (!vertices.empty()) CenterX /= vertices.size(), CenterY /= vertices.size();
  R = std::hypot(x - CenterX, y - CenterY);
  Theta = Angle(x - CenterX, y - CenterY);
  for (auto& v : vertices) {
    const double vx = v->CalcXPos() - CenterX, vy = v->CalcYPos() - CenterY;
    v->R = std::hypot(vx, vy);
    v->Theta = Angle(vx, vy);
  }
}

// Example: grab 10 px right of the centre, pointer now 20 px below it: scale 2, turn π/2, so a
// vertex at (5, 0) goes to (0, 10) relative to the centre. If the grab was on the centre (R = 0),
// only rotation applies.
void TVPSelectTool::Rotate(double x, double y) {
  const double r = std::hypot(x - CenterX, y - CenterY);
  const double scale = R == 0 ? 1 : r / R;
  const double turn = Angle(x - CenterX, y - CenterY) - Theta;
  for (auto& v : vertices) {
    const double px = std::round(CenterX + v->R * scale * std::cos(v->Theta + turn));
    const double py = std::round(CenterY + v->R * scale * std::sin(v->Theta + turn));
    v->MoveTo(px, py);
  }
}

void TVPSelectTool::Paint(TCanvas& canvas) {
  const TVPChart& c = *fChart;
  std::vector<TPointF> pts;
  for (const auto& v : vertices)
    pts.push_back({c.XValueToBitmapF(v->x) + 0.5, c.YValueToBitmapF(v->y) + 0.5});
  canvas.Save();
  canvas.SetBrush({0, true});
  // The wider complement pen under the thinner FColor pen gives a contrasting halo: 4 under 2 when
  // selected, else 3 under 1.
  if (pts.size() >= 2) {
    canvas.SetPen({Complement(FColor), Selected ? 4.0 : 3.0});
    canvas.Polygon(pts);
    canvas.SetPen({FColor, Selected ? 2.0 : 1.0});
    canvas.Polygon(pts);
  }
  if (dragging_ && pts.size() >= 2) {
    std::vector<TPointF> moved = pts;
    for (auto& p : moved) p.x += dragOffset_.x, p.y += dragOffset_.y;
    canvas.SetPen({FColor, 1, TPenStyle::Dash});
    canvas.Polygon(moved);
  }
  // Cleared on each paint, so with no caption MouseIn finds no caption area.
  CaptionRect = {};
  if (!Caption.empty() && !vertices.empty()) {
    const double W = c.PanelWidth(), H = c.PanelHeight();
    TFontSpec f{c.Font.family, 12, true, false, 0xFF000000};
    canvas.SetFont(f);
    const TSizeF e = canvas.TextExtent(Caption);
    const double bw = e.width + 8, bh = e.height;
    const TPointF tc = TopCenter();
    // Keeps the box inside the panel, e.g. W = 100, bw = 30, v = 85 gives 70; a box wider than the
    // panel is pinned at 0.
    auto place = [](double v, double size, double room) {
      return size > room ? 0.0 : std::clamp(v, 0.0, room - size);
    };
    const double left = place(tc.x - bw / 2 + CaptionShift.x, bw, W);
    const double top = place(tc.y - bh / 2 + CaptionShift.y, bh, H);
    canvas.FillRect({left, top, left + bw, top + bh}, 0xFFFFFFFF);
    canvas.Text(left + bw / 2, top + bh / 2, Caption, taHCenter | taVCenter);
    TRectF box{left, top, left + bw, top + bh};
    if (ShowStat && !Stat.empty()) {
      f.bold = false;
      canvas.SetFont(f);
      const TSizeF s = canvas.TextExtent(Stat);
      const double sw = s.width + 8, mid = left + bw / 2;
      canvas.FillRect({mid - sw / 2, top + bh, mid + sw / 2, top + bh + s.height}, 0xFFFFFFFF);
      canvas.Text(mid, top + bh + s.height / 2, Stat, taHCenter | taVCenter);
      box = {std::min(left, mid - sw / 2), top, std::max(left + bw, mid + sw / 2), top + bh + s.height};
    }
    // The box is drawn in panel coordinates and stored in control pixels, the space MouseIn tests.
    CaptionRect = {box.left + c.PanelLeft(), box.top + c.PanelTop(), box.right + c.PanelLeft(),
                   box.bottom + c.PanelTop()};
  }
  canvas.Restore();
  if (fActive || Sticky || Selected)
    for (const auto& v : vertices) v->Paint(canvas);
  // pts holds one point per vertex, so the range check on SelectedVertex also bounds the pts
  // index. The open square lies 2 px beyond the vertex half size.
  if (Selected && SelectedVertex >= 0 && SelectedVertex < Count()) {
    const TPointF p = pts[static_cast<size_t>(SelectedVertex)];
    const double h = fVertexSize / 2.0 + 2;
    canvas.Save();
    canvas.SetBrush({0, true});
    canvas.SetPen({Complement(FColor), 2});
    canvas.Rectangle({p.x - h, p.y - h, p.x + h, p.y + h});
    canvas.Restore();
  }
}

}  // namespace quorix
