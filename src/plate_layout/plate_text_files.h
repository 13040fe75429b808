#pragma once
// The small text files of a plate's INFO folder that the plate model reads and writes: the
// file-to-well map "PlateMap.csv", the parameter choice "selectedpars.ini" and the unmixing panel
// "UnmixingPanel.csv", plus the line and comma splitting they share. Files are read as UTF-8
// (Windows-1252 when not valid UTF-8) with any line ends, and written as UTF-8 with CRLF.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plate_layout/well_names.h"

namespace quorix {

inline constexpr const char* kInfoFolder = "INFO";
inline constexpr const char* kPlateMapFile = "PlateMap.csv";
inline constexpr const char* kSelectedParsFile = "selectedpars.ini";
inline constexpr const char* kPlateInfoFile = "PlateInfo.csv";
inline constexpr const char* kUnmixingPanelFile = "UnmixingPanel.csv";

// The INFO folder of a plate folder.
std::filesystem::path InfoFolder(const std::filesystem::path& plateDir);

// Lines of a text file's bytes (decoded to UTF-8); LF, CRLF, LF CR and lone CR all end a line.
// A last line without line end counts; an empty text has no lines.
std::vector<std::string> SplitTextLines(std::string_view bytes);

// The whole file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> ReadOptionalFile(const std::filesystem::path& path);

// PlateMap.csv: line 1 the number of mapped files; then "column,row,file name" per file (0-based,
// the name relative to the plate folder, trimmed). The map counts only when read completely: a
// line that cannot be parsed is reported through ReportError and the result is nullopt.
std::optional<TWellFileList> ParsePlateMap(std::string_view bytes);
std::optional<TWellFileList> ReadPlateMap(const std::filesystem::path& file);
// The text of a map: the count, then "column,row,file name" lines, CRLF.
std::string PlateMapText(const TWellFileList& list);
// Writes the map atomically (throws EFileError).
void WritePlateMap(const std::filesystem::path& file, const TWellFileList& list);

// selectedpars.ini, section "InputPars", the string list with prefix "P": the parameter short
// names to load; empty (all parameters) when the file is missing or the count is 0.
std::vector<std::string> ReadSelectedPars(const std::filesystem::path& file);
void WriteSelectedPars(const std::filesystem::path& file, const std::vector<std::string>& names);

// UnmixingPanel.csv: each non-blank line split at commas (items trimmed); a line with at least two
// items maps its first item to the others (analyte name, then stain name).
class TUnmixingPanel {
 public:
  static TUnmixingPanel Parse(std::string_view bytes);
  // A missing file gives an empty panel.
  static TUnmixingPanel Read(const std::filesystem::path& file);
  // The items of the first key that equals one of `keys`, ignoring case.
  const std::vector<std::string>* Find(const std::vector<std::string>& keys) const;
  size_t Count() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> entries_;
};

}  // namespace quorix
