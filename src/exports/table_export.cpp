#include "exports/table_export.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "gates/gate_registrar.h"
#include "infra/atomic_file.h"

namespace quorix {

namespace {

constexpr const char* kLineEnd = "\r\n";

// The folder exists but the user may not create files in it.
bool FolderDeniesWriting(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return false;
  if (::access(dir.c_str(), W_OK) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

}  // namespace

void ThrowExportError(const std::filesystem::path& file, const EFileError& error) {
  if (FolderDeniesWriting(file)) throw EExportError(kNoWritePermission);
  throw error;
}

void WriteExportFile(const std::filesystem::path& file, std::string_view bytes) {
  try {
    WriteFileAtomic(file, bytes);
  } catch (const EFileError& e) {
    ThrowExportError(file, e);
  }
}

std::string CommaItem(std::string_view item) {
  const bool quote = std::any_of(item.begin(), item.end(), [](char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return u <= ' ' || u == 127 || ch == '"' || ch == ',';
  });
  if (!quote) return std::string(item);
  std::string out = "\"";
  for (char ch : item) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + '"';
}

std::string CommaText(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += CommaItem(items[i]);
  }
  return out;
}

std::string WellsTableText(const std::vector<std::string>& columnTitles, int32_t rowCount,
                           const TGridValue& value) {
  const auto cols = static_cast<int32_t>(columnTitles.size());
  std::vector<std::string> items = {"Well", "Legend", "Ploidy"};
  for (int32_t c = 4; c < cols; ++c) items.push_back(columnTitles[static_cast<size_t>(c)]);
  std::string text = CommaText(items) + kLineEnd;
  for (int32_t r = 0; r < rowCount; ++r) {
    items.clear();
    items.push_back(value(0, r));
    items.push_back(value(1, r));
    items.push_back(r == 0 ? std::string() : value(2, r));
    for (int32_t c = 4; c < cols; ++c) {
      std::string v = value(c, r);
      items.push_back(v.empty() ? "0" : std::move(v));
    }
    text += CommaText(items) + kLineEnd;
  }
  return text;
}

void ExportWellsTable(const std::filesystem::path& file, const std::vector<std::string>& columnTitles,
                      int32_t rowCount, const TGridValue& value) {
  WriteExportFile(file, WellsTableText(columnTitles, rowCount, value));
}

std::string CsvField(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (char ch : field) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + '"';
}

std::string GridCsvText(const std::vector<std::string>& titles,
                        const std::vector<std::vector<std::string>>& rows) {
  auto line = [](const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += ',';
      out += CsvField(fields[i]);
    }
    return out + kLineEnd;
  };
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
