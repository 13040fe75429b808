#include "infra/csv_text.h"

#include <algorithm>

namespace quorix {

namespace {

bool MustQuote(char ch, TCsvQuoting quoting) {
  if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') return true;
  const auto u = static_cast<unsigned char>(ch);
  return quoting == TCsvQuoting::csvBlanks && (u <= ' ' || u == 127);
}

}  // namespace

std::string CsvField(std::string_view field, TCsvQuoting quoting) {
  if (std::none_of(field.begin(), field.end(), [quoting](char ch) { return MustQuote(ch, quoting); }))
    return std::string(field);
  std::string out = "\"";
  for (char ch : field) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + '"';
}

std::string CsvLine(const std::vector<std::string>& fields, TCsvQuoting quoting) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i], quoting);
  }
  return out;
}

std::vector<std::string> SplitCsvFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (true) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      // Text after the closing quote up to the next comma belongs to the field.
      while (i < line.size() && line[i] != ',') field += line[i++];
    } else {
      while (i < line.size() && line[i] != ',') field += line[i++];
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return fields;
}

}  // namespace quorix
