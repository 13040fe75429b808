#pragma once
// The main window's core (TVare): one plate with everything derived from it, the options of the
// window's controls, and the recomputation chain that keeps the plate map, wells grid, ploidy
// levels, clusters and hybrid table consistent. The desktop window and quorix-cli both drive this
// object; the window only shows what it holds and turns user actions into its calls.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gates/gate_registrar.h"
#include "infra/message_queue.h"
#include "plate_analysis/project_file.h"
#include "plate_events/plate_data.h"
#include "plate_layout/nwell_plate.h"
#include "ploidy/hybrid_analysis.h"
#include "ploidy/internal_standard.h"
#include "ploidy/ploidy_levels.h"
#include "ploidy/well_qc.h"
#include "scales/color_scale.h"

namespace quorix {

class TGateChain;
class TIniFile;
class TMultiBandGate;
class TMultiThread;
class TProgress;

inline constexpr const char* kVareSection = "Main";
inline constexpr const char* kDefaultReporterName = "FL-3-H/DAPI P450 H";
inline constexpr const char* kVersionText = "3.13";
inline constexpr const char* kConcentrationFile = "QuorixConcentration.csv";
inline constexpr const char* kDefaultConcentrationsFile = "QuorixDefaultConcentrations.csv";
inline constexpr const char* kCurrentProjectFile = "QuorixCurrent.qprj";
inline constexpr const char* kDefaultProjectFile = "QuorixDefault.qprj";
inline constexpr const char* kDisabledWellsFile = "DisabledWells.csv";
inline constexpr const char* kStandardWellsFile = "StandardWells.csv";
inline constexpr const char* kBrennFile = "Brenn.csv";
inline constexpr int32_t kPlateHistogramBins = 256;
inline constexpr const char* kQcColumn = kQcColumnTitle;
inline constexpr const char* kReferenceGiven = "given";
inline constexpr const char* kReferenceStandardWells = "standard wells";
inline constexpr const char* kReferenceAssumed = "assumed: most common G1 on the plate";
inline constexpr const char* kStandardFound = "found in every well";
// The level every view, print, copy and export shows for a well while no analysis supports one
// (no band gate to call it from, e.g. after "New").
inline constexpr const char* kNotAnalysed = "not analysed";

// How the default analysis places band gates on a plate that has none (quorix-cli analyze
// --gates): automatic gating, "Create Peaks from The Table", or none.
enum class TBandPlacement { Automatic, Table, None };

// Integer messages the window handles.
inline constexpr int32_t kMsgSelectionChanged = 1024;
inline constexpr int32_t kMsgRedrawGates1 = 1026;
inline constexpr int32_t kMsgRedrawGates2 = 1027;
inline constexpr int32_t kMsgRedrawGatesUnzoom = 1030;

// Colours of the plate map and the wells grid.
inline constexpr TColor32 kEmptyWellColor = 0xFF808080;
inline constexpr TColor32 kHiddenClusterColor = 0xFFF7F7F7;
inline constexpr TColor32 kPregateColor = 0xFFFF0000;
inline constexpr TColor32 kDefaultSeriesColor = 0xFFC0C0C0;
inline constexpr int32_t kHeatColors = 1148;

// The "Preview Downsizer" choices "1/2" ... "1/100" and the step each gives the plate loader.
inline constexpr std::array<int32_t, 12> kPreviewSteps = {1, 2, 3, 4, 5, 6, 7, 8, 9, 49, 99, 99};

// The preview code of an open: 0 with the preview button up; the step of the divider (its index
// clamped to 0 .. 10) when "Preview Downsizer" is checked; else minus "Preview Max Cells/Well",
// or -1000 with the message "Wrong Number of Cells Per Well. Setting Default 1000" when that is
// no integer.
int32_t PreviewStep(bool previewMode, bool downsizer, int32_t dividerIndex, std::string_view maxCellsText);

// The values of the window's controls that the core reads. Settings-backed ones are read at
// creation and written back by the setters of TVare; writing a field directly changes it for
// this run only.
struct TVareOptions {
  // Options page and settings.
  std::string DefaultReporter = kDefaultReporterName;
  bool RemoveFirstGate = true;  // "+A Remove First Gate"
  // A plate opened without a project (so without band gates) gets the automatic gates at once,
  // as the batch command does, so that its first view already shows levels ("AutoGateOnOpen").
  bool AutoGateOnOpen = true;
  int32_t FlagSize = 6;
  int32_t ClusterAmt = 0;
  int32_t ClusterMetric = 0;         // "Euclidean"
  int32_t InterClusterDistance = 0;  // "Centroid"
  double IgnoranceLevel = 3;         // "Noise Level"
  bool UseBaseLine = false;
  double BaseLinePolyOrder = 0;
  std::string DefaultPrefix = "G";
  std::string DefaultDiploidPeakNumber;
  int32_t MinimiAlgorythm = 0;  // "Chi Square"
  bool MarkersChk = false;
  std::string OpenPlatePath;
  bool LogNormal = false;  // "Peak Shape": "Log-Normal" or "Normal"
  // Populations of nuclei: what "+A" places (0 populations, 1 the components of a Gaussian
  // mixture), the debris curve of their fits (0 single cut, 1 exponential, 2 both) and whether
  // aggregates of nuclei are fitted.
  int32_t AutoGateMode = 0;
  int32_t DebrisModel = 2;
  bool Aggregates = true;
  // The QC flags of the calls ("QcLowNuclei", "QcHighCV", "QcPoorFit", "QcOffScale", "QcNoCall").
  TQcOptions Qc;
  // Ploidy page.
  bool UsePeaks = true;
  int32_t RangePeak = -1;  // selected band gate, -1 none
  std::string RangeReference = "10";
  std::string RangePercent = "20";
  std::string RangeMinimumPercent = "10";
  std::string RangeMinimum = "500";  // read-only: rnd(Peakmax x minimum fraction)
  // Whether the 2C reference was given (typed, chosen from the peaks, or a command-line flag); if
  // not, it is taken from the standard wells, or assumed at the most common G1 of the plate.
  bool ReferenceGiven = false;
  // The internal standard: a population at one place in (nearly) every well is searched for
  // unless StandardSearch is off, or it is given by its position (linear units; 0: not given).
  // With its ploidy level known (0: not), each well's level is that level times its sample's
  // ratio to the standard of the same well.
  bool StandardSearch = true;
  double StandardAt = 0;
  double StandardPloidy = 0;
  // Plate map, wells grid, clusters.
  bool ShowHeatMap = false;
  bool HideClusters = false;
  bool ShowLegend = true;
  bool SelectedWells = false;
  bool PcaLive = false;
  int32_t PcaBins = 3;  // "256", "128", "64", "32" (default), ... "2"
  // Preview.
  bool PreviewMode = false;
  bool PreviewDownsizer = false;
  int32_t PreviewDivider = 8;  // "1/10"
  std::string PreviewMaxCells = "1000";
  // Hybrid page.
  THybridInputs Hybrid;
  // Exports page: the spreadsheet template and where its data go.
  std::string ExTempEdit;  // "Excel Template"
  std::string SheetName = "PloidyPortrait";
  std::string SheetRow = "18";
  std::string SheetCol = "BA";
  // Last folders and files of the dialogs (empty: the per-user folder, or as the dialog says).
  std::string SaveProjectDir;
  std::string ExportDir;
  std::string ExportAllDir;
  std::string BrennDir;
  std::string SaveConDir;
  std::string ConFileName;
  std::string ExportSpillDir;
  std::string ImportSpillDir;
  std::string SpilltableName;
};

// The settings keys of the last folders and files of the dialogs.
enum class TLastPath {
  SaveProjectDir,
  ExportDir,
  ExportAllDir,
  BrennDir,
  SaveConDir,
  ConFileName,
  ExportSpillDir,
  ImportSpillDir,
  SpilltableName
};

// One row of the cluster grid.
struct TClusterRow {
  int32_t Number = 0;  // row + 1
  bool HasCluster = false;
  TColor32 Color = 0;
  int32_t WellCount = 0;
  int64_t CellCount = 0;  // summed histogram totals of the member wells
};

class TVare {
 public:
  // Start-up: options from `settings` (section "Main"; none: the defaults), program-wide values
  // set, the plate model made (384 wells, the per-user default legend table when it exists), the
  // band gates and the pre-gate registered.
  // writeFiles false: nothing is written (settings, plate folder files, per-user tables); the
  // command line analyses plates that way.
  explicit TVare(TIniFile* settings, bool writeFiles = true);
  // Shut-down: the current project saved, the legend table kept as the per-user default; errors
  // ignored.
  ~TVare();
  TVare(const TVare&) = delete;
  TVare& operator=(const TVare&) = delete;

