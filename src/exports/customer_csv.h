#pragma once
// The customer's table layout: one line per legend-table cell with the plate ID, the well, the
// well's ploidy level and the cell's text ("P1,B12,4,leaf"), written without quoting or header.
// It is read back into the legend table and the plate ID, and the same four columns fill a
// spreadsheet template from a start cell, with the CSV file as the fallback of every failure.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

class TNWellPlate;
class Tdata;

inline constexpr const char* kCustomerFileInInfo = "Brenn.csv";
inline constexpr const char* kDefaultSheetName = "PloidyPortrait";
inline constexpr const char* kDefaultSheetRow = "18";
inline constexpr const char* kDefaultSheetCol = "BA";

struct TCustomerRecord {
  std::string PlateID;
  std::string Well;
  int32_t PloidyLevel = 0;
  std::string Description;
};

// One record per legend-table cell, rows 0 .. last, columns 1 .. last (table column j is plate
// column j - 1), whether or not the well has data. The plate ID is the plate model's when set,
// else its short name. Nothing without a legend table.
std::vector<TCustomerRecord> CustomerRecords(const TNWellPlate& plate);

// "PlateID,Well,Level,Description" per record, CRLF.
std::string CustomerCsvText(const std::vector<TCustomerRecord>& records);

// Writes the customer CSV of all records when there is at least one and the file name is not
// empty (atomically; EExportError or EFileError on failure).
void BrennExport(const TNWellPlate& plate, const std::filesystem::path& file);

// Reads a customer CSV into the legend table and the plate ID. A missing or unreadable file gives
// false and changes nothing. Lines are split at every ",", ":" and ";"; a line of more than two
// fields sets the plate ID from its trimmed first field (when not empty) and, with a fourth
// field, the legend cell of the well named by the first "[A-P,a-p]{1}[0-9]{1,2}" in its second.
bool BrennImport(TNWellPlate& plate, const std::filesystem::path& file);
void BrennImportText(TNWellPlate& plate, std::string_view bytes);

// On opening a plate: the plate folder's "<short name>.csv", else "INFO/Brenn.csv". True when one
// was read.
bool ImportCustomerFileOnOpen(TNWellPlate& plate, const Tdata& data);

// The file the spreadsheet fill writes: "<short name>.xlsx" in the plate folder; when that is the
// template itself, "<short name>_filled.xlsx", so the template is never overwritten.
std::filesystem::path WorkbookFileFor(const Tdata& data, const std::filesystem::path& templateFile);

// Start cell of the fill: the "Row" text as an integer (1 when it is no number) and the "Column"
// letters as a column number (1 when there are none or they are no letters).
int32_t SheetStartRow(std::string_view rowText);
int32_t SheetStartCol(std::string_view colText);

// Asks the user for a customer file; empty when cancelled.
using TAskCustomerFile = std::function<std::filesystem::path()>;

struct TWorkbookExportResult {
  bool Workbook = false;       // the workbook was written (else the CSV fallback ran)
  std::filesystem::path File;  // the file written; empty when nothing was written
  std::string Failure;         // why the workbook could not be written
};

// Fills the four columns into a workbook and saves it as `outFile`. With an existing template:
// the sheet of that name (added when missing) from the start cell; a template that cannot be read
// gives a new workbook (the error list says why). Without a template file: a new workbook from A1.
// Any failure shows "Cannot create an Excel file: " + reason, then asks for a file and writes the
// customer CSV there. Nothing happens without records.
TWorkbookExportResult BrennExport(const TNWellPlate& plate, const TAskCustomerFile& askFile,
                                  const std::filesystem::path& templateFile, std::string_view sheetName,
                                  std::string_view rowText, std::string_view colText,
                                  const std::filesystem::path& outFile);

}  // namespace quorix
