// libFuzzer target: a whole small plate folder from one input. The input is cut at each
// "\n--well--\n" into up to 12 well files (Plate_A01.fcs, Plate_A02.fcs, ...), written into a
// scratch folder, loaded silently as the command line loads a plate, and taken through the default
// analysis (reporter, automatic band gates, the full recomputation). Damaged files must be skipped
// or loaded in part, never crash the load, and one file must never take the others down: when any
// file loads, the plate loads.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "infra/error_list.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator = "\n--well--\n";
constexpr size_t kMaxWells = 12;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const fs::path& Scratch() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("quorix-fuzz-plate-" + std::to_string(getpid()));
    fs::create_directories(d / "home");
    setenv("QUORIX_HOME", (d / "home").c_str(), 1);  // the log and settings stay in the scratch folder
    quorix::SetShowMessageHandler([](const std::string&) {});
    return d;
  }();
  return dir;
}

std::vector<std::string_view> Wells(std::string_view input) {
  std::vector<std::string_view> wells;
  while (wells.size() + 1 < kMaxWells) {
    const size_t at = input.find(kSeparator);
    if (at == std::string_view::npos) break;
    wells.push_back(input.substr(0, at));
    input.remove_prefix(at + kSeparator.size());
  }
  wells.push_back(input);
  return wells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path dir = Scratch() / "plate";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  const std::vector<std::string_view> wells =
      Wells(std::string_view(reinterpret_cast<const char*>(data), size));
  for (size_t i = 0; i < wells.size(); ++i) {
    const std::string name = "Plate_A" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + ".fcs";
    std::ofstream(dir / name, std::ios::binary).write(wells[i].data(), std::streamsize(wells[i].size()));
  }

  quorix::TVare vare(nullptr, false);
  quorix::TPlateLoadReport report;
  vare.LoadContext.DecodedWellsWithoutMap = true;
  vare.LoadContext.Report = &report;
  try {
    vare.OpenPlate(dir, true);
  } catch (const std::exception&) {
    __builtin_trap();  // a damaged file is skipped or loaded in part; the load itself never fails
  }
  vare.LoadContext.Report = nullptr;
  // A file is skipped at most once, and a plate of which any file is not skipped loads.
  std::set<std::string> skipped;
  for (const auto& s : report.Skipped) Check(skipped.insert(s.File).second);
  if (skipped.size() < wells.size()) Check(vare.DataLoaded());
  if (vare.DataLoaded() && vare.ReporterIndex() >= 0) {
    try {
      vare.MplexParChange(vare.ReporterIndex());
      vare.AutoGating();
      vare.RefreshAll();
    } catch (const std::exception&) {
      // The analysis reports its failures through its callers; it must not crash.
    }
  }
  quorix::TErrorList::TakeAll();
  quorix::TakeShownMessages();
  return 0;
}
