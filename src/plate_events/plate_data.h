#pragma once
// One loaded plate (Tdata): the events of all its well files joined into one matrix with each
// well a contiguous event range, the wells (TVialList), the parameter descriptions, the display
// scaling of every parameter and the plate's settings files in its INFO folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fcs/event_matrix.h"
#include "fcs/fcs_reader.h"
#include "plate_events/par_descriptor.h"
#include "plate_events/plate_load_ui.h"
#include "plate_layout/cell_info.h"
#include "plate_layout/multi_open_dialog.h"
#include "plate_layout/vial_list.h"

namespace quorix {

class TIniFile;
class TMultiThread;
class TProgress;

// A file of the plate folder that was not loaded, and why.
struct TSkippedFile {
  std::string File;
  std::string Reason;
};

// What a load did besides the plate it returns.
struct TPlateLoadReport {
  std::vector<TSkippedFile> Skipped;     // files not loaded
  std::vector<TSkippedFile> Incomplete;  // files whose DATA ended early: loaded with the events they hold
  bool Cancelled = false;                // the progress was cancelled while files were read
  bool Aborted = false;                  // OnWellOpen asked to stop
  bool PlateMapUsed = false;             // the wells came from INFO/PlateMap.csv
  // Files whose parameter names differ from the plate's (the list most files share): loaded by
  // name into the merged list, zeros where they lack a parameter.
  std::vector<TSkippedFile> Merged;
};

// Called for every well loaded; setting Abort stops the loading.
using TOnWellOpen = std::function<void(int32_t col, int32_t row, bool& Abort)>;

// Everything a load works with besides its arguments. All optional.
struct TPlateLoadContext {
  TMultiOpenDialog* Dialog =
      nullptr;                    // the program's dialog (its options, its window); a local one when null
  TPlateLoadUi* Ui = nullptr;     // answers the questions; the silent answers when null
  TProgress* Progress = nullptr;  // "Loading the Plate...", ...; cancel polled between wells
  TMultiThread* Pool = nullptr;   // reads well files in parallel; the plate is the same as without
  // Silent loading of a folder without PlateMap.csv takes the wells decoded from the file names
  // (the command line) instead of loading nothing.
  bool DecodedWellsWithoutMap = false;
  TPlateLoadReport* Report = nullptr;
};

class Tdata {
 public:
  static constexpr const char* kDefaultsFile = "Defaults.ini";
  static constexpr const char* kScaleDefaultsFile = "DefaultsV2.par";
  static constexpr const char* kOldScaleDefaultsFile = "Defaults.par";
  static constexpr const char* kDataIniFile = "Data.ini";

  // An empty plate of acasesize parameters ("FS", "SS(under construction)", "Ch2", ...) and aevents events.
  Tdata(std::string_view aname, int32_t aevents, int32_t acasesize);
  // An empty plate with the parameter count and descriptors of dat.
  Tdata(std::string_view newname, const Tdata& dat);
  ~Tdata();
  Tdata(const Tdata&) = delete;
  Tdata& operator=(const Tdata&) = delete;

  // Loads the plate folder `dir` (in/out: the dialog may change it). Returns nothing when no well
  // file could be loaded (silent: also for a missing folder). ExcludedWells (column, row) are not
  // loaded but still size the plate; the dialog adds the wells of files the user unchecked.
  // PreviewMode: 0 all events, n > 0 one in n + 1, n < 0 at most -n per well.
  static std::unique_ptr<Tdata> LoadPlate(std::filesystem::path& dir, std::vector<TWellPoint>& ExcludedWells,
                                          int32_t PreviewMode, bool DoNotTryToDecodeFileNames,
                                          bool SilentMode, const TOnWellOpen& OnWellOpen,
                                          const TPlateLoadContext& context = {});

