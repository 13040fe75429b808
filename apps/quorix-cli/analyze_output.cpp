// quorix-cli analyze: what an analysis prints and writes.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "analyze.h"
#include "cli_command.h"
#include "exports/customer_csv.h"
#include "exports/gated_fcs_export.h"
#include "exports/table_export.h"
#include "fitting/band_list.h"
#include "gates/contour_gate.h"
#include "gates/multi_band_gate.h"
#include "infra/json_writer.h"
#include "infra/parallel_chunks.h"
#include "infra/text_utils.h"
#include "plate_analysis/project_file.h"
#include "plate_analysis/vare.h"
#include "ploidy/ploidy_levels.h"
#include "ploidy/well_qc.h"

namespace quorix::cli {
namespace {

// One band of the plate's fit in linear units, built once by PlateBands and read by both the text
// table and the JSON bands array.
struct TBandSummary {
  std::string Name;
  double Position = 0, Cv = 0, AreaPercent = 0;
};

// Reads the band list fitted on the main gate. With no fit the result is empty, and both outputs
// then show zero bands. Positions go through the data's LinearValue for the gate's parameter.
std::vector<TBandSummary> PlateBands(const TVare& v) {
  std::vector<TBandSummary> out;
  const TBandList* fit = v.MainGate->GaussList.get();
  if (!fit) return out;
  const Tdata* d = v.Data();
  const int32_t p = v.MainGate->GetParIndex();
  // Falls back to the channel value as given when there is no data or the gate's parameter index
  // is outside the data's parameters.
  auto lin = [d, p](double x) {
    return d && p >= 0 && p < d->GetCaseSize() ? double(d->LinearValue(p, x)) : x;
  };
  for (int32_t i = 0; i < fit->Count(); ++i) {
    const TBandPars& m = *(*fit)[i];
    TBandSummary b;
    b.Name = m.Name;
    const double pos = m.GetPosition();
    // The variance is clamped at 0 before the square root, so a negative fitted variance gives a
    // spread of 0 and never NaN.
    const double sigma = std::sqrt(std::max(m.PeakVariance(), 0.0));
    b.Position = lin(pos);
    // The spread carried through the scale, so a logarithmic reporter gives a linear CV too.
    b.Cv = b.Position != 0 ? (lin(pos + sigma) - lin(pos - sigma)) / 2 / b.Position * 100 : 0;
    // The area share comes from the fit list itself, by the band's index.
    b.AreaPercent = fit->AreaPercent(i);
    out.push_back(b);
  }
  return out;
}

// "2C at 89.87 (given)", or why there is none.
std::string ReferenceText(const TVare& v) {
  // Writing !(Position > 0) also rejects NaN. A reference with no source counts as none whatever
  // its position, which is the same rule PrintJson uses for reference.position.
  const auto& ref = v.Reference();
  if (ref.Source.empty() || !(ref.Position > 0)) return "none";
  return "2C at " + FormatFixed(ref.Position, 2) + " (" + ref.Source + ")";
}

// "at 800.12 (CV 2.10 %, 90 wells; found in every well)", or "none".
std::string StandardText(const TVare& v) {
  // The standard is absent when none was found or searched for. Position and CV are those found
  // across the wells, with their well count and source.
  const auto& s = v.Standard();
  if (!s) return "none";
  return "at " + FormatFixed(s->Found.Position, 2) + " (CV " + FormatFixed(s->Found.CV, 2) + " %, " +
         std::to_string(s->Found.Wells) + " wells; " + s->Source + ")";
}

// Each count is paired with the flag name at the same index in kQcFlagNames. The "flagged" figure
// counts wells, not flags. A well with several bits set in QcFlags adds one.
std::string QcSummaryText(const TVare& v) {
  const auto counts = v.QcCounts();
  int32_t flagged = 0, withData = 0;
  for (const TWell* w : v.Plate->EnumerateWells()) {
    // Wells without data are left out of both figures. A 384-well layout with 90 filled wells
    // therefore reads "of 90".
    if (w->DataCount <= 0) continue;
    ++withData;
    flagged += w->QcFlags != 0;
  }
  std::string text;
  for (size_t i = 0; i < counts.size(); ++i)
    text += (i ? ", " : "") + std::string(kQcFlagNames[i]) + " " + std::to_string(counts[i]);
  return text + " (" + std::to_string(flagged) + " of " + std::to_string(withData) + " wells flagged)";
}

}  // namespace

// The grid holds one slot per column for each row. A negative row count is clamped to 0, and the
// row count is taken back from the vector so that zero columns gives zero rows instead of a
// division by zero.
TGridValues::TGridValues(const TVare& v, TMultiThread* pool)
    : cols_(v.WellColumns().size()), values_(cols_ * static_cast<size_t>(std::max(v.WellRowCount(), 0))) {
  const size_t rows = cols_ > 0 ? values_.size() / cols_ : 0;
  // Each chunk fills only its own rows, and every slot r * cols_ + c is written by exactly one
  // chunk. The workers therefore share the vector without locking; each value only reads the
  // analysis.
  ForEachChunk(pool, rows, 8, [&](size_t, size_t first, size_t last) {
    for (size_t r = first; r < last; ++r)
      for (size_t c = 0; c < cols_; ++c) values_[r * cols_ + c] = v.Grid1GetValue(int32_t(c), int32_t(r));
  });
}

// The plate's size comes from its type alone: 96 wells as 8 × 12, any other type as 16 × 24. All
// output goes to stdout.
void PrintText(const TVare& v, const std::filesystem::path& dir, const std::vector<std::string>& files,
               size_t skipped) {
  const Tdata& d = *v.Data();
  const bool small = d.PlateType() == pt96;
  const int32_t rows = small ? 8 : 16, cols = small ? 12 : 24;
  std::printf("Plate:      %s (%d events)\n", dir.string().c_str(), d.Getevents());
  std::printf("Layout:     %d-well plate\n", small ? 96 : 384);
  std::printf("Reporter:   %s\n", v.MplexParName().c_str());
  // For the peak method the diploid band's caption is printed when its index names a gate.
  // Otherwise the line says why there is none: either a given reference stands for 2C, or the
  // first band is taken as 1C.
  if (v.Options.UsePeaks) {
    const int32_t k = v.MainGate->DiploidPeak;
    const bool given = v.MainGate->Reference2C > 0;
    std::printf("Method:     peaks, diploid band %s\n", k >= 0 && k < v.MainGate->GetCount()
                                                            ? v.MainGate->Gate(k)->Caption.c_str()
                                                        : given ? "none (the given reference is 2C)"
                                                                : "none (first = 1C)");
  } else {
    // The table method prints the option texts as they are held, so the values appear as typed or
    // read from the settings.
    std::printf("Method:     table, reference 2C %s, range %s %%, minimum %s %% (%s events)\n",
                v.Options.RangeReference.c_str(), v.Options.RangePercent.c_str(),
                v.Options.RangeMinimumPercent.c_str(), v.Options.RangeMinimum.c_str());
  }
  // Reference, linearity and the standard apply only to the peak method, so the table method
  // leaves these lines out.
  if (v.Options.UsePeaks) {
    std::printf("Reference:  %s\n", ReferenceText(v).c_str());
    // A linearity of 0 or less means no G2/G1 ratio was fitted. The temporary string lives until
    // printf returns.
    std::printf("Linearity:  %s\n", v.Linearity() > 0 ? ("G2/G1 " + FormatFixed(v.Linearity(), 3)).c_str()
                                                         : "not fitted (too few wells with a G2)");
    std::printf("Standard:   %s\n", StandardText(v).c_str());
  }
  const auto bands = PlateBands(v);
  std::printf("\nPlate peaks (%zu):\n", bands.size());
  // The column header is printed only when there is a band to list.
  if (!bands.empty()) std::printf("  %-8s %12s %8s %8s\n", "band", "position", "CV %", "area %");
  for (const auto& b : bands)
    std::printf("  %-8s %12.2f %8.2f %8.1f\n", b.Name.c_str(), b.Position, b.Cv, b.AreaPercent);
  // A cell prints "." when the data has no vial there, the vial has no events, or the plate has no
  // well object. Otherwise it prints the level, with 0 meaning unassigned.
  std::printf("\nPloidy levels (. no data, 0 none assigned):\n   ");
  for (int32_t c = 0; c < cols; ++c) std::printf(" %2d", c + 1);
  std::printf("\n");
  int32_t assigned = 0, withData = 0;
  for (int32_t r = 0; r < rows; ++r) {
    // Row letters are counted from 'A', so 16 rows run from A to P.
    std::printf("  %c", char('A' + r));
    for (int32_t c = 0; c < cols; ++c) {
      const TVial* vial = d.Wells.At(r, c);
      const TWell* w = v.Plate->Well(r, c);
      if (!vial || vial->Count <= 0 || !w) {
        std::printf("  .");
        continue;
      }
      // Only cells printed with a number count as having data. For example, 85 assigned out of 90
      // prints "85 of 90 wells with data have a level".
      ++withData;
      assigned += w->PloidyNumber > 0;
      std::printf(" %2d", w->PloidyNumber);
    }
    std::printf("\n");
  }
  std::printf("\n%d of %d wells with data have a level", assigned, withData);
  // For example, one skipped file reads "; 1 file skipped" and three read "; 3 files skipped".
  if (skipped > 0) std::printf("; %zu file%s skipped", skipped, skipped == 1 ? "" : "s");
  std::printf(".\n");
  std::printf("QC:         %s\n", QcSummaryText(v).c_str());
  // Only the outputs that WriteOutputs actually wrote appear here, each on its own line.
  for (const auto& f : files) std::printf("Written:    %s\n", f.c_str());
}

// The whole document is built in a TJsonWriter and printed in one piece at the end, so stdout
// holds exactly one JSON value. Every layout position becomes a wells entry, empty ones included.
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
  // diploid_band is null whenever the diploid index names no gate, which includes the table
  // method.
  w.Key("diploid_band");
  const int32_t k = v.MainGate->DiploidPeak;
  if (k >= 0 && k < v.MainGate->GetCount())
    w.String(v.MainGate->Gate(k)->Caption);
  else
    w.Null();
  // reference_2c is the option text. reference.position is the reference actually used.
  w.Key("reference_2c").String(v.Options.RangeReference);
  w.Key("reference").BeginObject();
  w.Key("position");
  // The same rule as ReferenceText applies: there must be both a positive position and a named
  // source, or the value is null.
  if (v.Reference().Position > 0 && !v.Reference().Source.empty())
    w.Number(v.Reference().Position);
  else
    w.Null();
  w.Key("source").String(v.Reference().Source);
  w.EndObject();
  w.Key("linearity");
  if (v.Linearity() > 0)
    w.Number(v.Linearity());
  else
    w.Null();
  w.Key("standard");
  // standard is one object when the plate has a standard, else null. Its ploidy is null unless the
  // option is above 0.
  if (const auto& st = v.Standard()) {
    w.BeginObject();
    w.Key("position").Number(st->Found.Position);
    w.Key("cv").Number(st->Found.CV);
    w.Key("wells").Int(st->Found.Wells);
    w.Key("source").String(st->Source);
    w.Key("ploidy");
    if (v.Options.StandardPloidy > 0)
      w.Number(v.Options.StandardPloidy);
    else
      w.Null();
    w.EndObject();
  } else {
    w.Null();
  }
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
  // The ratio keys are written for every well only when both the internal standard band and the
  // sample band were found. PlaceBands leaves a negative index when no band carries the number.
  const bool ratios =
      v.Options.Hybrid.InternalStandardPeak >= 0 && v.Options.Hybrid.ExternalStandardPeak >= 0;
  // Keyed by (row, column) so each well finds its ratio directly. Wells with no entry get null
  // values.
  std::map<std::pair<int32_t, int32_t>, TWellRatio> wellRatios;
  if (ratios) {
    // This is the same channel-to-linear conversion as PlateBands, passed to WellRatios as a
    // function.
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
      // The wells grid is addressed one past the row-major index, so A1 is grid row 1. On a
      // 96-well plate B3 (r 1, c 2) is 1 * 12 + 2 + 1 = 15. Rows beyond the grid read as empty
      // text.
      const int32_t gridRow = r * cols + c + 1;
      w.BeginObject();
      w.Key("name").String(grid(0, gridRow));
      // The legend table is addressed column first, with its columns offset by one.
      w.Key("legend").String(Trim(v.LegendTable->GetCell(c + 1, r)));
      w.Key("events").Int(vial ? vial->Count : 0);
      w.Key("ploidy_level").Int(v.Plate->Well(r, c) ? v.Plate->Well(r, c)->PloidyNumber : 0);
      // WellSummary takes the column first, unlike Plate->Well, which takes the row first.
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
        w.Key("endo").BeginArray();
        for (const auto& e : p.Endo) {
          w.BeginObject();
          w.Key("position").Number(e.Position);
          w.Key("events").Number(e.Events);
          w.EndObject();
        }
        w.EndArray();
        w.EndObject();
      }
      w.EndArray();
      // The fitted G2/G1 of the population the level comes from, where it has a G2.
      w.Key("linearity");
      {
        const TWell* well = v.Plate->Well(r, c);
        // With no well object the band is -1. When several populations carry the band, the last
        // one's ratio is used, and a ratio of 0 or less becomes null.
        const int32_t b = well ? v.MainGate->LevelBand(*well) : -1;
        double ratio = 0;
        for (const auto& p : s.Populations)
          if (p.Band == b) ratio = p.G2Ratio;
        if (ratio > 0)
          w.Number(ratio);
        else
          w.Null();
      }
      // These two keys exist only on plates with a standard. A well with no positive ratio gets
      // nulls.
      if (v.Standard()) {
        const double q = v.StandardRatio(c, r);
        w.Key("standard_ratio");
        if (q > 0)
          w.Number(q);
        else
          w.Null();
        w.Key("standard_c_value");
        // An unparsable C-value falls back to 0 and gives null. For example, C-value 2.5 with
        // ratio 0.8 gives 2.0.
        const double cv = DoubleOr(v.Options.Hybrid.CValue, 0);
        if (q > 0 && cv > 0)
          w.Number(cv * q);
        else
          w.Null();
      }
      w.Key("debris_events").Number(s.DebrisEvents);
      w.Key("offscale_events").Int(s.OffScaleEvents);
      w.Key("rcs").Number(s.Rcs);
      w.Key("qc").BeginArray();
      // Bit i of the well's QC word stands for kQcFlagNames[i]. The array lists the names of the
      // bits that are set.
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
        // The C-value of a well's ratio is optional and is written only when present.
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
      // stats takes the grid columns from index 4 up to, but not including, the last. With 10
      // columns these are 4 to 8. The form col + 1 < size also keeps the loop empty when there are
      // fewer than two columns.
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
  // The document is printed only after every key has been written.
  std::printf("%s\n", w.Text().c_str());
}

