// Gates over a simulated 384-well plate of 10,000 events per sample well (about 3.7 million events;
// the few empty wells hold some noise events only), written to a temporary folder and loaded as the
// program loads a plate.
//
//   BM_PlainPass          one pass over the two scatter parameters writing one byte per event
//                         (a rectangle test): the floor any gate test stands on
//   BM_ChainApply/0       the pre-gate chain of two multi-contour gates, one polygon each, on the
//                         same two parameters, applied to every event on the calling thread
//   BM_ChainApply/1       the same with the event range split over the worker pool
//   BM_ChainToPlainRatio  all three again in one run, each the best of 5: ratio = chain time /
//                         plain pass time (target at most 4), ratio_pool the same with the
//                         chain split over the worker pool, ratio_cpu the single-thread ratio in
//                         CPU time of the thread (steadier on a busy machine)
//   BM_NewData            the registrar's rebuild: ranges, DataMask and the 256-bin histograms of
//                         every parameter over the enabled wells (every tenth well disabled)
//
//   build/release/bench/bench_gates

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gates/contour_gate.h"
#include "gates/gate_registrar.h"
#include "infra/multi_thread.h"
#include "plate_events/plate_data.h"
#include "plate_layout/nwell_plate.h"
#include "simulated_plate.h"

namespace {

namespace fs = std::filesystem;
using namespace quorix;

struct Bench {
  fs::path dir;
  TNWellPlate plate;
  TGateRegistrar<> reg{nullptr};
  TGateChain chain;
  TMultiThread pool;
  int32_t x = 0, y = 1;  // FSC-H, SSC-H

