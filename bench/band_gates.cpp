// Band gates over a simulated 384-well plate of 10,000 events per sample well (about 3.7 million
// events), written to a temporary folder and loaded as the program loads a plate; the bands are
// those of automatic gating on the plate's 256-bin reporter histogram.
//
//   BM_PlainPass/p        one pass over the reporter column writing one verdict byte per event
//                         (a single interval test): the floor any band test stands on
//   BM_MultiBandApply/p   the multi-band gate's Apply over every event (all bands, their union)
//   BM_ApplyToPlainRatio  both again in one run, each the best of 7: ratio = Apply / plain pass
//                         (target at most 3); /0 on the calling thread, /1 on the worker pool
//   BM_BuildHistograms    the plate histogram and every well's histogram of the reporter (256 bins)
//   BM_DecomposeAll/k     the plate fit and every well's fit; k = 0 the mixture bands of automatic
//                         gating, k = 1 the same borders as normal bands (bands placed with "+")
//   BM_ClusterWells       clustering the wells (Euclidean, Ward) into 4 clusters
//   BM_Pca                PCA of the well histograms downsized to 32 bins
//   BM_Everything/k       Apply, histograms, DecomposeAll, clustering and PCA in a row (target
//                         under 300 ms)
//
//   build/release/bench/bench_band_gates

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gates/gate_registrar.h"
#include "gates/multi_band_gate.h"
#include "infra/error_list.h"
#include "infra/multi_thread.h"
#include "infra/parallel_chunks.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"
#include "plate_events/plate_simulator.h"
#include "plate_layout/nwell_plate.h"
#include "simulated_plate.h"

namespace {

namespace fs = std::filesystem;
using namespace quorix;

constexpr int32_t kBins = 256;

struct Bench {
  fs::path dir;
  TNWellPlate plate;
  TGateRegistrar<TMultiBandGate> reg{nullptr};
  TMultiBandGate gate;
  TMultiThread pool{2};
  int32_t reporter = 0;
  std::vector<TCellCyclePeak> mixtureBands, normalBands;
  TAcceptance plain;

  Bench() {
    dir = fs::temp_directory_path() / ("quorix-bench-band-gates-" + std::to_string(::getpid()));
    auto data = bench::SimulateAndLoad(dir, 384, 10000, 7);
    const auto& names = data->ParsAsList();
    for (size_t i = 0; i < names.size(); ++i)
      if (ContainsText(names[i], kSimReporterName)) reporter = static_cast<int32_t>(i);
    plate.SetPlateType(data->PlateType());
    reg.Plate = &plate;
    reg.SetMainGate(&gate);
    reg.DoRegister(&gate);
    reg.SetPlateData(std::move(data));
    gate.SetParIndex(reporter);
    gate.MainHisto =
        plate.BuildHistograms(reg.GetPlateData()->data, reg.GetPlateData()->Wells, reporter, kBins);
    gate.AutoGate(reporter, "G", false);
    mixtureBands = gate.AsPeakArray();
    normalBands = mixtureBands;
    for (auto& b : normalBands) b.Kind = gkGauss;
    gate.ClusterDistance = cdWard;
    gate.ClusterAmtExpected = 4;
    TErrorList::TakeAll();
  }
  ~Bench() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  int64_t Events() const { return reg.GetPlateData()->Getevents(); }
  void UseBands(bool normal) {
    gate.SetGates(normal ? normalBands : mixtureBands, reg.GetScales());
    gate.Apply();
  }
  void UsePool(bool on) { reg.Pool = on ? &pool : nullptr; }
  // One interval test over the reporter column into one byte per event.
  void PlainPass() {
    const std::vector<float>& x = reg.GetPlateData()->data[static_cast<size_t>(reporter)];
    plain.resize(x.size());
    const float lo = 80, hi = 100;
    ForEachChunk(reg.Pool, x.size(), 1 << 14, [&](size_t, size_t first, size_t last) {
      for (size_t k = first; k < last; ++k) plain[k] = ((lo <= x[k]) & (x[k] <= hi)) ? 255 : 0;
    });
    benchmark::DoNotOptimize(plain.data());
  }
  void Everything() {
    gate.Apply();
    gate.MainHisto =
        plate.BuildHistograms(reg.GetPlateData()->data, reg.GetPlateData()->Wells, reporter, kBins);
    gate.DecomposeAll(3);
    gate.ClusterWells();
    gate.DOPCA(3);
    TErrorList::TakeAll();
  }
};

Bench& B() {
  static Bench b;
  return b;
}

void BM_PlainPass(benchmark::State& state) {
  Bench& b = B();
  b.UsePool(state.range(0) != 0);
  for (auto _ : state) b.PlainPass();
  state.SetItemsProcessed(state.iterations() * b.Events());
}
BENCHMARK(BM_PlainPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MultiBandApply(benchmark::State& state) {
  Bench& b = B();
  b.UsePool(state.range(0) != 0);
  b.UseBands(false);
  for (auto _ : state) b.gate.Apply();
  state.SetItemsProcessed(state.iterations() * b.Events());
  state.counters["bands"] = b.gate.GetCount();
}
BENCHMARK(BM_MultiBandApply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

template <class Fn>
double Best(int n, Fn fn) {
  double best = 1e300;
  for (int i = 0; i < n; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void BM_ApplyToPlainRatio(benchmark::State& state) {
  Bench& b = B();
  b.UsePool(state.range(0) != 0);
  b.UseBands(false);
  for (auto _ : state) {
    const double plain = Best(7, [&b] { b.PlainPass(); });
    const double apply = Best(7, [&b] { b.gate.Apply(); });
    state.counters["plain_ms"] = plain * 1e3;
    state.counters["apply_ms"] = apply * 1e3;
    state.counters["ratio"] = apply / plain;
    state.counters["apply_events_per_s"] = static_cast<double>(b.Events()) / apply;
  }
}
BENCHMARK(BM_ApplyToPlainRatio)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildHistograms(benchmark::State& state) {
  Bench& b = B();
  for (auto _ : state)
    b.gate.MainHisto =
        b.plate.BuildHistograms(b.reg.GetPlateData()->data, b.reg.GetPlateData()->Wells, b.reporter, kBins);
}
BENCHMARK(BM_BuildHistograms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecomposeAll(benchmark::State& state) {
  Bench& b = B();
  b.UseBands(state.range(0) != 0);
  for (auto _ : state) b.gate.DecomposeAll(3);
  TErrorList::TakeAll();
}
BENCHMARK(BM_DecomposeAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClusterWells(benchmark::State& state) {
  Bench& b = B();
  for (auto _ : state) b.gate.ClusterWells();
  state.counters["clusters"] = b.gate.ClusterAmt;
}
BENCHMARK(BM_ClusterWells)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pca(benchmark::State& state) {
  Bench& b = B();
  for (auto _ : state) b.gate.DOPCA(3);
}
BENCHMARK(BM_Pca)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Everything(benchmark::State& state) {
  Bench& b = B();
  b.UsePool(true);
  b.UseBands(state.range(0) != 0);
  for (auto _ : state) b.Everything();
}
BENCHMARK(BM_Everything)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