  // --- Plate ---
  // Opens the plate folder. A failed load leaves the window empty (the loader reports why).
  void OpenPlate(const std::filesystem::path& folder, bool SilentMode);
  bool DataLoaded() const;
  Tdata* Data() const;
  // A copy of the well's current histogram; none without plate or data.
  std::unique_ptr<Thistogram> GetHisto(int32_t col, int32_t row) const;
  std::string MplexParName() const;
  // The "new" button: band gates and pre-gates cleared, RefreshAll. With `ask`, gates that are
  // not saved in a project are only discarded when the question (OnConfirm) is answered OK.
  // Returns whether the gates were cleared.
  bool NewBtnClick(bool ask = true);
  // Whether the band gates and pre-gates are those of the project written or read last (true
  // without any gate).
  bool GatesSaved() const;

  // --- Reporter ---
  const std::vector<std::string>& ReporterList() const { return fReporterList; }
  int32_t ReporterIndex() const { return fReporterIndex; }
  // The index stored as MplexPar in Data.ini (valid) or none.
  void FillReporterList();
  // Choosing an entry: ignored without plate, while loading or out of range; else stored in
  // Data.ini, made the band gates' parameter and the bands placed again for it (PlaceBandsOnReporter),
  // RefreshAll.
  void MplexParChange(int32_t index);
  // "Set as default Reporter" answered Yes: the entry becomes "Default Reporter" (stored).
  void SetDefaultReporterFromEntry(int32_t index);

