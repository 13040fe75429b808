// quorix-cli analyze: opens a plate as the desktop program does, fits its peaks and assigns every
// well its ploidy level.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "cli_command.h"
#include "exports/customer_csv.h"
#include "exports/gated_fcs_export.h"
#include "exports/table_export.h"
#include "fitting/band_list.h"
#include "fitting/minimi.h"
#include "gates/contour_gate.h"
#include "gates/multi_band_gate.h"
#include "infra/app_paths.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "infra/json_writer.h"
#include "infra/multi_thread.h"
#include "infra/parallel_chunks.h"
#include "infra/text_utils.h"
#include "plate_analysis/project_file.h"
#include "plate_analysis/reporter_match.h"
#include "plate_analysis/vare.h"
#include "ploidy/ploidy_levels.h"
#include "ploidy/well_qc.h"
#include "progress_bar.h"

namespace quorix::cli {
namespace {

constexpr const char* kUsage =
    "usage: quorix-cli analyze PLATE_DIR [options]\n"
    "\n"
    "Opens the plate folder as the desktop program does (silently; the wells of INFO/PlateMap.csv,\n"
    "else those decoded from the file names), chooses the reporter, places band gates by automatic\n"
    "gating when the plate has none (one band per population of nuclei: G1, S phase and G2 over a\n"
    "debris curve and aggregates), fits the peaks of the plate and of every well and assigns each\n"
    "well its ploidy level with QC flags that say how sure the call is. Prints a plate map of the\n"
    "levels, the fitted plate peaks, the 2C reference used and where it came from, and the count of\n"
    "each QC flag. The plate's current project (INFO/QuorixCurrent.qprj), when it has one, restores\n"
    "its last analysis first. Options come from the desktop program's settings file; the flags below\n"
    "override them (and the project's values) for this run only. Without the output flags nothing\n"
    "is written: neither the settings nor the plate folder.\n"
    "\n"
    "The 2C reference is the one given (--reference-2c), else the G1 of the standard wells of\n"
    "INFO/StandardWells.csv, else assumed at the G1 most wells are called from.\n"
    "\n"
    "  --reporter NAME        \"Default Reporter\": the parameter most similar to NAME is used\n"
    "  --method peaks|table   \"Use Peaks instead of The Table\" (peaks) or the table of ranges\n"
    "  --diploid-peak N       \"Default Diploid Peak Number\": the band whose name carries N is 2C\n"
    "  --reference-2c X       \"or enter Reference 2C\": the 2C position in linear units (> 0)\n"
    "  --range-percent P      \"Range (%)\": half width of each table range, 0 < P < 100\n"
    "  --min-percent P        \"Minimum (%)\": a table range needs P % of the plate's largest\n"
    "                         range count, 0 <= P <= 100\n"
    "  --minimizer NAME       \"Minimization Algorithm\": chi-square, marquardt, simplex or bfgs\n"
    "  --peak-shape SHAPE     \"Peak Shape\": normal or log-normal\n"
    "  --noise-level X        \"Noise Level\" in standard deviations, 0 <= X <= 10\n"
    "  --gates auto|mixture|table|none  how band gates are placed on a plate that has none:\n"
    "                         automatic gating (auto, the default: one band per population of\n"
    "                         nuclei), the components of a Gaussian mixture as automatic gating\n"
    "                         placed them before (mixture; \"+A Remove First Gate\" drops the\n"
    "                         debris), \"Create Peaks from The Table\" (table: one band per level\n"
    "                         range of --reference-2c and --range-percent), or none (the table\n"
    "                         method then counts events per range only)\n"
    "  --debris single-cut|exponential|both  the debris curve of the population fits: nuclei\n"
    "                         cut once at random places, small particles decaying exponentially\n"
    "                         from the threshold, or the two together (the default)\n"
    "  --aggregates on|off    whether aggregates of nuclei are fitted\n"
    "  --standard-peak N      \"Internal Standard Peak\": the band whose name carries N; the levels\n"
    "                         are called from the populations below and above it, never from it\n"
    "  --sample-peak N        \"Control Standard Peak\": the sample's band; with --standard-peak\n"
    "                         each well gets the ratio of the two G1 positions with its 95 %\n"
    "                         interval, the C-value and the chromosome count of the hybrid table\n"
    "  --c-value X            \"C-Value\": picograms of DNA per unit ratio (> 0)\n"
    "  --qc-low-nuclei N      \"low nuclei\": fewer than N events in the G1 peaks (default 1000)\n"
    "  --qc-high-cv P         \"high CV\": a G1 CV above P % (default 5)\n"
    "  --qc-poor-fit X        \"poor fit\": a reduced chi-square above X (default 4)\n"
    "  --qc-off-scale P       \"off-scale\": over P % of the events in the top channel (default 10)\n"
    "  --qc-no-call Z         \"no call\": no level, or the next level within Z standard errors of\n"
    "                         the position (default 1.96); each QC threshold 0 turns its flag off\n"
    "  --project FILE         load this project (.qprj) instead of the plate's current one\n"
    "  --out DIR              write the wells table (<plate>_wells.csv), the ploidy table of the\n"
    "                         hybrid analysis (<plate>_ploidy.csv) and the customer CSV (<plate>.csv:\n"
    "                         plate ID, well, ploidy level, description) into DIR (created when\n"
    "                         missing)\n"
    "  --xlsx TEMPLATE        fill the spreadsheet template as \"OB Export\" does (the sheet, row and\n"
    "                         column of the settings) and write <plate>.xlsx, with the three tables\n"
    "                         above, into DIR (default: the plate's INFO folder)\n"
    "  --save-project         write the analysis as the plate's current project\n"
    "                         (INFO/QuorixCurrent.qprj)\n"
    "  --gated NAME           write the events that pass the pre-gates as FCS files into the\n"
    "                         subfolder NAME of the plate folder (needs a project whose pre-gate\n"
    "                         chain holds more than two gates)\n"
    "  --json                 one JSON document: folder, plate_type (96 or 384), reporter, method,\n"
    "                         reference{} (position of the 2C reference in linear units, source:\n"
    "                         \"given\", \"standard wells\" or \"assumed: most common G1 on the\n"
    "                         plate\"), bands[] (name, position and cv of the plate fit in linear\n"
    "                         units, area_percent), qc_counts{} (wells per flag), wells[] (name,\n"
    "                         legend, events, ploidy_level, populations[] (ascending: g1, g1_cv,\n"
    "                         g1_se, g1_events, g2 or null, g2_events, s_events), debris_events,\n"
    "                         offscale_events, rcs, qc[], with --standard-peak and --sample-peak\n"
    "                         also ratio, ratio_ci95[2], c_value, chromosomes; stats{} keyed by the\n"
    "                         wells-grid statistic names), messages[], timing{} (seconds spent\n"
    "                         loading, opening, gating and in the final recomputation), files[]\n"
    "                         (every file or folder written)\n"
    "\n"
    "Exit status 0 on success; 2 on a usage error or an option out of range; 3 when no plate could\n"
    "be loaded (the reasons on stderr); 4 when the project could not be read or an output could not\n"
    "be written (\"Stream Read Error\", \"Can not save, no write permission!\", ...).\n";

constexpr int kExitNoPlate = 3;
constexpr int kExitFiles = 4;

int Usage(const std::string& why) {
  std::fprintf(stderr, "quorix-cli analyze: %s\n\n%s", why.c_str(), kUsage);
  return kExitUsage;
}

// Minimizer choice by name: "chi-square" (or "Chi Square"), "marquardt", "simplex", "bfgs".
int32_t MinimizerItem(const std::string& name) {
  std::string n = LowerCase(name);
  for (char& ch : n)
    if (ch == '-' || ch == '_') ch = ' ';
  for (int32_t i = 0; i < 4; ++i)
    if (n == LowerCase(kMinimizerNames[size_t(i)])) return i;
  return -1;
}

struct TBandSummary {
  std::string Name;
  double Position = 0, Cv = 0, AreaPercent = 0;
};

std::vector<TBandSummary> PlateBands(const TVare& v) {
  std::vector<TBandSummary> out;
  const TBandList* fit = v.MainGate->GaussList.get();
  if (!fit) return out;
  const Tdata* d = v.Data();
  const int32_t p = v.MainGate->GetParIndex();
  auto lin = [d, p](double x) {
    return d && p >= 0 && p < d->GetCaseSize() ? double(d->LinearValue(p, x)) : x;
  };
  for (int32_t i = 0; i < fit->Count(); ++i) {
    const TBandPars& m = *(*fit)[i];
    TBandSummary b;
    b.Name = m.Name;
    const double pos = m.GetPosition();
    const double sigma = std::sqrt(std::max(m.PeakVariance(), 0.0));
    b.Position = lin(pos);
    // The spread carried through the scale, so a logarithmic reporter gives a linear CV too.
    b.Cv = b.Position != 0 ? (lin(pos + sigma) - lin(pos - sigma)) / 2 / b.Position * 100 : 0;
    b.AreaPercent = fit->AreaPercent(i);
    out.push_back(b);
  }
  return out;
}

// "2C at 89.87 (given)", or why there is none.
std::string ReferenceText(const TVare& v) {
  const auto& ref = v.Reference();
  if (ref.Source.empty() || !(ref.Position > 0)) return "none";
  return "2C at " + FormatFixed(ref.Position, 2) + " (" + ref.Source + ")";
}

std::string QcSummaryText(const TVare& v) {
  const auto counts = v.QcCounts();
  int32_t flagged = 0, withData = 0;
  for (const TWell* w : v.Plate->EnumerateWells()) {
    if (w->DataCount <= 0) continue;
    ++withData;
    flagged += w->QcFlags != 0;
  }
  std::string text;
  for (size_t i = 0; i < counts.size(); ++i)
    text += (i ? ", " : "") + std::string(kQcFlagNames[i]) + " " + std::to_string(counts[i]);
  return text + " (" + std::to_string(flagged) + " of " + std::to_string(withData) + " wells flagged)";
}

void PrintText(const TVare& v, const std::filesystem::path& dir, const std::vector<std::string>& files) {
  const Tdata& d = *v.Data();
  const bool small = d.PlateType() == pt96;
  const int32_t rows = small ? 8 : 16, cols = small ? 12 : 24;
  std::printf("Plate:      %s (%d events)\n", dir.string().c_str(), d.Getevents());
  std::printf("Layout:     %d-well plate\n", small ? 96 : 384);
  std::printf("Reporter:   %s\n", v.MplexParName().c_str());
  if (v.Options.UsePeaks) {
    const int32_t k = v.MainGate->DiploidPeak;
    std::printf("Method:     peaks, diploid band %s\n", k >= 0 && k < v.MainGate->GetCount()
                                                            ? v.MainGate->Gate(k)->Caption.c_str()
                                                            : "none (first = 1C)");
  } else {
    std::printf("Method:     table, reference 2C %s, range %s %%, minimum %s %% (%s events)\n",
                v.Options.RangeReference.c_str(), v.Options.RangePercent.c_str(),
                v.Options.RangeMinimumPercent.c_str(), v.Options.RangeMinimum.c_str());
  }
  if (v.Options.UsePeaks) std::printf("Reference:  %s\n", ReferenceText(v).c_str());
  const auto bands = PlateBands(v);
  std::printf("\nPlate peaks (%zu):\n", bands.size());
  if (!bands.empty()) std::printf("  %-8s %12s %8s %8s\n", "band", "position", "CV %", "area %");
  for (const auto& b : bands)
    std::printf("  %-8s %12.2f %8.2f %8.1f\n", b.Name.c_str(), b.Position, b.Cv, b.AreaPercent);
  std::printf("\nPloidy levels (. no data, 0 none assigned):\n   ");
  for (int32_t c = 0; c < cols; ++c) std::printf(" %2d", c + 1);
  std::printf("\n");
  int32_t assigned = 0, withData = 0;
  for (int32_t r = 0; r < rows; ++r) {
    std::printf("  %c", char('A' + r));
    for (int32_t c = 0; c < cols; ++c) {
      const TVial* vial = d.Wells.At(r, c);
      const TWell* w = v.Plate->Well(r, c);
      if (!vial || vial->Count <= 0 || !w) {
        std::printf("  .");
        continue;
      }
      ++withData;
      assigned += w->PloidyNumber > 0;
      std::printf(" %2d", w->PloidyNumber);
    }
    std::printf("\n");
  }
  std::printf("\n%d of %d wells with data have a level.\n", assigned, withData);
  std::printf("QC:         %s\n", QcSummaryText(v).c_str());
  for (const auto& f : files) std::printf("Written:    %s\n", f.c_str());
}

// Every value of the wells grid, computed once (rows on the pool's workers: each value only reads
// the analysis) for both the wells table and the JSON.
class TGridValues {
 public:
  TGridValues() = default;  // no values: nothing asked for them
  TGridValues(const TVare& v, TMultiThread* pool)
      : cols_(v.WellColumns().size()),
        values_(cols_ * static_cast<size_t>(std::max(v.WellRowCount(), 0))) {
    const size_t rows = cols_ > 0 ? values_.size() / cols_ : 0;
    ForEachChunk(pool, rows, 8, [&](size_t, size_t first, size_t last) {
      for (size_t r = first; r < last; ++r)
        for (size_t c = 0; c < cols_; ++c) values_[r * cols_ + c] = v.Grid1GetValue(int32_t(c), int32_t(r));
    });
  }
  std::string operator()(int32_t col, int32_t row) const {
    const auto c = static_cast<size_t>(col), r = static_cast<size_t>(row);
    return col >= 0 && row >= 0 && c < cols_ && r * cols_ + c < values_.size() ? values_[r * cols_ + c]
                                                                              : std::string();
  }

