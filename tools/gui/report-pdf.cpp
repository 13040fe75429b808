// Writes the report of a plate folder as a PDF, as `quorix --report` does, and can generate a plate
// with standards and a hybrid analysis to try it on.
//
//   report-pdf [--wells-grid] FILE.pdf PLATE_DIR
//   report-pdf --simulate PLATE_DIR [--wells 96|384] [--events N] [--seed S]
//   report-pdf --preview PLATE_DIR
//
// The PDF and simulate forms run without a display (offscreen) when there is none. The preview form
// is a minimal host of the print preview until the plate's window has its report and print buttons.

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "infra/error_list.h"
#include "infra/text_utils.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_simulator.h"
#include "report/gui/print_preview.h"
#include "report/gui/report_pdf.h"
#include "testkit/simulated_hybrid.h"

using namespace quorix;

namespace {

// Printed after every usage error and, on -h or --help, on its own to stdout.
constexpr const char* kUsage =
    "usage: report-pdf [--wells-grid] FILE.pdf PLATE_DIR\n"
    "       report-pdf --simulate PLATE_DIR [--wells 96|384] [--events N] [--seed S]\n"
    "       report-pdf --preview PLATE_DIR\n"
    "\n"
    "The first form writes the report of the plate's hybrid analysis (or with --wells-grid the\n"
    "print of its wells grid) to FILE.pdf and prints the page count and timings. Exit status 0, 2 on\n"
    "a usage error, 3 when no plate loads, 4 when the PDF cannot be written, 5 when the plate has no\n"
    "hybrid analysis.\n"
    "The second form writes a generated plate (the plate simulator's wells) into the new folder\n"
    "PLATE_DIR with its hybrid analysis set up and saved as the plate's current project.\n"
    "The third form opens the plate and a small window whose \"Report\" and \"Print\" buttons show\n"
    "the report and the wells grid in the print preview.\n";

// Prints the reason and then the whole usage to stderr, and returns 2 so each caller can end with
// `return Usage(...)`.
int Usage(const std::string& why) {
  std::fprintf(stderr, "report-pdf: %s\n\n%s", why.c_str(), kUsage);
  return 2;
}

// Parses the words after --simulate; without options the plate has 96 wells of 5000 events, and
// the seed stays at the options' default.
int Simulate(const std::vector<std::string>& args) {
  std::string dir;
  TPlateSimOptions o;
  o.Wells = 96;
  o.Events = 5000;
  for (size_t i = 0; i < args.size(); ++i) {
    // Takes the next word as the option's value by advancing `i`; false when there is none or it
    // is no integer, so "--wells" as the last word is a usage error.
    auto number = [&](int64_t& out) {
      if (i + 1 >= args.size()) return false;
      const auto v = ParseInt64(args[++i]);
      if (!v) return false;
      out = *v;
      return true;
    };
    int64_t v = 0;
    if (args[i] == "--wells") {
      if (!number(v) || (v != 96 && v != 384)) return Usage("--wells is 96 or 384");
      o.Wells = int32_t(v);
    } else if (args[i] == "--events") {
      // The count must lie between 100 and kSimMaxEvents inclusive; 50 or a count above the
      // simulator's limit gives exit status 2.
      if (!number(v) || v < 100 || v > kSimMaxEvents) return Usage("--events needs a count from 100");
      o.Events = int32_t(v);
    } else if (args[i] == "--seed") {
      if (!number(v)) return Usage("--seed needs a number");
      o.Seed = uint64_t(v);
    } else if (dir.empty() && !args[i].empty() && args[i][0] != '-') {
      dir = args[i];
    } else {
      return Usage("unexpected '" + args[i] + "'");
    }
  }
  if (dir.empty()) return Usage("PLATE_DIR is missing");
  try {
    // The order matters: the simulated wells are written first, then opened with
    // DecodedWellsWithoutMap so they load without a plate map, then the hybrid analysis is built
    // from the simulation's truth.
    const std::vector<TSimWell> truth = SimulatePlate(o, dir);
    TVare vare(nullptr, false);
    vare.LoadContext.DecodedWellsWithoutMap = true;
    vare.OpenPlate(dir, true);
    const std::string problem = SetUpSimulatedHybrid(vare, truth);
    // The error lines collected while opening are taken and dropped; a failed setup is reported
    // only through `problem`.
    TErrorList::TakeAll();
    if (!problem.empty()) {
      std::fprintf(stderr, "report-pdf: %s\n", problem.c_str());
      return 3;
    }
    // Reached only when the setup succeeded, so a plate without a working hybrid analysis gets no
    // saved project.
    vare.WriteCurrentProject();
    std::printf("Wrote %d wells to %s with a hybrid analysis of %zu samples (%s)\n", o.Wells, dir.c_str(),
                vare.Hybrid().Table.size(), Trim(vare.Hybrid().Status).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "report-pdf: %s\n", e.what());
    return 4;
  }
  return 0;
}

// The main window's two print buttons over the plate, with the one preview they share.
int Preview(const std::string& dir) {
  std::string error;
  // On failure the plate is null and `error` holds the reason.
  const std::unique_ptr<TReportPlate> plate = OpenReportPlate(dir, error);
  if (!plate) {
    std::fprintf(stderr, "report-pdf: %s\n", error.c_str());
    return kReportNoPlate;
  }
  // Both buttons show in this one preview; the lambdas hold `preview` and `plate` by reference,
  // which stay alive until exec returns.
  TPrintPreview preview;
  QWidget host;
  host.setWindowTitle(QString::fromStdString(plate->Vare->Caption().empty() ? dir : plate->Vare->Caption()));
  // The layout is given to `host`, and the buttons added to it become children of `host`, which
  // deletes them.
  auto* layout = new QVBoxLayout(&host);
  auto* report = new QPushButton("Report");
  auto* print = new QPushButton("Print");
  layout->addWidget(report);
  layout->addWidget(print);
  QObject::connect(report, &QPushButton::clicked, [&] { ShowHybridReport(preview, *plate->Vare); });
  QObject::connect(print, &QPushButton::clicked, [&] { ShowWellsGridPrint(preview, *plate->Vare); });
  host.show();
  // Runs until the last window is closed.
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --preview counts only as the first word.
  const bool preview = !args.empty() && args[0] == "--preview";
  // The offscreen platform is chosen only when no display is set, and never for the preview, which
  // needs a real window.
  if (!preview && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (preview) return args.size() == 2 ? Preview(args[1]) : Usage("--preview needs PLATE_DIR");
  if (!args.empty() && args[0] == "--simulate") return Simulate({args.begin() + 1, args.end()});
  bool wellsGrid = false;
  std::vector<std::string> positional;
  for (const auto& a : args) {
    if (a == "--wells-grid")
      wellsGrid = true;
    else if (a == "-h" || a == "--help")
      return std::printf("%s", kUsage), 0;
    else if (!a.empty() && a[0] == '-')
      return Usage("unknown option '" + a + "'");
    else
      positional.push_back(a);
  }
  // Exactly two bare words are needed: the PDF first, the plate folder second; a third one gives
  // status 2.
  if (positional.size() != 2) return Usage("FILE.pdf and PLATE_DIR are needed");
  std::string error;
  TReportPdfInfo info;
  // A failure's status becomes the exit status as it is.
  const int status = WriteReportPdf(positional[0], wellsGrid, positional[1], error, &info);
  if (status != kReportOk) {
    std::fprintf(stderr, "report-pdf: %s\n", error.c_str());
    return status;
  }
  std::printf("%s: %d pages; plate opened and analysed in %.3f s, PDF laid out and written in %.3f s\n",
              positional[0].c_str(), info.Pages, info.OpenSeconds, info.WriteSeconds);
  return 0;
}
