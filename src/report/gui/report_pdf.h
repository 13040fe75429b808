#pragma once
// The report of a plate folder written as a PDF without any window or dialog: what
// `quorix --report FILE.pdf [--wells-grid] DIR` runs. Needs a QGuiApplication (the offscreen
// platform serves where there is no display).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "infra/ini_file.h"
#include "infra/multi_thread.h"
#include "plate_analysis/vare.h"

namespace quorix {

// Exit statuses of WriteReportPdf.
inline constexpr int kReportOk = 0;
inline constexpr int kReportNoPlate = 3;     // the folder is missing or no well file loads
inline constexpr int kReportNotWritten = 4;  // the PDF cannot be drawn or written
inline constexpr int kReportNoHybrid = 5;    // the plate has no hybrid analysis to report
inline constexpr int kReportNothing = 6;     // no well holds data, or no level could be called

struct TReportPdfInfo {
  int Pages = 0;
  double OpenSeconds = 0;   // plate read and analysed
  double WriteSeconds = 0;  // pages laid out, drawn and written
  // The plate's files that were not loaded, loaded in part or merged by name: "skipped FILE:
  // reason", "incomplete FILE: reason", "merged FILE: reason" (the plate is reported without them).
  std::vector<std::string> Notes;
};

// A plate folder opened for a report: the window's core over the desktop program's settings (read
// only, nothing written) with a worker pool for loading and fitting.
struct TReportPlate {
  std::unique_ptr<TIniFile> Settings;
  TMultiThread Pool;
  std::unique_ptr<TVare> Vare;
};
// Why a plate opened for a report has nothing to print (no well with data, no analysis behind
// the levels); empty when it has. A report never prints a page of levels that are no result.
std::string NothingToPrint(const TVare& vare);

// Opens the folder silently (its current project restoring the analysis, else the default
// analysis of quorix-cli analyze: TVare::RunDefaultAnalysis); null with the reason
// (kReportNoPlate) when no well file loads or the opening fails. `report` (optional) receives what
// the load skipped.
std::unique_ptr<TReportPlate> OpenReportPlate(const std::filesystem::path& plateDir, std::string& error,
                                              TPlateLoadReport* report = nullptr);

// Opens the plate folder as the desktop program does (silently, its current project restoring the
// analysis, nothing written into the folder), and writes the report of its hybrid analysis, or with
// `wellsGrid` the print of its wells grid, to `pdf` on the locale's paper (temporary file, then
// renamed: a failure leaves no file). Returns kReportOk, or another status with the reason in
// `error`.
int WriteReportPdf(const std::filesystem::path& pdf, bool wellsGrid, const std::filesystem::path& plateDir,
                   std::string& error, TReportPdfInfo* info = nullptr);

}  // namespace quorix
