#pragma once
// Project files (".qprj"): a binary snapshot of one plate's analysis. The file is read whole into
// a TProjectFile before anything of the analysis changes, so a truncated or garbled project is
// refused with the stream's message and leaves the window as it was. The gate, plate and legend
// records are kept as the bytes their own classes wrote; reading checks each of them by loading
// it into a scratch object of its class.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "plate_layout/grid_cell.h"
#include "plate_layout/plate_grid.h"

namespace quorix {

inline constexpr int32_t kProjectVersion = 7;
inline constexpr const char* kProjectExtension = ".qprj";
inline constexpr const char* kProjectFilterName = "Quorix Project";
inline constexpr const char* kProjectFilterMask = "*.qprj";
inline constexpr const char* kProjectDefaultName = "project";
inline constexpr const char* kWrongFileExtension = "Wrong File Extention";
inline constexpr const char* kProjectNotFound = "Project File can not be found!";
inline constexpr const char* kDefaultFileExists = "Default File Exists. Owerrite?";
inline constexpr const char* kSavedMessage = "Saved!";
inline constexpr const char* kNoDataLoaded = "No data loaded";

// The fields of a project in file order. Fields beyond what `Version` holds keep their defaults
// and are not applied.
struct TProjectFile {
  int32_t Version = kProjectVersion;
  std::string PregateRecord;   // TGateChain record
  std::string MainGateRecord;  // TMultiBandGate record (holds the reporter index)
  float ClusterAmount = 0;
  int32_t ClusterMetric = 0;
  int32_t InterClusterDistance = 0;
  float NoiseLevel = 3;
  float HaploidSet = 24;
  // Version > 1.
  bool UsePeaks = true;
  std::string PlateRecord;  // plate grid record with its wells
  // Version > 2.
  int32_t InternalStandardPeak = -1;
  int32_t ControlStandardPeak = -1;
  std::string CValue;
  std::string PloidyLevel;
  // Version > 3.
  float PValue = 0.05f;
  bool UseMedian = false;
  // Version > 4.
  int32_t HybridMode = 0;
  // Version > 5.
  int32_t RangePeak = -1;
  std::string Reference2C;
  std::string RangePercent;
  std::string MinimumPercent;
  std::string MinimumAbsolute;
  // Version > 6.
  bool LegendPresent = false;
  std::string LegendRecord;  // legend-table record, when present
};

// The file bytes of the project in the version-7 layout (Version is written as it stands; the
// fields are those of version 7).
std::string ProjectBytes(const TProjectFile& p);

// Reads a project of versions 1 to 7. `plateType` is the layout of the plate the project is meant
// for: a plate record of the oldest form carries none and holds one cell record per well of it.
// A short or garbled stream throws EStreamReadError ("Stream Read Error" or "Stream Read Error
// (integer)"); bytes after the last field are ignored.
TProjectFile ParseProject(std::string_view bytes, TPlateType plateType);

// The plate type the project's plate record was written for; ptNone when the record names none
// (versions 1 and the oldest plate records).
TPlateType ProjectPlateType(const TProjectFile& p);
inline constexpr const char* kOtherPlateType = "The project belongs to a plate of another type";

// The extension test of the load dialog: ".qprj" in any case.
bool HasProjectExtension(const std::filesystem::path& file);

}  // namespace quorix
