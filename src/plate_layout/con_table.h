#pragma once
// The legend table as the plate model sees it: a grid of texts whose column 0 holds the row
// letters and whose cell (c + 1, r) holds the free text of the well in row r, column c (a sample
// name, a concentration, a description). The main window shows it in a grid control that mirrors
// this object.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

class TConTable {
 public:
  int32_t ColCount() const { return cols_; }
  int32_t RowCount() const { return rows_; }
  // Keeps the texts of the cells that still fit.
  void SetSize(int32_t cols, int32_t rows);
  // Empty outside the table; writes outside it are ignored.
  std::string GetCell(int32_t col, int32_t row) const;
  void SetCell(int32_t col, int32_t row, std::string_view text);
  // Empties every cell from column `col` on.
  void ClearFrom(int32_t col);
  const std::vector<std::string>& ColumnHeaders() const { return headers_; }
  void SetColumnHeader(int32_t col, std::string_view text);

  // Raised after the plate model changed the table, so that a window showing it refreshes.
  std::function<void()> OnChange;
  void Changed() {
    if (OnChange) OnChange();
  }

 private:
  int32_t cols_ = 0, rows_ = 0;
  std::vector<std::vector<std::string>> cells_;  // [row][column]
  std::vector<std::string> headers_;
};

}  // namespace quorix