  // --- The default analysis ---
  // What every path that shows levels without a project runs, quorix-cli analyze first among
  // them: the band gates follow the reporter, a plate without band gates gets them as `placement`
  // says, then RefreshAll (levels, 2C reference, QC flags).
  void RunDefaultAnalysis(TBandPlacement placement = TBandPlacement::Automatic);
  // The first half of it, without the final RefreshAll (quorix-cli times the two apart).
  void PlaceDefaultBands(TBandPlacement placement = TBandPlacement::Automatic);
  // Whether the levels shown come from an analysis: a plate with data whose levels have a band
  // gate to be called from (peak method) or table ranges (table method).
  bool Analysed() const;
  // A well's level as every view, print, copy and export shows it: the number, or kNotAnalysed
  // while !Analysed(); empty for a well outside the plate.
  std::string LevelText(int32_t col, int32_t row) const;
  // Whether the band gates were placed by automatic gating (a reporter change places them again
  // the same way); false once the user drew or edited one.
  bool AutoGates() const;
  void SetAutoGates(bool on) { fAutoGates = on; }

  // --- Recomputation ---
  void RefreshAll();
  void BuildHistograms();
  void UpdatePlateMap();
  void UpdateClusterRows();
  void UpdateWellColumns();
  void Cluster();  // clustering of the band gates, then PCA when live
  void DoPca();
  void RefreshHybrid();

  // --- Band gates ---
  // "+" (mixture: "+S"): a band gate around the strongest remaining peak.
  void AddBandGate(bool mixture);
  // "+A": automatic gating; asks "All Peaks will be deleted" when band gates exist.
  void AutoGating();
  // The automatic gates of a plate that has data but no band gate, when AutoGateOnOpen is on;
  // nothing otherwise (never asks).
  void AutoGateIfUngated();
  void SetPeakShape(bool logNormal);
  void SetNoiseLevel(double level);
  void SetUseBaseLine(bool on);
  void SetBaseLinePolyOrder(double order);
  void SetMinimizer(int32_t item);
  void SetHaploidSet(int32_t n);
  void SetFlagSize(int32_t size);
  void SetClusterAmount(int32_t n);
  void SetClusterMetric(int32_t index);
  void SetClusterDistance(int32_t index);
  void SetDefaultPrefix(std::string_view prefix);
  void SetDefaultDiploidPeakNumber(std::string_view text);
  void SetRemoveFirstGate(bool on);
  void SetAutoGateOnOpen(bool on);
  // Populations of nuclei (stored at once; the fits and levels follow).
  void SetAutoGateMode(int32_t mode);
  void SetDebrisModel(int32_t model);
  void SetAggregates(bool on);
  // QC thresholds (stored at once; the flags follow).
  void SetQcLowNuclei(double events);
  void SetQcHighCV(double percent);
  void SetQcPoorFit(double rcs);
  void SetQcOffScale(double percent);
  void SetQcNoCall(double z);