 private:
  size_t cols_ = 0;
  std::vector<std::string> values_;
};

struct TTiming {
  double Load = 0;     // the well files read into the plate
  double Open = 0;     // the rest of opening: legend, histograms and the first recomputations
  double Gating = 0;   // reporter choice and band gates placed
  double Refresh = 0;  // the final RefreshAll
};

void PrintJson(const TVare& v, const TGridValues& grid, const std::filesystem::path& dir,
               const std::vector<std::string>& messages, const TTiming& timing,
               const std::vector<std::string>& files) {
  const Tdata& d = *v.Data();
  const bool small = d.PlateType() == pt96;
  const int32_t rows = small ? 8 : 16, cols = small ? 12 : 24;
  TJsonWriter w;
  w.BeginObject();
  w.Key("folder").String(dir.string());
  w.Key("plate_type").Int(small ? 96 : 384);
  w.Key("reporter").String(v.MplexParName());
  w.Key("method").String(v.Options.UsePeaks ? "peaks" : "table");
  w.Key("diploid_band");
  const int32_t k = v.MainGate->DiploidPeak;
  if (k >= 0 && k < v.MainGate->GetCount())
    w.String(v.MainGate->Gate(k)->Caption);
  else
    w.Null();
  w.Key("reference_2c").String(v.Options.RangeReference);
  w.Key("reference").BeginObject();
  w.Key("position");
  if (v.Reference().Position > 0 && !v.Reference().Source.empty())
    w.Number(v.Reference().Position);
  else
    w.Null();
  w.Key("source").String(v.Reference().Source);
  w.EndObject();
  w.Key("bands").BeginArray();
  for (const auto& b : PlateBands(v)) {
    w.BeginObject();
    w.Key("name").String(b.Name);
    w.Key("position").Number(b.Position);
    w.Key("cv").Number(b.Cv);
    w.Key("area_percent").Number(b.AreaPercent);
    w.EndObject();
  }
  w.EndArray();
  const auto& columns = v.WellColumns();
  w.Key("qc_counts").BeginObject();
  const auto counts = v.QcCounts();
  for (size_t i = 0; i < counts.size(); ++i) w.Key(kQcFlagNames[i]).Int(counts[i]);
  w.EndObject();
  const bool ratios =
      v.Options.Hybrid.InternalStandardPeak >= 0 && v.Options.Hybrid.ExternalStandardPeak >= 0;
  std::map<std::pair<int32_t, int32_t>, TWellRatio> wellRatios;
  if (ratios) {
    const TLinFunction lin = [&v](double x) {
      const Tdata* d = v.Data();
      const int32_t par = v.MainGate->GetParIndex();
      return d && par >= 0 && par < d->GetCaseSize() ? double(d->LinearValue(par, x)) : x;
    };
    for (const TWellRatio& q : WellRatios(v.Options.Hybrid, *v.Plate, lin)) wellRatios[{q.Row, q.Col}] = q;
  }
  w.Key("wells").BeginArray();
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      const TVial* vial = d.Wells.At(r, c);
      const int32_t gridRow = r * cols + c + 1;
      w.BeginObject();
      w.Key("name").String(grid(0, gridRow));
      w.Key("legend").String(Trim(v.LegendTable->GetCell(c + 1, r)));
      w.Key("events").Int(vial ? vial->Count : 0);
      w.Key("ploidy_level").Int(v.Plate->Well(r, c) ? v.Plate->Well(r, c)->PloidyNumber : 0);
      const TWellSummary& s = v.WellSummary(c, r);
      w.Key("populations").BeginArray();
      for (const auto& p : s.Populations) {
        w.BeginObject();
        w.Key("g1").Number(p.G1);
        w.Key("g1_cv").Number(p.G1CV);
        w.Key("g1_se").Number(p.G1SE);
        w.Key("g1_events").Number(p.G1Events);
        w.Key("g2");
        if (p.G2)
          w.Number(*p.G2);
        else
          w.Null();
        w.Key("g2_events").Number(p.G2Events);
        w.Key("s_events").Number(p.SEvents);
        w.EndObject();
      }
      w.EndArray();
      w.Key("debris_events").Number(s.DebrisEvents);
      w.Key("offscale_events").Int(s.OffScaleEvents);
      w.Key("rcs").Number(s.Rcs);
      w.Key("qc").BeginArray();
      for (size_t i = 0; i < kQcFlagNames.size(); ++i)
        if (s.Qc & (1u << i)) w.String(kQcFlagNames[i]);
      w.EndArray();
      if (ratios) {
        const auto found = wellRatios.find({r, c});
        const std::optional<TWellRatio> q =
            found == wellRatios.end() ? std::nullopt : std::optional<TWellRatio>(found->second);
        w.Key("ratio");
        if (q)
          w.Number(q->Ratio);
        else
          w.Null();
        w.Key("ratio_ci95");
        if (q) {
          w.BeginArray();
          w.Number(q->Low);
          w.Number(q->High);
          w.EndArray();
        } else {
          w.Null();
        }
        w.Key("c_value");
        if (q && q->CValue)
          w.Number(*q->CValue);
        else
          w.Null();
        w.Key("chromosomes");
        if (q && !q->Chromosomes.empty())
          w.String(q->Chromosomes);
        else
          w.Null();
      }
      w.Key("stats").BeginObject();
      for (size_t col = 4; col + 1 < columns.size(); ++col)
        w.Key(columns[col]).String(grid(int32_t(col), gridRow));
      w.EndObject();
      w.EndObject();
    }
  w.EndArray();
  w.Key("messages").BeginArray();
  for (const auto& m : messages) w.String(m);
  w.EndArray();
  w.Key("timing").BeginObject();
  w.Key("load_seconds").Number(timing.Load);
  w.Key("open_seconds").Number(timing.Open);
  w.Key("gating_seconds").Number(timing.Gating);
  w.Key("refresh_seconds").Number(timing.Refresh);
  w.EndObject();
  w.Key("files").BeginArray();
  for (const auto& f : files) w.String(f);
  w.EndArray();
  w.EndObject();
  std::printf("%s\n", w.Text().c_str());
}

struct TArgs {
  std::string folder;
  bool json = false;
  bool saveProject = false;
  std::optional<std::string> project, out, xlsx, gated;
  std::optional<std::string> reporter, method, diploid, reference, rangePercent, minPercent, minimizer, shape,
      noise, gates, debris, aggregates, standardPeak, samplePeak, cValue, qcNuclei, qcCv, qcFit, qcOffScale,
      qcNoCall;
};

// Each message once, in the order first met, with how often it came: a plate of many wells can
// repeat one fit failure hundreds of times.
std::vector<std::string> FoldRepeats(const std::vector<std::string>& messages) {
  std::vector<std::string> order;
  std::map<std::string, int> count;
  for (const auto& m : messages)
    if (count[m]++ == 0) order.push_back(m);
  for (auto& m : order) {
    const int n = count[m];
    if (n > 1) m += " (" + std::to_string(n) + " times)";
  }
  return order;
}

// The files the flags ask for. Each failure is reported on stderr and the others still written;
// returns the exit status.
int WriteOutputs(TVare& v, const TGridValues& grid, const TArgs& a, std::vector<std::string>& files) {
  const Tdata& d = *v.Data();
  int status = kExitOk;
  auto attempt = [&](const std::string& what, const std::function<void()>& write) {
    try {
      write();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quorix-cli analyze: %s: %s\n", what.c_str(), e.what());
      status = kExitFiles;
    }
  };
  if (a.out || a.xlsx) {
    const std::filesystem::path outDir = a.out ? std::filesystem::path(*a.out) : d.GetInfoDirectory();
    const std::string name = d.GetShortName();
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    attempt("wells table", [&] {
      const auto f = outDir / (name + "_wells.csv");
      ExportWellsTable(f, v.WellColumns(), v.WellRowCount(), grid);
      files.push_back(f.string());
    });
    attempt("ploidy table", [&] {
      const auto f = outDir / (name + "_ploidy.csv");
      const std::vector<std::string> titles(kHybridColumns.begin(), kHybridColumns.end());
      std::vector<std::vector<std::string>> rows;
      for (const auto& row : v.Hybrid().Table) rows.emplace_back(row.begin(), row.end());
      ExportGridCsv(f, titles, rows);
      files.push_back(f.string());
    });
    const auto customer = outDir / (name + ".csv");
    attempt("customer CSV", [&] {
      if (CustomerRecords(*v.Plate).empty()) return;
      BrennExport(*v.Plate, customer);
      files.push_back(customer.string());
    });
    if (a.xlsx) {
      attempt("workbook", [&] {
        const std::filesystem::path templ = *a.xlsx;
        const auto book = outDir / WorkbookFileFor(d, templ).filename();
        // The fallback of a failed fill is the customer CSV, already written above.
        const auto r = BrennExport(
            *v.Plate, [&customer] { return customer; }, templ, v.Options.SheetName, v.Options.SheetRow,
            v.Options.SheetCol, book);
        if (!r.Workbook) throw std::runtime_error(r.Failure.empty() ? "no workbook written" : r.Failure);
        files.push_back(r.File.string());
      });
    }
  }
  if (a.saveProject)
    attempt("project", [&] {
      v.WriteCurrentProject();
      files.push_back((d.GetInfoDirectory() / kCurrentProjectFile).string());
    });
  if (a.gated)
    attempt("gated files", [&] {
      const int32_t code = PreviewStep(v.Options.PreviewMode, v.Options.PreviewDownsizer,
                                       v.Options.PreviewDivider, v.Options.PreviewMaxCells);
      const auto r = SaveGated(
          &d, v.Pregate.get(),
          [&a](const std::string&, const std::string&, const std::string&) {
            return std::optional(*a.gated);
          },
          code);
      if (!r)
        throw std::runtime_error("the pre-gate chain holds " + std::to_string(v.Pregate->GetCount()) +
                                 " gates; gated files need more than " +
                                 std::to_string(kGatedExportMinChain));
      for (const auto& f : r->Failures)
        std::fprintf(stderr, "quorix-cli analyze: gated files: %s\n", f.c_str());
      if (!r->Failures.empty()) status = kExitFiles;
      files.push_back(r->Folder.string());
    });
  return status;
}

int RunAnalyze(const std::vector<std::string>& args) {
  TArgs a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    auto value = [&](std::optional<std::string>& slot) {
      if (i + 1 >= args.size()) return false;
      slot = args[++i];
      return true;
    };
    bool ok = true;
    if (s == "--json")
      a.json = true;
    else if (s == "--save-project")
      a.saveProject = true;
    else if (s == "--project")
      ok = value(a.project);
    else if (s == "--out")
      ok = value(a.out);
    else if (s == "--xlsx")
      ok = value(a.xlsx);
    else if (s == "--gated")
      ok = value(a.gated);
    else if (s == "--reporter")
      ok = value(a.reporter);
    else if (s == "--method")
      ok = value(a.method);
    else if (s == "--diploid-peak")
      ok = value(a.diploid);
    else if (s == "--reference-2c")
      ok = value(a.reference);
    else if (s == "--range-percent")
      ok = value(a.rangePercent);
    else if (s == "--min-percent")
      ok = value(a.minPercent);
    else if (s == "--minimizer")
      ok = value(a.minimizer);
    else if (s == "--peak-shape")
      ok = value(a.shape);
    else if (s == "--noise-level")
      ok = value(a.noise);
    else if (s == "--gates")
      ok = value(a.gates);
    else if (s == "--debris")
      ok = value(a.debris);
    else if (s == "--aggregates")
      ok = value(a.aggregates);
    else if (s == "--standard-peak")
      ok = value(a.standardPeak);
    else if (s == "--sample-peak")
      ok = value(a.samplePeak);
    else if (s == "--c-value")
      ok = value(a.cValue);
    else if (s == "--qc-low-nuclei")
      ok = value(a.qcNuclei);
    else if (s == "--qc-high-cv")
      ok = value(a.qcCv);
    else if (s == "--qc-poor-fit")
      ok = value(a.qcFit);
    else if (s == "--qc-off-scale")
      ok = value(a.qcOffScale);
    else if (s == "--qc-no-call")
      ok = value(a.qcNoCall);
    else if (!s.empty() && s[0] == '-')
      return Usage("unknown option '" + s + "'");
    else if (a.folder.empty())
      a.folder = s;
    else
      return Usage("one PLATE_DIR only");
    if (!ok) return Usage(s + " needs a value");
  }
  if (a.folder.empty()) return Usage("PLATE_DIR is missing");

