/*
 * Checks and applies the edits the gate pages make. CheckGatePolygon copies a drawn polygon and
 * cuts X and Y to a common length. It refuses the polygon on too few corners, a corner that is no
 * number, or corners on one line, and clamps corners into the data range widened on each side.
 * SetGatePolygon stores a polygon as a contour gate of a multi-contour gate, and
 * PolygonDropsOthers tells beforehand whether that store would clear the gate's other polygons.
 * BandGateNameProblem checks a band gate's new name against its siblings.
 */
#include "gates/gate_edit.h"

#include <algorithm>
#include <cmath>

#include "gates/band_gate.h"
#include "gates/contour_gate.h"
#include "gates/multi_band_gate.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

// A span of at least one unit (an empty or reversed range has no scale of its own).
double Span(double lo, double hi) { return hi > lo ? hi - lo : 1.0; }

}  // namespace

TPolygonCheck CheckGatePolygon(const TGatePolygon& polygon, const TAxisRange& range) {
  TPolygonCheck out;
  out.Polygon = polygon;
  // Each refusal returns the copy as trimmed so far, with the verdict and message set.
  auto refuse = [&](const char* why) {
    out.Verdict = TPolygonVerdict::Refused;
    out.Message = why;
    return out;
  };
  std::vector<double>& X = out.Polygon.X;
  std::vector<double>& Y = out.Polygon.Y;
  // Corners are paired up to the shorter list; an extra coordinate without a partner is dropped.
  const size_t n = std::min(X.size(), Y.size());
  X.resize(n);
  Y.resize(n);
  if (n < 3) return refuse(kPolygonTooFewCorners);
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) return refuse(kPolygonNotANumber);

  const double sx = Span(range.XMin, range.XMax), sy = Span(range.YMin, range.YMax);
  // Example: XMin 0, XMax 100 gives sx 100 and bounds -10 to 110; a reversed range 5..2 counts as
  // one unit from 2, giving 1.9 to 3.1.
  const double xlo = std::min(range.XMin, range.XMax) - kPolygonReach * sx;
  const double xhi = std::min(range.XMin, range.XMax) + sx + kPolygonReach * sx;
  const double ylo = std::min(range.YMin, range.YMax) - kPolygonReach * sy;
  const double yhi = std::min(range.YMin, range.YMax) + sy + kPolygonReach * sy;
  bool moved = false;
  for (size_t i = 0; i < n; ++i) {
    const double x = std::clamp(X[i], xlo, xhi), y = std::clamp(Y[i], ylo, yhi);
    moved |= x != X[i] || y != Y[i];
    X[i] = x;
    Y[i] = y;
  }

  // Three distinct corners that do not lie on one line (measured in units of the axes' spans, so
  // that the test does not depend on the parameters' units).
  const double x0 = X[0] / sx, y0 = Y[0] / sy;
  // The tests below run on the clamped corners, so a polygon flattened by clamping is refused
  // rather than mended. This loop finds the corner farthest from corner 0 in scaled units; when
  // all corners lie within 1e-9 of corner 0, there are not three distinct corners.
  size_t far = 0;
  double farDist = 0;
  for (size_t i = 1; i < n; ++i) {
    const double d = std::hypot(X[i] / sx - x0, Y[i] / sy - y0);
    if (d > farDist) farDist = d, far = i;
  }
  if (farDist <= 1e-9) return refuse(kPolygonTooFewCorners);
  // This is the unit direction from corner 0 to the farthest corner. Its cross product with each
  // corner's offset is that corner's distance from the line, so a largest distance near zero means
  // all corners are collinear.
  const double ux = (X[far] / sx - x0) / farDist, uy = (Y[far] / sy - y0) / farDist;
  double offLine = 0;
  for (size_t i = 1; i < n; ++i)
    offLine = std::max(offLine, std::fabs(ux * (Y[i] / sy - y0) - uy * (X[i] / sx - x0)));
  if (offLine <= 1e-9) return refuse(kPolygonNoArea);

  // Mended only when some corner was clamped and every check above still passed.
  if (moved) {
    out.Verdict = TPolygonVerdict::Mended;
    out.Message = kPolygonMoved;
  }
  return out;
}

TContourgate* SetGatePolygon(TMultiContourGate& gate, int32_t xpar, int32_t ypar, const TGatePolygon& polygon,
                             TColor32 color, int64_t id, const std::vector<TScale>& scales) {
  int32_t gx = xpar, gy = ypar;
  std::vector<double> X = polygon.X, Y = polygon.Y;
  // The exchange applies only when the gate already holds polygons; with xpar == ypar both orders
  // are the same pair, so nothing is exchanged.
  if (!gate.Gates.empty() && xpar != ypar && xpar == gate.yind && ypar == gate.xind) {
    // Shown with the axes exchanged: stored in the gate's own orientation.
    std::swap(gx, gy);
    std::swap(X, Y);
  }
  TContourgate* cg = nullptr;
  // On the gate's own pair, the contour with identity id is reused; on any other pair, including
  // that of an empty gate, the gate's polygons are dropped and it takes the new pair.
  if (gx == gate.xind && gy == gate.yind) {
    const int32_t i = gate.IndexOf(id);
    if (i >= 0) cg = gate.Gates[static_cast<size_t>(i)].get();
  } else {
    gate.Gates.clear();
    gate.xind = gx;
    gate.yind = gy;
  }
  // When no contour has that identity, a new one on the pair is added and returned.
  if (!cg) cg = gate.Add(std::make_unique<TContourgate>(gx, gy));
  cg->SetContour(gx, gy, X, Y, scales);
  cg->SetColor(color);
  return cg;
}

bool PolygonDropsOthers(const TMultiContourGate& gate, int32_t xpar, int32_t ypar) {
  // An empty gate loses nothing, whatever the pair.
  if (gate.Gates.empty()) return false;
  const bool same = xpar == gate.xind && ypar == gate.yind;
  const bool exchanged = xpar == gate.yind && ypar == gate.xind;
  return !same && !exchanged;
}

std::string BandGateNameProblem(const TMultiBandGate& gates, const TBandGate* self, std::string_view name) {
  // "delete" is matched exactly, before trimming and case folding, so " Delete " is checked as an
  // ordinary name.
  if (name == kBandNameDelete) return {};
  const std::string_view wanted = TrimView(name);
  if (wanted.empty()) return kBandNameEmpty;
  for (int32_t i = 0; i < gates.GetCount(); ++i) {
    const TBandGate* g = gates.Gate(i);
    // Null entries and the gate being renamed are skipped, so keeping one's own name is no
    // conflict.
    if (g && g != self && SameText(TrimView(g->Caption), wanted))
      return "A peak named \"" + g->Caption + "\" exists already; pick another name";
  }
  return {};
}

}  // namespace quorix
