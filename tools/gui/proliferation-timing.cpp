// How long the proliferation view takes from a well selected in a plate map to the repainted
// view: the browser window with the view shown opens the plate folders given, one tab each (as
// `quorix --proliferation DIR...` does), then every well position is selected in turn, each in
// the next tab, as a click on the plate map selects it. For each selection it times the selection
// until the view has been rebuilt and repainted (the copies of the well's histograms, their fits,
// the charts), and prints the median, the 90th percentile and the slowest, with the part the
// copies and fits took.
//
// Usage: proliferation-timing [--passes N] DIR...   (five 384-well plates:
//   for i in 1 2 3 4 5; do quorix-cli simulate plates/p$i --wells 384 --events 10000 --seed $i; done
//   proliferation-timing plates/p1 plates/p2 plates/p3 plates/p4 plates/p5)
// A second pass selects every position again, whose lists are then kept from the first.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/gui/quorix_browser.h"
#include "infra/error_list.h"
#include "infra/gui/message_face.h"
#include "infra/gui/work_queue.h"
#include "plate_analysis/gui/plate_summary_view.h"
#include "plate_analysis/vare.h"
#include "proliferation/gui/proliferation_form.h"

using namespace quorix;

namespace {

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int passes = 1;
  std::vector<std::filesystem::path> folders;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc)
      passes = std::max(1, std::atoi(argv[++i]));
    else
      folders.emplace_back(argv[i]);
  }
  if (folders.empty()) {
    std::fprintf(stderr, "usage: proliferation-timing [--passes N] DIR...\n");
    return 2;
  }
  QApplication app(argc, argv);
  // A scratch per-user folder: the user's settings neither shape the run nor change.
  QTemporaryDir home;
  setenv("QUORIX_HOME", home.path().toLocal8Bit().constData(), 1);
  SetUnattended(true);
  InstallMessageFace();
  TWorkQueue queue;
  queue.SetProgressDelay(-1);
  TQuorixBrowser browser(nullptr, nullptr,
                         [](TIniFile* s) -> TPlateWindow* { return new TPlateSummaryView(s); });
  auto* form = new TProliferationForm(browser);
  form->SetReportTimings(true, false);
  browser.ProliferationAction()->setVisible(true);
  browser.ProliferationAction()->setChecked(true);
  browser.resize(1280, 900);
  browser.show();
  browser.AllWindowsCreated(true);

  QElapsedTimer open;
  open.start();
  for (const auto& f : folders) browser.OpenInTab(f, true);
  queue.WaitIdle();
  QApplication::processEvents();
  std::vector<TPlateWindow*> windows;
  for (int32_t i = 0; i < browser.TabCount(); ++i)
    if (TPlateWindow* w = browser.PlateWindow(i); w && w->HasPlate()) windows.push_back(w);
  std::fprintf(stderr, "%zu of %zu plate folders opened in %.1f s\n", windows.size(), folders.size(),
               open.nsecsElapsed() / 1e9);
  if (windows.empty()) return 1;
  TErrorList::TakeAll();

  bool shown = false;
  QObject::connect(form, &TProliferationForm::Shown, [&] { shown = true; });
  for (int pass = 0; pass < passes; ++pass) {
    std::vector<double> total, fits, inView;
    int32_t plates = 0, n = 0;
    for (int32_t row = 0; row < 16; ++row)
      for (int32_t col = 0; col < 24; ++col, ++n) {
        TPlateWindow* w = windows[static_cast<size_t>(n) % windows.size()];
        TVare& v = w->Vare();
        if (!v.Plate->Well(row, col)) continue;
        QElapsedTimer t;
        t.start();
        shown = false;
        // As a click on the map: the well selected, the selection sent through the event loop.
        v.Plate->DeselectAll();
        v.Plate->SelectRectangle({row, col}, {row, col});
        v.SelectWell();
        while (!shown) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        total.push_back(t.nsecsElapsed() / 1e6);
        fits.push_back(form->LastTiming().FitMs);
        inView.push_back(form->LastTiming().TotalMs);
        plates = std::max(plates, form->LastTiming().Plates);
      }
    std::printf(
        "pass %d: %zu wells over %d plates; selection to repainted view: median %.1f ms, 90%% %.1f ms, "
        "slowest %.1f ms; of it copies and fits: median %.1f ms, slowest %.1f ms (view rebuilt and "
        "painted: median %.1f ms)\n",
        pass + 1, total.size(), plates, Percentile(total, 0.5), Percentile(total, 0.9), Percentile(total, 1),
        Percentile(fits, 0.5), Percentile(fits, 1), Percentile(inView, 0.5));
  }
  TErrorList::TakeAll();
  browser.close();
  return 0;
}
