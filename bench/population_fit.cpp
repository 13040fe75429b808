// The population fits of the default analysis. A well of 10,000 events like those of
// `quorix-cli simulate`: debris, a sample population (G1, S phase, G2; 2C to 6C) and an internal
// standard at 800, binned into 256 bins.
//
// BM_WellFit: one well's full fit (two populations with G1, G2 and S phase, debris and
// aggregates) as DecomposeOne makes it, started from the plate's populations (seeded) or from its
// own peaks alone. BM_Plate384: the 384 wells of a plate one after another (DecomposeAll spreads
// them over the worker pool). Counter: free parameters per fit.
//
// Run: build/release/bench/bench_population_fit --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fitting/dna_analysis.h"
#include "fitting/histogram.h"
#include "infra/error_list.h"
#include "plate_events/plate_simulator.h"

namespace quorix {
namespace {

constexpr double kStandard = 800;

// A well of level `ploidy` (G1 at 45 · ploidy), CV `cv`.
Thistogram Well(uint64_t seed, int ploidy, double cv) {
  TSimRandom r(seed);
  std::vector<float> v;
  const double g1 = 45.0 * ploidy * (1 + r.Uniform(-0.02, 0.02));
  auto put = [&v](double x) { v.push_back(static_cast<float>(std::clamp(x, 0.0, 1023.0))); };
  auto peak = [&](double m) { return m * (1 + cv * r.Normal()); };
  for (int e = 0; e < 10000; ++e) {
    const double u = r.Uniform();
    if (u < 0.1)
      put(1 + r.Exponential(25));
    else if (u < 0.21)
      put(peak(kStandard));
    else if (u < 0.23)
      put(peak(g1) + peak(g1));
    else {
      const double phase = r.Uniform();
      put(phase < 0.1 ? peak(2 * g1) : phase < 0.2 ? peak(g1 * (1 + r.Uniform())) : peak(g1));
    }
  }
  Thistogram h;
  h.CreateXScale(0, 1023, 256);
  for (float x : v) h.AddValue(x);
  h.EndUpdate();
  return h;
}

// The plate's populations as DecomposeOne passes them: 2C, 3C, 4C, 6C and the standard.
struct TPlateSlots {
  std::vector<TCellCycleBand> Bands;
  std::vector<TDnaSlot> Slots;
  TPlateSlots() {
    const double at[] = {90, 135, 180, 270, kStandard};
    Bands.resize(5);
    for (size_t i = 0; i < 5; ++i) {
      Bands[i].pars = {5000, at[i], 0.04 * at[i], 500, 2, 1, 500};
      Bands[i].BinWidth = 1023.0 / 256;
    }
    for (size_t i = 0; i < 5; ++i) {
      TDnaSlot s;
      s.Position = at[i];
      s.Left = static_cast<float>(0.88 * at[i]);
      s.Right = static_cast<float>(1.12 * at[i]);
      s.Like = &Bands[i];
      Slots.push_back(s);
    }
  }
};

void BM_WellFit(benchmark::State& state) {
  const bool seeded = state.range(0) != 0;
  const TPlateSlots plate;
  const std::vector<TDnaSlot> none;
  const TDnaOptions o;
  std::vector<Thistogram> wells;
  const int levels[] = {2, 3, 4, 6};
  for (uint64_t s = 0; s < 16; ++s) wells.push_back(Well(s + 1, levels[s % 4], 0.02 + 0.0025 * (s % 16)));
  size_t i = 0;
  double parameters = 0, fits = 0;
  for (auto _ : state) {
    const Thistogram& h = wells[i++ % wells.size()];
    TDnaFit fit;
    TBandList list = FitDnaSlots(h.Xvalue, h.Yvalue, seeded ? plate.Slots : none, o, &fit);
    benchmark::DoNotOptimize(list);
    parameters += fit.Parameters;
    fits += 1;
  }
  state.counters["parameters"] = parameters / std::max(fits, 1.0);
  TErrorList::TakeAll();
}
BENCHMARK(BM_WellFit)->Arg(1)->Arg(0)->ArgName("seeded")->Unit(benchmark::kMicrosecond);

void BM_Plate384(benchmark::State& state) {
  const TPlateSlots plate;
  const TDnaOptions o;
  std::vector<Thistogram> wells;
  const int levels[] = {2, 3, 4, 6};
  for (uint64_t s = 0; s < 384; ++s) wells.push_back(Well(s + 100, levels[s % 4], 0.02 + 0.04 * (s % 7) / 6));
  for (auto _ : state)
    for (const Thistogram& h : wells) {
      TBandList list = FitDnaSlots(h.Xvalue, h.Yvalue, plate.Slots, o);
      benchmark::DoNotOptimize(list);
    }
  TErrorList::TakeAll();
}
BENCHMARK(BM_Plate384)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorix

BENCHMARK_MAIN();
