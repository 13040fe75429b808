// The main window's core around its band gates: start-up and shut-down, the recomputation chain,
// band gates and their options, ploidy assignment, the wells grid values, clusters and PCA.

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "fitting/band_list.h"
#include "fitting/minimi.h"
#include "fitting/peak_detection.h"
#include "gates/contour_gate.h"
#include "gates/multi_band_gate.h"
#include "infra/app_paths.h"
#include "infra/content_hash.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "infra/parallel_chunks.h"
#include "infra/text_utils.h"
#include "plate_analysis/vare.h"
#include "ploidy/well_qc.h"

namespace quorix {

namespace {

// Uses the error_code overload of is_regular_file, so a missing or unreadable path gives false
// instead of throwing. A directory at that path also counts as absent.
bool FileExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Keeps a display value inside the range a float can hold, so later narrowing cannot overflow. For
// example, 1e40 becomes about 3.4e38. NaN is tested first and passed through unchanged, because
// std::clamp gives no meaningful result for it.
double ClampSingle(double v) {
  constexpr double m = std::numeric_limits<float>::max();
  return std::isnan(v) ? v : std::clamp(v, -m, m);
}

}  // namespace

// The Registrar receives the settings only when files may be written. With writeFiles false it is
// built with nullptr.
TVare::TVare(TIniFile* settings, bool writeFiles)
    : WriteFiles(writeFiles), Registrar(writeFiles ? settings : nullptr), settings_(settings) {
  // Must run before the gate is set up below, because ClusterAmt, ClusterMetric and
  // InterClusterDistance are copied out of Options.
  ReadSettings();
  // Each ranges-grid title is "C" followed by its ploidy level. A level of 4, for example, gives
  // "C4".
  for (size_t i = 0; i < kPloidyBandCount; ++i) fRangesGrid.Titles[i] = "C" + std::to_string(PloidyLevels[i]);
  fCaption = std::string(" ") + kVersionText + " x64";

  LegendTable = std::make_unique<TConTable>();
  Plate = std::make_unique<TNWellPlate>(nullptr, LegendTable.get());
  Plate->KeepAspect = false;
  Plate->SetPlateType(pt384);
  Plate->SetShowText(false);
  Registrar.Plate = Plate.get();
  // Loads the per-user default concentrations if the file exists. A std::exception while reading
  // it is swallowed, so a bad file leaves the plate's legend empty rather than stopping start-up.
  try {
    const std::filesystem::path def = PerUserFolder() / kDefaultConcentrationsFile;
    if (FileExists(def)) Plate->LoadCon(def);
  } catch (const std::exception&) {
  }

  // The plate must already exist here: the Registrar is pointed at the plate before either gate is
  // registered. The main gate is registered before the pre-gate.
  MainGate = std::make_unique<TMultiBandGate>();
  MainGate->StatSelect({0});
  MainGate->ClusterAmtExpected = Options.ClusterAmt;
  MainGate->ClusterMetric = Options.ClusterMetric;
  MainGate->ClusterDistance = ClusterDistanceFromIndex(Options.InterClusterDistance);
  ApplyProgramWide();
  Registrar.SetMainGate(MainGate.get());
  Registrar.DoRegister(MainGate.get());
  Pregate = std::make_unique<TGateChain>();
  Pregate->SetColor(kPregateColor);
  Registrar.Pregate = Pregate.get();
  Registrar.DoRegister(Pregate.get());
  // Runs last because the grid's statistic columns are taken from MainGate, which only exists from
  // this point on.
  UpdateWellColumns();
}

// Saves the project and the concentrations, swallowing every exception because a destructor must
// not throw. Each Registrar pointer is then cleared before the object it names is freed, so the
// Registrar never holds a dangling gate or plate.
TVare::~TVare() {
  try {
    SaveCurrentProject();
    if (Plate && WriteFiles) {
      std::error_code ec;
      // A failure to create the folder is ignored here. If SaveCon then throws, the catch above
      // absorbs it.
      std::filesystem::create_directories(PerUserFolder(), ec);
      Plate->SaveCon(PerUserFolder() / kDefaultConcentrationsFile);
    }
  } catch (...) {
  }
  Registrar.SetMainGate(nullptr);
  MainGate.reset();
  Registrar.Pregate = nullptr;
  Pregate.reset();
  Registrar.Plate = nullptr;
  Plate.reset();
}

void TVare::SetMainGateParIndex(int32_t index) { MainGate->SetParIndex(index); }

int32_t TVare::GetChromosomeBase() { return GetMagicNumber(); }

// Converts a value in display units on the main gate's parameter into linear units. With no data,
// or a parameter index outside the case size, the value is returned unchanged, so callers still
// get a number.
double TVare::ReporterLin(double display) const {
  const Tdata* d = Data();
  const int32_t p = MainGate->GetParIndex();
  if (!d || p < 0 || p >= d->GetCaseSize()) return display;
  return d->LinearValue(p, ClampSingle(display));
}

// Ignored while loading and for an index outside the data's parameters. A valid index becomes the
// reporter and is stored in the data's ini file. A write error is reported but does not stop the
// change.
void TVare::MplexParChange(int32_t index) {
  Tdata* d = Data();
  if (fLoading || !d || index < 0 || index >= d->GetCaseSize()) return;
  fReporterIndex = index;
  if (WriteFiles) {
    try {
      d->GetIniFile().WriteInteger(kVareSection, "MplexPar", index);
    } catch (const std::exception& e) {
      ReportError(e.what());
    }
  }
  popupX1 = index;
  const int32_t old = MainGate->GetParIndex();
  // The old bands and whether they were automatic must be captured before SetParIndex moves the
  // gate onto the new parameter. They are carried over only when the parameter actually changes;
  // re-selecting the same index keeps the bands as they are.
  const std::vector<TCellCyclePeak> oldBands = MainGate->AsPeakArray();
  const bool wereAutomatic = AutoGates();
  MainGate->SetParIndex(index);
  if (old != index) PlaceBandsOnReporter(oldBands, wereAutomatic);
  RefreshAll();
}

// --- Recomputation ----------------------------------------------------------------------------

void TVare::BuildHistograms() {
  // Builds each well's reporter histogram, restricted to events the pre-gate accepts, and skips
  // the rebuild when nothing that feeds it has changed.
  Tdata* d = Data();
  if (!d) return;
  const int32_t rep = ReporterClamped();
  Plate->SetPlateType(d->PlateType());
  std::vector<bool> mask;
  const std::vector<bool>* maskPtr = nullptr;
  // The mask is used only when the pre-gate has gates and its CAT holds exactly one entry per
  // event. Otherwise every event is counted.
  if (Pregate && Pregate->GetCount() > 0 && Pregate->CAT.size() == size_t(d->Getevents())) {
    mask.resize(Pregate->CAT.size());
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = Pregate->CAT[i] != 0;
    maskPtr = &mask;
  }
  // The same reporter values of the same wells through the same pre-gates give the same
  // histograms: they are kept (and the fits made on them stay valid).
  TContentHash key;
  // The key covers the reporter, the bin count, the plate type, the reporter's raw values, the
  // pre-gate mask, and each well's enabled flag, offset and count. A change to any of them forces
  // a rebuild.
  key.Add(rep).Add(kPlateHistogramBins).Add(int32_t(d->PlateType()));
  if (rep < d->data.ParCount()) {
    const std::vector<float>& values = d->data[size_t(rep)];
    key.AddBytes(values.data(), values.size() * sizeof(float));
  }
  if (maskPtr) key.AddBytes(Pregate->CAT.data(), Pregate->CAT.size() * sizeof(Pregate->CAT[0]));
  // A well is complete when it has a histogram, or has no vial or no events and so needs none.
  bool complete = true;
  for (int32_t r = 0; r < Plate->RowCount(); ++r)
    for (int32_t c = 0; c < Plate->ColCount(); ++c) {
      const TWell* w = Plate->Well(r, c);
      const TVial* v = d->Wells.At(r, c);
      key.Add(w && w->GetEnabled()).Add(v ? v->Offset : -1).Add(v ? v->Count : -1);
      complete = complete && w && (w->GetHisto() || !v || v->Count <= 0);
    }
  // Cached histograms are reused only if the main histogram exists, every well is complete and the
  // key matches the one stored at the last build.
  const bool same = MainGate->MainHisto && complete && key.Value() == fHistoKey;
  if (!same) {
    MainGate->MainHisto = Plate->BuildHistograms(d->data, d->Wells, rep, kPlateHistogramBins, maskPtr, Registrar.Pool);
    // Off-scale counts and Grain depend on the same inputs as the histograms, so they are
    // recounted only when the histograms are rebuilt.
    CountReporterEvents();
    fHistoKey = key.Value();
  }
  // Cluster histograms are dropped on every call, even when the histograms themselves were reused,
  // so clustering must run again afterwards.
  MainGate->ClusterHistos.clear();
  MainGate->ClusterAmt = 0;
  if (OnUpdateHisto) OnUpdateHisto(*this);
}

// For each well, counts the reporter events at or above the top channel and at or below zero. It
// also decides whether the values are whole channels, which sets the fit's Grain.
void TVare::CountReporterEvents() {
  Tdata* d = Data();
  if (!d) return;
  const int32_t rep = ReporterClamped();
  if (rep >= d->data.ParCount()) return;
  const std::vector<float>& values = d->data[size_t(rep)];
  // The top channel of the reporter's range ($PnR) and zero, in display units.
  const double range = rep < d->GetCaseSize() ? d->Desc[size_t(rep)].resolution : 0;
  const double top =
      range > 1 ? double(d->LogValue(rep, range - 1)) : std::numeric_limits<double>::infinity();
  const double zero = double(d->LogValue(rep, 0));
  // Each well on the workers; whether all values are whole and any was seen, combined after.
  const int32_t cols = Plate->ColCount();
  // Columns are clamped at zero so the product cannot go negative. With zero columns there are no
  // wells, and the division by cols below never runs.
  const size_t wells = size_t(Plate->RowCount()) * size_t(std::max(cols, 0));
  std::vector<uint8_t> wellWhole(wells, 1), wellAny(wells, 0);
  // Each well index belongs to exactly one chunk of 16. Workers write only their own wellWhole,
  // wellAny and well entries, and the results are combined afterwards on this thread.
  ForEachChunk(Registrar.Pool, wells, 16, [&](size_t, size_t a, size_t b) {
    for (size_t i = a; i < b; ++i) {
      const int32_t r = int32_t(i) / cols, c = int32_t(i) % cols;
      TWell* w = Plate->Well(r, c);
      if (!w) continue;
      // Counts are reset before the skip, so a well without events shows zeros rather than stale
      // counts.
      w->OffScaleCount = w->ZeroCount = 0;
      const TVial* v = d->Wells.At(r, c);
      if (!v || v->Count <= 0 || v->Offset < 0) continue;
      // The end is clamped to the value count, so a vial reaching past the data reads only the
      // values that exist.
      const size_t first = size_t(v->Offset), last = std::min(values.size(), first + size_t(v->Count));
      int64_t high = 0, low = 0;
      bool whole = true;
      for (size_t k = first; k < last; ++k) {
        const float x = values[k];
        high += x >= top;
        low += x <= zero;
        whole = whole && x == std::nearbyint(x);
      }
      // Wells that were skipped keep wellWhole at 1, so they do not veto the plate-wide "whole"
      // result.
      wellWhole[i] = whole;
      wellAny[i] = last > first;
      w->OffScaleCount = high;
      w->ZeroCount = low;
    }
  });
  bool whole = true, any = false;
  for (size_t i = 0; i < wells; ++i) {
    whole = whole && wellWhole[i];
    any = any || wellAny[i];
  }
  // Data recorded in whole channels fill the bins of a histogram unevenly; the population fits
  // take each bin for the channels it holds.
  const bool logPar =
      d->dataset && size_t(rep) < d->dataset->logpar.size() && d->dataset->logpar[size_t(rep)];
  // Grain is 1 only if some event was seen, every value is whole and the parameter is not
  // logarithmic. Values 12.0 and 13.0 give 1; a single 12.5 gives 0.
  MainGate->DnaOptions.Grain = any && whole && !logPar ? 1 : 0;
}

// The order matters. The gates apply first because the histogram mask reads the pre-gate's CAT.
// Histograms must exist before the fits. The fits must exist before SyncRangePeak reads GaussList,
// and the reference it picks must exist before ploidy is assigned and the wells are clustered.
void TVare::RefreshAll() {
  if (!DataLoaded() || !Pregate || !MainGate) return;
  Pregate->Apply();
  MainGate->Apply();
  Pregate->UpdateColors();
  BuildHistograms();
  MainGate->DecomposeAll(Options.IgnoranceLevel);
  SyncRangePeak();
  AssignPloidy();
  MainGate->ClusterWells();
  UpdateClusterRows();
  UpdatePlateMap();
  if (OnRedrawGatePlots) OnRedrawGatePlots(false);
  if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  if (Options.PcaLive) DoPca();
  RefreshHybrid();
}

// Reclusters the existing histograms only, without rebuilding or refitting them. PCA follows only
// when live PCA is on.
void TVare::Cluster() {
  if (!DataLoaded()) return;
  MainGate->ClusterWells();
  if (Options.PcaLive) DoPca();
}

// Previous points are cleared first, so a failure or missing data leaves the scatter empty. An
// exception from DOPCA is reported and ends the call.
void TVare::DoPca() {
  fPcaPoints.clear();
  if (!DataLoaded()) return;
  try {
    MainGate->DOPCA(Options.PcaBins + 2);
  } catch (const std::exception& e) {
    ReportError(e.what());
    return;
  }
  // Fewer than two PCA rows give no points.
  if (MainGate->PcaData.size() < 2) return;
  // PcaData rows follow the wells with a histogram, column by column.
  size_t i = 0;
  // Columns are the outer loop and rows the inner one, matching the order of PcaData. Wells
  // without a histogram consume no row, and the loops stop once the rows run out.
  for (int32_t c = 0; c < Plate->ColCount() && i < MainGate->PcaData.size(); ++c)
    for (int32_t r = 0; r < Plate->RowCount() && i < MainGate->PcaData.size(); ++r) {
      if (!MainGate->HasHisto(c, r)) continue;
      const auto& row = MainGate->PcaData[i++];
      // A row with fewer than two components still consumes its index but gives no point.
      if (row.size() < 2) continue;
      fPcaPoints.push_back({row[0], row[1], Plate->Well(r, c)->GetColor()});
    }
}

// With a gate there is one row per cluster, and at least one row. With no gate there are two empty
// rows. ClusterAmt 0 gives a single row with HasCluster false; ClusterAmt 3 gives rows 1 to 3,
// each counting its wells and their histogram totals.
void TVare::UpdateClusterRows() {
  fClusterRows.clear();
  const int32_t amt = MainGate ? MainGate->ClusterAmt : 0;
  const int32_t rows = MainGate ? std::max(amt, 1) : 2;
  for (int32_t i = 0; i < rows; ++i) {
    TClusterRow row;
    row.Number = i + 1;
    if (i < amt) {
      row.HasCluster = true;
      row.Color = ClusterColor(i);
      for (TWell* w : Plate->EnumerateWells())
        if (w->GetHisto() && w->GetCluster() == i) {
          ++row.WellCount;
          row.CellCount += w->GetHisto()->Total;
        }
    }
    fClusterRows.push_back(row);
  }
}

void TVare::RefreshHybrid() {
  const TLinFunction lin = [this](double x) { return ReporterLin(x); };
  // A null plate is passed when no data is loaded, so the hybrid results are refreshed from
  // nothing rather than from stale wells.
  quorix::RefreshHybrid(Options.Hybrid, DataLoaded() ? Plate.get() : nullptr, LegendTable.get(), lin,
                        fHybrid);
}

// Runs the tail of the chain after band gates are edited, without rebuilding histograms. Callers
// apply the gate before calling it.
void TVare::AfterBandGatesChanged() {
  MainGate->DecomposeAll(Options.IgnoranceLevel);
  SyncRangePeak();
  AssignPloidy();
  UpdatePlateMap();
  if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  UpdateClusterRows();
}

// Refits and reassigns only. Callers redraw the plate map and charts themselves.
void TVare::RefitAfterOptionChange() {
  if (!DataLoaded()) return;
  MainGate->DecomposeAll(Options.IgnoranceLevel);
  SyncRangePeak();
  AssignPloidy();
}

// --- Band gates -------------------------------------------------------------------------------

void TVare::AddBandGate(bool mixture) {
  // Adds one band gate on the reporter and places it around the next histogram peak to the right
  // of the existing bands.
  Tdata* d = Data();
  if (!d) {
    ShowMessage("No Plate");
    return;
  }
  const int32_t rep = fReporterIndex;
  if (rep < 0 || rep >= d->GetCaseSize()) {
    ShowMessage("Select Reporter");
    return;
  }
  // Moves the histogram chart to the reporter when it shows another parameter.
  if (rep != popupX1) {
    popupX1 = rep;
    if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  }
  auto gate = std::make_unique<TBandGate>(mixture             ? gkGaussMixture
                                          : Options.LogNormal ? gkLogGauss
                                                              : gkGauss);
  // The search starts at the bin holding the existing bands' right edge. With a minimum of 0, a
  // step of 2 and MaxX 50, it starts at bin 25. A peak found at m=10 with width 3 then gives a
  // gate from bin 32 to bin 38, clamped to the histogram.
  if (const Thistogram* h = MainGate->MainHisto.get(); h && h->GetCount() > 0) {
    const int32_t n = h->GetCount();
    int32_t s = 0;
    if (MainGate->GetCount() > 0 && h->GetStep() > 0) {
      const double bin = std::floor((MainGate->MaxX() - h->GetMinXValue()) / h->GetStep());
      // A non-finite bin becomes 0, and the start is kept within 0 to n-1.
      s = int32_t(std::clamp(std::isfinite(bin) ? bin : 0.0, 0.0, double(n - 1)));
    }
    int m = 0, w = 0;
    FindMaxAndWidth(std::span<const double>(h->Yvalue).subspan(size_t(s)), m, w);
    const int32_t i1 = std::clamp(s + m - w, 0, n - 1), i2 = std::clamp(s + m + w, 0, n - 1);
    gate->SetThreshold(rep, h->Xvalue[size_t(i1)], h->Xvalue[size_t(i2)], Registrar.GetScales());
  } else {
    // Without a histogram the gate only gets its reporter index, with no threshold.
    gate->xind = rep;
  }
  MainGate->Add(std::move(gate), Options.DefaultPrefix);
  // A gate added by hand makes the band set count as not automatic.
  fAutoGates = false;
  popupX1 = rep;
  MainGate->Apply();
  AfterBandGatesChanged();
}

void TVare::AutoGating() {
  // Existing bands are kept if the user declines the confirmation.
  if (MainGate->GetCount() > 0 && !Confirm("All Peaks will be deleted")) return;
  Tdata* d = Data();
  if (!d) {
    ShowMessage("No Plate");
    return;
  }
  const int32_t rep = fReporterIndex;
  if (rep < 0 || rep >= d->GetCaseSize()) {
    ShowMessage("Select Reporter");
    return;
  }
  popupX1 = rep;
  MainGate->AutoGate(rep, Options.DefaultPrefix, Options.RemoveFirstGate);
  // Counts as automatic only if the auto-gating placed at least one band.
  fAutoGates = MainGate->GetCount() > 0;
  AfterBandGatesChanged();
}

void TVare::AutoGateIfUngated() {
  const Tdata* d = Data();
  // Runs only when the option is on, data is loaded, no bands exist and the reporter is valid.
  // RunDefaultAnalysis is called with its default placement argument.
  if (!Options.AutoGateOnOpen || !d || MainGate->GetCount() > 0) return;
  if (fReporterIndex < 0 || fReporterIndex >= d->GetCaseSize()) return;  // no reporter: nothing to ask
  RunDefaultAnalysis();
}

void TVare::SetPeakShape(bool logNormal) {
  Options.LogNormal = logNormal;
  // Changes the shape of every existing gate, then refreshes the whole chain because the fits
  // change.
  MainGate->Gates.SetGaussType(logNormal);
  RefreshAll();
}

void TVare::SetNoiseLevel(double level) {
  Options.IgnoranceLevel = level;
  // Stored even with no data loaded. The refit then skips SyncRangePeak and clustering.
  if (WriteFiles && settings_) WriteSetting("IgnoranceLevel", FormatShortest(level));
  if (!DataLoaded()) return;
  MainGate->DecomposeAll(level);
  AssignPloidy();
  UpdatePlateMap();
  if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  RefreshHybrid();
}

void TVare::SetUseBaseLine(bool on) {
  Options.UseBaseLine = on;
  ApplyProgramWide();
  WriteSetting("UseBaseLine", on ? "1" : "0");
  if (!DataLoaded()) return;
  RefitAfterOptionChange();
  UpdatePlateMap();
  if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  UpdateClusterRows();
  RefreshHybrid();
}

void TVare::SetBaseLinePolyOrder(double order) {
  // The order is clamped to 0 to 3, so 4.5 becomes 3. It is written after the refit, in its
  // clamped form.
  Options.BaseLinePolyOrder = std::clamp(order, 0.0, 3.0);
  ApplyProgramWide();
  if (DataLoaded()) {
    RefitAfterOptionChange();
    UpdatePlateMap();
    if (OnUpdateHistogramChart) OnUpdateHistogramChart();
    UpdateClusterRows();
    RefreshHybrid();
  }
  WriteSetting("BaseLinePolyOrder", FormatShortest(Options.BaseLinePolyOrder));
}

void TVare::SetMinimizer(int32_t item) {
  // The algorithm index is clamped to 0 to 3 before it is stored and written.
  Options.MinimiAlgorythm = std::clamp(item, 0, 3);
  ApplyProgramWide();
  WriteSetting("MinimiAlgorythm", std::to_string(Options.MinimiAlgorythm));
  RefreshAll();
}

void TVare::SetHaploidSet(int32_t n) {
  // At least 1. Not written to the settings here.
  Options.Hybrid.HaploidSet = std::max(n, 1);
  ApplyProgramWide();
  UpdateWellColumns();
  RefreshHybrid();
}

void TVare::SetFlagSize(int32_t size) {
  // Clamped to 3 to 20 before it is stored and written.
  Options.FlagSize = std::clamp(size, 3, 20);
  ApplyProgramWide();
  WriteSetting("FlagSize", std::to_string(Options.FlagSize));
  UpdateWellColumns();
}

void TVare::SetClusterAmount(int32_t n) {
  // Negative amounts become 0. Only the clustering reruns; histograms and fits are left as they
  // are.
  Options.ClusterAmt = std::max(n, 0);
  WriteSetting("ClusterAmt", std::to_string(Options.ClusterAmt));
  MainGate->ClusterAmtExpected = Options.ClusterAmt;
  Cluster();
  UpdateClusterRows();
}

void TVare::SetClusterMetric(int32_t index) {
  Options.ClusterMetric = index;
  WriteSetting("ClusterMetric", std::to_string(index));
  MainGate->ClusterMetric = index;
  Cluster();
  UpdateClusterRows();
}

void TVare::SetClusterDistance(int32_t index) {
  Options.InterClusterDistance = index;
  WriteSetting("InterClusterDistance", std::to_string(index));
  MainGate->ClusterDistance = ClusterDistanceFromIndex(index);
  Cluster();
  UpdateClusterRows();
}

void TVare::SetDefaultPrefix(std::string_view prefix) {
  // This setter and the next four only store and write the option. They take effect the next time
  // gating or ploidy assignment runs.
  Options.DefaultPrefix = std::string(prefix);
  WriteSetting("DefaultPrefix", prefix);
}

void TVare::SetDefaultDiploidPeakNumber(std::string_view text) {
  Options.DefaultDiploidPeakNumber = std::string(text);
  WriteSetting("DefaultDiploidPeakNumber", text);
}

void TVare::SetRemoveFirstGate(bool on) {
  Options.RemoveFirstGate = on;
  WriteSetting("RemoveFirstGate", on ? "1" : "0");
}

void TVare::SetAutoGateOnOpen(bool on) {
  Options.AutoGateOnOpen = on;
  WriteSetting("AutoGateOnOpen", on ? "1" : "0");
}

void TVare::SetAutoGateMode(int32_t mode) {
  // Clamped to 0 or 1.
  Options.AutoGateMode = std::clamp(mode, 0, 1);
  ApplyProgramWide();
  WriteSetting("AutoGateMode", std::to_string(Options.AutoGateMode));
}

void TVare::SetDebrisModel(int32_t model) {
  // Clamped to 0 to 2.
  Options.DebrisModel = std::clamp(model, 0, 2);
  ApplyProgramWide();
  WriteSetting("DebrisModel", std::to_string(Options.DebrisModel));
  if (!DataLoaded()) return;
  RefitAfterOptionChange();
  UpdatePlateMap();
  if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  RefreshHybrid();
}

void TVare::SetAggregates(bool on) {
  Options.Aggregates = on;
  ApplyProgramWide();
  WriteSetting("Aggregates", on ? "1" : "0");
  if (!DataLoaded()) return;
  RefitAfterOptionChange();
  UpdatePlateMap();
  if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  RefreshHybrid();
}

void TVare::SetQcLowNuclei(double events) {
  // The QC thresholds only re-flag the wells and redraw the map; nothing is refit.
  Options.Qc.MinNuclei = events;
  WriteSetting("QcLowNuclei", FormatShortest(events));
  UpdateQc();
  UpdatePlateMap();
}

void TVare::SetQcHighCV(double percent) {
  Options.Qc.MaxCV = percent;
  WriteSetting("QcHighCV", FormatShortest(percent));
  UpdateQc();
  UpdatePlateMap();
}

void TVare::SetQcPoorFit(double rcs) {
  Options.Qc.MaxRcs = rcs;
  WriteSetting("QcPoorFit", FormatShortest(rcs));
  UpdateQc();
  UpdatePlateMap();
}

void TVare::SetQcOffScale(double percent) {
  Options.Qc.MaxOffScale = percent;
  WriteSetting("QcOffScale", FormatShortest(percent));
  UpdateQc();
  UpdatePlateMap();
}

void TVare::SetQcNoCall(double z) {
  Options.Qc.NoCallZ = z;
  WriteSetting("QcNoCall", FormatShortest(z));
  UpdateQc();
  UpdatePlateMap();
}

// --- Ploidy -----------------------------------------------------------------------------------

std::vector<std::string> TVare::PeakNames() const {
  std::vector<std::string> names;
  // One caption per gate, in gate order, so index i names band i.
  for (const auto& g : MainGate->Gates) names.push_back(g->Caption);
  return names;
}

TPloidyRanges TVare::TableRanges() const {
  const Tdata* d = Data();
  if (!d) return {};
  // Texts are parsed as numbers, with the percent divided by 100: "25" becomes 0.25. The linear
  // ranges are then converted to display units through LogValue on the reporter.
  const double r = StrToFloat(Options.RangeReference);
  const double p = StrToFloat(Options.RangePercent) / 100;
  const int32_t rep = ReporterClamped();
  return ConvertRanges(TableRangesLinear(r, p), [d, rep](double x) { return double(d->LogValue(rep, x)); });
}

void TVare::AssignPloidy() {
  if (!DataLoaded()) return;
  // A diploid band named by its number overrides the chosen range peak.
  const int32_t def = DefaultDiploidPeakIndex(Options.DefaultDiploidPeakNumber, PeakNames());
  if (def >= 0) Options.RangePeak = def;
  MainGate->DiploidPeak = Options.RangePeak;
  MainGate->StandardPeak = Options.Hybrid.InternalStandardPeak;
  // A diploid band named by its number is the reference, whatever was typed.
  if (def >= 0) MainGate->Reference2C = 0;
  // The minimum fraction, for example "5" becomes 0.05, is used by the table method and for
  // RangeMinimum below.
  const double f = StrToFloat(Options.RangeMinimumPercent) / 100;
  TPloidyRanges ranges;
  // The peak method takes ranges from the fitted bands. The table method applies the typed ranges
  // with the minimum fraction.
  if (Options.UsePeaks) {
    ranges = MainGate->GetPloidyRanges();
    MainGate->ApplyRanges(*Plate);
  } else {
    ranges = TableRanges();
    Plate->ApplyRanges(ranges, f);
  }
  MainGate->GetLinearPloidyRanges(ranges);
  fRangesGrid = ShowRanges(ranges);
  UpdateWellColumns();
  // RangeMinimum becomes that fraction of the plate's highest peak, rounded half to even. Peakmax
  // 400 with f 0.05 gives "20".
  if (Plate->Peakmax > 0) Options.RangeMinimum = std::to_string(RoundHalfEven(Plate->Peakmax * f));
  // The reference the levels were called against.
  fReference = {};
  const TBandList* fit = MainGate->GaussList.get();
  const int32_t k = MainGate->DiploidPeak;
  // When a reference in linear units is set, it is used as is. Its SE is half the linear width of
  // the band's position plus and minus PositionSE. A display position of 100 with SE 2 gives
  // (lin(102) - lin(98)) / 2.
  if (Options.UsePeaks && MainGate->Reference2C > 0) {
    fReference.Band = k;
    fReference.Position = MainGate->Reference2C;
    if (k >= 0 && fit && k < fit->Count())
      if (const auto* cc = dynamic_cast<const TCellCycleBand*>((*fit)[k]); cc && cc->PositionSE > 0)
        fReference.SE = (ReporterLin(cc->GetPosition() + cc->PositionSE) -
                         ReporterLin(cc->GetPosition() - cc->PositionSE)) / 2;
    fReference.Source = fReferenceSource;
  } else if (Options.UsePeaks && fit && k >= 0 && k < fit->Count()) {
    const TBandPars& m = *(*fit)[k];
    fReference.Band = k;
    fReference.Position = ReporterLin(m.GetPosition());
    if (const auto* cc = dynamic_cast<const TCellCycleBand*>(&m); cc && cc->PositionSE > 0)
      fReference.SE =
          (ReporterLin(m.GetPosition() + cc->PositionSE) - ReporterLin(m.GetPosition() - cc->PositionSE)) / 2;
    fReference.Source = def >= 0 ? std::string(kReferenceGiven) : fReferenceSource;
  } else if (!Options.UsePeaks) {
    // The table method's reference is the typed value, or 0 if it does not parse.
    fReference.Position = DoubleOr(Options.RangeReference, 0);
    fReference.Source = kReferenceGiven;
  }
  UpdateQc();
}

void TVare::UpdateQc() {
  // Summaries are reset on every call and laid out row by row, one per well.
  fSummaries.assign(size_t(Plate->RowCount()) * size_t(Plate->ColCount()), TWellSummary{});
  if (!DataLoaded()) return;
  const TLinFunction lin = [this](double x) { return ReporterLin(x); };
  // The table method calls from ranges, not from a population's position: only "no level" then.
  const bool populations = MainGate->HasPopulations();
  for (int32_t r = 0; r < Plate->RowCount(); ++r)
    for (int32_t c = 0; c < Plate->ColCount(); ++c) {
      TWell* w = Plate->Well(r, c);
      if (!w) continue;
      w->QcFlags = 0;
      // Wells without events or a histogram keep zero flags and an empty summary.
      if (w->DataCount <= 0 || !w->GetHisto()) continue;
      TWellSummary& s = fSummaries[size_t(r) * size_t(Plate->ColCount()) + size_t(c)];
      s = SummarizeWell(*w, lin);
      int32_t standard = -1;
      // The standard is the first population that is marked as standard and has a positive first
      // parameter.
      for (int32_t i = 0; populations && i < w->Gauss.Count() && standard < 0; ++i)
        if (MainGate->IsStandard(*w, i) && w->Gauss[i]->GetPar(0) > 0) standard = i;
      s.Qc = WellQcFlags(s, Options.Qc, fReference.Position, fReference.SE,
                         Options.UsePeaks ? MainGate->LevelBand(*w) : -1, populations, standard);
      w->QcFlags = s.Qc;
    }
}

const TWellSummary& TVare::WellSummary(int32_t col, int32_t row) const {
  // Out-of-range cells, and cells not yet filled by UpdateQc, get a shared empty summary.
  static const TWellSummary kNone;
  if (row < 0 || col < 0 || row >= Plate->RowCount() || col >= Plate->ColCount()) return kNone;
  const size_t i = size_t(row) * size_t(Plate->ColCount()) + size_t(col);
  return i < fSummaries.size() ? fSummaries[i] : kNone;
}

std::array<int32_t, kQcFlagNames.size()> TVare::QcCounts() const {
  std::array<int32_t, kQcFlagNames.size()> n{};
  for (const TWell* w : Plate->EnumerateWells())
    for (size_t i = 0; i < n.size(); ++i) n[i] += (w->QcFlags >> i) & 1u;
  return n;
}

void TVare::FillPeakLists() {
  const int32_t count = MainGate->GetCount();
  // Indices at or beyond the gate count become -1, and anything below -1 is raised to -1. With 3
  // gates, 5 and -4 both become -1, while 2 stays.
  auto clampIndex = [count](int32_t i) { return i < count ? std::max(i, -1) : -1; };
  Options.RangePeak = clampIndex(Options.RangePeak);
  Options.Hybrid.InternalStandardPeak = clampIndex(Options.Hybrid.InternalStandardPeak);
  Options.Hybrid.ExternalStandardPeak = clampIndex(Options.Hybrid.ExternalStandardPeak);
}

void TVare::FindStandard() {
  // The results are cleared first. Every early return below leaves no standard and a zero window.
  fStandard.reset();
  MainGate->StandardLow = MainGate->StandardHigh = 0;
  MainGate->StandardEvents = 0;
  MainGate->StandardPloidy = Options.StandardPloidy;
  const Tdata* d = Data();
  const int32_t rep = fReporterIndex;
  // A standard band chosen by its number is the standard; the table method calls no population.
  if (!d || rep < 0 || rep >= d->GetCaseSize() || Options.Hybrid.InternalStandardPeak >= 0 || !Options.UsePeaks ||
      !MainGate->HasPopulations())
    return;
  if (!Options.StandardSearch && !(Options.StandardAt > 0)) return;
  const TLinFunction lin = [this](double x) { return ReporterLin(x); };
  std::vector<TWellSummary> wells;
  for (const TWell* w : Plate->EnumerateWells())
    if (w->GetEnabled() && w->DataCount > 0 && w->GetHisto()) wells.push_back(SummarizeWell(*w, lin));
  TStandardInfo info;
  if (Options.StandardAt > 0) {
    // Given: the populations at that place, wherever the wells put them within their spread.
    TFoundStandard given;
    given.Position = Options.StandardAt;
    given.CV = 5;
    std::vector<double> positions, cvs, events;
    for (const auto& w : wells)
      if (const TPopulationSummary* p = StandardPopulation(w, given)) {
        positions.push_back(p->G1);
        cvs.push_back(p->G1CV);
        events.push_back(p->G1Events);
      }
    std::sort(positions.begin(), positions.end());
    std::sort(cvs.begin(), cvs.end());
    std::sort(events.begin(), events.end());
    // Medians take the upper middle element, so of four sorted values index 2 is used. The
    // position remains the given one, not the median.
    info.Found.Events = events.empty() ? 0 : events[events.size() / 2];
    info.Found.Position = Options.StandardAt;
    info.Found.CV = cvs.empty() ? 0 : cvs[cvs.size() / 2];
    info.Found.Wells = static_cast<int32_t>(positions.size());
    info.Source = kReferenceGiven;
  } else {
    const auto found = FindInternalStandard(wells);
    if (!found) return;
    info.Found = *found;
    info.Source = kStandardFound;
  }
  fStandard = info;
  MainGate->StandardEvents = info.Found.Events;
  // In display units: twice the CV around the standard (at least 1 %), as the search took it.
  const double reach = 2 * std::max(info.Found.CV > 0 ? info.Found.CV : 5.0, 1.0) / 100 * info.Found.Position;
  MainGate->StandardLow = d->LogValue(rep, static_cast<float>(info.Found.Position - reach));
  MainGate->StandardHigh = d->LogValue(rep, static_cast<float>(info.Found.Position + reach));
}

// Divides the linear position of the well's level band by that of the first other standard
// population. It returns 0 with no populations, no level band, no standard, or a standard at or
// below zero.
double TVare::StandardRatio(int32_t col, int32_t row) const {
  const TWell* w = Plate->Well(row, col);
  if (!w || !MainGate->HasPopulations()) return 0;
  const int32_t b = MainGate->LevelBand(*w);
  if (b < 0) return 0;
  for (int32_t i = 0; i < w->Gauss.Count(); ++i)
    if (i != b && MainGate->IsStandard(*w, i) && w->Gauss[i]->GetPar(0) > 0) {
      const double ref = ReporterLin(w->Gauss[i]->GetPosition());
      return ref > 0 ? ReporterLin(w->Gauss[b]->GetPosition()) / ref : 0;
    }
  return 0;
}

double TVare::Linearity() const { return MainGate->Linearity; }

// Picks the reference position and the range peak from the fitted bands. It is called after
// DecomposeAll, because it reads GaussList.
void TVare::SyncRangePeak() {
  const Tdata* d = Data();
  const int32_t rep = fReporterIndex;
  if (!d || rep < 0 || rep >= d->GetCaseSize()) return;
  FillPeakLists();
  FindStandard();
  MainGate->StandardPeak = Options.Hybrid.InternalStandardPeak;
  MainGate->Reference2C = 0;
  const TBandList* fit = MainGate->GaussList.get();
  const int32_t peaks = fit ? fit->Count() : 0;
  // Only called while fit is non-null and the index is below peaks.
  auto linPosition = [&](int32_t i) { return d->LinearValue(rep, ClampSingle((*fit)[i]->GetPosition())); };
  // The reference: given by the user; else the G1 of the standard wells; else the band most wells
  // are called from, taken to be 2C.
  double r = DoubleOr(Options.RangeReference, 0);
  fReferenceSource = kReferenceGiven;
  // Unless the reference was typed, the standard wells or the votes replace the typed text.
  if (!Options.ReferenceGiven && peaks > 0) {
    std::vector<double> standards;
    std::vector<int32_t> votes(size_t(peaks), 0);
    for (int32_t row = 0; row < Plate->RowCount(); ++row)
      for (int32_t col = 0; col < Plate->ColCount(); ++col) {
        const TWell* w = Plate->Well(row, col);
        if (!w || !w->GetEnabled() || !w->GetHisto()) continue;
        const int32_t b = MainGate->LevelBand(*w);
        if (b < 0) continue;
        // Standard wells give the linear position of their level band. Every well votes for its
        // level band.
        if (w->Standard) standards.push_back(d->LinearValue(rep, ClampSingle(w->Gauss[b]->GetPosition())));
        if (b < peaks) ++votes[size_t(b)];
      }
    if (!standards.empty()) {
      std::sort(standards.begin(), standards.end());
      const size_t n = standards.size();
      // The median averages the two middle values for an even count: 10, 12, 14 and 20 give 13.
      r = n % 2 ? standards[n / 2] : (standards[n / 2 - 1] + standards[n / 2]) / 2;
      fReferenceSource = kReferenceStandardWells;
    } else if (const auto most = std::max_element(votes.begin(), votes.end()); *most > 0) {
      r = linPosition(int32_t(most - votes.begin()));
      fReferenceSource = kReferenceAssumed;
    }
  }
  // Finds the band nearest the reference, skipping the standard peak. If none qualifies, best
  // stays 0 and bestDist stays infinite.
  int32_t best = 0;
  double bestDist = std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < MainGate->GetCount(); ++i) {
    if (i >= peaks) break;
    if (MainGate->StandardPeak == i) continue;
    const double dist = std::fabs(linPosition(i) - r);
    if (dist < bestDist) {
      bestDist = dist;
      best = i;
    }
  }
  if (Options.ReferenceGiven && Options.UsePeaks && r > 0) {
    // A given reference is the reference: the nearest band may refine it only within its own CV.
    MainGate->Reference2C = r;
    Options.RangePeak = -1;
    // The refinement tolerance is half the linear width of the band's position plus and minus one
    // standard deviation.
    if (best < peaks && std::isfinite(bestDist)) {
      const TBandPars& m = *(*fit)[best];
      const double sd = std::sqrt(std::max(m.PeakVariance(), 0.0));
      const double cv = std::fabs(d->LinearValue(rep, ClampSingle(m.GetPosition() + sd)) -
                                  d->LinearValue(rep, ClampSingle(m.GetPosition() - sd))) / 2;
      if (bestDist <= cv) {
        const double p = linPosition(best);
        Options.RangePeak = best;
        MainGate->Reference2C = p;
        // The source mentions the refinement only when the two values differ at two decimals.
        if (FormatRoundedAway(p, 2) != FormatRoundedAway(r, 2))
          fReferenceSource = std::string(kReferenceGiven) + ", refined to " + FormatRoundedAway(p, 2);
      }
    }
    return;
  }
  // With no gates, clamp yields -1. The reference text is rewritten from the nearest band only if
  // that band was fitted.
  Options.RangePeak = std::clamp(best, -1, MainGate->GetCount() - 1);
  if (best < peaks) Options.RangeReference = FormatRoundedAway(linPosition(best), 2);
}

