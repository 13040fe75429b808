/*
 * Opens a plate folder without any window and writes its report to a PDF. It checks the
 * application object, the plate folder and the target path in that order, then loads and analyses
 * the plate, then lays out and writes the pages. TCollectMessages captures any message-box text
 * raised during the call and appends it to the error when the plate cannot be opened. The printed
 * document is either a TWellsGridPrint or a TPageFlow filled by BuildHybridReport, and both are
 * written through WriteDocumentPdf on the default paper. Load notes and timings go to the optional
 * info.
 */
#include "report/gui/report_pdf.h"

#include <QGuiApplication>
#include <chrono>
#include <memory>
#include <system_error>
#include <vector>

#include "chart/gui/qpainter_canvas.h"
#include "gates/multi_band_gate.h"
#include "infra/app_paths.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "infra/multi_thread.h"
#include "plate_analysis/vare.h"
#include "report/gui/page_output.h"
#include "report/hybrid_report.h"
#include "report/wells_grid_print.h"

namespace quorix {

namespace {

// Messages meant for a message box are collected while the report is made (no dialog may open)
// and the previous handler comes back afterwards.
class TCollectMessages {
 public:
  TCollectMessages() {
    // The lambda captures this, so the collector must stay at its address until the destructor
    // puts the replaced handler back.
    previous_ = SetShowMessageHandler([this](const std::string& m) { messages_.push_back(m); });
  }
  ~TCollectMessages() { SetShowMessageHandler(std::move(previous_)); }
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  std::function<void(const std::string&)> previous_;
  std::vector<std::string> messages_;
};

// Elapsed time from a to b in seconds; for example, 1500 ms gives 1.5.
double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

std::string NothingToPrint(const TVare& vare) {
  // The first failing check gives the message, so a plate that is both empty and unanalysed
  // reports that it is empty; the well scan stops at the first histogram.
  if (!vare.DataLoaded()) return "no plate is loaded";
  bool anyData = false;
  for (int32_t r = 0; r < vare.Plate->RowCount() && !anyData; ++r)
    for (int32_t c = 0; c < vare.Plate->ColCount() && !anyData; ++c) anyData = vare.Plate->HasHisto(r, c);
  if (!anyData) return "every well of the plate is empty: nothing to print";
  if (!vare.Analysed()) return "no band gate could be placed on the plate: no levels to print";
  return {};
}

std::unique_ptr<TReportPlate> OpenReportPlate(const std::filesystem::path& plateDir, std::string& error,
                                              TPlateLoadReport* report) {
  auto plate = std::make_unique<TReportPlate>();
  TPlateLoadReport localReport;
  // A caller without a report still gets the skipped files listed in the error, so a local report
  // stands in.
  if (!report) report = &localReport;
  try {
    std::error_code ec;
    // The settings file is read only when it is a regular file; otherwise TVare gets a null
    // settings pointer.
    if (std::filesystem::is_regular_file(SettingsFile(), ec))
      plate->Settings = std::make_unique<TIniFile>(SettingsFile());
    plate->Vare = std::make_unique<TVare>(plate->Settings.get(), false);
    TVare& vare = *plate->Vare;
    // Loading and registration run on the plate's own pool, which lives as long as the returned
    // TReportPlate.
    vare.LoadContext.Pool = &plate->Pool;
    vare.LoadContext.DecodedWellsWithoutMap = true;
    vare.LoadContext.Report = report;
    vare.Registrar.Pool = &plate->Pool;
    vare.OpenPlate(plateDir, true);
    // Detached right after OpenPlate, so TVare never keeps a pointer to a report that may be the
    // local one above.
    vare.LoadContext.Report = nullptr;
    if (!vare.DataLoaded()) {
      error = "no well file of " + plateDir.string() + " could be loaded";
      for (const auto& m : TErrorList::TakeAll()) error += "\n" + m;
      for (const auto& s : report->Skipped) error += "\n" + s.File + ": " + s.Reason;
      return nullptr;
    }
    // The analysis quorix-cli analyze runs: without a project the plate is gated automatically.
    vare.RunDefaultAnalysis();
  } catch (const std::exception& e) {
    // The exception may come from OpenPlate or RunDefaultAnalysis, so the report pointer is
    // cleared here as well.
    if (plate->Vare) plate->Vare->LoadContext.Report = nullptr;
    error = "the plate folder " + plateDir.string() + " could not be opened: " + e.what();
    return nullptr;
  }
  // Errors queued during a successful open are taken and dropped.
  TErrorList::TakeAll();
  return plate;
}

int WriteReportPdf(const std::filesystem::path& pdf, bool wellsGrid, const std::filesystem::path& plateDir,
                   std::string& error, TReportPdfInfo* info) {
  using TClock = std::chrono::steady_clock;
  error.clear();
  if (!QGuiApplication::instance()) {
    error = "the report needs the application object (QGuiApplication)";
    return kReportNotWritten;
  }
  std::error_code ec;
  // Passing ec keeps these filesystem calls from throwing; a path that cannot be examined counts
  // as not a folder.
  if (!std::filesystem::is_directory(plateDir, ec)) {
    error = plateDir.string() + " is not a folder";
    return kReportNoPlate;
  }
  // On failure absolute() yields an empty path, whose empty parent then fails the folder check
  // below.
  const std::filesystem::path target = std::filesystem::absolute(pdf, ec);
  if (pdf.empty() || std::filesystem::is_directory(target, ec)) {
    error = "the PDF needs a file name, not a folder: " + pdf.string();
    return kReportNotWritten;
  }
  if (!std::filesystem::is_directory(target.parent_path(), ec)) {
    error =
        "cannot write " + pdf.string() + ": the folder " + target.parent_path().string() + " does not exist";
    return kReportNotWritten;
  }

  // From here until the function returns, message-box text goes into this collector instead of a
  // dialog.
  TCollectMessages shown;
  const auto t0 = TClock::now();
  TPlateLoadReport report;
  const std::unique_ptr<TReportPlate> plate = OpenReportPlate(plateDir, error, &report);
  if (!plate) {
    // The reason from OpenReportPlate comes first, then each collected message on its own line.
    for (const auto& m : shown.Messages()) error += "\n" + m;
    return kReportNoPlate;
  }
  if (info) {
    // Notes are listed in the order skipped, then incomplete, then merged.
    for (const auto& s : report.Skipped) info->Notes.push_back("skipped " + s.File + ": " + s.Reason);
    for (const auto& s : report.Incomplete) info->Notes.push_back("incomplete " + s.File + ": " + s.Reason);
    for (const auto& s : report.Merged) info->Notes.push_back("merged " + s.File + ": " + s.Reason);
  }
  TVare& vare = *plate->Vare;
  // Empty or unanalysed plates stop here with kReportNothing, so they never get kReportNoHybrid.
  if (const std::string nothing = NothingToPrint(vare); !nothing.empty()) {
    error = nothing;
    return kReportNothing;
  }
  // The wells grid needs no hybrid table, so only the hybrid report is checked.
  if (!wellsGrid) {
    if (const std::string problem = HybridReportProblem(vare); !problem.empty()) {
      error = problem;
      return kReportNoHybrid;
    }
  }
  // t1 splits the opening time (load and analysis) from the writing time (layout, drawing and
  // output).
  const auto t1 = TClock::now();

  const QPageSize paper = DefaultPaperSize();
  // The flow lays out in inches, so the paper is taken in inches; for example, US Letter gives 8.5
  // x 11.
  const QSizeF inches = paper.size(QPageSize::Inch);
  std::unique_ptr<TPrintDocument> document;
  std::string title = kReportTitle;
  if (wellsGrid) {
    auto print = std::make_unique<TWellsGridPrint>(vare);
    // The wells grid supplies its own title in place of kReportTitle.
    title = print->Title();
    document = std::move(print);
  } else {
    auto flow = std::make_unique<TPageFlow>();
    // Set before building because each top-aligned table takes its width from PageDims as it is
    // added.
    flow->PageDims = {inches.width(), inches.height()};
    BuildHybridReport(*flow, vare, QtBitmapFactory());
    document = std::move(flow);
  }
  int32_t pages = 0;
  if (!WriteDocumentPdf(*document, target, paper, title, error, &pages)) {
    // The reason from WriteDocumentPdf is prefixed with the target's name.
    error = "cannot write " + pdf.string() + ": " + error;
    return kReportNotWritten;
  }
  if (info) {
    info->Pages = pages;
    info->OpenSeconds = Seconds(t0, t1);
    info->WriteSeconds = Seconds(t1, TClock::now());
  }
  return kReportOk;
}

}  // namespace quorix
