// Reads band gate and multi-band gate records from arbitrary bytes, with a small plate bound and
// without one. What reads must write a record that reads back to the same bytes; the bands must
// apply to the plate with the verdicts of the plain interval test (lower border out, upper in),
// and the fits and statistics must run on whatever borders and kinds were read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gates/gate_registrar.h"
#include "gates/multi_band_gate.h"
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

// Two wells of values 0 .. 99 in steps of 0.5 on two parameters, plus odd values.
std::unique_ptr<Tdata> Plate() {
  std::vector<float> v;
  for (int i = 0; i < 200; ++i) v.push_back(static_cast<float>(i) / 2);
  v.insert(v.end(), {NAN, INFINITY, -INFINITY, -1e30f, 1e30f});
  const auto n = static_cast<int32_t>(v.size());
  auto d = std::make_unique<Tdata>("fuzz", 2 * n, 2);
  d->Wells.SetSize(2, 1);
  d->Wells.At(0, 0)->SetOffsetCount(0, n, {0, 0});
  d->Wells.At(0, 1)->SetOffsetCount(n, n, {1, 0});
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t e = 0; e < 2 * n; ++e) d->data[size_t(p)][size_t(e)] = v[size_t(e % n)];
  return d;
}

void CheckBands(const TMultiBandGate& m, const Tdata& d) {
  for (const auto& g : m.Gates) {
    if (g->OutOfWhack) continue;
    const auto& x = d.data[size_t(g->xind)];
    for (size_t e = 0; e < g->CAT.size(); ++e) {
      const bool in = g->GetThreshold1() < x[e] && x[e] <= g->GetThreshold2();
      if (g->CAT[e] != (in ? 255 : 0) || (in && m.CAT[e] != 255)) __builtin_trap();
    }
  }
}

template <class TGate>
bool RoundTrip(const uint8_t* data, size_t size, TGate& g) {
  TByteReader r(data, size);
  try {
    g.LoadFromStream(r);
  } catch (const EStreamReadError&) {
    return false;
  }
  const std::vector<uint8_t> once = Save(g);
  TGate back;
  back.ColorPriority = g.ColorPriority;
  TByteReader again(once);
  back.LoadFromStream(again);
  if (Save(back) != once) __builtin_trap();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBandGate band;
  RoundTrip(data, size, band);

  TMultiBandGate lone;
  RoundTrip(data, size, lone);

  TNWellPlate plate;
  plate.SetPlateType(pt96);
  TGateRegistrar<TMultiBandGate> reg(nullptr);
  reg.Plate = &plate;
  TMultiBandGate m;
  reg.SetMainGate(&m);
  reg.DoRegister(&m);
  reg.SetPlateData(Plate());
  if (RoundTrip(data, size, m) && m.GetCount() <= 16) {
    m.Apply();
    CheckBands(m, *reg.GetPlateData());
    m.SetParIndex(m.GetParIndex() == 0 ? 1 : 0);
    m.MainHisto = plate.BuildHistograms(reg.GetPlateData()->data, reg.GetPlateData()->Wells, 0, 32);
    m.DecomposeAll(3);
    for (int32_t n = 0; n < m.StatCount() && n < 64; ++n) {
      m.StatName(n);
      m.StatValue(n);
      m.StatValue(0, 0, n);
      m.StatValueShift(1, 0, n);
    }
    m.ApplyRanges(plate);
    m.GetPloidyRanges();
    m.ClusterWells();
  }
  TakeShownMessages();
  TErrorList::TakeAll();
  return 0;
}
