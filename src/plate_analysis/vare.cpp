// The main window's core: start-up settings, opening a plate, the plate map values, wells, markers
// and messages. The band-gate chain lives in vare_chain.cpp.

#include "plate_analysis/vare.h"
#include "exports/customer_csv.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "fitting/band_list.h"
#include "fitting/minimi.h"
#include "gates/multi_band_gate.h"
#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "infra/text_utils.h"
#include "plate_analysis/reporter_match.h"
#include "plate_layout/well_names.h"

namespace quorix {

namespace {

// The error_code overload keeps a missing or unreadable path from throwing; it counts as absent.
bool FileExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

int32_t PreviewStep(bool previewMode, bool downsizer, int32_t dividerIndex, std::string_view maxCellsText) {
  // Example: with preview on and the downsizer off, the text " 250 " trims and parses to 250 and
  // gives -250, while "abc" gives -1000 after the message.
  if (!previewMode) return 0;
  // Clamping to 0 .. 10 keeps any divider index inside the step table.
  if (downsizer) return kPreviewSteps[size_t(std::clamp(dividerIndex, 0, 10))];
  const auto n = ParseInt32(TrimView(maxCellsText));
  if (!n) {
    ShowMessage("Wrong Number of Cells Per Well. Setting Default 1000");
    return -1000;
  }
  return -*n;
}

// --- Settings ---------------------------------------------------------------------------------

void TVare::ReadSettings() {
  TVareOptions& o = Options;
  // Without settings every option keeps its default and MarkerList is left as it was.
  if (!settings_) return;
  const TIniFile& s = *settings_;
  const auto bytes = s.ReadBinaryStream(kVareSection, "MarkerList");
  MarkerList.clear();
  // The value holds a 4-byte count followed by doubles, the layout StoreMarkers writes; fewer than
  // 4 bytes leaves the list empty.
  if (bytes.size() >= 4) {
    TByteReader r(bytes);
    const int32_t n = r.ReadInt32();
    // A damaged value holds fewer doubles than its count says: take those that are there.
    for (int32_t i = 0; i < n && r.Remaining() >= 8; ++i) MarkerList.push_back(r.ReadDouble());
  }
  o.RemoveFirstGate = s.ReadBool(kVareSection, "RemoveFirstGate", true);
  o.AutoGateOnOpen = s.ReadBool(kVareSection, "AutoGateOnOpen", true);
  o.DefaultReporter = s.ReadString(kVareSection, "DefaultReporter", kDefaultReporterName);
  // A stored size outside 3 .. 20 is pulled to the nearest bound, e.g. 25 becomes 20.
  o.FlagSize = std::clamp(s.ReadInteger(kVareSection, "FlagSize", 6), 3, 20);
  // A negative cluster amount reads as 0.
  o.ClusterAmt = std::max(s.ReadInteger(kVareSection, "ClusterAmt", 0), 0);
  o.ClusterMetric = s.ReadInteger(kVareSection, "ClusterMetric", 0);
  o.InterClusterDistance = s.ReadInteger(kVareSection, "InterClusterDistance", 0);
  o.IgnoranceLevel = s.ReadFloat(kVareSection, "IgnoranceLevel", 3);
  // A level above 10 is replaced by 4, not by the default 3.
  if (o.IgnoranceLevel > 10) o.IgnoranceLevel = 4;
  o.UseBaseLine = s.ReadBool(kVareSection, "UseBaseLine", false);
  o.BaseLinePolyOrder = std::clamp(s.ReadFloat(kVareSection, "BaseLinePolyOrder", 0), 0.0, 3.0);
  o.DefaultPrefix = s.ReadString(kVareSection, "DefaultPrefix", "G");
  o.DefaultDiploidPeakNumber = s.ReadString(kVareSection, "DefaultDiploidPeakNumber", "");
  o.MinimiAlgorythm = std::clamp(s.ReadInteger(kVareSection, "MinimiAlgorythm", 0), 0, 3);
  o.MarkersChk = s.ReadBool(kVareSection, "MarkersChk", false);
  o.OpenPlatePath = s.ReadString(kVareSection, "OpenPlatePath", "");
  o.ExTempEdit = s.ReadString(kVareSection, "ExTempEdit", "");
  o.SheetName = s.ReadString(kVareSection, "SheetName", "PloidyPortrait");
  o.SheetRow = s.ReadString(kVareSection, "SheetRow", "18");
  o.SheetCol = s.ReadString(kVareSection, "SheetCol", "BA");
  o.AutoGateMode = std::clamp(s.ReadInteger(kVareSection, "AutoGateMode", 0), 0, 1);
  o.DebrisModel = std::clamp(s.ReadInteger(kVareSection, "DebrisModel", 2), 0, 2);
  o.Aggregates = s.ReadBool(kVareSection, "Aggregates", true);
  o.Qc.MinNuclei = s.ReadFloat(kVareSection, "QcLowNuclei", 1000);
  o.Qc.MaxCV = s.ReadFloat(kVareSection, "QcHighCV", 5);
  o.Qc.MaxRcs = s.ReadFloat(kVareSection, "QcPoorFit", 4);
  o.Qc.MaxOffScale = s.ReadFloat(kVareSection, "QcOffScale", 10);
  o.Qc.NoCallZ = s.ReadFloat(kVareSection, "QcNoCall", 1.96);
  // Each of the nine last-path slots reads the key LastPathKey gives it, and is empty when the key
  // is absent.
  for (const TLastPath k : {TLastPath::SaveProjectDir, TLastPath::ExportDir, TLastPath::ExportAllDir,
                            TLastPath::BrennDir, TLastPath::SaveConDir, TLastPath::ConFileName,
                            TLastPath::ExportSpillDir, TLastPath::ImportSpillDir, TLastPath::SpilltableName})
    LastPathSlot(k) = s.ReadString(kVareSection, LastPathKey(k), "");
}

void TVare::WriteSetting(std::string_view key, std::string_view value) {
  // Nothing is written without settings or with WriteFiles off; a write error is reported and
  // swallowed, so the caller goes on.
  if (!settings_ || !WriteFiles) return;
  try {
    settings_->WriteString(kVareSection, key, value);
  } catch (const std::exception& e) {
    ReportError(e.what());
  }
}

void TVare::ApplyProgramWide() {
  quorix::SetFlagSize(Options.FlagSize);
  quorix::SetUseBaseLine(Options.UseBaseLine);
  // A disabled base line is passed as order -1; otherwise the order is rounded half to even, e.g.
  // 2.5 gives 2 and 1.5 gives 2.
  SetBaseLineOrder(Options.UseBaseLine ? int(RoundHalfEven(Options.BaseLinePolyOrder)) : -1);
  SetMinimizerKind(MinimizerKindOfItem(Options.MinimiAlgorythm));
  SetMagicNumber(Options.Hybrid.HaploidSet);
  // The gate options reach the main gate only when it exists; AutoGateMode 0 turns population
  // gating on, 1 turns it off.
  if (MainGate) {
    MainGate->PopulationGating = Options.AutoGateMode == 0;
    MainGate->DnaOptions.Debris = static_cast<TDebrisModel>(std::clamp(Options.DebrisModel, 0, 2));
    MainGate->DnaOptions.Aggregates = Options.Aggregates;
  }
}

// Without a handler every question counts as answered OK.
bool TVare::Confirm(const std::string& question) const { return !OnConfirm || OnConfirm(question); }

// --- Plate ------------------------------------------------------------------------------------

bool TVare::DataLoaded() const { return Registrar.GetPlateData() != nullptr; }

Tdata* TVare::Data() const { return Registrar.GetPlateData(); }

std::filesystem::path TVare::InfoFolder() const {
  const Tdata* d = Data();
  return d ? d->GetInfoDirectory() : std::filesystem::path();
}

int32_t TVare::ReporterClamped() const {
  const Tdata* d = Data();
  // Gives 0 without data or when GetCaseSize is not positive; otherwise fReporterIndex is clamped
  // into 0 .. GetCaseSize() - 1, e.g. -1 becomes 0 and 7 with a size of 5 becomes 4.
  if (!d || d->GetCaseSize() <= 0) return 0;
  return std::clamp(fReporterIndex, 0, d->GetCaseSize() - 1);
}

std::unique_ptr<Thistogram> TVare::GetHisto(int32_t col, int32_t row) const {
  if (!DataLoaded()) return nullptr;
  // Plate->Well takes the row first, while this method takes the column first.
  const TWell* w = Plate->Well(row, col);
  // A well without a histogram, or with an empty one, gives null; otherwise the caller owns the
  // returned clone.
  if (!w || !w->GetHisto() || w->GetHisto()->GetCount() == 0) return nullptr;
  return w->GetHisto()->Clone();
}

std::string TVare::MplexParName() const {
  // Empty while no reporter is chosen or the index lies past the list.
  if (fReporterIndex < 0 || size_t(fReporterIndex) >= fReporterList.size()) return {};
  return fReporterList[size_t(fReporterIndex)];
}

void TVare::OpenPlate(const std::filesystem::path& folder, bool SilentMode) {
  // 1. Leave the current plate.
  SaveCurrentProject();
  // The old plate data is dropped before the load, so a failed load leaves no plate open.
  Registrar.SetPlateData(nullptr);
  LegendTable->ClearFrom(1);
  NewBtnClick(false);
  Plate->RemoveCells();
  Plate->SetPlateType(pt384);
  // Zeroing the key marks that no histograms have been built for the new plate yet.
  fHistoKey = 0;

  // 2, 3. Load.
  const int32_t code = PreviewStep(Options.PreviewMode, Options.PreviewDownsizer, Options.PreviewDivider,
                                   Options.PreviewMaxCells);
  std::filesystem::path dir = folder;
  std::vector<TWellPoint> excluded;
  // fLoading is true only while LoadPlate runs.
  fLoading = true;
  std::unique_ptr<Tdata> data;
  try {
    data = Tdata::LoadPlate(dir, excluded, code, ShiftIsPressed, SilentMode, {}, LoadContext);
  } catch (...) {
    // On any exception both flags are reset before rethrowing, so the window is not left in the
    // loading state.
    fLoading = false;
    ShiftIsPressed = false;
    throw;
  }
  fLoading = false;
  ShiftIsPressed = false;
  // A load that yields no data ends here with the window empty.
  if (!data) return;

  // 4, 5. The plate becomes the window's.
  Options.OpenPlatePath = dir.string();
  WriteSetting("OpenPlatePath", Options.OpenPlatePath);
  // A folder given with a trailing separator has an empty filename, so its parent's name is used:
  // "/plates/P1/" names the plate "P1".
  Plate->PlateName = dir.filename().empty() ? dir.parent_path().filename().string() : dir.filename().string();
  Plate->SetPlateType(data->PlateType());
  // The label shows the folder and the event count, e.g. "/plates/P1 (52000)".
  fFileLabel = dir.string() + " (" + std::to_string(data->Getevents()) + ")";
  // The registrar owns the data from here; Data() and InfoFolder() read it through the registrar,
  // and FillReporterList below needs that.
  Registrar.SetPlateData(std::move(data));
  const std::filesystem::path info = InfoFolder();
  if (WriteFiles) {
    std::error_code ec;
    std::filesystem::create_directories(info, ec);
  }
  FillReporterList();

  // 6. The legend table of the plate, or the one carried over becomes the plate's.
  try {
    // The INFO folder's own legend table wins; failing that, a table carried over from the
    // previous plate is saved there. Load and save errors are swallowed.
    if (FileExists(info / kConcentrationFile))
      Plate->LoadCon(info / kConcentrationFile);
    else if (Plate->ConcentrationLoaded && WriteFiles)
      Plate->SaveCon(info / kConcentrationFile);
  } catch (const std::exception&) {
  }

  // 7, 8.
  fLdEnabled = FileExists(info / kDefaultProjectFile);
  Plate->DeselectAll();
  Plate->LoadDisabled(info / kDisabledWellsFile);
  Plate->LoadStandard(info / kStandardWellsFile);

  // 9.
  if (OnLoadData) OnLoadData(*this, Data()->GetShortName());

  // 10.
  if (!LoadCurrentProject()) {
    // The best match becomes the reporter of the band gates and the chart too, so that the
    // histograms, the gates and the axis name one parameter. It is chosen before the histograms
    // are built: built on another parameter they would be built, clustered and fitted again.
    const int32_t best = ChooseDefaultReporter();
    // -1 (an empty reporter list) leaves the choice made by FillReporterList in place.
    if (best >= 0) {
      fReporterIndex = best;
      popupX1 = best;
      SetMainGateParIndex(best);
    }
    BuildHistograms();
    Cluster();
    UpdateClusterRows();
    RefitAfterOptionChange();  // DecomposeAll, SyncRangePeak, AssignPloidy
    RefreshHybrid();
    UpdatePlateMap();
    if (OnRedrawGatePlots) OnRedrawGatePlots(true);
    if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  }

  // 11, 12. Customer legend texts, then file names for wells still without one.
  const Tdata& d = *Data();
  // The plate's own CSV, named after its short name in the data folder, is tried first; Brenn.csv
  // in the INFO folder only when that reads nothing.
  if (!ReadCustomerFile(d.GetPath() / (d.GetShortName() + ".csv"))) ReadCustomerFile(info / kBrennFile);
  // Table column c + 1 holds plate column c; each well with a data name but a blank legend cell
  // takes its file name.
  for (int32_t r = 0; r < d.Wells.Height(); ++r)
    for (int32_t c = 0; c < d.Wells.Width(); ++c) {
      const TVial* v = d.Wells.At(r, c);
      if (!v || v->rname.empty() || !Trim(LegendTable->GetCell(c + 1, r)).empty()) continue;
      Plate->SetConcentration(c, r, v->FileName());
    }

  // 13.
  RefreshAll();
}

int32_t TVare::ChooseDefaultReporter() {
  // Cleared on every call, so a note never outlives a later choice.
  fReporterNote.clear();
  const Tdata* d = Data();
  if (!d) return -1;
  std::vector<std::string> shortNames, longNames;
  // Short names come from pname and long names from sname, one pair per entry of Desc, in its
  // order.
  for (const auto& p : d->Desc) {
    shortNames.push_back(p.pname);
    longNames.push_back(p.sname);
  }
  bool exact = false;
  const int32_t best = ChooseReporter(Options.DefaultReporter, fReporterList, shortNames, longNames, exact);
  // A note is written only for a fallback match, naming the requested and the chosen parameter.
  if (best >= 0 && !exact)
    fReporterNote = "no parameter is named '" + Options.DefaultReporter + "'; using the most similar, " +
                    fReporterList[size_t(best)];
  return best;
}

void TVare::FillReporterList() {
  fReporterList.clear();
  // Reset first, so that without data the list is empty and no reporter is chosen.
  fReporterIndex = -1;
  Tdata* d = Data();
  if (!d) return;
  fReporterList = d->ParsAsList();
  int32_t stored = 0;
  try {
    const std::filesystem::path ini = InfoFolder() / Tdata::kDataIniFile;
    // With WriteFiles the data's own ini file is read; otherwise Data.ini is opened only when it
    // already exists. A read error is reported and leaves the stored index at 0.
    if (WriteFiles)
      stored = d->GetIniFile().ReadInteger(kVareSection, "MplexPar", 0);
    else if (FileExists(ini))
      stored = TIniFile(ini).ReadInteger(kVareSection, "MplexPar", 0);
  } catch (const std::exception& e) {
    ReportError(e.what());
  }
  // An index outside the list gives -1, e.g. a stored 12 with ten entries.
  fReporterIndex = stored >= 0 && size_t(stored) < fReporterList.size() ? stored : -1;
  SetMainGateParIndex(fReporterIndex);
  // popupX1 stays at 0 or above even when no reporter is chosen.
  popupX1 = std::max(fReporterIndex, 0);
}

void TVare::SetDefaultReporterFromEntry(int32_t index) {
  // An out-of-range entry changes nothing.
  if (index < 0 || size_t(index) >= fReporterList.size()) return;
  Options.DefaultReporter = fReporterList[size_t(index)];
  WriteSetting("DefaultReporter", Options.DefaultReporter);
}

// --- Plate map --------------------------------------------------------------------------------

void TVare::UpdatePlateMap() {
  const Tdata* d = Data();
  if (!d) return;
  // Two passes: the first stores counts and finds the largest gated count, which the second needs
  // to scale heat colours.
  AnaTotalCount = AnaGatedCount = SelectedTotalCount = SelectedGatedCount = 0;
  int32_t maxG = 0;
  const int32_t rows = d->GetMaxWellRow(), cols = d->GetMaxWellCol();
  // Bounds are inclusive: they are the largest row and column indices.
  for (int32_t c = 0; c <= cols; ++c)
    for (int32_t r = 0; r <= rows; ++r) {
      TWell* w = Plate->Well(r, c);
      if (!w) continue;
      const TVial* v = d->Wells.At(r, c);
      // T is the well's event count from the data, G the gated total of its histogram.
      const int32_t T = v ? v->Count : 0;
      const int32_t G = w->GetHisto() ? w->GetHisto()->Total : 0;
      w->Pars.TotalCount = T;
      // A well without events is painted grey with zero count and percent, and its histogram total
      // is zeroed too.
      if (T == 0) {
        w->SetColor(kEmptyWellColor);
        w->Pars.Count = 0;
        w->Pars.Percent = 0;
        if (w->GetHisto()) w->GetHisto()->Total = 0;
        continue;
      }
      // A disabled well keeps its earlier gated count and stays out of the totals and of maxG.
      if (!w->GetEnabled()) continue;
      maxG = std::max(maxG, G);
      w->Pars.Count = G;
      AnaTotalCount += T;
      AnaGatedCount += G;
      if (w->GetSelected()) {
        SelectedTotalCount += T;
        SelectedGatedCount += G;
      }
    }
  // Without the heat map the wells show their cluster colours, or one flat colour when clusters
  // are hidden.
  if (!Options.ShowHeatMap) {
    if (Options.HideClusters)
      Plate->SetClusterColors(kHiddenClusterColor);
    else
      Plate->SetClusterColors();
  } else {
    for (int32_t c = 0; c <= cols; ++c)
      for (int32_t r = 0; r <= rows; ++r) {
        TWell* w = Plate->Well(r, c);
        if (!w || !w->GetEnabled() || w->Pars.TotalCount <= 0) continue;
        const double G = w->Pars.Count, T = w->Pars.TotalCount;
        w->Pars.Percent = int32_t(RoundHalfEven(100 * G / T));
        // Example: G = 500 and T = 2000 give 25 percent; with maxG = 1000 the index is 1147 · 0.5
        // = 573.5, rounded half to even to 574.
        const int64_t index = maxG > 0 ? RoundHalfEven((kHeatColors - 1) * G / maxG) : 0;
        w->SetColor(ColorScale.GetColor(int32_t(index)));
      }
  }
  // Reads "Total = 0/0" when no enabled well has events.
  fTotalLabel =
      "Total = " + (AnaTotalCount == 0 ? std::string("0/0")
                                       : std::to_string(AnaGatedCount) + "/" + std::to_string(AnaTotalCount));
  // The scale maximum is at least 1, so it never spans zero.
  ColorScale.SetMinMax(0, std::max(maxG, 1));
  Plate->Repaint();
}

std::string TVare::HoverText(int32_t row, int32_t col) const {
  const TWell* w = Plate->Well(row, col);
  if (!w) return {};
  return TPlateGrid::WellName(col, row) + " = " + std::to_string(w->Pars.Count) + "/" +
         std::to_string(w->Pars.TotalCount);
}

std::string TVare::WellCaption(int32_t col, int32_t row) const {
  const TWell* w = Plate->Well(row, col);
  const std::string legend = w ? Trim(w->Legend) : std::string();
  // An empty or blank legend falls back to the well name.
  return legend.empty() ? TPlateGrid::WellName(col, row) : legend;
}

std::string TVare::PloidyGridText(int32_t col, int32_t row) const {
  if (row < 0 || row >= Plate->RowCount()) return {};
  // Column 0 holds row letters, e.g. row 2 gives "C"; any other column shows the level of plate
  // column col - 1.
  if (col == 0) return std::string(1, char('A' + row));
  return LevelText(col - 1, row);
}

// One row per well plus the plate's row 0: 96 + 1 or 384 + 1.
int32_t TVare::WellRowCount() const { return Plate->GetPlateType() == pt96 ? 97 : 385; }

// --- Wells ------------------------------------------------------------------------------------

void TVare::SetWellType(int32_t col, int32_t row, bool internalStandard, bool control) {
  TWell* w = Plate->Well(row, col);
  if (!w) return;
  uint8_t bits = 0;
  // Bit 0 marks the internal standard and bit 1 a control, so both together give 3.
  if (internalStandard) bits = 1;
  if (control) bits += 2;
  w->WellType = TWellType::FromBits(bits);
  UpdateWellColumns();
  RefreshHybrid();
}

void TVare::ToggleWellEnabled(int32_t row, int32_t col) {
  TWell* w = Plate->Well(row, col);
  if (!w) return;
  w->SetAdminEnabled(!w->GetAdminEnabled());
  // The registrar is told of new data before the full refresh.
  Registrar.NewData();
  RefreshAll();
}

void TVare::SetWellsForTotal() {
  // Every well's Standard flag is overwritten from its selection, so unselected wells lose it.
  for (TWell* w : Plate->EnumerateWells()) w->Standard = w->GetSelected();
  // The wells are saved only with a plate and WriteFiles on; save errors are reported.
  if (WriteFiles && DataLoaded()) {
    try {
      Plate->SaveStandard(InfoFolder() / kStandardWellsFile);
    } catch (const std::exception& e) {
      ReportError(e.what());
    }
  }
  RefreshAll();
}

// --- Markers ----------------------------------------------------------------------------------

void TVare::AddMarker(double v) {
  // The new marker goes at the end; MarkersChanged then sorts the list.
  MarkerList.push_back(v);
  MarkersChanged();
}

void TVare::DeleteMarker(int32_t row) {
  // `row` indexes the sorted list; an out-of-range row does nothing.
  if (row < 0 || size_t(row) >= MarkerList.size()) return;
  MarkerList.erase(MarkerList.begin() + row);
  MarkersChanged();
}

void TVare::StoreMarkers() {
  if (!settings_ || !WriteFiles) return;
  TByteWriter w;
  // The layout ReadSettings reads back: a 4-byte count, then the doubles.
  w.WriteInt32(int32_t(MarkerList.size()));
  for (double v : MarkerList) w.WriteDouble(v);
  try {
    settings_->WriteBinaryStream(kVareSection, "MarkerList", w.Bytes());
  } catch (const std::exception& e) {
    ReportError(e.what());
  }
}

void TVare::MarkersChanged() {
  // Sorting before storing keeps both the saved list and the rows DeleteMarker uses in ascending
  // order.
  std::sort(MarkerList.begin(), MarkerList.end());
  StoreMarkers();
  // Views get an empty list while the marker checkbox is off.
  if (OnShowMarkers) OnShowMarkers(Options.MarkersChk ? MarkerList : std::vector<double>{});
  if (OnRedrawGatePlots) OnRedrawGatePlots(false);
}

void TVare::SetMarkersChk(bool on) {
  Options.MarkersChk = on;
  if (OnShowMarkers) OnShowMarkers(on ? MarkerList : std::vector<double>{});
  if (OnRedrawGatePlots) OnRedrawGatePlots(false);
  WriteSetting("MarkersChk", on ? "1" : "0");
}

// --- Messages ---------------------------------------------------------------------------------

void TVare::SelectWell() {
  // The selection message is queued for ProcessMessages, while OnSelectWell is called at once with
  // the first selected well.
  MessageManager.Post({kMsgSelectionChanged, 0, 0});
  if (!OnSelectWell) return;
  int32_t col = -1, row = -1;
  Plate->SelectedColRow(0, col, row);
  OnSelectWell(*this, col, row);
}

void TVare::ProcessMessages() {
  // TakeAll drains the queue, so each message is handled once; every message, known or not, ends
  // with a histogram chart update.
  for (const TMessage& m : MessageManager.TakeAll()) {
    switch (m.Msg) {
      case kMsgSelectionChanged:
        // True while at least one well is selected.
        Options.SelectedWells = Plate->SelectedCount() > 0;
        if (OnRedrawGatePlots) OnRedrawGatePlots(false);
        UpdatePlateMap();
        break;
      case kMsgRedrawGates1:
      case kMsgRedrawGates2:
        if (OnRedrawGatePlots) OnRedrawGatePlots(false);
        break;
      case kMsgRedrawGatesUnzoom:
        if (OnRedrawGatePlots) OnRedrawGatePlots(true);
        break;
      default:
        break;
    }
    if (OnUpdateHistogramChart) OnUpdateHistogramChart();
  }
}

// --- Customer files ---------------------------------------------------------------------------

bool TVare::ReadCustomerFile(const std::filesystem::path& file) { return Plate && BrennImport(*Plate, file); }

}  // namespace quorix