// The count map gives each message's total, and order keeps its first position. For example, ["a",
// "b", "a"] gives ["a (2 times)", "b"].
std::vector<std::string> FoldRepeats(const std::vector<std::string>& messages) {
  std::vector<std::string> order;
  std::map<std::string, int> count;
  for (const auto& m : messages)
    if (count[m]++ == 0) order.push_back(m);
  for (auto& m : order) {
    const int n = count[m];
    // A message seen once keeps its text without any suffix.
    if (n > 1) m += " (" + std::to_string(n) + " times)";
  }
  return order;
}

// Each output runs inside attempt, so one failure doesn't stop the others. A path is appended to
// files only after its write returns. Once set to kExitFiles the status is never reset.
int WriteOutputs(TVare& v, const TGridValues& grid, const TAnalyzeArgs& a, std::vector<std::string>& files) {
  const Tdata& d = *v.Data();
  int status = kExitOk;
  // Only std::exception is caught; the output's name and the exception's text go to stderr.
  auto attempt = [&](const std::string& what, const std::function<void()>& write) {
    try {
      write();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quorix-cli analyze: %s: %s\n", what.c_str(), e.what());
      status = kExitFiles;
    }
  };
  if (a.out || a.xlsx) {
    // With --xlsx but no --out, every file goes to the plate's INFO directory.
    const std::filesystem::path outDir = a.out ? std::filesystem::path(*a.out) : d.GetInfoDirectory();
    const std::string name = d.GetShortName();
    std::error_code ec;
    // The error_code form means a directory that can't be created is not reported here. Writes
    // into it report their own failures if they throw.
    std::filesystem::create_directories(outDir, ec);
    // This uses the precomputed grid, which Report builds whenever --out or --xlsx is given.
    attempt("wells table", [&] {
      const auto f = outDir / (name + "_wells.csv");
      ExportWellsTable(f, v.WellColumns(), v.WellRowCount(), grid);
      files.push_back(f.string());
    });
    attempt("ploidy table", [&] {
      const auto f = outDir / (name + "_ploidy.csv");
      const std::vector<std::string> titles(kHybridColumns.begin(), kHybridColumns.end());
      std::vector<std::vector<std::string>> rows;
      // Each hybrid table row is copied into strings for the generic CSV writer under the fixed
      // kHybridColumns titles.
      for (const auto& row : v.Hybrid().Table) rows.emplace_back(row.begin(), row.end());
      ExportGridCsv(f, titles, rows);
      files.push_back(f.string());
    });
    // The customer path is computed outside its lambda because the workbook step below also uses
    // it as its fallback file.
    const auto customer = outDir / (name + ".csv");
    attempt("customer CSV", [&] {
      // A plate with no customer records writes no CSV. This is not a failure and lists nothing.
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
        // A result without a workbook is turned into an exception so that attempt reports it. Its
        // own failure text is used, or a fixed one when that is empty.
        if (!r.Workbook) throw std::runtime_error(r.Failure.empty() ? "no workbook written" : r.Failure);
        files.push_back(r.File.string());
      });
    }
  }
  // The project always goes to the plate's INFO folder, whatever --out says.
  if (a.saveProject)
    attempt("project", [&] {
      v.WriteCurrentProject();
      files.push_back((d.GetInfoDirectory() / kCurrentProjectFile).string());
    });
  if (a.gated)
    attempt("gated files", [&] {
      // The preview options are condensed into one step code that SaveGated uses for the files it
      // writes.
      const int32_t code = PreviewStep(v.Options.PreviewMode, v.Options.PreviewDownsizer,
                                       v.Options.PreviewDivider, v.Options.PreviewMaxCells);
      const auto r = SaveGated(
          &d, v.Pregate.get(),
          [&a](const std::string&, const std::string&, const std::string&) {
            return std::optional(*a.gated);
          },
          code);
      // An empty result is turned into a message that reports the chain's gate count against
      // kGatedExportMinChain.
      if (!r)
        throw std::runtime_error("the pre-gate chain holds " + std::to_string(v.Pregate->GetCount()) +
                                 " gates; gated files need more than " +
                                 std::to_string(kGatedExportMinChain));
      // Failures of single files don't throw. Each is printed and the status becomes kExitFiles,
      // but the folder is still listed as written.
      for (const auto& f : r->Failures)
        std::fprintf(stderr, "quorix-cli analyze: gated files: %s\n", f.c_str());
      if (!r->Failures.empty()) status = kExitFiles;
      files.push_back(r->Folder.string());
    });
  return status;
}

}  // namespace quorix::cli
