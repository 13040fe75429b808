// Histogram building and analysis at plate scale: one reporter histogram per well of a 384-well
// plate (about 10^4 events each) and the plate histogram over all of them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "fitting/histogram.h"

namespace {

std::vector<float> Events(size_t n) {
  std::mt19937 rng(7);
  std::normal_distribution<float> g1(200.f, 12.f), g2(400.f, 20.f);
  std::uniform_real_distribution<float> u(0.f, 1.f);
  std::vector<float> v(n);
  for (auto& x : v) x = u(rng) < 0.7f ? g1(rng) : g2(rng);
  return v;
}

void BM_FillPlateHistogram(benchmark::State& state) {
  const std::vector<float> v = Events(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    quorix::Thistogram h(0.0, 1024.0, 256);
    h.AddValues(v);
    h.EndUpdate();
    benchmark::DoNotOptimize(h.Total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillPlateHistogram)->Arg(10'000)->Arg(4'000'000);

void BM_HistogramFromData(benchmark::State& state) {
  const std::vector<float> v = Events(10'000);
  for (auto _ : state) {
    quorix::Thistogram h(v, 256);
    benchmark::DoNotOptimize(h.Total);
  }
}
BENCHMARK(BM_HistogramFromData);

void BM_AnalyseWellHistogram(benchmark::State& state) {
  quorix::Thistogram h(Events(10'000), static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    double x1 = 0, x2 = 0;
    benchmark::DoNotOptimize(h.GuessThreshold());
    benchmark::DoNotOptimize(h.AutoCV(10, x1, x2));
    benchmark::DoNotOptimize(h.Percentile(0.5));
    benchmark::DoNotOptimize(quorix::SmoothGauss(h.Yvalue, 1));
  }
}
BENCHMARK(BM_AnalyseWellHistogram)->Arg(256)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
