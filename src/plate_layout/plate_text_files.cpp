/*
 * Reads and writes the plate folder's text files: the plate map CSV, the selected-parameter INI
 * list and the unmixing panel CSV. The shared helpers decode bytes into lines and turn a missing
 * or unreadable file into an empty optional, so callers fall back to defaults. The plate-map
 * parser reports the first bad line through ReportError and rejects the whole map. The panel
 * parser silently skips lines it cannot use. The plate map is written through WriteFileAtomic
 * after its folder is created.
 */
#include "plate_layout/plate_text_files.h"

#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

constexpr const char* kInputPars = "InputPars";
constexpr const char* kParPrefix = "P";

// A name that stays inside the plate folder: no folder part, no "." or "..".
bool IsPlainFileName(std::string_view name) {
  // Only the exact names "." and ".." are refused, so "a..b.fcs" passes. "sub/a.fcs" or
  // "..\\a.fcs" fail on the separator check.
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::filesystem::path InfoFolder(const std::filesystem::path& plateDir) { return plateDir / kInfoFolder; }

std::vector<std::string> SplitTextLines(std::string_view bytes) {
  const std::string text = DecodeTextFile(bytes);
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(text)) lines.emplace_back(line);
  return lines;
}

std::optional<std::string> ReadOptionalFile(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload keeps a failed check from throwing. A missing path or a directory
  // gives nullopt.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  try {
    return ReadFileBytes(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---- PlateMap.csv --------------------------------------------------------------------------------

std::optional<TWellFileList> ParsePlateMap(std::string_view bytes) {
  const std::vector<std::string> lines = SplitTextLines(bytes);
  if (lines.size() < 2) {
    ReportError(std::string(kPlateMapFile) + ": the map needs a count line and at least one file line");
    return std::nullopt;
  }
  auto fail = [](size_t lineNo, const std::string& why) {
    ReportError(std::string(kPlateMapFile) + " line " + std::to_string(lineNo) + ": " + why);
    return std::nullopt;
  };
  // The count line is only checked to be an integer. Its value is never compared with the number
  // of file lines.
  if (!ParseInt32(TrimView(lines[0])))
    return fail(1, "'" + Trim(lines[0]) + "' is not a valid integer value");
  TWellFileList list;
  for (size_t i = 1; i < lines.size(); ++i) {
    // Blank lines are skipped but still counted, so reported line numbers stay one-based file
    // positions.
    if (TrimView(lines[i]).empty()) continue;
    const std::string& line = lines[i];
    const size_t c1 = line.find(',');
    const size_t c2 = c1 == std::string::npos ? std::string::npos : line.find(',', c1 + 1);
    // Example: "3,2,a.fcs" gives column 3, row 2 and name "a.fcs". Only the first two commas split
    // the line, so later commas stay in the name.
    if (c2 == std::string::npos) return fail(i + 1, "expected column, row and file name");
    const auto col = ParseInt32(TrimView(std::string_view(line).substr(0, c1)));
    const auto row = ParseInt32(TrimView(std::string_view(line).substr(c1 + 1, c2 - c1 - 1)));
    const std::string name = Trim(std::string_view(line).substr(c2 + 1));
    if (!col || !row) return fail(i + 1, "the column and row must be integers");
    // The bounds are those of a 384-well plate, whatever plate type is in use.
    if (*col < 0 || *col >= kMaxPlateCols || *row < 0 || *row >= kMaxPlateRows)
      return fail(i + 1, "the well lies outside a 384-well plate");
    if (!IsPlainFileName(name)) return fail(i + 1, "'" + name + "' is not a file name of the plate folder");
    list.AddWell(*row, *col, name);
  }
  if (list.Count() == 0) return fail(lines.size(), "no file is mapped");
  return list;
}

std::optional<TWellFileList> ReadPlateMap(const std::filesystem::path& file) {
  const auto bytes = ReadOptionalFile(file);
  if (!bytes) return std::nullopt;
  return ParsePlateMap(*bytes);
}

std::string PlateMapText(const TWellFileList& list) {
  // Each line is written column first, then row, matching the order ParsePlateMap reads.
  std::string out = std::to_string(list.Count()) + "\r\n";
  for (const auto& f : list.Items())
    out += std::to_string(f.Col) + "," + std::to_string(f.Row) + "," + f.FileName + "\r\n";
  return out;
}

void WritePlateMap(const std::filesystem::path& file, const TWellFileList& list) {
  std::error_code ec;
  // A failure here is ignored through ec, leaving the outcome to the write that follows.
  std::filesystem::create_directories(file.parent_path(), ec);
  WriteFileAtomic(file, PlateMapText(list));
}

// ---- selectedpars.ini ----------------------------------------------------------------------------

std::vector<std::string> ReadSelectedPars(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  const TIniFile ini(file);
  std::vector<std::string> names;
  // Entries that are empty after trimming are dropped.
  for (auto& n : ReadStringList(ini, kInputPars, kParPrefix)) {
    std::string t = Trim(n);
    if (!t.empty()) names.push_back(std::move(t));
  }
  return names;
}

void WriteSelectedPars(const std::filesystem::path& file, const std::vector<std::string>& names) {
  const auto ini = OpenIniFile(file);
  WriteStringList(*ini, kInputPars, kParPrefix, names);
}

// ---- UnmixingPanel.csv ---------------------------------------------------------------------------

TUnmixingPanel TUnmixingPanel::Parse(std::string_view bytes) {
  TUnmixingPanel panel;
  for (const auto& raw : SplitTextLines(bytes)) {
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    std::vector<std::string> items = Split(line, ',');
    // A line with a key but no items is skipped. The first trimmed item becomes the key and the
    // rest its items.
    if (items.size() < 2) continue;
    for (auto& item : items) item = Trim(item);
    std::string key = std::move(items.front());
    items.erase(items.begin());
    panel.entries_.emplace_back(std::move(key), std::move(items));
  }
  return panel;
}

TUnmixingPanel TUnmixingPanel::Read(const std::filesystem::path& file) {
  const auto bytes = ReadOptionalFile(file);
  return bytes ? Parse(*bytes) : TUnmixingPanel{};
}

// The keys are tried in order, and the first key that matches any entry wins. Empty keys are
// skipped. The result points into entries_ and is valid only while the panel is alive and
// unchanged.
const std::vector<std::string>* TUnmixingPanel::Find(const std::vector<std::string>& keys) const {
  for (const auto& key : keys) {
    if (key.empty()) continue;
    for (const auto& [k, items] : entries_)
      if (SameText(k, key)) return &items;
  }
  return nullptr;
}

}  // namespace quorix