  void SetSize(int32_t ParCount, int32_t EventCount);
  std::vector<bool> GetWellMask(const TVial& Vial) const;
  std::vector<bool> GetWellMask(TWellPoint Well) const;  // x column, y row
  std::vector<std::string> CellWell() const;
  std::string CellWell(int32_t n) const;
  // Display value of a linear value through the parameter's scale, and back; 0 for a bad index.
  float LogValue(int32_t ParIndex, double Value) const;
  float LinearValue(int32_t ParIndex, double Value) const;
  // In display units for a logarithmic parameter (stored linear); nothing for a bad index.
  std::vector<TCellCyclePeak> GetCellCyclePeaks(int32_t n) const;
  void SetCellCyclePeaks(int32_t n, const std::vector<TCellCyclePeak>& Value);
  void ZeroColors();
  void ResetColors();
  void MaskColors(const std::vector<bool>& Mask, uint32_t Color);
  void SetColors(const std::vector<bool>& Mask, uint32_t TrueColor, uint32_t FalseColor);
  const std::vector<std::string>& ParsAsList() const;
  std::string ParName(int32_t n) const;

  // INFO/Defaults.ini and INFO/DefaultsV2.par (Defaults.par when that is missing).
  void SaveDefaults();
  void LoadDefaults();
  static bool DefaultIgnoreNames(const std::filesystem::path& dir);

  // The display matrix from the linear one (GetDataMatrix of the data set), into `data`. A linear
  // column that the display shows unchanged is not copied: `data` holds it (GetLinColumn).
  void ComputeDisplayMatrix(TProgress* progress = nullptr, TMultiThread* pool = nullptr);

  int32_t GetCaseSize() const { return static_cast<int32_t>(Desc.size()); }
  int32_t Getevents() const { return dataset ? dataset->data.EventCount() : data.EventCount(); }
  std::string GetFileName() const;
  const std::filesystem::path& GetPath() const { return fPath; }
  std::filesystem::path GetInfoDirectory() const;
  std::filesystem::path GetBrennFile() const;
  std::filesystem::path GetBrennFile1() const;
  std::string GetShortName() const;
  std::string GetScreenName() const;
  int32_t GetMaxWellRow() const { return Wells.Height() - 1; }
  int32_t GetMaxWellCol() const { return Wells.Width() - 1; }
  TPlateType PlateType() const { return GetMaxWellRow() <= 7 && GetMaxWellCol() <= 11 ? pt96 : pt384; }
  std::vector<uint32_t>& GetColors() { return data.Colors; }
  // Linear (compensated) values of parameter p; an empty column without a data set.
  const std::vector<float>& GetLinColumn(size_t p) const;
  // The plate's Data.ini, opened on first use (throws EIniFileError when INFO cannot be made).
  TIniFile& GetIniFile();
  int32_t GetModified() const { return FModified; }
  void SetModified(int32_t v) { FModified = v; }

  // Fields, in declared order.
  mutable std::vector<std::string> fparList;
  std::filesystem::path fPath;
  std::string f_Name;
  std::string fExtension;
  int32_t FModified = 0;
  bool FDeleted = false;
  bool IgnoreNames = false;
  std::vector<std::vector<TCellCyclePeak>> fCellCyclePeaks;
  std::unique_ptr<TIniFile> fIniFile;
  bool Empty = true;
  TCellInfoTable CellInfoTable;  // the plate's well annotations
  bool CellInfoTableLoaded = false;
  std::unique_ptr<Tdata> NextData;
  int32_t datasetnum = 0;
  TVialList Wells;
  int32_t NonEmptyWellCount = 0;
  std::unique_ptr<TDataSet> dataset;
  std::vector<TParDescriptor> Desc;
  TNSingleMatrix data;  // the display matrix
  std::vector<bool> DataMask;
  std::vector<int32_t> Selected;
  std::function<void(Tdata&)> OnDestroy;
  int32_t Laser488or532 = 0;
  int32_t Laser561or594 = 0;

  // Desc from the keyword store of `dataset` (names, log flags, $PnE and $PnR).
  void DescribeParameters();
};

// The readers of the stored scale files. DefaultsV2.par: a scale set; false when the file is
// damaged (`set` then holds the entries before the damage). Defaults.par: an int32 count and that
// many scale records; nothing unless the count is `parCount` and every record reads.
bool ReadScaleSet(std::string_view bytes, TScaleSet& set);
bool ReadOldScales(std::string_view bytes, size_t parCount, std::vector<TScale>& scales);

// Adds a uniform random number in [0, 1) to every value below 1024 of the photon-count parameters
// (names containing "-A-P", "-AP", "-A-N" or "-AN", ignoring case), removing their integer steps.
// The generator is seeded per parameter, so a plate dithers the same way on every load.
void DitherPhotonCounts(TDataSet& ds);

}  // namespace quorix
