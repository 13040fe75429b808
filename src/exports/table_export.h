#pragma once
// The CSV tables the main window exports: the wells grid (well, legend, ploidy, statistics), the
// ploidy table and any grid of titled columns (the spillover table too), and the raw events of the
// plate. Writers take the rows from the caller and write text files with CRLF line ends through
// WriteExportFile (exports/export_file.h), so a failed export leaves no partial file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

class TGateRegistrarBase;

// Value of the wells grid at (column, row); row 0 is the plate row "TOT".
using TGridValue = std::function<std::string(int32_t col, int32_t row)>;

// The wells table: the header "Well", "Legend", "Ploidy" and the titles of columns 4 .. last of
// `columnTitles` (the statistics; column 3, the histogram, is skipped); then rows 0 .. rowCount - 1
// with the values of columns 0, 1, 2 (empty in row 0) and 4 .. last, an empty statistic as "0"
// (the QC column as it is: a well without flags has kQcNoFlags, as in every table).
// Each line is a comma text (TCsvQuoting::csvBlanks).
std::string WellsTableText(const std::vector<std::string>& columnTitles, int32_t rowCount,
                           const TGridValue& value);
void ExportWellsTable(const std::filesystem::path& file, const std::vector<std::string>& columnTitles,
                      int32_t rowCount, const TGridValue& value);

// One line with the titles, then one line per row with all its cells (TCsvQuoting::csvSeparators).
std::string GridCsvText(const std::vector<std::string>& titles,
                        const std::vector<std::vector<std::string>>& rows);
void ExportGridCsv(const std::filesystem::path& file, const std::vector<std::string>& titles,
                   const std::vector<std::vector<std::string>>& rows);

// The raw events of the registrar's plate ("Row, Col" and a column per parameter); nothing
// without a plate. Write failures as WriteExportFile gives them.
void ExportRawData(const TGateRegistrarBase& registrar, const std::filesystem::path& file);

}  // namespace quorix
