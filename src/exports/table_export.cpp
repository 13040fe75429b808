#include "exports/table_export.h"

#include "exports/export_file.h"
#include "gates/gate_registrar.h"
#include "infra/atomic_file.h"
#include "infra/csv_text.h"
#include "ploidy/well_qc.h"

namespace quorix {

namespace {

constexpr const char* kLineEnd = "\r\n";

}  // namespace

std::string WellsTableText(const std::vector<std::string>& columnTitles, int32_t rowCount,
                           const TGridValue& value) {
  const auto cols = static_cast<int32_t>(columnTitles.size());
  std::vector<std::string> items = {"Well", "Legend", "Ploidy"};
  for (int32_t c = 4; c < cols; ++c) items.push_back(columnTitles[static_cast<size_t>(c)]);
  std::string text = CsvLine(items, TCsvQuoting::csvBlanks) + kLineEnd;
  for (int32_t r = 0; r < rowCount; ++r) {
    items.clear();
    items.push_back(value(0, r));
    items.push_back(value(1, r));
    items.push_back(r == 0 ? std::string() : value(2, r));
    for (int32_t c = 4; c < cols; ++c) {
      std::string v = value(c, r);
      // An empty statistic is 0; the QC column keeps its text (kQcNoFlags for a well without flags).
      const bool qc = columnTitles[static_cast<size_t>(c)] == kQcColumnTitle;
      items.push_back(v.empty() && !qc ? "0" : std::move(v));
    }
    text += CsvLine(items, TCsvQuoting::csvBlanks) + kLineEnd;
  }
  return text;
}

void ExportWellsTable(const std::filesystem::path& file, const std::vector<std::string>& columnTitles,
                      int32_t rowCount, const TGridValue& value) {
  WriteExportFile(file, WellsTableText(columnTitles, rowCount, value));
}

std::string GridCsvText(const std::vector<std::string>& titles,
                        const std::vector<std::vector<std::string>>& rows) {
  auto line = [](const std::vector<std::string>& fields) { return CsvLine(fields) + kLineEnd; };
  std::string text = line(titles);
  for (const auto& row : rows) text += line(row);
  return text;
}

void ExportGridCsv(const std::filesystem::path& file, const std::vector<std::string>& titles,
                   const std::vector<std::vector<std::string>>& rows) {
  WriteExportFile(file, GridCsvText(titles, rows));
}

void ExportRawData(const TGateRegistrarBase& registrar, const std::filesystem::path& file) {
  try {
    registrar.ExportCSV(file);
  } catch (const EFileError& e) {
    ThrowExportError(file, e);
  }
}

}  // namespace quorix
