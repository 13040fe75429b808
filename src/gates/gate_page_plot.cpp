/*
 * Builds the data for one page of the gate-chain frame. GatePagePlot walks the plate's wells row
 * by row and keeps the events of enabled wells that every other chain gate accepts. It colours
 * each kept event from the page's own gate verdict, the chain colour and the selection state.
 * PagePolygons returns the polygons of a multi-contour gate turned to the shown axes. Both only
 * read the registrar and the gates.
 */
#include "gates/gate_page_plot.h"

#include <algorithm>

#include "gates/contour_gate.h"
#include "gates/gate_registrar.h"
#include "plate_events/plate_data.h"
#include "plate_layout/nwell_plate.h"

namespace quorix {

namespace {

// The alpha byte is kOutsideChainAlpha, with black RGB.
constexpr TColor32 kOutsideOtherGates = static_cast<TColor32>(kOutsideChainAlpha) << 24;

}  // namespace

TColor32 ChainEventColor(TColor32 c) {
  // Keeps alpha and green and swaps bytes 0 and 2: 0xFF112233 becomes 0xFF332211.
  return (c & 0xFF00FF00u) | ((c & 0x00FF0000u) >> 16) | ((c & 0x000000FFu) << 16);
}

TGatePagePlot GatePagePlot(const TGateRegistrarBase& reg, int64_t gateId, int32_t xpar, int32_t ypar) {
  TGatePagePlot out;
  const Tdata* d = reg.GetPlateData();
  if (!d) return out;
  // A parameter counts only when both the case size and the data hold it; events beyond either
  // axis array are never read.
  const int32_t pars = std::min(d->GetCaseSize(), d->data.ParCount());
  if (xpar < 0 || ypar < 0 || xpar >= pars || ypar >= pars) return out;
  const auto events = static_cast<size_t>(std::max(0, d->Getevents()));
  const std::vector<float>& X = d->data[static_cast<size_t>(xpar)];
  const std::vector<float>& Y = d->data[static_cast<size_t>(ypar)];
  const size_t usable = std::min({events, X.size(), Y.size()});

  // The other pages' verdicts, and the page's own (nullptr: accepts everything).
  std::vector<const uint8_t*> others;
  const uint8_t* own = nullptr;
  if (const TGateChain* chain = reg.Pregate)
    for (const auto& g : chain->Chain) {
      // A gate sized to another event count is skipped, so it neither hides nor colours points.
      if (g->CAT.size() != events) continue;
      if (g->ID == gateId)
        own = g->CAT.data();
      else
        others.push_back(g->CAT.data());
    }
  const TColor32 inChain = ChainEventColor(reg.Pregate ? reg.Pregate->GetColor() : 0);
  const TNWellPlate* plate = reg.Plate;
  const bool selectedOnly = plate && plate->GetSelected();

  // Room for every event of the enabled wells.
  size_t room = 0;
  // The reserve is sized from the registrar's enabled wells, as its NewData last computed them.
  for (const TEventRange& w : reg.EnabledWells) room += static_cast<size_t>(std::max(0, w.Count));
  out.X.reserve(room);
  out.Y.reserve(room);
  out.Colors.reserve(room);

  for (int32_t r = 0; r <= d->GetMaxWellRow(); ++r)
    for (int32_t c = 0; c <= d->GetMaxWellCol(); ++c) {
      const TVial& v = d->Wells.GetWell(r, c);
      const TGridCell* cell = plate ? plate->Cell(r, c) : nullptr;
      // Without a plate model, every well with events is shown. With one, a well that is missing
      // from the model or disabled is skipped, which also keeps cell non-null for the selection
      // test below.
      if (v.Count <= 0 || (plate && (!cell || !cell->GetEnabled()))) continue;
      // The well's range is clamped to the usable events: offset 90 and count 20 with 100 usable
      // events gives events 90..99.
      const auto first = static_cast<size_t>(std::clamp<int64_t>(v.Offset, 0, int64_t(usable)));
      const auto last = static_cast<size_t>(
          std::clamp<int64_t>(int64_t{v.Offset} + v.Count, int64_t(first), int64_t(usable)));
      const bool dimmed = selectedOnly && !cell->GetSelected();
      for (size_t e = first; e < last; ++e) {
        bool shown = true;
        for (const uint8_t* o : others)
          if (o[e] == 0) {
            shown = false;
            break;
          }
        if (!shown) continue;
        const bool inside = !own || own[e] != 0;
        out.X.push_back(X[e]);
        out.Y.push_back(Y[e]);
        // Dimming wins over the inside/outside colour, yet dimmed points that lie inside still
        // count in Inside.
        out.Colors.push_back(dimmed ? kOutsideOtherGates : (inside ? inChain : kGateDefaultCellColor));
        out.Inside += inside ? 1 : 0;
      }
    }
  return out;
}

std::vector<TPagePolygon> PagePolygons(const TMultiContourGate& gate, int32_t xpar, int32_t ypar) {
  std::vector<TPagePolygon> out;
  for (const auto& cg : gate.Gates) {
    // Polygons with fewer than three vertices are left out.
    if (cg->GetCount() < 3) continue;
    if (cg->xind == xpar && cg->yind == ypar)
      out.push_back({cg->ID, cg->GetColor(), cg->xv, cg->yv});
    else if (cg->xind == ypar && cg->yind == xpar)
      out.push_back({cg->ID, cg->GetColor(), cg->yv, cg->xv});
  }
  return out;
}

}  // namespace quorix