void TVare::RangePeakChange(int32_t index) {
  Options.RangePeak = index;
  const Tdata* d = Data();
  const int32_t rep = fReporterIndex;
  const TBandList* fit = MainGate->GaussList.get();
  if (!d || rep < 0 || rep >= d->GetCaseSize() || !fit || index < 0 || index >= fit->Count()) return;
  // Setting the text marks the reference as given and reruns SyncRangePeak and AssignPloidy, both
  // through SetRangeReference.
  SetRangeReference(FormatRoundedAway(d->LinearValue(rep, ClampSingle((*fit)[index]->GetPosition())), 2));
}

void TVare::SetUsePeaks(bool on) {
  Options.UsePeaks = on;
  const Tdata* d = Data();
  if (on) {
    const int32_t p = MainGate->GetParIndex();
    // Turning peaks on reassigns only when fits exist on a valid parameter. Turning them off
    // always reassigns, since table ranges need no fit.
    if (d && MainGate->GaussList && p >= 0 && p < d->GetCaseSize()) AssignPloidy();
  } else {
    AssignPloidy();
  }
}

void TVare::SetRangeReference(std::string_view text) {
  Options.RangeReference = std::string(text);
  // Any typed reference counts as given from then on, so SyncRangePeak no longer overwrites it.
  Options.ReferenceGiven = true;
  SyncRangePeak();
  AssignPloidy();
}