  // --- Ploidy (ploidy page) ---
  void AssignPloidy();
  TPloidyRanges TableRanges() const;
  void SyncRangePeak();
  void FillPeakLists();
  std::vector<std::string> PeakNames() const;  // the band gate names, in order
  void RangePeakChange(int32_t index);
  void SetUsePeaks(bool on);
  void SetRangeReference(std::string_view text);
  void SetRangePercent(std::string_view text);
  void SetRangeMinimumPercent(std::string_view text);
  // "Create Peaks from The Table".
  void CreatePeaksFromTable();
  const TRangesGrid& RangesGrid() const { return fRangesGrid; }
  // The "Ploidy Levels" grid: row letters in column 0, levels in columns 1 .. n.
  std::string PloidyGridText(int32_t col, int32_t row) const;

  // The 2C reference the peak method called the levels against: the diploid band's fitted
  // position in linear units, its standard error, the band, and where it came from: "given",
  // "standard wells" or "assumed: most common G1 on the plate" (empty before any call).
  struct TReferenceInfo {
    double Position = 0, SE = 0;
    int32_t Band = -1;
    std::string Source;
  };
  const TReferenceInfo& Reference() const { return fReference; }
  // The internal standard the levels are called without: found in the wells ("found in every
  // well") or given by its position ("given"); none without either, or with a standard band
  // chosen by its number.
  struct TStandardInfo {
    TFoundStandard Found;
    std::string Source;
  };
  const std::optional<TStandardInfo>& Standard() const { return fStandard; }
  // A well's sample G1 over its standard's G1 (0 without both).
  double StandardRatio(int32_t col, int32_t row) const;
  // The instrument's G2/G1 ratio fitted over the plate (0: not fitted).
  double Linearity() const;
  // The parameter the default reporter's name chooses (see ChooseReporter), and, when no name
  // matched it exactly, a note saying which was taken instead (empty otherwise).
  int32_t ChooseDefaultReporter();
  const std::string& ReporterNote() const { return fReporterNote; }
  // What was found in a well and the QC flags of its call (empty for a well without data or
  // outside the plate); refreshed with every assignment of levels.
  const TWellSummary& WellSummary(int32_t col, int32_t row) const;
  // The flags of every well from the current fits and levels (AssignPloidy ends with it).
  void UpdateQc();
  // The wells with data and how many carry each flag, in the order of kQcFlagNames.
  std::array<int32_t, kQcFlagNames.size()> QcCounts() const;

  // --- Wells ---
  // Wells-grid text of column `col`, row `row` (row 0: the plate; row r: well r - 1). The last
  // column, after the statistics, is "QC": the flags of the well's call (the plate row counts them).
  std::string Grid1GetValue(int32_t col, int32_t row) const;
  const std::vector<std::string>& WellColumns() const { return fWellColumns; }
  int32_t WellRowCount() const;  // 97 or 385
  // Well types from the popup: bit 0 internal standard, bit 1 control.
  void SetWellType(int32_t col, int32_t row, bool internalStandard, bool control);
  // The peak flag k of a well clicked: ban an enabled peak, unban a banned one, allow one below
  // the noise level.
  void TogglePeakFlag(int32_t col, int32_t row, int32_t k);
  // Histogram shift of the one selected well (moving: the well refitted; released: the same).
  void SetWellShift(int32_t v);
  // A right click on a well of the plate map: its administrative enable toggled, RefreshAll.
  void ToggleWellEnabled(int32_t row, int32_t col);
  // "Set Wells for Total": each well's standard flag := its selection.
  void SetWellsForTotal();
  std::string WellCaption(int32_t col, int32_t row) const;
  // The well name, " = ", gated "/" total events shown while hovering it.
  std::string HoverText(int32_t row, int32_t col) const;

  // --- Options of the exports page and the dialogs (each written to the settings at once) ---
  void SetExcelTemplate(std::string_view file);
  void SetSheetName(std::string_view text);
  void SetSheetRow(std::string_view text);
  void SetSheetCol(std::string_view text);
  void SetLastPath(TLastPath which, std::string_view value);
  const std::string& GetLastPath(TLastPath which) const;