  Bench() {
    dir = fs::temp_directory_path() / ("quorix-bench-gates-" + std::to_string(::getpid()));
    auto data = bench::SimulateAndLoad(dir, 384, 10000, 7);
    // Empty wells of the simulation hold a few noise events only.
    if (data->Getevents() < 300 * 10000) throw std::runtime_error("the plate did not load");
    plate.SetPlateType(pt384);
    for (int32_t r = 0; r < 16; ++r)
      for (int32_t c = 0; c < 24; ++c)
        if ((r * 24 + c) % 10 == 9) plate.Cell(r, c)->SetAdminEnabled(false);
    reg.Plate = &plate;
    reg.SetPlateData(std::move(data));
    reg.DoRegister(&chain);

    // Two scatter gates in display units, placed from the parameters' ranges: a hexagon around
    // the nuclei and a slanted band that cuts it.
    const double x0 = reg.ParMin[size_t(x)], x1 = reg.ParMax[size_t(x)];
    const double y0 = reg.ParMin[size_t(y)], y1 = reg.ParMax[size_t(y)];
    const auto X = [&](double f) { return x0 + f * (x1 - x0); };
    const auto Y = [&](double f) { return y0 + f * (y1 - y0); };
    auto hexagon = std::make_unique<TContourgate>(x, y);
    hexagon->SetContour(x, y, {X(0.15), X(0.35), X(0.7), X(0.85), X(0.6), X(0.2)},
                        {Y(0.15), Y(0.08), Y(0.2), Y(0.55), Y(0.75), Y(0.5)}, reg.GetScales());
    auto band = std::make_unique<TContourgate>(x, y);
    band->SetContour(x, y, {X(0.0), X(0.5), X(1.0), X(0.45)}, {Y(0.05), Y(0.0), Y(0.6), Y(0.7)},
                     reg.GetScales());
    auto m1 = std::make_unique<TMultiContourGate>();
    m1->Add(std::move(hexagon));
    auto m2 = std::make_unique<TMultiContourGate>();
    m2->Add(std::move(band));
    chain.Add(std::move(m1));
    chain.Add(std::move(m2));
  }
  ~Bench() {
    reg.UnRegister(&chain);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The floor: read both parameters, write one verdict byte per event.
  void PlainPass(std::vector<uint8_t>& out) const {
    const Tdata& d = *reg.GetPlateData();
    const float* X = d.data[size_t(x)].data();
    const float* Y = d.data[size_t(y)].data();
    const size_t n = out.size();
    const double a = reg.ParMin[size_t(x)] + 1, b = reg.ParMax[size_t(x)] - 1;
    const double c = reg.ParMin[size_t(y)] + 1, e = reg.ParMax[size_t(y)] - 1;
    for (size_t k = 0; k < n; ++k) {
      const double u = X[k], v = Y[k];
      out[k] = static_cast<uint8_t>(-static_cast<int>((a <= u) & (u <= b) & (c <= v) & (v <= e)));
    }
  }
  int64_t Events() const { return reg.GetPlateData()->Getevents(); }
};

Bench& TheBench() {
  static Bench b;
  return b;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// CPU seconds of the calling thread: on a machine shared with other work, the single-thread
// figures are also given in CPU time, which waiting for a processor does not inflate.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_PlainPass(benchmark::State& state) {
  Bench& b = TheBench();
  std::vector<uint8_t> out(size_t(b.Events()));
  for (auto _ : state) {
    b.PlainPass(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * b.Events());
}

void BM_ChainApply(benchmark::State& state) {
  Bench& b = TheBench();
  b.reg.Pool = state.range(0) ? &b.pool : nullptr;
  for (auto _ : state) {
    b.chain.Apply();
    benchmark::DoNotOptimize(b.chain.CAT.data());
  }
  b.reg.Pool = nullptr;
  int64_t inside = 0;
  for (uint8_t v : b.chain.CAT) inside += v != 0;
  state.counters["inside_pct"] = 100.0 * double(inside) / double(b.Events());
  state.SetItemsProcessed(state.iterations() * b.Events());
}

void BM_ChainToPlainRatio(benchmark::State& state) {
  Bench& b = TheBench();
  std::vector<uint8_t> out(size_t(b.Events()));
  double plain = 0, chain = 0, pooled = 0, plainCpu = 0, chainCpu = 0;
  const auto timed = [](auto&& fn, double* cpu = nullptr) {
    const double c0 = ThreadSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const double wall = Seconds(t0, std::chrono::steady_clock::now());
    if (cpu) *cpu = std::min(*cpu, ThreadSeconds() - c0);
    return wall;
  };
  for (auto _ : state) {
    plain = chain = pooled = plainCpu = chainCpu = 1e9;
    for (int k = 0; k < 5; ++k) {
      plain = std::min(plain, timed(
                                  [&] {
                                    b.PlainPass(out);
                                    benchmark::DoNotOptimize(out.data());
                                  },
                                  &plainCpu));
      b.reg.Pool = nullptr;
      chain = std::min(chain, timed(
                                  [&] {
                                    b.chain.Apply();
                                    benchmark::DoNotOptimize(b.chain.CAT.data());
                                  },
                                  &chainCpu));
      b.reg.Pool = &b.pool;
      pooled = std::min(pooled, timed([&] {
                          b.chain.Apply();
                          benchmark::DoNotOptimize(b.chain.CAT.data());
                        }));
      b.reg.Pool = nullptr;
    }
  }
  state.counters["plain_ms"] = plain * 1e3;
  state.counters["chain_ms"] = chain * 1e3;
  state.counters["ratio"] = chain / plain;
  state.counters["ratio_cpu"] = chainCpu / plainCpu;
  state.counters["chain_pool_ms"] = pooled * 1e3;
  state.counters["ratio_pool"] = pooled / plain;
  state.counters["chain_Mevents_s"] = double(b.Events()) / chain / 1e6;
}

void BM_NewData(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) {
    b.reg.NewData();
    benchmark::DoNotOptimize(b.reg.Histos.data());
  }
  state.counters["enabled_wells"] = double(b.reg.EnabledWells.size());
  state.counters["events"] = double(b.Events());
  state.SetItemsProcessed(state.iterations() * b.Events());
}

BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChainApply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChainToPlainRatio)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewData)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