void TVare::SetRangePercent(std::string_view text) {
  Options.RangePercent = std::string(text);
  AssignPloidy();
}

void TVare::SetRangeMinimumPercent(std::string_view text) {
  Options.RangeMinimumPercent = std::string(text);
  AssignPloidy();
}

// Replaces all bands with one gate per table range. Each gate is captioned "C" plus the range
// number, such as "C4", and the set counts as not automatic.
void TVare::CreatePeaksFromTable() {
  if (!DataLoaded() || !MainGate->MainHisto) return;
  const TPloidyRanges ranges = TableRanges();
  MainGate->Clear();
  fAutoGates = false;
  const Thistogram& h = *MainGate->MainHisto;
  const int32_t rep = ReporterClamped();
  for (const TPloidyBand& b : ranges) {
    // Ranges numbered 0, and ranges that reach outside the histogram's x span, are skipped.
    if (b.Number == 0 || b.x1 < h.GetMinXValue() || b.x2 > h.GetMaxXValue()) continue;
    auto gate = std::make_unique<TBandGate>(Options.LogNormal ? gkLogGauss : gkGauss);
    gate->SetThreshold(rep, b.x1, b.x2, Registrar.GetScales());
    gate->Caption = "C" + std::to_string(b.Number);
    MainGate->Add(std::move(gate), Options.DefaultPrefix);
  }
  MainGate->Apply();
  MainGate->DecomposeAll(Options.IgnoranceLevel);
  SyncRangePeak();
  AssignPloidy();
  if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  RefreshHybrid();
}

