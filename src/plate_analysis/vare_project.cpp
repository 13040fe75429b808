// The main window's core and its files: projects (saved anywhere, the plate's default and current
// projects), the legend table of the INFO folder and the options of the exports page and dialogs.

#include <algorithm>
#include <cmath>
#include <system_error>

#include "exports/export_file.h"
#include "gates/contour_gate.h"
#include "gates/multi_band_gate.h"
#include "infra/app_paths.h"
#include "infra/atomic_file.h"
#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "infra/text_utils.h"
#include "plate_analysis/vare.h"

namespace quorix {

namespace {

// Uses the error_code overload, so an unreadable path or a missing file gives false instead of
// throwing; a folder of that name also counts as absent.
bool FileExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Empties the writer through Take and copies its bytes into a std::string, which is the type the
// project records are held in.
std::string RecordBytes(TByteWriter& w) {
  const std::vector<uint8_t> b = w.Take();
  return std::string(b.begin(), b.end());
}

// NaN and infinities become 0; other values are rounded by RoundHalfEven, then clamped to plus or
// minus 2147483647, so 1e10 gives 2147483647 instead of an out-of-range conversion.
int32_t RoundSingle(float v) {
  if (!std::isfinite(v)) return 0;
  return int32_t(std::clamp<double>(RoundHalfEven(v), -2147483647.0, 2147483647.0));
}

// Creates the folder (and its parents) when missing; false when it still is not there.
bool MakeFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace

// --- Options of the exports page and the dialogs ------------------------------------------------

const char* TVare::LastPathKey(TLastPath which) {
  // Each key is the enumerator's own name, which is the settings name that SetLastPath writes; a
  // value outside the enum gets the empty key.
  switch (which) {
    case TLastPath::SaveProjectDir:
      return "SaveProjectDir";
    case TLastPath::ExportDir:
      return "ExportDir";
    case TLastPath::ExportAllDir:
      return "ExportAllDir";
    case TLastPath::BrennDir:
      return "BrennDir";
    case TLastPath::SaveConDir:
      return "SaveConDir";
    case TLastPath::ConFileName:
      return "ConFileName";
    case TLastPath::ExportSpillDir:
      return "ExportSpillDir";
    case TLastPath::ImportSpillDir:
      return "ImportSpillDir";
    case TLastPath::SpilltableName:
      return "SpilltableName";
  }
  return "";
}

// Hands back a reference into Options, so callers read or overwrite the remembered path in place;
// a value outside the enum falls back to SaveProjectDir.
std::string& TVare::LastPathSlot(TLastPath which) {
  TVareOptions& o = Options;
  switch (which) {
    case TLastPath::SaveProjectDir:
      return o.SaveProjectDir;
    case TLastPath::ExportDir:
      return o.ExportDir;
    case TLastPath::ExportAllDir:
      return o.ExportAllDir;
    case TLastPath::BrennDir:
      return o.BrennDir;
    case TLastPath::SaveConDir:
      return o.SaveConDir;
    case TLastPath::ConFileName:
      return o.ConFileName;
    case TLastPath::ExportSpillDir:
      return o.ExportSpillDir;
    case TLastPath::ImportSpillDir:
      return o.ImportSpillDir;
    case TLastPath::SpilltableName:
      return o.SpilltableName;
  }
  return o.SaveProjectDir;
}

const std::string& TVare::GetLastPath(TLastPath which) const {
  // Reuses the switch of LastPathSlot and only reads through the reference it returns.
  return const_cast<TVare*>(this)->LastPathSlot(which);
}

// Updates the in-memory option first, then persists it under the key from LastPathKey, so both
// always use the same enumerator.
void TVare::SetLastPath(TLastPath which, std::string_view value) {
  LastPathSlot(which) = std::string(value);
  WriteSetting(LastPathKey(which), value);
}

void TVare::SetExcelTemplate(std::string_view file) {
  Options.ExTempEdit = std::string(file);
  WriteSetting("ExTempEdit", file);
}

void TVare::SetSheetName(std::string_view text) {
  Options.SheetName = std::string(text);
  WriteSetting("SheetName", text);
}

void TVare::SetSheetRow(std::string_view text) {
  Options.SheetRow = std::string(text);
  WriteSetting("SheetRow", text);
}

void TVare::SetSheetCol(std::string_view text) {
  Options.SheetCol = std::string(text);
  WriteSetting("SheetCol", text);
}

// --- Projects ---------------------------------------------------------------------------------

TProjectFile TVare::ProjectSnapshot() const {
  // Serializes the pregate, main gate, plate and legend into byte records and copies the
  // clustering, hybrid and range options beside them; the counts and levels are converted to float
  // for the file.
  TProjectFile p;
  TByteWriter pre, main;
  Pregate->SaveToStream(pre);
  MainGate->SaveToStream(main);
  p.PregateRecord = RecordBytes(pre);
  p.MainGateRecord = RecordBytes(main);
  const TVareOptions& o = Options;
  p.ClusterAmount = float(o.ClusterAmt);
  p.ClusterMetric = o.ClusterMetric;
  p.InterClusterDistance = o.InterClusterDistance;
  p.NoiseLevel = float(o.IgnoranceLevel);
  p.HaploidSet = float(o.Hybrid.HaploidSet);
  p.UsePeaks = o.UsePeaks;
  TByteWriter plate;
  Plate->SaveToStream(plate);
  p.PlateRecord = RecordBytes(plate);
  p.InternalStandardPeak = o.Hybrid.InternalStandardPeak;
  p.ControlStandardPeak = o.Hybrid.ExternalStandardPeak;
  p.CValue = o.Hybrid.CValue;
  p.PloidyLevel = o.Hybrid.PloidyStd;
  p.PValue = float(o.Hybrid.PValue);
  p.UseMedian = o.Hybrid.UseMedian;
  p.HybridMode = o.Hybrid.Mode;
  p.RangePeak = o.RangePeak;
  p.Reference2C = o.RangeReference;
  p.RangePercent = o.RangePercent;
  p.MinimumPercent = o.RangeMinimumPercent;
  p.MinimumAbsolute = o.RangeMinimum;
  p.LegendPresent = Plate != nullptr;
  TByteWriter legend;
  Plate->ConToStream(legend);
  p.LegendRecord = RecordBytes(legend);
  return p;
}

void TVare::WriteProject(const std::filesystem::path& file) const {
  // If WriteExportFile throws, the next line is skipped and fSavedGatesKey keeps its earlier
  // value.
  WriteExportFile(file, ProjectBytes(ProjectSnapshot()));
  fSavedGatesKey = GatesKey();
}

void TVare::SaveProjectAs(const std::filesystem::path& file) {
  // The folder is remembered before writing, so it is kept even when the write then fails.
  SetLastPath(TLastPath::SaveProjectDir, file.parent_path().string());
  WriteProject(file);
}

std::filesystem::path TVare::ProjectStartFolder() const {
  // With data loaded, the dialog opens in the plate's INFO folder; otherwise in the folder of the
  // last project save or load.
  if (DataLoaded()) return InfoFolder();
  return Options.SaveProjectDir;
}

void TVare::LoadProject(const std::filesystem::path& file) {
  if (!HasProjectExtension(file)) {
    ShowMessage(kWrongFileExtension);
    return;
  }
  if (!FileExists(file)) {
    ShowMessage(kProjectNotFound);
    return;
  }
  // The folder is remembered even if the plate-type check below rejects the project.
  SetLastPath(TLastPath::SaveProjectDir, file.parent_path().string());
  // Read whole first: a damaged file throws here, before anything of the analysis changes.
  const TProjectFile p = ParseProject(ReadFileBytes(file), Plate->GetPlateType());
  // Its well marks would rebuild the map in the other layout and be lost at the next refresh.
  const TPlateType type = ProjectPlateType(p);
  // ptNone is accepted, and so is any type when no data is loaded; the message names the project's
  // layout, for example " (384 wells); nothing was loaded" on a 96-well plate.
  if (DataLoaded() && type != ptNone && type != Plate->GetPlateType()) {
    ShowMessage(std::string(kOtherPlateType) + " (" + (type == pt96 ? "96" : "384") +
                " wells); nothing was loaded");
    return;
  }
  ApplyProject(p);
}

void TVare::ApplyProject(const TProjectFile& p) {
  // The records were checked by ParseProject on objects of the same kinds, so these loads do not
  // run short.
  if (OnRedrawGatePlots) OnRedrawGatePlots(true);
  {
    TByteReader r(p.PregateRecord);
    Pregate->LoadFromStream(r);
  }
  {
    TByteReader r(p.MainGateRecord);
    MainGate->LoadFromStream(r);
  }
  const int32_t par = MainGate->GetParIndex();
  // The reporter is switched only when the main gate's parameter index lies inside fReporterList;
  // otherwise the current choice stays.
  if (par >= 0 && size_t(par) < fReporterList.size()) {
    fReporterIndex = par;
    popupX1 = par;
  }

  TVareOptions& o = Options;
  // Negative amounts become 0, so a stored -2.0 loads as 0; the value is also saved as a setting
  // and handed to the main gate.
  o.ClusterAmt = std::max(RoundSingle(p.ClusterAmount), 0);
  WriteSetting("ClusterAmt", std::to_string(o.ClusterAmt));
  MainGate->ClusterAmtExpected = o.ClusterAmt;
  // A list box takes only one of its entries.
  if (p.ClusterMetric >= 0 && p.ClusterMetric <= 4) {
    o.ClusterMetric = p.ClusterMetric;
    WriteSetting("ClusterMetric", std::to_string(o.ClusterMetric));
    MainGate->ClusterMetric = o.ClusterMetric;
  }
  // Indexes outside 0..4 leave both the option and the gate's distance unchanged.
  if (p.InterClusterDistance >= 0 && p.InterClusterDistance <= 4) {
    o.InterClusterDistance = p.InterClusterDistance;
    WriteSetting("InterClusterDistance", std::to_string(o.InterClusterDistance));
    MainGate->ClusterDistance = ClusterDistanceFromIndex(o.InterClusterDistance);
  }
  if (std::isfinite(p.NoiseLevel)) {
    o.IgnoranceLevel = p.NoiseLevel;
    WriteSetting("IgnoranceLevel", FormatShortest(o.IgnoranceLevel));
  }
  // At least 1: a stored 0.4 rounds to 0 and is raised to 1.
  o.Hybrid.HaploidSet = std::max(RoundSingle(p.HaploidSet), 1);
  ApplyProgramWide();

  // Counted after the main gate was loaded, so the peak indexes below are checked against the
  // project's own peaks.
  const int32_t peaks = MainGate->GetCount();
  auto validPeak = [peaks](int32_t i) { return i >= 0 && i < peaks; };
  // Each later file version adds fields; fields of a newer version than the file are skipped and
  // keep their current values.
  if (p.Version > 1) {
    o.UsePeaks = p.UsePeaks;
    TByteReader r(p.PlateRecord);
    Plate->LoadFromStream(r);
  }
  if (p.Version > 2) {
    if (validPeak(p.InternalStandardPeak)) o.Hybrid.InternalStandardPeak = p.InternalStandardPeak;
    if (validPeak(p.ControlStandardPeak)) o.Hybrid.ExternalStandardPeak = p.ControlStandardPeak;
    o.Hybrid.CValue = p.CValue;
    o.Hybrid.PloidyStd = p.PloidyLevel;
  }
  if (p.Version > 3) {
    if (std::isfinite(p.PValue)) o.Hybrid.PValue = p.PValue;
    o.Hybrid.UseMedian = p.UseMedian;
  }
  // Only these two modes are taken over; any other stored number leaves Mode as it was.
  if (p.Version > 4 && (p.HybridMode == hmInterspecificHybrids || p.HybridMode == hmAneuploidyTest))
    o.Hybrid.Mode = THybridMode(p.HybridMode);
  if (p.Version > 5) {
    if (validPeak(p.RangePeak)) o.RangePeak = p.RangePeak;
    o.RangeReference = p.Reference2C;
    o.RangePercent = p.RangePercent;
    o.RangeMinimumPercent = p.MinimumPercent;
    o.RangeMinimum = p.MinimumAbsolute;
  }
  // A version 7 or later file with no legend record leaves the plate's current legend in place.
  if (p.Version > 6 && p.LegendPresent) {
    TByteReader r(p.LegendRecord);
    Plate->ConFromStream(r);
  }
  // Files older than version 7 carry no legend record, so the table is read from the INFO folder
  // instead.
  if (p.Version <= 6) LoadLegendTable();
  UpdateWellColumns();
  fAutoGates = false;  // populations still count as automatic (AutoGates)
  RefreshAll();
  // Taken after RefreshAll, so it matches the gates as they stand once the project is fully
  // applied.
  fSavedGatesKey = GatesKey();
}

std::filesystem::path TVare::DefaultProjectFile() const {
  // Callers test the result with empty(): no data loaded or no such file gives an empty path.
  if (!DataLoaded()) return {};
  const auto f = InfoFolder() / kDefaultProjectFile;
  return FileExists(f) ? f : std::filesystem::path();
}

std::filesystem::path TVare::CurrentProjectFile() const {
  if (!DataLoaded()) return {};
  const auto f = InfoFolder() / kCurrentProjectFile;
  return FileExists(f) ? f : std::filesystem::path();
}

void TVare::WriteCurrentProject() const {
  if (!DataLoaded()) return;
  const auto info = InfoFolder();
  // The result of MakeFolder is not checked; a missing folder makes WriteProject throw.
  MakeFolder(info);
  WriteProject(info / kCurrentProjectFile);
}

void TVare::SaveCurrentProject() {
  // Nothing is written while WriteFiles is off, and write errors are dropped without a message.
  if (!WriteFiles) return;
  try {
    WriteCurrentProject();
  } catch (const std::exception&) {
  }
}

bool TVare::LoadCurrentProject() {
  // Returns true only when LoadProject finished without throwing; its own early returns with a
  // message also count as true.
  if (!UseCurrentProject) return false;
  const auto f = CurrentProjectFile();
  if (f.empty()) return false;
  try {
    LoadProject(f);
  } catch (const std::exception& e) {
    // The plate opens with a fresh analysis; the damaged file stays for the user to look at.
    ReportError(f.string() + ": " + e.what());
    return false;
  }
  return true;
}

void TVare::SaveDefaultProject() {
  // The destructor runs on every exit, including the early returns and an exception from
  // WriteProject, so fLdEnabled always follows whether a default project file exists.
  struct TUpdateLd {
    TVare& v;
    ~TUpdateLd() { v.fLdEnabled = !v.DefaultProjectFile().empty(); }
  } updateLd{*this};
  if (!DataLoaded()) return;
  const auto info = InfoFolder();
  MakeFolder(info);
  const auto file = info / kDefaultProjectFile;
  // A declined overwrite leaves the file untouched and shows no saved message.
  if (FileExists(file) && !Confirm(kDefaultFileExists)) return;
  WriteProject(file);
  ShowMessage(kSavedMessage);
}

void TVare::LoadDefaultProject() {
  const auto f = DefaultProjectFile();
  if (!f.empty()) LoadProject(f);
}

// --- Legend table files -----------------------------------------------------------------------

void TVare::SaveLegendTable(bool quiet) {
  // quiet suppresses all three messages, so failures in a quiet save go unnoticed.
  if (!DataLoaded()) {
    if (!quiet) ShowMessage(kNoDataLoaded);
    return;
  }
  try {
    const auto info = InfoFolder();
    MakeFolder(info);
    Plate->SaveCon(info / kConcentrationFile);
    // Runs only after SaveCon returned, so a failed write skips it.
    Plate->SetConcentrations();
    if (!quiet) ShowMessage(kSavedMessage);
  } catch (const std::exception&) {
    // The table stays in the window; only the file could not be written.
    if (!quiet) ShowMessage(kNoWritePermission);
  }
}

void TVare::LoadLegendTable() {
  if (!DataLoaded()) return;
  const auto info = InfoFolder();
  std::error_code ec;
  // Without an INFO folder nothing is read and no folder or file is created.
  if (!std::filesystem::is_directory(info, ec)) return;
  try {
    // An existing file wins over the table in memory; only when it is missing is a loaded table
    // written out, and then only while WriteFiles is on.
    if (FileExists(info / kConcentrationFile))
      Plate->LoadCon(info / kConcentrationFile);
    else if (Plate->ConcentrationLoaded && WriteFiles)
      Plate->SaveCon(info / kConcentrationFile);
    Plate->SetConcentrations();
  } catch (const std::exception&) {
  }
}

std::filesystem::path TVare::LegendDialogFolder() const {
  // The path is returned even when MakeFolder could not create it.
  const auto dir = PerUserFolder() / "Layouts";
  MakeFolder(dir);
  return dir;
}

void TVare::ExportLegendTable(const std::filesystem::path& file) {
  // The folder is stored before SaveCon, the file name only after SaveCon returned, so a failed
  // export keeps the old name.
  SetLastPath(TLastPath::SaveConDir, file.parent_path().string());
  Plate->SaveCon(file);
  SetLastPath(TLastPath::ConFileName, file.string());
}

void TVare::ImportLegendTable(const std::filesystem::path& file) {
  try {
    // A file that fails to load leaves the remembered name unchanged and shows no message.
    Plate->LoadCon(file);
    SetLastPath(TLastPath::ConFileName, file.string());
  } catch (const std::exception&) {
  }
}

void TVare::UseFileNamesAsLegend() {
  const Tdata* d = Data();
  if (!d) return;
  for (int32_t r = 0; r < Plate->RowCount(); ++r)
    for (int32_t c = 0; c < Plate->ColCount(); ++c) {
      const TVial* v = d->Wells.At(r, c);
      // Legend column 0 holds no well, so well column c goes to legend column c + 1, e.g. row 2,
      // column 0 fills cell (1, 2); wells with a blank rname get an empty cell.
      LegendTable->SetCell(c + 1, r, v && !Trim(v->rname).empty() ? v->FileName() : std::string());
    }
  LegendTable->Changed();
}

void TVare::EditLegendCell(int32_t col, int32_t row, std::string_view text) {
  // Column 0 and cells outside the table are ignored.
  if (col < 1 || row < 0 || col >= LegendTable->ColCount() || row >= LegendTable->RowCount()) return;
  LegendTable->SetCell(col, row, text);
  // The locks copy the text to every later cell: with LockVert, an edit of row 1 in an eight-row
  // table also fills rows 2 to 7 of that column.
  if (LockVert)
    for (int32_t r = row + 1; r < LegendTable->RowCount(); ++r) LegendTable->SetCell(col, r, text);
  if (LockHor)
    for (int32_t c = col + 1; c < LegendTable->ColCount(); ++c) LegendTable->SetCell(c, row, text);
  UpdateWellColumns();
  RefreshHybrid();
}

}  // namespace quorix