  // --- Projects ---
  // The analysis as a project of the current layout.
  TProjectFile ProjectSnapshot() const;
  // Creates or overwrites the file; errors propagate (a folder without write permission:
  // EExportError "Can not save, no write permission!").
  void WriteProject(const std::filesystem::path& file) const;
  // The save button after its dialog: the folder becomes SaveProjectDir, then WriteProject.
  void SaveProjectAs(const std::filesystem::path& file);
  // "Wrong File Extention" / "Project File can not be found!" shown and nothing else; otherwise
  // the folder becomes SaveProjectDir and the project is read whole, then applied and RefreshAll.
  // A truncated or garbled project throws EStreamReadError and leaves the analysis as it was.
  void LoadProject(const std::filesystem::path& file);
  // Applies a project that has been read (LoadProject after the checks).
  void ApplyProject(const TProjectFile& p);
  // Start folder of the project dialogs: the INFO folder with a plate, else SaveProjectDir.
  std::filesystem::path ProjectStartFolder() const;
  // The INFO folder's default / current project when a plate is loaded and the file exists.
  std::filesystem::path DefaultProjectFile() const;
  std::filesystem::path CurrentProjectFile() const;
  // With a plate (and WriteFiles): "QuorixCurrent.qprj" written into the INFO folder (created
  // when missing); errors ignored.
  void SaveCurrentProject();
  // The same for any caller that wants the errors (the command line's --save-project).
  void WriteCurrentProject() const;
  // Loads the current project of the INFO folder when UseCurrentProject and it exists; true when
  // it did. A damaged file is reported and gives false.
  bool LoadCurrentProject();
  // "SD": with a plate, asks "Default File Exists. Owerrite?" before replacing the default
  // project, writes it and shows "Saved!"; in every case "LD" is enabled exactly when the
  // default project exists.
  void SaveDefaultProject();
  // "LD": LoadProject(DefaultProjectFile()) when there is one.
  void LoadDefaultProject();
  // Whether opening a plate reads its current project (the command line turns it off for
  // --project).
  bool UseCurrentProject = true;

  // --- Legend table files ---
  // "Save": with a plate the table into the INFO folder's "QuorixConcentration.csv" and the
  // wells; "Saved!", "Can not save, no write permission!" or "No data loaded" unless quiet.
  void SaveLegendTable(bool quiet);
  // With a plate and its INFO folder: the folder's table when it exists, else the current table
  // saved there when one is loaded; then the wells take it. Errors ignored.
  void LoadLegendTable();
  // Where the table's export and import dialogs start: the per-user "Layouts" folder, created
  // when missing.
  std::filesystem::path LegendDialogFolder() const;
  // "Export": the table into the file; its folder becomes SaveConDir, the file ConFileName.
  void ExportLegendTable(const std::filesystem::path& file);
  // "Import": the file into the table; it becomes ConFileName. Errors ignored.
  void ImportLegendTable(const std::filesystem::path& file);
  // "Use File Names as Legend": with a plate every well's cell takes its data file name without
  // folder and extension (empty without a file).
  void UseFileNamesAsLegend();
  // A legend cell edited (table column col >= 1): with "Lock Vert" the text also goes into every
  // cell below it, with "Lock Hor" into every cell to its right. The wells take the texts only
  // through "Save" or a later load.
  void EditLegendCell(int32_t col, int32_t row, std::string_view text);
  // Checking "Lock Hor" unchecks "Lock Vert".
  void SetLockVert(bool on) { LockVert = on; }
  void SetLockHor(bool on) {
    LockHor = on;
    if (on) LockVert = false;
  }
  bool LockVert = false, LockHor = false;

  // --- Markers ---
  void AddMarker(double v);
  void DeleteMarker(int32_t row);
  void MarkersChanged();
  void SetMarkersChk(bool on);

  // --- Messages ---
  // Posts 1024 and calls OnSelectWell with the first selected well.
  void SelectWell();
  // Handles the integer messages waiting in MessageManager.
  void ProcessMessages();

  // --- Results for the views ---
  const std::vector<TClusterRow>& ClusterRows() const { return fClusterRows; }
  // PCA points: (first, second component, cell colour) per well with a histogram.
  struct TPcaPoint {
    double x = 0, y = 0;
    TColor32 Color = 0;
  };
  const std::vector<TPcaPoint>& PcaPoints() const { return fPcaPoints; }
  const THybridState& Hybrid() const { return fHybrid; }
  const std::string& TotalLabel() const { return fTotalLabel; }
  const std::string& FileLabel() const { return fFileLabel; }
  const std::string& Caption() const { return fCaption; }
  bool LoadDefaultEnabled() const { return fLdEnabled; }