  // Check every option before any work.
  auto number = [](const std::optional<std::string>& t, double lo, double hi, bool openLo, bool openHi,
                   double& out) {
    const auto v = ParseDouble(TrimView(*t));
    if (!v || !std::isfinite(*v) || *v < lo || *v > hi || (openLo && *v == lo) || (openHi && *v == hi))
      return false;
    out = *v;
    return true;
  };
  double tmp = 0;
  if (a.method && *a.method != "peaks" && *a.method != "table") return Usage("--method is peaks or table");
  if (a.gates && *a.gates != "auto" && *a.gates != "mixture" && *a.gates != "table" && *a.gates != "none")
    return Usage("--gates is auto, mixture, table or none");
  if (a.debris && *a.debris != "single-cut" && *a.debris != "exponential" && *a.debris != "both")
    return Usage("--debris is single-cut, exponential or both");
  if (a.aggregates && *a.aggregates != "on" && *a.aggregates != "off")
    return Usage("--aggregates is on or off");
  auto bandNumber = [](const std::optional<std::string>& t) {
    return !t || (!t->empty() && t->find_first_not_of("0123456789") == std::string::npos);
  };
  if (!bandNumber(a.diploid)) return Usage("--diploid-peak needs a band number (digits only)");
  if (!bandNumber(a.standardPeak)) return Usage("--standard-peak needs a band number (digits only)");
  if (!bandNumber(a.samplePeak)) return Usage("--sample-peak needs a band number (digits only)");
  if (a.cValue && !number(a.cValue, 0, 1e30, true, false, tmp))
    return Usage("--c-value needs a number above 0");
  double qcNuclei = 0, qcCv = 0, qcFit = 0, qcOffScale = 0, qcNoCall = 0;
  if (a.qcNuclei && !number(a.qcNuclei, 0, 1e12, false, false, qcNuclei))
    return Usage("--qc-low-nuclei needs a number of events, 0 or more");
  if (a.qcCv && !number(a.qcCv, 0, 100, false, false, qcCv))
    return Usage("--qc-high-cv needs a number from 0 to 100");
  if (a.qcFit && !number(a.qcFit, 0, 1e12, false, false, qcFit))
    return Usage("--qc-poor-fit needs a number, 0 or more");
  if (a.qcOffScale && !number(a.qcOffScale, 0, 100, false, false, qcOffScale))
    return Usage("--qc-off-scale needs a number from 0 to 100");
  if (a.qcNoCall && !number(a.qcNoCall, 0, 100, false, false, qcNoCall))
    return Usage("--qc-no-call needs a number of standard errors, 0 or more");
  if (a.reference && !number(a.reference, 0, 1e30, true, false, tmp))
    return Usage("--reference-2c needs a position above 0");
  if (a.rangePercent && !number(a.rangePercent, 0, 100, true, true, tmp))
    return Usage("--range-percent needs a number above 0 and below 100");
  if (a.minPercent && !number(a.minPercent, 0, 100, false, false, tmp))
    return Usage("--min-percent needs a number from 0 to 100");
  double noise = 0;
  if (a.noise && !number(a.noise, 0, 10, false, false, noise))
    return Usage("--noise-level needs a number from 0 to 10");
  int32_t minimizer = -1;
  if (a.minimizer && (minimizer = MinimizerItem(*a.minimizer)) < 0)
    return Usage("--minimizer is chi-square, marquardt, simplex or bfgs");
  if (a.shape && *a.shape != "normal" && *a.shape != "log-normal")
    return Usage("--peak-shape is normal or log-normal");

