#pragma once
// Gated events written back out as a plate: one FCS file per well in a new subfolder of the plate
// folder ("Gate1", "Gate2", ...), each holding only the events that pass the pre-gate chain, with
// the plate map and the INFO folder copied beside them so the folder opens as a plate of its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gates/custom_gate.h"

namespace quorix {

class Tdata;
class TGateChain;

inline constexpr const char* kGateNameTitle = "Gate Name";
inline constexpr const char* kGateNamePrompt = "Enter Gate Name: ";
inline constexpr const char* kInvalidGateName = "Invalid Gate Name";
// The gated files are written only when the pre-gate chain holds more gates than this.
inline constexpr int32_t kGatedExportMinChain = 2;

// "Gate" followed by the smallest n >= 1 for which `plateDir` holds no subfolder of that name.
std::string ProposeGateFolderName(const std::filesystem::path& plateDir);

// A name the target folder may carry: not empty, no folder separator, not "." or "..".
bool ValidGateFolderName(std::string_view name);

struct TGatedExportReport {
  std::filesystem::path Folder;  // the folder written
  int32_t FilesWritten = 0;
  std::vector<std::string> Failures;  // "file: reason" of the wells that could not be written
};

// Into `target` (created with its INFO subfolder when missing): PlateMap.csv and the plate's INFO
// folder copied (overwriting), then every well with a file name read again from the plate folder
// with `previewMode` and written under the same name with the events whose acceptance byte at the
// well's Offset + i is non-zero (events beyond the well's loaded count are left out). A well that
// cannot be read or written is listed in Failures (and reported) and the others still written.
// Throws EExportError when the folder cannot be made or the files cannot be copied.
TGatedExportReport SaveGatedFiles(const Tdata& data, const TAcceptance& accept,
                                  const std::filesystem::path& target, int32_t previewMode);

// Answers the input box; nothing when cancelled.
using TAskGateName = std::function<std::optional<std::string>(
    const std::string& title, const std::string& prompt, const std::string& proposed)>;

// The gate-save button: nothing without a plate or a pre-gate chain of more than
// kGatedExportMinChain gates, or when the name is cancelled; a name that is no plain folder name
// gives EExportError(kInvalidGateName). Otherwise SaveGatedFiles into plate folder / name with
// the chain's verdicts. The caller then opens the returned folder silently.
std::optional<TGatedExportReport> SaveGated(const Tdata* data, const TGateChain* pregate,
                                            const TAskGateName& askName, int32_t previewMode);

}  // namespace quorix
