#pragma once
// Well names and the binding of a plate folder's files to wells. Rows are letters A..P (0..15),
// columns numbers 1..24 (0..23); a 96-well plate has 8 x 12 wells, a 384-well plate 16 x 24.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

// ptNone: a plate grid without wells. The numbers are the stream form of the plate type.
enum TPlateType : uint8_t { ptNone = 0, pt96 = 1, pt384 = 2 };

// A well position: x is the column, y the row (both 0-based).
struct TWellPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TWellPoint&) const = default;
};

inline constexpr int32_t kMaxPlateRows = 16;
inline constexpr int32_t kMaxPlateCols = 24;

// "B07", " c12 ": trimmed and upper-cased, a letter A..P (row) and an integer (column = value - 1).
// False when the text is not a well name; row and column are then unchanged.
bool ParseWellName(std::string_view name, int32_t& row, int32_t& col);
// Row 0 column 0 is "A1"; no leading zero. Rows beyond P continue with the next characters.
std::string WellName(int32_t row, int32_t col);

// Row and column -2: the file is not assigned to a well.
inline constexpr int32_t kNotAssigned = -2;

struct TWellFile {
  int32_t Row = kNotAssigned;
  int32_t Col = kNotAssigned;
  std::string FileName;  // name within the folder
  std::string NoPrefix;  // the name without the prefix common to all files of the folder
  bool Assigned() const { return Row >= 0 && Col >= 0; }
};

class TWellFileList {
 public:
  void AddWell(int32_t Row, int32_t Col, std::string_view FileName);
  void AddStrings(const std::vector<std::string>& List);  // each unassigned
  void ResetWells();
  // More than 96 files: rows 0..15 x columns 0..23 in reading order for at most 384 files; else
  // 8 x 12 for at most 96. Files beyond stay unassigned.
  void SetDefaultWells();
  void RemovePrefix();
  std::vector<std::string> AsStringList() const;
  std::vector<std::string> AsStringArray(const std::filesystem::path& Dir) const;
  TPlateType PlateType() const;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TWellFile& operator[](size_t i) { return items_[i]; }
  const TWellFile& operator[](size_t i) const { return items_[i]; }
  std::vector<TWellFile>& Items() { return items_; }
  const std::vector<TWellFile>& Items() const { return items_; }
  void Clear() { items_.clear(); }
  void Delete(size_t i) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i)); }
  bool AllAssigned() const;
  // Ordered by row, then column (stable for files of one well).
  TWellFileList SortedByWell() const;

 private:
  std::vector<TWellFile> items_;
};

// The folder's "*.fcs" and "*.lmd" files (any case), or, when it has none, every file whose
// extension is a dot and three digits; sorted by name without regard to case. Throws
// std::runtime_error "Cannot read the folder <dir>: <reason>" when the folder cannot be listed.
std::vector<std::string> ListPlateFiles(const std::filesystem::path& dir);

// Assigns a well to each name by the first naming rule that assigns any ("SAMPLE" names, Tube or
// well tokens, an embedded well, "WELL_" names, the last underscore part, a three-digit number),
// cleans the result up, and falls back to default positions when not every file is placed.
// With `decode` false every file stays unassigned. True when a naming rule placed every file.
bool DecodeWellNames(TWellFileList& list, bool decode);
// Lists the folder (ListPlateFiles) into `list` and decodes the names.
bool DecodeWellFileNames(const std::filesystem::path& dir, bool decode, TWellFileList& list);

}  // namespace quorix
