// quorix-cli analyze: opens a plate as the desktop program does, fits its peaks and assigns every
// well its ploidy level. Its arguments are declared below; a run goes options -> analysis -> output.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "analyze.h"
#include "cli_command.h"
#include "command_line.h"
#include "exports/gated_fcs_export.h"
#include "fitting/minimi.h"
#include "gates/multi_band_gate.h"
#include "infra/app_paths.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "infra/multi_thread.h"
#include "infra/text_utils.h"
#include "plate_analysis/project_file.h"
#include "plate_analysis/vare.h"
#include "ploidy/ploidy_levels.h"
#include "progress_bar.h"

namespace quorix::cli {
namespace {

// The long description shown in the command's help, passed to Describe together with kExitStatus.
constexpr const char* kAbout =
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
    "INFO/StandardWells.csv, else assumed at the G1 most wells are called from.";

// These numbers are the codes the run returns: kExitUsage 2, kExitNoPlate 3 and kExitFiles 4 (from
// 2 upward).
constexpr const char* kExitStatus =
    "Exit status 0 on success, also when some files of the plate were skipped (each named on stderr,\n"
    "counted on the summary line); 2 on a usage error or an option out of range; 3 when no plate\n"
    "could be loaded (no file gave an event; the reasons on stderr); 4 when the project could not be\n"
    "read or an output could not be written (\"Stream Read Error\", \"Can not save, no write\n"
    "permission!\", ...).";

// ---- Options ----------------------------------------------------------------------------------

// A number in a range, kept as the trimmed text the options hold.
TParse<std::string> NumberText(double lo, double hi, bool aboveLo = false, bool belowHi = false) {
  // The text is checked as a number in the range and, when it passes, stored trimmed. The options
  // keep it as text rather than as a parsed value.
  return
      [number = NumberIn(lo, hi, aboveLo, belowHi)](const std::string& text) -> std::optional<std::string> {
        if (!number(text)) return std::nullopt;
        return Trim(text);
      };
}

// A band number: digits only.
std::optional<std::string> BandNumber(const std::string& text) {
  // Only unsigned digits pass, so "+3", "-1", " 3" and "" are rejected. Leading zeros are kept as
  // typed.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return text;
}

// Minimizer choice by name: "chi-square" (or "Chi Square"), "marquardt", "simplex", "bfgs".
std::optional<int32_t> MinimizerItem(const std::string& name) {
  // Lowercasing and turning '-' and '_' into spaces lets "Chi-Square", "chi_square" and "chi
  // square" all match. The result is the name's index among the first four entries of
  // kMinimizerNames.
  std::string n = LowerCase(name);
  for (char& ch : n)
    if (ch == '-' || ch == '_') ch = ' ';
  for (int32_t i = 0; i < 4; ++i)
    if (n == LowerCase(kMinimizerNames[size_t(i)])) return i;
  return std::nullopt;
}

std::optional<std::string> ProjectFile(const std::string& file) {
  std::error_code ec;
  // This throws EUsageError instead of returning nullopt, so its own message is shown, which is
  // why its declaration passes an empty text. The extension is checked before the file's
  // existence.
  if (!HasProjectExtension(file)) throw EUsageError(std::string("--project: ") + kWrongFileExtension);
  if (!std::filesystem::is_regular_file(file, ec))
    throw EUsageError(std::string("--project: ") + kProjectNotFound);
  return file;
}

std::optional<std::string> TemplateFile(const std::string& file) {
  std::error_code ec;
  // With the error_code form, a path that can't be examined counts as missing and gets the same
  // message.
  if (!std::filesystem::is_regular_file(file, ec))
    throw EUsageError("--xlsx: the template " + file + " does not exist");
  return file;
}

std::optional<std::string> GatedFolder(const std::string& name) {
  // The folder name must pass ValidGateFolderName before any run starts, so a bad name is a usage
  // error with exit 2.
  if (!ValidGateFolderName(name)) throw EUsageError(std::string("--gated: ") + kInvalidGateName);
  return name;
}

std::optional<std::string> NotEmpty(const std::string& text) {
  // Rejects only the empty text, so --out "" is a usage error while any other text is taken as a
  // folder.
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Each declaration binds a flag to one slot of the arguments, with its check and its error
// message. The parser fills the slots before the run starts, and an unset flag leaves its optional
// empty.
void DeclareOptions(TCommandLine& line, TAnalyzeArgs& a) {
  line.Describe(kAbout, kExitStatus);
  // Exactly one folder is required; the two texts are the errors for none and for more than one.
  line.Positional("PLATE_DIR", a.folder, "PLATE_DIR is missing", "one PLATE_DIR only");
  line.Text("--reporter", a.reporter, "NAME",
            "\"Default Reporter\": the parameter named NAME ($PnN or $PnS, letter case aside), else the "
            "one most similar to it (a message says so)");
  line.Value<std::string>("--method", a.method, "peaks|table",
                          "\"Use Peaks instead of The Table\" (peaks) or the table of ranges",
                          OneOf({"peaks", "table"}), "--method is peaks or table");
  line.Value<std::string>("--diploid-peak", a.diploid, "N",
                          "\"Default Diploid Peak Number\": the band whose name carries N is 2C", BandNumber,
                          "--diploid-peak needs a band number (digits only)");
  line.Value<std::string>("--reference-2c", a.reference, "X",
                          "\"or enter Reference 2C\": the 2C position in linear units (> 0)",
                          NumberText(0, 1e30, true), "--reference-2c needs a position above 0");
  line.Value<std::string>(
      "--range-percent", a.rangePercent, "P", "\"Range (%)\": half width of each table range, 0 < P < 100",
      NumberText(0, 100, true, true), "--range-percent needs a number above 0 and below 100");
  line.Value<std::string>("--min-percent", a.minPercent, "P",
                          "\"Minimum (%)\": a table range needs P % of the plate's largest range count, "
                          "0 <= P <= 100",
                          NumberText(0, 100), "--min-percent needs a number from 0 to 100");
  line.Value<int32_t>("--minimizer", a.minimizer, "NAME",
                      "\"Minimization Algorithm\": chi-square, marquardt, simplex or bfgs", MinimizerItem,
                      "--minimizer is chi-square, marquardt, simplex or bfgs");
  line.Value<std::string>("--peak-shape", a.shape, "SHAPE", "\"Peak Shape\": normal or log-normal",
                          OneOf({"normal", "log-normal"}), "--peak-shape is normal or log-normal");
  line.Value<double>("--noise-level", a.noise, "X", "\"Noise Level\" in standard deviations, 0 <= X <= 10",
                     NumberIn(0, 10), "--noise-level needs a number from 0 to 10");
  line.Value<std::string>(
      "--gates", a.gates, "auto|mixture|table|none",
      "how band gates are placed on a plate that has none: automatic gating (auto, the default: one band "
      "per population of nuclei), the components of a Gaussian mixture as automatic gating placed them "
      "before (mixture; \"+A Remove First Gate\" drops the debris), \"Create Peaks from The Table\" (table: "
      "one band per level range of --reference-2c and --range-percent), or none (the table method then "
      "counts events per range only)",
      OneOf({"auto", "mixture", "table", "none"}), "--gates is auto, mixture, table or none");
  line.Value<std::string>(
      "--debris", a.debris, "single-cut|exponential|both",
      "the debris curve of the population fits: nuclei cut once at random places, small particles "
      "decaying exponentially from the threshold, or the two together (the default)",
      OneOf({"single-cut", "exponential", "both"}), "--debris is single-cut, exponential or both");
  line.Value<std::string>("--aggregates", a.aggregates, "on|off", "whether aggregates of nuclei are fitted",
                          OneOf({"on", "off"}), "--aggregates is on or off");
  line.Value<std::string>("--standard-peak", a.standardPeak, "N",
                          "\"Internal Standard Peak\": the band whose name carries N; the levels are called "
                          "from the populations below and above it, never from it",
                          BandNumber, "--standard-peak needs a band number (digits only)");
  line.Value<std::string>("--sample-peak", a.samplePeak, "N",
                          "\"Control Standard Peak\": the sample's band; with --standard-peak each well gets "
                          "the ratio of the two G1 positions with its 95 % interval, the C-value and the "
                          "chromosome count of the hybrid table",
                          BandNumber, "--sample-peak needs a band number (digits only)");
  line.Value<std::string>("--c-value", a.cValue, "X", "\"C-Value\": picograms of DNA per unit ratio (> 0)",
                          NumberText(0, 1e30, true), "--c-value needs a number above 0");
  line.Value<double>("--standard-at", a.standardAt, "X",
                     "the internal standard (stained in every tube) is the population at X in linear units "
                     "(> 0); without it, a population at one place in at least 80 % of the wells is taken "
                     "for the standard; the levels are never called from it",
                     NumberIn(1e-30, 1e30), "--standard-at needs a position above 0");
  line.Flag("--no-standard", a.noStandard, "do not search the wells for an internal standard");
  line.Value<double>("--standard-ploidy", a.standardPloidy, "N",
                     "the ploidy level of the internal standard: each well's level is N times its sample's "
                     "G1 over the standard's G1 in the same well",
                     NumberIn(1e-9, 1000), "--standard-ploidy needs a level above 0");
  line.Value<double>("--qc-low-nuclei", a.qcNuclei, "N",
                     "\"low nuclei\": fewer than N events in the G1 peaks (default 1000)", NumberIn(0, 1e12),
                     "--qc-low-nuclei needs a number of events, 0 or more");
  line.Value<double>("--qc-high-cv", a.qcCv, "P", "\"high CV\": a G1 CV above P % (default 5)",
                     NumberIn(0, 100), "--qc-high-cv needs a number from 0 to 100");
  line.Value<double>("--qc-poor-fit", a.qcFit, "X", "\"poor fit\": a reduced chi-square above X (default 4)",
                     NumberIn(0, 1e12), "--qc-poor-fit needs a number, 0 or more");
  line.Value<double>("--qc-off-scale", a.qcOffScale, "P",
                     "\"off-scale\": over P % of the events in the top channel (default 10)",
                     NumberIn(0, 100), "--qc-off-scale needs a number from 0 to 100");
  line.Value<double>("--qc-no-call", a.qcNoCall, "Z",
                     "\"no call\": no level, or the next level within Z standard errors of the position "
                     "(default 1.96); each QC threshold 0 turns its flag off",
                     NumberIn(0, 100), "--qc-no-call needs a number of standard errors, 0 or more");
  // The error message is empty because ProjectFile throws its own.
  line.Value<std::string>("--project", a.project, "FILE",
                          "load this project (.qprj) instead of the plate's current one", ProjectFile, "");
  line.Value<std::string>(
      "--out", a.out, "DIR",
      "write the wells table (<plate>_wells.csv), the ploidy table of the hybrid analysis "
      "(<plate>_ploidy.csv) and the customer CSV (<plate>.csv: plate ID, well, ploidy "
      "level, description) into DIR (created when missing)",
      NotEmpty, "--out needs a folder");
  line.Value<std::string>("--xlsx", a.xlsx, "TEMPLATE",
                          "fill the spreadsheet template as \"OB Export\" does (the sheet, row and column of "
                          "the settings) and write <plate>.xlsx, with the three tables above, into DIR "
                          "(default: the plate's INFO folder)",
                          TemplateFile, "");
  line.Flag("--save-project", a.saveProject,
            "write the analysis as the plate's current project (INFO/QuorixCurrent.qprj)");
  line.Value<std::string>("--gated", a.gated, "NAME",
                          "write the events that pass the pre-gates as FCS files into the subfolder NAME of "
                          "the plate folder (needs a project whose pre-gate chain holds more than two gates)",
                          GatedFolder, "");
  line.Flag(
      "--json", a.json,
      "one JSON document: folder, plate_type (96 or 384), reporter, method, reference{} (position of "
      "the 2C reference in linear units, source: \"given\", \"standard wells\" or \"assumed: most common "
      "G1 on the plate\"), bands[] (name, position and cv of the plate fit in linear units, "
      "area_percent), qc_counts{} (wells per flag), wells[] (name, legend, events, ploidy_level, "
      "populations[] (ascending: g1, g1_cv, g1_se, g1_events, g2 or null, g2_events, s_events), "
      "debris_events, offscale_events, rcs, qc[], with --standard-peak and --sample-peak also ratio, "
      "ratio_ci95[2], c_value, chromosomes; stats{} keyed by the wells-grid statistic names), "
      "messages[], timing{} (seconds spent loading, opening, gating and in the final recomputation), "
      "files[] (every file or folder written)");
}

// The flags over the options of the settings (and, applied again, over those of a project).
void ApplyFlags(const TAnalyzeArgs& a, TVareOptions& o) {
  // Only the flags given override; every unset optional leaves the settings' or the project's
  // value in place. With --project this runs twice, so the flags win over the project too.
  if (a.reporter) o.DefaultReporter = *a.reporter;
  if (a.method) o.UsePeaks = *a.method == "peaks";
  if (a.diploid) o.DefaultDiploidPeakNumber = *a.diploid;
  // A given reference also marks the reference as given. That is what makes it take precedence
  // over the standard wells and the assumed G1.
  if (a.reference) {
    o.RangeReference = *a.reference;
    o.ReferenceGiven = true;
  }
  if (a.cValue) o.Hybrid.CValue = *a.cValue;
  if (a.qcNuclei) o.Qc.MinNuclei = *a.qcNuclei;
  if (a.qcCv) o.Qc.MaxCV = *a.qcCv;
  if (a.qcFit) o.Qc.MaxRcs = *a.qcFit;
  if (a.qcOffScale) o.Qc.MaxOffScale = *a.qcOffScale;
  if (a.qcNoCall) o.Qc.NoCallZ = *a.qcNoCall;
  // Only auto (mode 0) and mixture (mode 1) set the automatic gating mode. table and none are
  // acted on in PlaceBands and leave the mode as it was.
  if (a.gates && (*a.gates == "auto" || *a.gates == "mixture"))
    o.AutoGateMode = *a.gates == "mixture" ? 1 : 0;
  // single-cut maps to 0, exponential to 1 and both to 2.
  if (a.debris) o.DebrisModel = *a.debris == "exponential" ? 1 : *a.debris == "both" ? 2 : 0;
  if (a.aggregates) o.Aggregates = *a.aggregates == "on";
  if (a.rangePercent) o.RangePercent = *a.rangePercent;
  if (a.minPercent) o.RangeMinimumPercent = *a.minPercent;
  if (a.noise) o.IgnoranceLevel = *a.noise;
  if (a.standardAt) o.StandardAt = *a.standardAt;
  // The flag can only turn the search off; without it the setting's value stands.
  if (a.noStandard) o.StandardSearch = false;
  if (a.standardPloidy) o.StandardPloidy = *a.standardPloidy;
}

// The options reach the band gates (nothing is stored), and every statistic of every band goes
// into the wells grid.
void UseOptions(TVare& vare) {
  // The options are pushed into the band gates. An empty selection on the main gate precedes
  // rebuilding the wells columns, so the grid gets every statistic of every band.
  vare.SetAutoGateMode(vare.Options.AutoGateMode);
  vare.MainGate->StatSelect({});
  vare.UpdateWellColumns();
}

// ---- Analysis ---------------------------------------------------------------------------------

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point a, TClock::time_point b) {
  // The elapsed time from a to b in seconds, as a fraction.
  return std::chrono::duration<double>(b - a).count();
}

// Loads the plate (and the project the flags name). An exit status when that fails.
std::optional<int> OpenPlate(TVare& vare, const TAnalyzeArgs& a, TMultiThread& pool, TTiming& timing,
                             TPlateLoadReport& report) {
  // The pool, the loader's report and later the progress bar are attached to the load context only
  // for the OpenPlate call. The bar is destroyed in its own scope before any output is printed.
  vare.LoadContext.Pool = &pool;
  vare.LoadContext.DecodedWellsWithoutMap = true;
  vare.LoadContext.Report = &report;
  vare.Registrar.Pool = &pool;
  const auto t0 = TClock::now();
  auto loaded = t0;
  // The hook records the moment the well files are read. If it never fires, Load stays 0 and the
  // whole opening counts as Open.
  vare.OnLoadData = [&loaded](TVare&, const std::string&) { loaded = TClock::now(); };
  {
    TProgressBar bar("Loading the Plate...");
    vare.LoadContext.Progress = &bar;
    vare.OpenPlate(a.folder, true);
    vare.LoadContext.Progress = nullptr;
  }
  vare.LoadContext.Report = nullptr;
  const auto opened = TClock::now();
  timing.Load = Seconds(t0, loaded);
  timing.Open = Seconds(loaded, opened);
  // A plate of which no file gave an event (every file skipped, or only files whose DATA holds
  // nothing) has nothing to analyse.
  if (!vare.DataLoaded() || vare.Data()->Getevents() == 0) {
    for (const auto& m : TErrorList::TakeAll()) std::fprintf(stderr, "%s\n", m.c_str());
    std::fprintf(stderr, "quorix-cli analyze: no well file of %s could be loaded\n", a.folder.c_str());
    for (const auto& s : report.Skipped) std::fprintf(stderr, "  %s: %s\n", s.File.c_str(), s.Reason.c_str());
    for (const auto& s : report.Incomplete)
      std::fprintf(stderr, "  %s: %s\n", s.File.c_str(), s.Reason.c_str());
    return kExitNoPlate;
  }
  // The project is loaded only after the plate is open. The flags and UseOptions are applied again
  // afterwards so they override the project's values. A project that fails to load ends the run
  // with kExitFiles.
  if (a.project) {
    try {
      vare.LoadProject(*a.project);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quorix-cli analyze: %s: %s\n", a.project->c_str(), e.what());
      return kExitFiles;
    }
    ApplyFlags(a, vare.Options);
    UseOptions(vare);
  }
  timing.Gating = Seconds(opened, TClock::now());  // a project's load counts with the gating
  return std::nullopt;
}

// The reporter, the band gates of a plate that has none, and the standard and sample bands.
void PlaceBands(TVare& vare, const TAnalyzeArgs& a, std::vector<std::string>& notes) {
  TVareOptions& o = vare.Options;
  if (!vare.ReporterNote().empty()) notes.push_back(vare.ReporterNote());
  // The default analysis of every path that shows levels (the window's open, the reports).
  vare.PlaceDefaultBands(a.gates == "none"    ? TBandPlacement::None
                         : a.gates == "table" ? TBandPlacement::Table
                                              : TBandPlacement::Automatic);
  // The standard and sample bands are named after the bands placed.
  const std::vector<std::string> names = vare.PeakNames();
  if (a.standardPeak) {
    // A negative index means no band matched; it stays negative and keeps the per-well ratios out
    // of the JSON.
    o.Hybrid.InternalStandardPeak = DefaultDiploidPeakIndex(*a.standardPeak, names);
    if (o.Hybrid.InternalStandardPeak < 0)
      notes.push_back("no band carries the standard peak number " + *a.standardPeak);
  }
  if (a.samplePeak) {
    o.Hybrid.ExternalStandardPeak = DefaultDiploidPeakIndex(*a.samplePeak, names);
    if (o.Hybrid.ExternalStandardPeak < 0)
      notes.push_back("no band carries the sample peak number " + *a.samplePeak);
  }
}

// What a finished analysis has to say about itself.
void NoteEmptyResults(const TVare& vare, std::vector<std::string>& notes) {
  // A well counts as having events only when it has a histogram with a positive total.
  bool anyEvents = false;
  for (const TWell* w : vare.Plate->EnumerateWells())
    anyEvents = anyEvents || (w->GetHisto() && w->GetHisto()->Total > 0);
  if (!anyEvents) notes.push_back("every well is empty: no histogram, no peaks, no levels");
  // Both notes are added independently, so a plate can get the two of them together.
  if (vare.MainGate->GetCount() == 0)
    notes.push_back("no band gate could be placed: no levels by the peak method");
}

// ---- Output -----------------------------------------------------------------------------------

int Report(TVare& vare, const TAnalyzeArgs& a, TMultiThread& pool, const std::vector<std::string>& notes,
           const TTiming& timing, size_t skipped) {
  std::vector<std::string> files;
  // The grid is computed only when the JSON or the file outputs read it. Otherwise it stays empty
  // and every lookup returns empty text.
  const TGridValues grid = a.json || a.out || a.xlsx ? TGridValues(vare, &pool) : TGridValues();
  // The outputs are written before anything is printed, so the files list is complete. Errors
  // raised while writing are gathered into the messages that follow.
  const int status = WriteOutputs(vare, grid, a, files);
  std::vector<std::string> messages = TErrorList::TakeAll();
  for (const auto& m : TakeShownMessages()) messages.push_back(m);
  // The messages come in this order: collected errors, shown messages, then the run's notes.
  // Repeats are folded afterwards.
  messages.insert(messages.end(), notes.begin(), notes.end());
  messages = FoldRepeats(messages);
  if (a.json)
    PrintJson(vare, grid, a.folder, messages, timing, files);
  else
    PrintText(vare, a.folder, files, skipped);
  // The messages go to stderr in both modes, in addition to the JSON's messages array.
  for (const auto& m : messages) std::fprintf(stderr, "%s\n", m.c_str());
  return status;
}

int RunAnalyze(const TAnalyzeArgs& a) {
  std::error_code ec;
  // A path that is not a folder, or can't be examined, ends the run with the no-plate status
  // before any settings are read.
  if (!std::filesystem::is_directory(a.folder, ec)) {
    std::fprintf(stderr, "quorix-cli analyze: %s is not a folder\n", a.folder.c_str());
    return kExitNoPlate;
  }
  TErrorList::SetShowWarning(true);
  // The desktop program's settings, read only.
  std::unique_ptr<TIniFile> settings;
  // When the settings file is missing, the analysis is built without settings (a null pointer).
  if (std::filesystem::is_regular_file(SettingsFile(), ec))
    settings = std::make_unique<TIniFile>(SettingsFile());
  TVare vare(settings.get(), false);
  ApplyFlags(a, vare.Options);
  UseOptions(vare);
  // A project named by --project replaces the plate's current one rather than being loaded after
  // it.
  vare.UseCurrentProject = !a.project;
  if (a.minimizer) vare.SetMinimizer(*a.minimizer);
  if (a.shape) vare.SetPeakShape(*a.shape == "log-normal");

  TMultiThread pool;
  TTiming timing;
  TPlateLoadReport report;
  if (const auto failed = OpenPlate(vare, a, pool, timing, report)) return *failed;
  // A plate that loaded events but offers no parameter to choose a reporter from also ends with
  // the no-plate status.
  if (vare.ReporterList().empty()) {
    std::fprintf(stderr, "quorix-cli analyze: the plate has no parameters\n");
    return kExitNoPlate;
  }
  // The plate loads without the files it could not take; each is named once.
  std::vector<std::string> notes;
  // Each skipped, incomplete or merged file is named once, as a note that reaches both the
  // messages and stderr.
  for (const auto& s : report.Skipped) notes.push_back("skipped " + s.File + ": " + s.Reason);
  for (const auto& s : report.Incomplete) notes.push_back("incomplete " + s.File + ": " + s.Reason);
  for (const auto& s : report.Merged) notes.push_back("merged " + s.File + ": " + s.Reason);
  // The band placement is added to the gating time, which may already include a project's load.
  // The final recomputation is timed separately as Refresh.
  const auto t0 = TClock::now();
  PlaceBands(vare, a, notes);
  const auto t1 = TClock::now();
  vare.RefreshAll();
  timing.Gating += Seconds(t0, t1);
  timing.Refresh = Seconds(t1, TClock::now());
  NoteEmptyResults(vare, notes);
  // Only the skipped files are counted on the summary line; incomplete and merged files appear as
  // notes only.
  return Report(vare, a, pool, notes, timing, report.Skipped.size());
}

TRun DeclareAnalyze(TCommandLine& line) {
  // The arguments are shared so that they outlive this call. The parser writes into them and the
  // returned run reads them once parsing and checking are done.
  auto a = std::make_shared<TAnalyzeArgs>();
  DeclareOptions(line, *a);
  return [a] { return RunAnalyze(*a); };
}

// Registers the command in Registry during static initialisation, under its name and one-line
// summary.
const Registrar kAnalyze({"analyze", "open a plate, fit its peaks and assign every well a ploidy level",
                          DeclareAnalyze});

}  // namespace
}  // namespace quorix::cli
