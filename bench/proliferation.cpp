// The proliferation view's core work over five simulated 384-well plates of 10,000 events per
// sample well, each opened in a main-window core as the program opens a plate folder:
//
//   BM_CollectWell     copies of one well position's histogram from the five plates
//   BM_FitWell         the mixture fits of those five copies (one Gaussian for the first plate);
//                      each iteration takes the next well position
//   BM_CollectAndFit   both: the core work of showing a newly selected well (slowest_ms: the
//                      slowest of the 384 positions)
//   BM_GetHistosAll    every position of every plate copied and fitted (1920 fits)
//
//   build/release/bench/bench_proliferation

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "infra/error_list.h"
#include "infra/multi_thread.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_simulator.h"
#include "proliferation/prol_sources.h"

namespace {

namespace fs = std::filesystem;
using namespace quorix;

constexpr size_t kPlates = 5;

struct Bench {
  fs::path dir;
  TMultiThread pool{2};
  std::array<std::unique_ptr<TVare>, kPlates> vares;
  std::vector<TProlPlate> plates;
  int32_t next = 0;

  Bench() {
    dir = fs::temp_directory_path() / ("quorix-bench-proliferation-" + std::to_string(::getpid()));
    for (size_t i = 0; i < kPlates; ++i) {
      TPlateSimOptions o;
      o.Wells = 384;
      o.Events = 10000;
      o.Seed = i + 1;
      o.PlateName = "Plate" + std::to_string(i + 1);
      const fs::path folder = dir / o.PlateName;
      SimulatePlate(o, folder);
      vares[i] = std::make_unique<TVare>(nullptr, false);
      TVare& v = *vares[i];
      v.LoadContext.DecodedWellsWithoutMap = true;
      v.LoadContext.Pool = &pool;
      v.Registrar.Pool = &pool;
      v.OpenPlate(folder, true);
      if (!v.DataLoaded()) throw std::runtime_error("a simulated plate did not load");
      plates.push_back({vares[i].get(), vares[i].get()});
    }
    TErrorList::TakeAll();
  }
  ~Bench() {
    vares = {};
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The next well position, row by row.
  TWellPoint NextWell() {
    const TWellPoint p{next % 24, (next / 24) % 16};
    ++next;
    return p;
  }
};

Bench& B() {
  static Bench b;
  return b;
}

void BM_CollectWell(benchmark::State& state) {
  Bench& b = B();
  for (auto _ : state) {
    TProlListList prols;
    CollectHistos(prols, b.plates, b.NextWell());
    benchmark::DoNotOptimize(prols.Count());
  }
}
BENCHMARK(BM_CollectWell)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitWell(benchmark::State& state) {
  Bench& b = B();
  int64_t fits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TProlListList prols;
    CollectHistos(prols, b.plates, b.NextWell());
    state.ResumeTiming();
    prols.Decompose();
    fits += prols.Count() > 0 ? prols[0].Count() : 0;
  }
  TErrorList::TakeAll();
  state.counters["fits"] = benchmark::Counter(static_cast<double>(fits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FitWell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(384);

void BM_CollectAndFit(benchmark::State& state) {
  Bench& b = B();
  double slowest = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    TProlListList prols;
    CollectHistos(prols, b.plates, b.NextWell());
    prols.Decompose();
    benchmark::DoNotOptimize(prols.Count());
    slowest = std::max(
        slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  TErrorList::TakeAll();
  state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_CollectAndFit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(384);

void BM_GetHistosAll(benchmark::State& state) {
  Bench& b = B();
  for (auto _ : state) {
    TProlListList prols;
    GetHistos(prols, b.plates);
    state.counters["lists"] = prols.Count();
  }
  TErrorList::TakeAll();
}
BENCHMARK(BM_GetHistosAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
