// Band gates on simulated plates: automatic gating, the band fits of every well and the
// clustering of the wells, checked against the simulator's truth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "gates/gate_registrar.h"
#include "gates/multi_band_gate.h"
#include "infra/error_list.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"
#include "plate_events/plate_simulator.h"
#include "support/test_support.h"

namespace quorix {
namespace {

// One bin per channel of the simulated instrument: a bin's label lies half a bin below the middle
// of the values it collects, so coarser bins would shift every fitted position by half a bin.
constexpr int32_t kBins = 1024;
constexpr double kNoiseLevel = 3;

// A simulated plate loaded, its histograms built, gated automatically and fitted.
struct AnalysedPlate {
  test::TempDir dir;
  std::vector<TSimWell> truth;
  TNWellPlate plate;
  TGateRegistrar<TMultiBandGate> reg{nullptr};
  TMultiBandGate gate;
  int32_t reporter = 0;

  AnalysedPlate(int32_t wells, int32_t events, uint64_t seed) {
    TPlateSimOptions o;
    o.Wells = wells;
    o.Events = events;
    o.Seed = seed;
    truth = SimulatePlate(o, dir.path() / "plate");
    std::filesystem::path folder = dir.path() / "plate";
    std::vector<TWellPoint> excluded;
    TPlateLoadContext ctx;
    ctx.DecodedWellsWithoutMap = true;
    auto data = Tdata::LoadPlate(folder, excluded, 0, false, true, {}, ctx);
    if (!data) throw std::runtime_error("the simulated plate did not load");
    const auto& names = data->ParsAsList();
    for (size_t i = 0; i < names.size(); ++i)
      if (ContainsText(names[i], kSimReporterName)) {
        reporter = static_cast<int32_t>(i);
        break;
      }
    plate.SetPlateType(data->PlateType());
    reg.Plate = &plate;
    reg.SetMainGate(&gate);
    reg.DoRegister(&gate);
    reg.SetPlateData(std::move(data));
    gate.SetParIndex(reporter);
    gate.MainHisto = plate.BuildHistograms(reg.GetPlateData()->data, reg.GetPlateData()->Wells, reporter, kBins);
    gate.AutoGate(reporter, "G", false);
    gate.DecomposeAll(kNoiseLevel);
  }

  // The well's G1: its highest enabled band (nuclei in G0/G1 outnumber every other population);
  // its position is the band's mode, as a mixture band may also hold debris below the peak.
  const TBandPars* G1(const TSimWell& w) const {
    const TWell* well = plate.Well(w.Row, w.Col);
    const TBandPars* best = nullptr;
    for (const auto& m : well->Gauss)
      if (m->GetEnabled() && (!best || m->GetHeight() > best->GetHeight())) best = m.get();
    return best;
  }
};

// Adjusted Rand index of two labellings of the same items.
double AdjustedRand(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  std::map<std::pair<int32_t, int32_t>, double> nij;
  std::map<int32_t, double> ai, bj;
  for (size_t i = 0; i < a.size(); ++i) {
    nij[{a[i], b[i]}] += 1;
    ai[a[i]] += 1;
    bj[b[i]] += 1;
  }
  auto c2 = [](double n) { return n * (n - 1) / 2; };
  double sij = 0, sa = 0, sb = 0;
  for (const auto& [k, n] : nij) sij += c2(n);
  for (const auto& [k, n] : ai) sa += c2(n);
  for (const auto& [k, n] : bj) sb += c2(n);
  const double expected = sa * sb / c2(static_cast<double>(a.size()));
  const double maxIndex = (sa + sb) / 2;
  return maxIndex == expected ? 1.0 : (sij - expected) / (maxIndex - expected);
}

TEST(BandGateAcceptance, AdjustedRandIndexOfKnownLabellings) {
  EXPECT_TRUE(test::Near(AdjustedRand({0, 0, 1, 1}, {5, 5, 7, 7}), 1.0, 0, 1e-12));
  // Hand count: pairs 6, same-same 1, a-pairs 2, b-pairs 2: (1 - 4/6) / (2 - 4/6) = 0.25.
  // Pairs 6; together in both 1, in a 2, in b 3: (1 - 2·3/6) / ((2 + 3)/2 - 1) = 0.
  EXPECT_TRUE(test::Near(AdjustedRand({0, 0, 1, 1}, {0, 0, 0, 1}), 0.0, 0, 1e-12));
  // Pairs 6; together in both 1, in a 1, in b 2: (1 - 1/3) / (3/2 - 1/3) = 4/7.
  EXPECT_TRUE(test::Near(AdjustedRand({0, 0, 1, 2}, {0, 0, 1, 1}), 4.0 / 7, 1e-12));
}

struct Figures {
  int32_t samples = 0, placed = 0;
  double ari = 0;
};

Figures Measure(int32_t wells, int32_t events, uint64_t seed) {
  AnalysedPlate a(wells, events, seed);
  Figures f;
  std::vector<int32_t> levels, clusters;
  for (const TSimWell& w : a.truth) {
    if (w.State != wsSample) continue;
    ++f.samples;
    const TBandPars* g1 = a.G1(w);
    const double pos = g1 ? a.gate.Lin(g1->Mode()) : 0;
    if (std::fabs(pos - w.G1) <= 0.01 * w.G1) ++f.placed;
  }
  std::map<int32_t, int> distinct;
  for (const TSimWell& w : a.truth)
    if (w.State == wsSample) distinct[w.Ploidy] = 1;
  a.gate.ClusterAmtExpected = static_cast<int32_t>(distinct.size());
  a.gate.ClusterDistance = cdWard;
  a.gate.ClusterWells();
  for (const TSimWell& w : a.truth) {
    if (w.State != wsSample) continue;
    levels.push_back(w.Ploidy);
    clusters.push_back(a.plate.Well(w.Row, w.Col)->GetCluster());
  }
  f.ari = AdjustedRand(levels, clusters);
  std::printf(
      "%d wells x %d events, seed %llu: bands %d, G1 within 1 %% in %d of %d sample wells, "
      "%d clusters, adjusted Rand index %.3f\n",
      wells, events, static_cast<unsigned long long>(seed), a.gate.Gates.Count(), f.placed, f.samples,
      a.gate.ClusterAmt, f.ari);
  TakeShownMessages();
  return f;
}

TEST(BandGateAcceptance, AutomaticGatesPlaceEveryWellsG1AndClustersFollowThePloidyLevels) {
  for (uint64_t seed : {1u, 2u}) {
    const Figures f = Measure(96, 2500, seed);
    EXPECT_GE(f.placed, 0.98 * f.samples) << "seed " << seed;
    EXPECT_GE(f.ari, 0.9) << "seed " << seed;
  }
}

// The larger plates of the figures reported with the band gates (a minute or more):
//   build/release/tests/test_gates --gtest_also_run_disabled_tests --gtest_filter='*Large*'
TEST(BandGateAcceptance, DISABLED_LargePlates) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    const Figures f = Measure(384, 3000, seed);
    EXPECT_GE(f.placed, 0.98 * f.samples) << "seed " << seed;
    EXPECT_GE(f.ari, 0.9) << "seed " << seed;
  }
}

}  // namespace
}  // namespace quorix
