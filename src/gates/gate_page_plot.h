#pragma once
// What a page of the gate-chain frame shows: the dot plot of two parameters over the enabled
// wells, left to the events that pass every other page's gates, each event coloured as the chain
// sees it (inside the whole chain: the chain's colour with red and blue exchanged; otherwise the
// colour of an event no gate coloured; in selected-only mode the events of unselected wells in the
// colour of events outside the other gates), and the page's polygons in the orientation shown.

#include <cstdint>
#include <vector>

#include "infra/canvas.h"

namespace quorix {

class TGateRegistrarBase;
class TMultiContourGate;

struct TGatePagePlot {
  std::vector<float> X, Y;       // display units
  std::vector<TColor32> Colors;  // one per point
  int64_t Inside = 0;            // points inside the page's own gate
  int64_t Size() const { return static_cast<int64_t>(X.size()); }
};

// The chain's colour as the accepted events show it: red and blue bytes exchanged.
TColor32 ChainEventColor(TColor32 chainColor);

// The points of the page whose chain gate has identity `gateId` (no such gate: every gate of the
// chain counts as another page's), on the parameter pair (xpar, ypar). Nothing without a plate or
// with a parameter the plate lacks. Reads the chain's acceptance as the last Apply left it; a gate
// whose acceptance was not sized to the plate counts as accepting everything.
TGatePagePlot GatePagePlot(const TGateRegistrarBase& reg, int64_t gateId, int32_t xpar, int32_t ypar);

// One polygon of a page in the orientation shown: (xv, yv) when the contour gate lies on
// (xpar, ypar), (yv, xv) when it lies on (ypar, xpar).
struct TPagePolygon {
  int64_t ID = 0;
  TColor32 Color = 0;
  std::vector<double> X, Y;
};
// The contour gates of `gate` with at least 3 vertices that lie on the shown pair, in list order.
std::vector<TPagePolygon> PagePolygons(const TMultiContourGate& gate, int32_t xpar, int32_t ypar);

}  // namespace quorix
