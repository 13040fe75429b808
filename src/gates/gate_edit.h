#pragma once
// Edits of the gates as the gate pages and the band-gate dialog make them, checked before they
// reach a gate: a polygon needs three corners that enclose an area and lie within reach of the
// data, and a band gate's name must not be taken by another band gate.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infra/canvas.h"

namespace quorix {

class TBandGate;
class TMultiBandGate;
class TMultiContourGate;
class TContourgate;
struct TScale;

// A polygon drawn on a page, in the units of its axes.
struct TGatePolygon {
  std::vector<double> X, Y;
};

enum class TPolygonVerdict { Accepted, Mended, Refused };

struct TPolygonCheck {
  TPolygonVerdict Verdict = TPolygonVerdict::Accepted;
  std::string Message;   // why it was mended or refused
  TGatePolygon Polygon;  // the polygon to take (mended when Mended)
};

inline constexpr const char* kPolygonTooFewCorners = "A gate needs at least three corners";
inline constexpr const char* kPolygonNoArea = "The gate's corners lie on one line and enclose no events";
inline constexpr const char* kPolygonNotANumber = "A corner of the gate lies at no number";
inline constexpr const char* kPolygonMoved = "Corners beyond the axes were moved onto their edge";
// How far beyond the data range a corner may lie, as a fraction of the range on each side, so that
// events piled up at the ends of the range stay inside a polygon drawn across them.
inline constexpr double kPolygonReach = 0.1;

// The data range of the two parameters shown (display units).
struct TAxisRange {
  double XMin = 0, XMax = 1, YMin = 0, YMax = 1;
};

// Refused: fewer than 3 corners, a corner that is no number, fewer than 3 distinct corners or no
// enclosed area. Mended: corners beyond the range widened by kPolygonReach on every side are
// moved onto that edge (an empty range counts as one unit wide).
TPolygonCheck CheckGatePolygon(const TGatePolygon& polygon, const TAxisRange& range);

// The polygon shown on (xpar, ypar) becomes a contour gate of `gate`: the one whose identity is
// `id` (a new one when none has it). When the gate holds polygons on (ypar, xpar) the polygon is
// stored exchanged in the gate's orientation, so none of them is lost; on any other pair the gate
// takes the new pair and drops its polygons (a multi-contour gate lies on one pair). Returns the
// contour gate, whose identity the caller keeps with the polygon.
TContourgate* SetGatePolygon(TMultiContourGate& gate, int32_t xpar, int32_t ypar, const TGatePolygon& polygon,
                             TColor32 color, int64_t id, const std::vector<TScale>& scales);
// Whether SetGatePolygon on (xpar, ypar) would drop polygons of the gate.
bool PolygonDropsOthers(const TMultiContourGate& gate, int32_t xpar, int32_t ypar);

inline constexpr const char* kBandNameDelete = "delete";  // the name that deletes a band gate
inline constexpr const char* kBandNameEmpty = "A peak needs a name";

// Why `name` cannot be the name of `self` among the band gates of `gates` (empty when it can):
// no name, or the name of another band gate (compared trimmed and ignoring case). "delete" is
// always accepted: it deletes the gate.
std::string BandGateNameProblem(const TMultiBandGate& gates, const TBandGate* self, std::string_view name);

}  // namespace quorix
