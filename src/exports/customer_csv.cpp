#include "exports/customer_csv.h"

#include <optional>

#include "exports/export_file.h"
#include "exports/xlsx_workbook.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"
#include "plate_layout/nwell_plate.h"
#include "plate_layout/pcre_pattern.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {

namespace {

// Fields of a customer line: split at every separator, adjacent separators give empty fields.
std::vector<std::string_view> SplitCustomerLine(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ',' || line[i] == ':' || line[i] == ';') {
      fields.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

std::string PlateIdOf(const TNWellPlate& plate) {
  return plate.PlateID.empty() ? plate.ShortName() : plate.PlateID;
}

}  // namespace

std::vector<TCustomerRecord> CustomerRecords(const TNWellPlate& plate) {
  std::vector<TCustomerRecord> records;
  const TConTable* table = plate.ConTable;
  if (!table) return records;
  const std::string id = PlateIdOf(plate);
  for (int32_t r = 0; r < table->RowCount(); ++r)
    for (int32_t j = 1; j < table->ColCount(); ++j) {
      const TWell* w = plate.Well(r, j - 1);
      records.push_back({id, TPlateGrid::WellName(j - 1, r), w ? w->PloidyNumber : 0, table->GetCell(j, r)});
    }
  return records;
}

std::string CustomerCsvText(const std::vector<TCustomerRecord>& records) {
  std::string text;
  for (const auto& rec : records)
    text +=
        rec.PlateID + "," + rec.Well + "," + std::to_string(rec.PloidyLevel) + "," + rec.Description + "\r\n";
  return text;
}

void BrennExport(const TNWellPlate& plate, const std::filesystem::path& file) {
  const auto records = CustomerRecords(plate);
  if (records.empty() || file.empty()) return;
  WriteExportFile(file, CustomerCsvText(records));
}

void BrennImportText(TNWellPlate& plate, std::string_view bytes) {
  static const TPcrePattern wellPattern("[A-P,a-p]{1}[0-9]{1,2}");
  TConTable* table = plate.ConTable;
  plate.PlateID.clear();
  if (table) table->ClearFrom(1);
  for (const std::string& line : SplitTextLines(bytes)) {
    const auto fields = SplitCustomerLine(line);
    if (fields.size() <= 2) continue;
    if (const std::string_view id = TrimView(fields[0]); !id.empty()) plate.PlateID = std::string(id);
    const auto m = wellPattern.Find(fields[1]);
    if (!m || fields.size() <= 3 || !table) continue;
    const char letter = static_cast<char>(UpperCase(fields[1].substr(m->start, 1))[0]);
    const int32_t row = letter - 'A';
    const int32_t col = ParseInt32(fields[1].substr(m->start + 1, m->length - 1)).value_or(0);
    if (row >= 0 && row < table->RowCount() && col > 0 && col < table->ColCount())
      table->SetCell(col, row, fields[3]);
  }
  if (table) table->Changed();
}

bool BrennImport(TNWellPlate& plate, const std::filesystem::path& file) {
  // Read first, so that a file that cannot be read leaves the table and the plate ID as they were.
  const std::optional<std::string> bytes = ReadOptionalFile(file);
  if (!bytes) return false;
  BrennImportText(plate, *bytes);
  return true;
}

bool ImportCustomerFileOnOpen(TNWellPlate& plate, const Tdata& data) {
  return BrennImport(plate, data.GetBrennFile1()) || BrennImport(plate, data.GetBrennFile());
}

std::filesystem::path WorkbookFileFor(const Tdata& data, const std::filesystem::path& templateFile) {
  const std::filesystem::path dir = data.GetPath();
  std::filesystem::path out = dir / (data.GetShortName() + ".xlsx");
  std::error_code ec;
  if (!templateFile.empty() && std::filesystem::equivalent(out, templateFile, ec))
    out = dir / (data.GetShortName() + "_filled.xlsx");
  return out;
}

int32_t SheetStartRow(std::string_view rowText) { return IntOr(rowText, 1); }

int32_t SheetStartCol(std::string_view colText) {
  const int32_t col = ColumnNumber(TrimView(colText));
  return col <= 0 ? 1 : col;
}

TWorkbookExportResult BrennExport(const TNWellPlate& plate, const TAskCustomerFile& askFile,
                                  const std::filesystem::path& templateFile, std::string_view sheetName,
                                  std::string_view rowText, std::string_view colText,
                                  const std::filesystem::path& outFile) {
  TWorkbookExportResult result;
  const auto records = CustomerRecords(plate);
  if (records.empty()) return result;
  try {
    std::error_code ec;
    const bool haveTemplate = !templateFile.empty() && std::filesystem::is_regular_file(templateFile, ec);
    int32_t sheet = 0, row = 1, col = 1;
    std::optional<TXlsxWorkbook> book;
    if (haveTemplate) {
      try {
        book.emplace(TXlsxWorkbook::Open(templateFile));
        sheet = book->FindSheet(sheetName);
        if (sheet < 0) sheet = book->AddSheet(sheetName);
      } catch (const EXlsxError& e) {
        ReportError(std::string(e.what()) + " (" + templateFile.string() + "); a new workbook is filled");
        book.emplace(TXlsxWorkbook::New());
        sheet = 0;
      }
      row = SheetStartRow(rowText);
      col = SheetStartCol(colText);
    } else {
      book.emplace(TXlsxWorkbook::New());
    }
    const auto count = static_cast<int64_t>(records.size());
    if (row < 1 || int64_t{row} + count - 1 > kXlsxMaxRow || col < 1 || col + 3 > kXlsxMaxCol)
      throw EXlsxError("the records do not fit into the sheet from row " + std::to_string(row) + ", column " +
                       std::to_string(col));
    for (int64_t p = 0; p < count; ++p) {
      const TCustomerRecord& rec = records[static_cast<size_t>(p)];
      const auto r = static_cast<int32_t>(row + p);
      book->SetCellText(sheet, r, col, rec.PlateID);
      book->SetCellText(sheet, r, col + 1, rec.Well);
      book->SetCellNumber(sheet, r, col + 2, rec.PloidyLevel);
      book->SetCellText(sheet, r, col + 3, rec.Description);
    }
    WriteExportFile(outFile, book->SaveToBytes());
    result.Workbook = true;
    result.File = outFile;
    return result;
  } catch (const std::exception& e) {
    result.Failure = e.what();
  }
  ShowMessage("Cannot create an Excel file: " + result.Failure);
  const std::filesystem::path file = askFile ? askFile() : std::filesystem::path();
  if (file.empty()) return result;
  BrennExport(plate, file);
  result.File = file;
  return result;
}

}  // namespace quorix