// --- Wells grid -------------------------------------------------------------------------------

void TVare::UpdateWellColumns() {
  // Four fixed columns come first, then one per statistic, with QC last. Grid1GetValue relies on
  // column 4 being the first statistic and the last column being QC.
  fWellColumns = {"Well", "Legend", "Ploidy", "Histogram"};
  if (MainGate)
    for (int32_t n = 0; n < MainGate->StatCount(); ++n) fWellColumns.push_back(MainGate->StatName(n));
  fWellColumns.push_back(kQcColumn);
}

std::string TVare::Grid1GetValue(int32_t col, int32_t row) const {
  if (col < 0 || row < 0) return {};
  const bool qc = col == int32_t(fWellColumns.size()) - 1;
  // Row 0 is the plate total. In the QC column it lists each flag with a nonzero count, joined by
  // commas.
  if (row == 0) {
    if (col == 0) return "TOT";
    if (qc) {
      // The plate row counts the flagged calls.
      const auto counts = QcCounts();
      std::string text;
      for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] > 0)
          text += (text.empty() ? "" : ", ") + std::string(kQcFlagNames[i]) + " " + std::to_string(counts[i]);
      return text;
    }
    return col >= 4 && MainGate ? MainGate->StatValue(col - 4) : std::string();
  }
  // Rows from 1 onward map to wells row by row. A 96-well plate has 12 columns; any other type is
  // read as 24. On a 384 plate, row 26 gives well row 1, column 1.
  const int32_t n = Plate->GetPlateType() == pt96 ? 12 : 24;
  const int32_t r = (row - 1) / n, c = (row - 1) % n;
  const TWell* w = Plate->Well(r, c);
  if (!w) return {};
  if (qc) return QcText(w->QcFlags);
  switch (col) {
    case 0:
      return TPlateGrid::WellName(c, r);
    case 1:
      // The legend table is read at column c + 1 for well column c.
      return Options.ShowLegend ? Trim(LegendTable->GetCell(c + 1, r)) : std::string();
    case 2:
      return LevelText(c, r);
    case 3:
      return {};
    default:
      return MainGate ? MainGate->StatValue(c, r, col - 4) : std::string();
  }
}

