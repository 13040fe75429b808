// Projects and exports of an analysed 384-well plate with eight band gates (simulated, 2,000
// events per well); files go to a temporary folder (atomically, with fsync):
//
//   BM_WriteProject   the analysis written as a project file
//   BM_ReadProject    the file read and checked (no change to the window)
//   BM_LoadProject    the file read, applied and the analysis recomputed (RefreshAll)
//   BM_WellsTable     the wells grid as CSV
//   BM_PloidyTable    the hybrid table as CSV
//   BM_CustomerCsv    the customer CSV
//
//   build/release/bench/bench_project

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "exports/customer_csv.h"
#include "exports/table_export.h"
#include "gates/multi_band_gate.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "plate_analysis/project_file.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_simulator.h"

namespace {

namespace fs = std::filesystem;
using namespace quorix;

struct TSetup {
  fs::path dir = fs::temp_directory_path() / ("quorix-bench-project-" + std::to_string(::getpid()));
  std::unique_ptr<TVare> vare;
  TSetup() {
    TPlateSimOptions o;
    o.Wells = 384;
    o.Events = 2000;
    o.Seed = 7;
    SimulatePlate(o, dir / "plate");
    vare = std::make_unique<TVare>(nullptr, false);
    vare->LoadContext.DecodedWellsWithoutMap = true;
    vare->OpenPlate(dir / "plate", true);
    if (vare->MainGate->GetParIndex() != vare->ReporterIndex()) vare->MplexParChange(vare->ReporterIndex());
    // Eight bands side by side over the plate histogram.
    const Thistogram& h = *vare->MainGate->MainHisto;
    const double lo = h.GetMinXValue(), step = (h.GetMaxXValue() - lo) / 8;
    for (int i = 0; i < 8; ++i) {
      auto g = std::make_unique<TBandGate>(gkGauss);
      g->SetThreshold(vare->ReporterIndex(), lo + i * step, lo + (i + 1) * step, vare->Registrar.GetScales());
      vare->MainGate->Add(std::move(g), "G");
    }
    vare->RefreshAll();
    TErrorList::TakeAll();
    TakeShownMessages();
  }
  ~TSetup() {
    vare.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TSetup& Setup() {
  static TSetup s;
  return s;
}

void BM_WriteProject(benchmark::State& state) {
  TSetup& s = Setup();
  const fs::path file = s.dir / "p.qprj";
  for (auto _ : state) s.vare->WriteProject(file);
  state.counters["bytes"] = double(fs::file_size(file));
  state.counters["gates"] = s.vare->MainGate->GetCount();
}

void BM_ReadProject(benchmark::State& state) {
  TSetup& s = Setup();
  const fs::path file = s.dir / "p.qprj";
  s.vare->WriteProject(file);
  for (auto _ : state) benchmark::DoNotOptimize(ParseProject(ReadFileBytes(file), pt384));
}

void BM_LoadProject(benchmark::State& state) {
  TSetup& s = Setup();
  const fs::path file = s.dir / "p.qprj";
  s.vare->WriteProject(file);
  for (auto _ : state) s.vare->LoadProject(file);
  TErrorList::TakeAll();
}

void BM_WellsTable(benchmark::State& state) {
  TSetup& s = Setup();
  TVare& v = *s.vare;
  for (auto _ : state)
    ExportWellsTable(s.dir / "wells.csv", v.WellColumns(), v.WellRowCount(),
                     [&v](int32_t c, int32_t r) { return v.Grid1GetValue(c, r); });
}

void BM_PloidyTable(benchmark::State& state) {
  TSetup& s = Setup();
  const std::vector<std::string> titles(kHybridColumns.begin(), kHybridColumns.end());
  for (auto _ : state) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : s.vare->Hybrid().Table) rows.emplace_back(row.begin(), row.end());
    ExportGridCsv(s.dir / "ploidy.csv", titles, rows);
  }
}

void BM_CustomerCsv(benchmark::State& state) {
  TSetup& s = Setup();
  for (auto _ : state) BrennExport(*s.vare->Plate, s.dir / "customer.csv");
}

BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WellsTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PloidyTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerCsv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
