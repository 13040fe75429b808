#pragma once
// Annotations of the wells: TCellInfo (the brief lines and the memo of one well) and
// TCellInfoTable (a fixed 16 x 24 table of them with a title and the dilution settings), with
// their stream records and the annotation file.
//
// Brief lines: 0 and 1 are free texts (line 0 is the sample name the exports use); line 2 holds a
// single letter "a", "b" or nothing and line 3 the rest of the third descriptor.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plate_layout/well_names.h"

namespace quorix {

class TByteReader;
class TByteWriter;

// A cell position: row and column.
struct TGridPoint {
  int32_t row = 0;
  int32_t col = 0;
  bool operator==(const TGridPoint&) const = default;
};

// A list of positions.
class TCellList {
 public:
  // Appends and returns the index.
  int32_t Add(int32_t row, int32_t col);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TGridPoint& operator[](size_t i) const { return items_[i]; }
  const std::vector<TGridPoint>& Items() const { return items_; }
  bool operator==(const TCellList&) const = default;

 private:
  std::vector<TGridPoint> items_;
};

// Stream form of an optional string list: bool present, then int32 count and the strings.
void WriteStringList(TByteWriter& w, const std::optional<std::vector<std::string>>& list);
std::optional<std::vector<std::string>> ReadStringList(TByteReader& r);

class TCellInfo {
 public:
  TCellInfo() = default;
  explicit TCellInfo(TGridPoint position) : Position(position) {}

  // Briefs and memo; the selection only when copySelection.
  void Assign(const TCellInfo& other, bool copySelection);
  void Clear();  // frees both lists

  // Reading beyond the list gives an empty text; writing extends it with empty lines.
  std::string GetBrief(int32_t i) const;
  void SetBrief(int32_t i, std::string_view text);
  std::vector<std::string>& Briefs();  // created on first use
  std::vector<std::string>& Memo();
  bool HasBriefs() const { return fBrief.has_value(); }
  bool HasMemo() const { return fMemo.has_value(); }
  const std::optional<std::vector<std::string>>& BriefList() const { return fBrief; }
  const std::optional<std::vector<std::string>>& MemoList() const { return fMemo; }

  // Brief 2 followed by brief 3. Writing: the first "a" of the text (any case), failing that the
  // first "b", goes to brief 2 as "a" or "b" and leaves the text, whose rest goes to brief 3;
  // without either letter brief 2 is emptied and the whole text goes to brief 3.
  std::string GetBrief3() const;
  void SetBrief3(std::string_view text);

  bool MemoIsEmpy() const;    // no memo, or only blank lines
  int32_t LineCount() const;  // non-blank brief lines
  // Briefs 0, 1 and 2 joined by "_", empty parts left out.
  std::string Title() const;
  // Brief 0 is "c" or "C" followed by a number.
  bool IsConcentration() const;
  // Briefs 0 and 1 and Brief3 that are empty receive the text.
  void FillEmpty(std::string_view text);
  // When briefs 0..3 are all non-empty and equal to the other's (ignoring case), both are marked.
  void MarkDuplicats(TCellInfo& other);
  bool MemoEqual(const std::vector<std::string>& lines) const;

  // Record: int32 version 2; bool Selected; string list of briefs; string list of memo.
  void SaveToStream(TByteWriter& w) const;
  // Also reads the older record that starts directly with the brief list (first byte 0 or 1).
  // A brief list of exactly 3 lines gets its third line split through SetBrief3. Throws
  // EStreamReadError on a short stream; the cell then holds what was read.
  void LoadFromStream(TByteReader& r);

  bool Selected = false;
  bool Duplicat = false;
  int32_t Tag = 0;
  TGridPoint Position;

 private:
  std::optional<std::vector<std::string>> fMemo;
  std::optional<std::vector<std::string>> fBrief;
};

// Corners of the selection: left and right columns, top and bottom rows.
struct TCellRect {
  int32_t left = -1, top = 0, right = 0, bottom = 0;
  bool operator==(const TCellRect&) const = default;
};

class TCellInfoTable {
 public:
  static constexpr int32_t kRows = 16;
  static constexpr int32_t kCols = 24;
  static constexpr float kDefaultDilutionFactor = 2.0f;
  static constexpr int32_t kDefaultDilutionNumber = 14;

  TCellInfoTable();
  TCellInfoTable(const TCellInfoTable& other) { Assign(other); }
  TCellInfoTable& operator=(const TCellInfoTable& other);

  // 16 x 24 for pt384, else 8 x 12.
  int32_t RowCount() const { return PlateType == pt384 ? kRows : 8; }
  int32_t ColCount() const { return PlateType == pt384 ? kCols : 12; }
  TCellInfo& Cell(int32_t row, int32_t col) { return Cells[size_t(row)][size_t(col)]; }
  const TCellInfo& Cell(int32_t row, int32_t col) const { return Cells[size_t(row)][size_t(col)]; }

  void Clear();  // every cell's briefs, memo, selection and mark, and the title
  void DeselectAll();
  // Both corners clamped into the table, the rectangle normalised, optionally everything
  // deselected first, then every cell inside selected.
  void SetSelection(TGridPoint p1, TGridPoint p2, bool deselect);
  int32_t SelectedCount() const;
  // Positions of the selected cells in row-major order, or by Tag when sorted.
  std::vector<TGridPoint> SelectedList(bool sorted) const;
  // First and last selected cell in row-major order; left -1 when none.
  TCellRect SelectedRect() const;
  // Distinct titles of the selected cells, comma-separated.
  std::string SelectedTitles() const;
  void SelectedMemos(const std::vector<std::string>& lines);
  void SetSelectedBriefs(int32_t i, std::string_view text);
  // Exchange briefs 0 and 1 (or brief 1 and Brief3) of the selected cells, then fill empty
  // parts with "xxx".
  void SwopBriefs12();
  void SwopBriefs23();
  bool HasMemos() const;
  // For each cell with a memo, row by row: "*" + well name, then each memo line after a tab.
  // Empty when no memo has text.
  std::vector<std::string> FootNotes() const;
  // Clears every mark, then compares every cell with every later cell.
  void MarkDuplicats();
  void ResetDuplicats();
  // Byte-for-byte comparison of the two stream records.
  bool IsEqual(const TCellInfoTable& other) const;
  // Copies through the stream record.
  void Assign(const TCellInfoTable& other);
  // Pastes the other table's selected cells (briefs and memo only) so that its first selected
  // cell lands on topLeft (x is the column, y the row); cells falling outside are skipped.
  void Assign(TWellPoint topLeft, const TCellInfoTable& other);
  std::unique_ptr<TCellInfoTable> Clon() const;

  // Record: int32 version 3; string Title; byte PlateType; single DilutionFactor; int32
  // DilutionNumber; int32 rows (16); int32 columns (24); the TCellInfo records rows first.
  // Versions 1 (no plate type: pt96 for 8 rows) and 2 (no dilution) are read too. The table is
  // replaced only when the whole record reads; otherwise EStreamReadError is thrown.
  void SaveToStream(TByteWriter& w) const;
  void LoadFromStream(TByteReader& r);
  // Writes the record (atomically; throws EFileError).
  void Save(const std::filesystem::path& file) const;
  // False when the file is missing or cannot be read; the title is trimmed.
  bool Load(const std::filesystem::path& file);

  std::string Title;
  TPlateType PlateType = pt384;
  float DilutionFactor = kDefaultDilutionFactor;
  int32_t DilutionNumber = kDefaultDilutionNumber;
  std::vector<std::vector<TCellInfo>> Cells;  // [row][column], always 16 x 24
};

}  // namespace quorix
