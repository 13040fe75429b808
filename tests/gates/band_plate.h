#pragma once
// Small plates for the band-gate tests: wells of normally distributed reporter values laid out
// deterministically (quantiles, no random draws), bound to a registrar, a plate model and a
// multi-band gate as the main window binds them.

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "fitting/probability_functions.h"
#include "gates/gate_plate.h"
#include "gates/gate_registrar.h"
#include "gates/multi_band_gate.h"
#include "plate_layout/nwell_plate.h"

namespace quorix::test {

// One population of a well: `share` of its events around `mean` with standard deviation `sd`.
struct Population {
  double mean, sd, share;
};

// Value of event e of n events split over the populations, each population's events placed at
// their normal quantiles so that the histograms are smooth without random draws.
inline float PopulationValue(const std::vector<Population>& pops, int32_t e, int32_t n) {
  int32_t start = 0;
  for (size_t i = 0; i < pops.size(); ++i) {
    const int32_t m = i + 1 == pops.size() ? n - start : static_cast<int32_t>(std::lround(pops[i].share * n));
    if (e < start + m) {
      // Every seventh quantile step, so neighbouring events do not sit in neighbouring bins only.
      const int32_t k = static_cast<int32_t>((static_cast<int64_t>(e - start) * 7) % m);
      return static_cast<float>(pops[i].mean + pops[i].sd * InvNormal01((k + 0.5) / m));
    }
    start += m;
  }
  return 0;
}

struct BandPlate {
  TNWellPlate plate;
  TGateRegistrar<TMultiBandGate> reg{nullptr};
  TMultiBandGate gate;

  // wells[i] (row-major over rows x cols) holds counts[i] events of its populations on parameter 0.
  BandPlate(int32_t rows, int32_t cols, const std::vector<int32_t>& counts,
            const std::vector<std::vector<Population>>& wells, int32_t pars = 1) {
    auto d = SmallPlate(rows, cols, counts, pars, [&](int32_t w, int32_t e, int32_t p) {
      const auto i = static_cast<size_t>(w);
      return p == 0 && i < wells.size() ? PopulationValue(wells[i], e, counts[i]) : static_cast<float>(e);
    });
    plate.SetPlateType(pt96);
    reg.Plate = &plate;
    reg.SetMainGate(&gate);
    reg.DoRegister(&gate);
    reg.SetPlateData(std::move(d));
  }
  Tdata& Data() { return *reg.GetPlateData(); }
  // The plate histogram and the wells' histograms of parameter 0 on one binning.
  void Histograms(int32_t bins) { gate.MainHisto = plate.BuildHistograms(Data().data, Data().Wells, 0, bins); }
  // A band gate on parameter 0 with the given borders and kind, added with prefix "G".
  TBandGate* AddBand(double t1, double t2, TBandGateKind kind = gkGauss, const std::string& caption = "") {
    auto g = std::make_unique<TBandGate>(kind);
    g->Caption = caption;
    g->SetThreshold(0, t1, t2, reg.GetScales());
    TBandGate* p = g.get();
    gate.Add(std::move(g), "G");
    return p;
  }
};

}  // namespace quorix::test
