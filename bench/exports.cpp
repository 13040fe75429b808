// Each export of a 384-well plate, files written to a temporary folder (atomically, with fsync):
//
//   BM_WellsTable        the wells grid: 385 rows, 16 statistic columns
//   BM_PloidyTable       the ploidy grid: 16 rows of 25 cells
//   BM_CustomerCsv       the customer CSV of 384 legend cells
//   BM_CustomerImport    the same file read back into the legend table
//   BM_WorkbookFill      the four columns into the sheet of a template workbook (BA18 on)
//   BM_RawData           every event of a simulated plate (10,000 events x 5 parameters per well)
//   BM_GatedFcs          384 FCS files of the same plate, every other event kept, with INFO copied
//
//   build/release/bench/bench_exports

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "exports/customer_csv.h"
#include "exports/gated_fcs_export.h"
#include "exports/table_export.h"
#include "exports/xlsx_workbook.h"
#include "gates/gate_registrar.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"
#include "plate_events/plate_simulator.h"
#include "plate_layout/nwell_plate.h"
#include "simulated_plate.h"

namespace {

namespace fs = std::filesystem;
using namespace quorix;

struct TFolder {
  fs::path dir = fs::temp_directory_path() / ("quorix-bench-exports-" + std::to_string(::getpid()));
  TFolder() { fs::create_directories(dir); }
  ~TFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TFolder& Folder() {
  static TFolder f;
  return f;
}

struct TModel {
  TModel() : plate(nullptr, &table) {
    plate.SetPlateType(pt384);
    plate.PlateID = "Plate-0042";
    for (TWell* w : plate.EnumerateWells()) {
      w->PloidyNumber = 2 << (w->Col % 3);
      table.SetCell(w->Col + 1, w->Row, "sample " + std::to_string(w->Row * 24 + w->Col) + " leaf");
    }
  }
  TConTable table;
  TNWellPlate plate;
};

void BM_WellsTable(benchmark::State& state) {
  std::vector<std::string> titles = {"Well", "Legend", "Ploidy", "Histogram"};
  for (int i = 0; i < 16; ++i) titles.push_back("Stat " + std::to_string(i));
  std::vector<std::vector<std::string>> grid(385, std::vector<std::string>(titles.size()));
  for (size_t r = 0; r < grid.size(); ++r)
    for (size_t c = 0; c < titles.size(); ++c) grid[r][c] = FormatGeneral(1000.0 / double(r + c + 1), 6);
  const fs::path file = Folder().dir / "wells.csv";
  for (auto _ : state)
    ExportWellsTable(file, titles, 385, [&](int32_t c, int32_t r) { return grid[size_t(r)][size_t(c)]; });
}
BENCHMARK(BM_WellsTable)->Unit(benchmark::kMillisecond);

void BM_PloidyTable(benchmark::State& state) {
  std::vector<std::string> titles = {""};
  for (int c = 1; c <= 24; ++c) titles.push_back(std::to_string(c));
  std::vector<std::vector<std::string>> rows(16, std::vector<std::string>(25, "4"));
  const fs::path file = Folder().dir / "ploidy.csv";
  for (auto _ : state) ExportGridCsv(file, titles, rows);
}
BENCHMARK(BM_PloidyTable)->Unit(benchmark::kMillisecond);

void BM_CustomerCsv(benchmark::State& state) {
  TModel m;
  const fs::path file = Folder().dir / "customer.csv";
  for (auto _ : state) BrennExport(m.plate, file);
}
BENCHMARK(BM_CustomerCsv)->Unit(benchmark::kMillisecond);

void BM_CustomerImport(benchmark::State& state) {
  TModel m;
  const fs::path file = Folder().dir / "import.csv";
  BrennExport(m.plate, file);
  TModel back;
  for (auto _ : state)
    if (!BrennImport(back.plate, file)) state.SkipWithError("not read");
}
BENCHMARK(BM_CustomerImport)->Unit(benchmark::kMillisecond);

void BM_WorkbookFill(benchmark::State& state) {
  TModel m;
  const fs::path templ = Folder().dir / "template.xlsx";
  TXlsxWorkbook t = TXlsxWorkbook::New();
  const int32_t sheet = t.AddSheet(kDefaultSheetName);
  for (int32_t r = 1; r <= 17; ++r) t.SetCellText(sheet, r, 1, "header line " + std::to_string(r));
  t.Save(templ);
  const fs::path out = Folder().dir / "filled.xlsx";
  for (auto _ : state) {
    const auto r =
        BrennExport(m.plate, {}, templ, kDefaultSheetName, kDefaultSheetRow, kDefaultSheetCol, out);
    if (!r.Workbook) state.SkipWithError(r.Failure.c_str());
  }
}
BENCHMARK(BM_WorkbookFill)->Unit(benchmark::kMillisecond);

// A simulated plate, loaded, with every other event accepted.
struct TLoaded {
  TLoaded() {
    dir = Folder().dir / "plate";
    registrar.SetPlateData(
        bench::SimulateAndLoad(dir, 384, TPlateSimOptions{}.Events, TPlateSimOptions{}.Seed));
    const Tdata* data = registrar.GetPlateData();
    accept.assign(size_t(data->Getevents()), 0);
    for (size_t i = 0; i < accept.size(); i += 2) accept[i] = 255;
  }
  fs::path dir;
  TGateRegistrarBase registrar{nullptr};
  TAcceptance accept;
};

TLoaded& Loaded() {
  static TLoaded l;
  return l;
}

void BM_RawData(benchmark::State& state) {
  TLoaded& l = Loaded();
  const fs::path file = Folder().dir / "raw.csv";
  for (auto _ : state) ExportRawData(l.registrar, file);
  state.counters["MB"] = double(fs::file_size(file)) / 1e6;
  state.counters["events"] = double(l.accept.size());
}
BENCHMARK(BM_RawData)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GatedFcs(benchmark::State& state) {
  TLoaded& l = Loaded();
  for (auto _ : state) {
    const auto report = SaveGatedFiles(*l.registrar.GetPlateData(), l.accept, l.dir / "Gate1", 0);
    if (report.FilesWritten != 384) state.SkipWithError("not every well was written");
  }
}
BENCHMARK(BM_GatedFcs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