  // Fields with state beyond the controls.
  TVareOptions Options;
  bool ShiftIsPressed = false;
  TColor32 DefaultSeriesColor = kDefaultSeriesColor;
  int32_t popupX1 = 0;
  TColorScale ColorScale;
  bool HeatAutoScale = true;
  int32_t AnaTotalCount = 0, AnaGatedCount = 0, SelectedTotalCount = 0, SelectedGatedCount = 0;
  std::vector<double> MarkerList;
  std::function<void(TVare&, const std::string&)> OnLoadData;
  std::function<void(TVare&)> OnUpdateHisto;
  std::function<void(TVare&, int32_t col, int32_t row)> OnSelectWell;
  // Views that the window redraws (all optional).
  std::function<void(bool unzoom)> OnRedrawGatePlots;
  std::function<void()> OnUpdateHistogramChart;
  std::function<void(const std::vector<double>& markers)> OnShowMarkers;
  // Questions with OK/Cancel; without a handler the answer is OK.
  std::function<bool(const std::string& question)> OnConfirm;
  TMessageQueue MessageManager;

  // How plates are loaded: the CLI sets decoded wells, a progress face and a worker pool.
  TPlateLoadContext LoadContext;
  // Whether the window writes files: option changes into the settings, the plate's INFO files
  // (Data.ini, the legend table), the per-user default legend table.
  const bool WriteFiles;

  TGateRegistrar<TMultiBandGate> Registrar;
  std::unique_ptr<TConTable> LegendTable;
  std::unique_ptr<TNWellPlate> Plate;
  std::unique_ptr<TMultiBandGate> MainGate;
  std::unique_ptr<TGateChain> Pregate;

  // Program-wide: the "Haploid Set" (chromosomes per haploid set) for the chromosome statistic.
  static int32_t GetChromosomeBase();

 private:
  void ReadSettings();
  std::string& LastPathSlot(TLastPath which);
  static const char* LastPathKey(TLastPath which);
  void SetMainGateParIndex(int32_t index);
  void WriteSetting(std::string_view key, std::string_view value);
  void ApplyProgramWide();
  // Off-scale and zero events of every well and whether the reporter holds whole channels only.
  void CountReporterEvents();
  std::filesystem::path InfoFolder() const;  // empty without plate
  int32_t ReporterClamped() const;
  double ReporterLin(double display) const;  // reporter scale, display -> linear
  // Chains shared by several handlers.
  void AfterBandGatesChanged();  // DecomposeAll, SyncRangePeak, AssignPloidy, map, chart, clusters
  void RefitAfterOptionChange();
  void RefitOneWell(int32_t col, int32_t row);
  void StoreMarkers();
  bool Confirm(const std::string& question) const;
  // Customer files (filled by their own code; until then it reads nothing).
  bool ReadCustomerFile(const std::filesystem::path& file);
  // The reporter changed from `oldPar`, whose band gates were `oldBands` (display units): the
  // new parameter keeps the bands it had; else automatic gates are placed again, or the user's
  // bands carried over where they still hold events (the others named in a message).
  void PlaceBandsOnReporter(const std::vector<TCellCyclePeak>& oldBands, bool wereAutomatic);
  uint64_t GatesKey() const;

  TIniFile* settings_ = nullptr;
  std::vector<std::string> fReporterList;
  int32_t fReporterIndex = -1;
  std::vector<std::string> fWellColumns;
  std::vector<TClusterRow> fClusterRows;
  std::vector<TPcaPoint> fPcaPoints;
  THybridState fHybrid;
  TRangesGrid fRangesGrid;
  std::string fTotalLabel, fFileLabel, fCaption;
  TReferenceInfo fReference;
  std::string fReferenceSource;          // where SyncRangePeak took the reference from
  std::optional<TStandardInfo> fStandard;
  std::string fReporterNote;  // why the reporter is not the one named, when it is not
  // Finds (or takes) the internal standard and tells the band gates which populations it is.
  void FindStandard();
  std::vector<TWellSummary> fSummaries;  // row-major over the plate
  uint64_t fHistoKey = 0;                // the inputs of the histograms built last (0: none)
  mutable uint64_t fSavedGatesKey = 0;   // GatesKey of the project written or read last
  bool fAutoGates = false;               // the band gates were placed by automatic gating
  bool fLdEnabled = false;
  bool fLoading = false;
};

}  // namespace quorix
