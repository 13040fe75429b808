// The readers of a plate's INFO files on arbitrary bytes: PlateMap.csv, PlateInfo.csv,
// UnmixingPanel.csv, selectedpars.ini, DefaultsV2.par and Defaults.par. The first byte picks the
// reader, the rest is the file. Nothing may crash, and what a reader accepts must be sound: a
// plate map only names wells of a 384-well plate and files inside the plate folder, and reads back
// to itself once written.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "plate_events/plate_data.h"
#include "plate_layout/plate_text_files.h"
#include "plate_layout/vial_list.h"
#include "scales/scale.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void PlateMap(std::string_view bytes) {
  const auto map = quorix::ParsePlateMap(bytes);
  if (!map) return;
  for (const auto& f : map->Items()) {
    Check(f.Row >= 0 && f.Row < quorix::kMaxPlateRows && f.Col >= 0 && f.Col < quorix::kMaxPlateCols);
    Check(!f.FileName.empty() && f.FileName.find('/') == std::string::npos &&
          f.FileName.find('\\') == std::string::npos && f.FileName != "..");
  }
  const auto again = quorix::ParsePlateMap(quorix::PlateMapText(*map));
  Check(again.has_value() && again->Count() == map->Count());
  for (size_t i = 0; i < map->Items().size(); ++i) {
    Check((*again)[i].FileName == (*map)[i].FileName);
    Check((*again)[i].Row == (*map)[i].Row && (*again)[i].Col == (*map)[i].Col);
  }
}

void PlateInfo(std::string_view bytes) {
  quorix::TVialList list;
  list.SetSize(24, 16);
  list.LoadFromCSVText(bytes);
  for (const auto& row : list.Text) {
    int32_t r = -1, c = -1;
    Check(quorix::ParseWellName(row[2], r, c) && r >= 0 && r < 16 && c >= 0 && c < 24);
  }
}

void UnmixingPanel(std::string_view bytes) {
  const auto panel = quorix::TUnmixingPanel::Parse(bytes);
  Check(panel.Count() <= bytes.size());
}

void SelectedPars(std::string_view bytes) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("quorix-fuzz-selectedpars-" + std::to_string(::getpid()) + ".ini");
  quorix::WriteFileAtomic(file, bytes);
  for (const auto& name : quorix::ReadSelectedPars(file)) Check(!name.empty());
}

void ScaleFiles(std::string_view bytes) {
  quorix::TScaleSet set;
  quorix::ReadScaleSet(bytes, set);
  Check(set.Items().size() <= bytes.size());
  std::vector<quorix::TScale> scales;
  for (size_t count : {size_t{0}, size_t{1}, size_t{6}})
    if (quorix::ReadOldScales(bytes, count, scales)) Check(scales.size() == count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      PlateMap(bytes);
      break;
    case 1:
      PlateInfo(bytes);
      break;
    case 2:
      UnmixingPanel(bytes);
      break;
    case 3:
      SelectedPars(bytes);
      break;
    default:
      ScaleFiles(bytes);
      break;
  }
  quorix::TErrorList::TakeAll();  // the readers report into the error list; keep it from growing
  return 0;
}
