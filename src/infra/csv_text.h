#pragma once
// Comma-separated text: one quoting rule for every CSV the program writes and one field splitter
// for the CSV files it reads. A field that must be quoted is enclosed in double quotes with inner
// double quotes doubled; which fields must be quoted depends on the file (TCsvQuoting).

#include <string>
#include <string_view>
#include <vector>

namespace quorix {

enum class TCsvQuoting {
  // A field holding a comma, a double quote, CR or LF (grid tables, chart data).
  csvSeparators,
  // Also a blank or any other control character (the comma text of the wells table).
  csvBlanks,
};

// One field, quoted when `quoting` says it must be; an empty field stays empty.
std::string CsvField(std::string_view field, TCsvQuoting quoting = TCsvQuoting::csvSeparators);
// Fields joined by "," (no line end).
std::string CsvLine(const std::vector<std::string>& fields, TCsvQuoting quoting = TCsvQuoting::csvSeparators);

// Comma-separated fields with quoting: a field that starts with '"' runs to the closing quote
// ("" inside is one quote) and may hold commas; only commas separate.
std::vector<std::string> SplitCsvFields(std::string_view line);

}  // namespace quorix
