// Reads every gate record kind from arbitrary bytes. What reads must write a record that reads back
// to the same bytes, and must apply to a small plate without harm: a contour gate's verdicts must
// be those of the plain even-odd walk for every event, whatever numbers its vertices hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gates/contour_gate.h"
#include "gates/custom_gate.h"
#include "gates/gate_registrar.h"
#include "gates/polygon_scan.h"
#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "plate_events/plate_data.h"

using namespace quorix;

namespace {

std::vector<uint8_t> Save(const TCustomGate& g) {
  TByteWriter w;
  g.SaveToStream(w);
  return w.Take();
}

// Events on a small grid, on the vertices of the gate and at odd values, on two parameters.
std::unique_ptr<Tdata> Plate(const TContourgate* g) {
  std::vector<std::pair<float, float>> pts;
  for (int i = -2; i <= 12; ++i)
    for (int j = -2; j <= 12; ++j) pts.emplace_back(float(i), float(j));
  if (g)
    for (int32_t i = 0; i < g->GetCount() && i < 64; ++i) {
      pts.emplace_back(float(g->xv[size_t(i)]), float(g->yv[size_t(i)]));
      pts.emplace_back(float(g->xv[size_t(i)]), float(g->yv[size_t((i + 1) % g->GetCount())]));
    }
  pts.emplace_back(NAN, 1.0f);
  pts.emplace_back(INFINITY, -INFINITY);
  auto d = std::make_unique<Tdata>("fuzz", static_cast<int32_t>(pts.size()), 2);
  d->Wells.SetSize(1, 1);
  d->Wells.At(0, 0)->SetOffsetCount(0, static_cast<int32_t>(pts.size()), {0, 0});
  for (size_t e = 0; e < pts.size(); ++e) {
    d->data[0][e] = pts[e].first;
    d->data[1][e] = pts[e].second;
  }
  return d;
}

// The verdict every event must get from a contour gate with at least 3 vertices on (0, 1).
void CheckContour(const TContourgate& g, const Tdata& d) {
  if (g.OutOfWhack || g.GetCount() < 3 || g.xind != 0 || g.yind != 1) return;
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (int32_t i = 0; i < g.GetCount(); ++i) {
    xmin = std::min(xmin, g.xv[size_t(i)]), xmax = std::max(xmax, g.xv[size_t(i)]);
    ymin = std::min(ymin, g.yv[size_t(i)]), ymax = std::max(ymax, g.yv[size_t(i)]);
  }
  const bool interval = ymin == 0 && ymax == 0;
  for (size_t e = 0; e < g.CAT.size(); ++e) {
    const double x = d.data[0][e], y = d.data[1][e];
    bool in = xmin <= x && x <= xmax;
    if (!interval)
      in = in && ymin <= y && y <= ymax && PolygonWalk(g.xv.data(), g.yv.data(), g.GetCount(), x, y);
    if (g.CAT[e] != (in ? 255 : 0) || g.MaskedCells[e] != g.CAT[e]) __builtin_trap();
  }
}

template <class TGate>
void Exercise(const uint8_t* data, size_t size) {
  TByteReader r(data, size);
  auto g = std::make_unique<TGate>();
  try {
    g->LoadFromStream(r);
  } catch (const EStreamReadError&) {
    return;
  }
  const std::vector<uint8_t> once = Save(*g);
  TByteReader again(once);
  TGate back;
  back.LoadFromStream(again);  // what this program wrote always reads
  if (again.Remaining() != 0 || Save(back) != once) __builtin_trap();

  const TContourgate* contour = nullptr;
  if constexpr (std::is_same_v<TGate, TContourgate>) contour = g.get();
  TGateRegistrar<> reg(nullptr);
  reg.SetPlateData(Plate(contour));
  reg.DoRegister(g.get());
  g->Apply();
  if constexpr (std::is_same_v<TGate, TContourgate>) {
    CheckContour(*g, *reg.GetPlateData());
    const TPointF c = g->Center();
    g->Contains(c);
    g->BoundRect();
    g->Intersects(back);
    g->Inflate(1.5);
    g->SwapXY();
    g->Apply();
  }
  if constexpr (std::is_same_v<TGate, TMultiContourGate>) {
    for (const auto& cg : g->Gates) CheckContour(*cg, *reg.GetPlateData());
  }
  if constexpr (std::is_same_v<TGate, TGateChain>) {
    for (const auto& m : g->Chain)
      for (const auto& cg : m->Gates) CheckContour(*cg, *reg.GetPlateData());
  }
  g->UpdateColors();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the kind.
  switch (data[0] % 4) {
    case 0:
      Exercise<TContourgate>(data + 1, size - 1);
      break;
    case 1:
      Exercise<TMultiContourGate>(data + 1, size - 1);
      break;
    case 2:
      Exercise<TGateChain>(data + 1, size - 1);
      break;
    default:
      Exercise<TWellGate>(data + 1, size - 1);
      break;
  }
  TErrorList::TakeAll();
  TakeShownMessages();
  return 0;
}