  std::error_code ec;
  if (a.project && !HasProjectExtension(*a.project))
    return Usage(std::string("--project: ") + kWrongFileExtension);
  if (a.project && !std::filesystem::is_regular_file(*a.project, ec))
    return Usage(std::string("--project: ") + kProjectNotFound);
  if (a.xlsx && !std::filesystem::is_regular_file(*a.xlsx, ec))
    return Usage("--xlsx: the template " + *a.xlsx + " does not exist");
  if (a.out && a.out->empty()) return Usage("--out needs a folder");
  if (a.gated && !ValidGateFolderName(*a.gated)) return Usage(std::string("--gated: ") + kInvalidGateName);

  const std::filesystem::path dir = a.folder;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "quorix-cli analyze: %s is not a folder\n", a.folder.c_str());
    return kExitNoPlate;
  }

  TErrorList::SetShowWarning(true);
  // The desktop program's settings, read only.
  std::unique_ptr<TIniFile> settings;
  if (std::filesystem::is_regular_file(SettingsFile(), ec))
    settings = std::make_unique<TIniFile>(SettingsFile());
  TVare vare(settings.get(), false);
  TVareOptions& o = vare.Options;
  // Applied before the plate opens and again over what a project brings.
  auto applyFlags = [&] {
    if (a.reporter) o.DefaultReporter = *a.reporter;
    if (a.method) o.UsePeaks = *a.method == "peaks";
    if (a.diploid) o.DefaultDiploidPeakNumber = *a.diploid;
    if (a.reference) {
      o.RangeReference = Trim(*a.reference);
      o.ReferenceGiven = true;
    }
    if (a.cValue) o.Hybrid.CValue = Trim(*a.cValue);
    if (a.qcNuclei) o.Qc.MinNuclei = qcNuclei;
    if (a.qcCv) o.Qc.MaxCV = qcCv;
    if (a.qcFit) o.Qc.MaxRcs = qcFit;
    if (a.qcOffScale) o.Qc.MaxOffScale = qcOffScale;
    if (a.qcNoCall) o.Qc.NoCallZ = qcNoCall;
    if (a.gates && (*a.gates == "auto" || *a.gates == "mixture"))
      o.AutoGateMode = *a.gates == "mixture" ? 1 : 0;
    if (a.debris) o.DebrisModel = *a.debris == "exponential" ? 1 : *a.debris == "both" ? 2 : 0;
    if (a.aggregates) o.Aggregates = *a.aggregates == "on";
    if (a.rangePercent) o.RangePercent = Trim(*a.rangePercent);
    if (a.minPercent) o.RangeMinimumPercent = Trim(*a.minPercent);
    if (a.noise) o.IgnoranceLevel = noise;
  };
  applyFlags();
  vare.SetAutoGateMode(o.AutoGateMode);  // the options reach the band gates (nothing is stored)
  vare.UseCurrentProject = !a.project;
  if (minimizer >= 0) vare.SetMinimizer(minimizer);
  if (a.shape) vare.SetPeakShape(*a.shape == "log-normal");
  vare.MainGate->StatSelect({});  // every statistic of every band in the wells grid
  vare.UpdateWellColumns();

  TMultiThread pool;
  TPlateLoadReport report;
  vare.LoadContext.Pool = &pool;
  vare.LoadContext.DecodedWellsWithoutMap = true;
  vare.LoadContext.Report = &report;
  vare.Registrar.Pool = &pool;
  using TClock = std::chrono::steady_clock;
  const auto t0 = TClock::now();
  auto loaded = t0;
  vare.OnLoadData = [&loaded](TVare&, const std::string&) { loaded = TClock::now(); };
  {
    TProgressBar bar("Loading the Plate...");
    vare.LoadContext.Progress = &bar;
    vare.OpenPlate(dir, true);
    vare.LoadContext.Progress = nullptr;
  }
  const auto t1 = TClock::now();
  if (!vare.DataLoaded()) {
    for (const auto& m : TErrorList::TakeAll()) std::fprintf(stderr, "%s\n", m.c_str());
    std::fprintf(stderr, "quorix-cli analyze: no well file of %s could be loaded\n", a.folder.c_str());
    for (const auto& s : report.Skipped) std::fprintf(stderr, "  %s: %s\n", s.File.c_str(), s.Reason.c_str());
    return kExitNoPlate;
  }
  if (a.project) {
    try {
      vare.LoadProject(*a.project);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quorix-cli analyze: %s: %s\n", a.project->c_str(), e.what());
      return kExitFiles;
    }
    applyFlags();
    vare.SetAutoGateMode(o.AutoGateMode);
    vare.MainGate->StatSelect({});
    vare.UpdateWellColumns();
  }
  std::vector<std::string> notes;
  if (vare.ReporterList().empty()) {
    std::fprintf(stderr, "quorix-cli analyze: the plate has no parameters\n");
    return kExitNoPlate;
  }
  if (a.reporter && Similarity(*a.reporter, vare.MplexParName()) == 0)
    notes.push_back("no parameter resembles the reporter '" + *a.reporter + "'; using " +
                    vare.MplexParName());
  if (vare.MainGate->GetParIndex() != vare.ReporterIndex()) vare.MplexParChange(vare.ReporterIndex());
  if (vare.MainGate->GetCount() == 0 && !(a.gates && *a.gates == "none")) {
    if (a.gates && *a.gates == "table")
      vare.CreatePeaksFromTable();
    else
      vare.AutoGating();
  }
  // The standard and sample bands are named after the bands placed.
  const std::vector<std::string> names = vare.PeakNames();
  if (a.standardPeak) {
    o.Hybrid.InternalStandardPeak = DefaultDiploidPeakIndex(*a.standardPeak, names);
    if (o.Hybrid.InternalStandardPeak < 0)
      notes.push_back("no band carries the standard peak number " + *a.standardPeak);
  }
  if (a.samplePeak) {
    o.Hybrid.ExternalStandardPeak = DefaultDiploidPeakIndex(*a.samplePeak, names);
    if (o.Hybrid.ExternalStandardPeak < 0)
      notes.push_back("no band carries the sample peak number " + *a.samplePeak);
  }
  const auto t2 = TClock::now();
  vare.RefreshAll();
  const auto t3 = TClock::now();

  bool anyEvents = false;
  for (const TWell* w : vare.Plate->EnumerateWells())
    anyEvents = anyEvents || (w->GetHisto() && w->GetHisto()->Total > 0);
  if (!anyEvents) notes.push_back("every well is empty: no histogram, no peaks, no levels");
  if (vare.MainGate->GetCount() == 0)
    notes.push_back("no band gate could be placed: no levels by the peak method");

  std::vector<std::string> files;
  const TGridValues grid = a.json || a.out || a.xlsx ? TGridValues(vare, &pool) : TGridValues();
  const int outputs = WriteOutputs(vare, grid, a, files);

  std::vector<std::string> messages = TErrorList::TakeAll();
  for (const auto& m : TakeShownMessages()) messages.push_back(m);
  messages.insert(messages.end(), notes.begin(), notes.end());
  messages = FoldRepeats(messages);
  auto seconds = [](TClock::time_point a, TClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  const TTiming timing{seconds(t0, loaded), seconds(loaded, t1), seconds(t1, t2), seconds(t2, t3)};
  if (a.json)
    PrintJson(vare, grid, dir, messages, timing, files);
  else
    PrintText(vare, dir, files);
  for (const auto& m : messages) std::fprintf(stderr, "%s\n", m.c_str());
  return outputs;
}

const Registrar kAnalyze({"analyze", "open a plate, fit its peaks and assign every well a ploidy level",
                          kUsage, RunAnalyze});

}  // namespace
}  // namespace quorix::cli