// Cycles the flag of band k in one well. An enabled band becomes banned. A banned band is
// unbanned. A band that is neither enabled nor banned but lies below is allowed. The same change
// goes to the band's gate for that well when the gate exists.
void TVare::TogglePeakFlag(int32_t col, int32_t row, int32_t k) {
  TWell* w = Plate->Well(row, col);
  if (!w || k < 0 || k >= w->Gauss.Count()) return;
  TBandPars& peak = *w->Gauss[k];
  TBandGate* gate = MainGate->Gate(k);
  if (peak.GetEnabled()) {
    peak.Ban = true;
    peak.Allow = false;
    if (gate) {
      gate->SetBan(row, col, true);
      gate->SetAllow(row, col, false);
    }
  } else if (peak.Ban) {
    peak.Ban = false;
    if (gate) gate->SetBan(row, col, false);
  } else if (peak.Below) {
    peak.Allow = true;
    if (gate) gate->SetAllow(row, col, true);
  }
  // Only this well is recalculated, then levels and views. The other wells are not refit.
  w->CalcGauss();
  AssignPloidy();
  UpdatePlateMap();
  if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  RefreshHybrid();
}

// Refits one well, then reruns the reference search, ploidy, clustering and the views, which
// depend on every well.
void TVare::RefitOneWell(int32_t col, int32_t row) {
  MainGate->DecomposeOne(col, row, Options.IgnoranceLevel);
  if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  SyncRangePeak();
  AssignPloidy();
  Cluster();
  UpdateClusterRows();
  UpdatePlateMap();
  if (OnRedrawGatePlots) OnRedrawGatePlots(false);
  RefreshHybrid();
}

void TVare::SetWellShift(int32_t v) {
  // Works only with exactly one selected well. The refit runs only when data is loaded.
  if (Plate->SelectedCount() != 1) return;
  int32_t col = -1, row = -1;
  Plate->SelectedColRow(0, col, row);
  TWell* w = Plate->Well(row, col);
  if (!w) return;
  w->SetHistoShift(v);
  if (MainGate && DataLoaded()) RefitOneWell(col, row);
  if (OnUpdateHistogramChart) OnUpdateHistogramChart();
}

}  // namespace quorix
