#pragma once
// Spreadsheet workbooks (.xlsx) filled directly: the package is a zip archive of XML parts. A
// workbook is opened from a file or bytes, a sheet is found by name or added, cells are written
// into the sheet's XML, and the whole package is saved atomically. Parts that are not touched are
// written back byte for byte. A sheet reader turns a sheet back into its cell texts.
//
// Bad input (no zip, missing or garbled parts, absurd sizes or cell references) raises
// EXlsxError with a message that says what is wrong; it never crashes or allocates more than
// kMaxPartBytes per part.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorix {

class EXlsxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int32_t kXlsxMaxRow = 1048576;     // rows of a sheet
inline constexpr int32_t kXlsxMaxCol = 16384;       // columns of a sheet ("XFD")
inline constexpr size_t kMaxPartBytes = 64u << 20;  // largest part read (unpacked)
inline constexpr size_t kMaxCellChars = 32767;      // UTF-16 units a cell holds

// Column letters as a number: "A" 1, "Z" 26, "AA" 27, "BA" 53, case-insensitive. 0 for text
// that is empty or holds anything but letters; values past the last column give kXlsxMaxCol + 1.
int32_t ColumnNumber(std::string_view letters);
// 1 -> "A", 27 -> "AA" (col >= 1).
std::string ColumnLetters(int32_t col);
// "BA18" for (18, 53).
std::string CellReference(int32_t row, int32_t col);
// Row and column of "BA18" ($ signs allowed); false for anything else or beyond the sheet.
bool ParseCellReference(std::string_view ref, int32_t& row, int32_t& col);

// The parts of a package (name, bytes) in archive order.
using TXlsxParts = std::vector<std::pair<std::string, std::string>>;
// Every file of a zip archive, directories left out; EXlsxError for no archive, a damaged entry,
// a part beyond kMaxPartBytes or a package beyond four times that.
TXlsxParts UnpackParts(std::string_view bytes);
// A zip archive (deflated) of the parts in their order.
std::string PackParts(const TXlsxParts& parts);

class TXlsxWorkbook {
 public:
  TXlsxWorkbook(TXlsxWorkbook&&) noexcept;
  TXlsxWorkbook& operator=(TXlsxWorkbook&&) noexcept;
  ~TXlsxWorkbook();

  // A new workbook with one empty sheet "Sheet1".
  static TXlsxWorkbook New();
  // Throws EXlsxError when the file cannot be read or is no workbook.
  static TXlsxWorkbook Open(const std::filesystem::path& file);
  static TXlsxWorkbook FromBytes(std::string_view bytes);

  int32_t SheetCount() const;
  std::string SheetName(int32_t sheet) const;
  // Index of the sheet of that name, ignoring case as spreadsheet programs do; -1 when none.
  int32_t FindSheet(std::string_view name) const;
  // Appends an empty sheet and returns its index. A name that a sheet cannot carry (empty, more
  // than 31 characters, one of []:*?/\, taken) is replaced by the first free "SheetN".
  int32_t AddSheet(std::string_view name);

  // Cells are 1-based. The cell keeps its style; a formula or value it held is replaced.
  // Text is stored in the cell itself (no shared-string table), cut at kMaxCellChars; an empty
  // text leaves the cell without a value.
  void SetCellText(int32_t sheet, int32_t row, int32_t col, std::string_view text);
  void SetCellNumber(int32_t sheet, int32_t row, int32_t col, double value);

  // Formulas are recomputed when the workbook is next opened.
  std::string SaveToBytes();
  // Written through WriteFileAtomic (EFileError on failure).
  void Save(const std::filesystem::path& file);

  // Texts of the sheet's cells by (row, column): shared strings resolved, numbers as written,
  // booleans "TRUE"/"FALSE"; cells without a value are left out.
  std::map<std::pair<int32_t, int32_t>, std::string> ReadCells(int32_t sheet) const;

 private:
  struct TImpl;
  explicit TXlsxWorkbook(std::unique_ptr<TImpl> impl);
  std::unique_ptr<TImpl> impl_;
};

}  // namespace quorix
