// Times the plate window on a generated plate (default 384 wells of 10,000 events):
//   open      "Open" (a silent open of the folder, gated automatically) until the window is idle
//             and painted;
//   +A        automatic gating again until every view is updated and painted;
//   reporter  a reporter change until every view is updated and painted (and back);
//   select    a click on a well of the map until its histogram is painted (many wells: median
//             and largest).
// Usage: window-timings [wells 96|384] [events per well] [clicks]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "chart/gui/vp_chart_widget.h"
#include "gates/multi_band_gate.h"
#include "infra/gui/message_face.h"
#include "infra/gui/work_queue.h"
#include "plate_analysis/gui/vare_window.h"
#include "plate_analysis/vare.h"
#include "plate_layout/gui/plate_map_widget.h"
#include "tool_support.h"

using namespace quorix;
using tools::Ms;
using tools::WaitIdle;

namespace {

// Counts the paints of a widget and notes when the last one ended.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget* w) { w->installEventFilter(this); }
  int Paints = 0;
  qint64 LastEnd = 0;
  QElapsedTimer* Clock = nullptr;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    // The widget paints inside this call (filters are not asked again); the time is taken after.
    static_cast<QObject*>(o)->event(e);
    ++Paints;
    if (Clock) LastEnd = Clock->nsecsElapsed();
    return true;
  }
};

void Click(QWidget* w, QPointF p) {
  QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

int Run(int32_t wells, int32_t events, int clicks) {
  tools::ScratchFolder scratch("window-timings");
  tools::SimulatedPlate(scratch.path, wells, events);

  TWorkQueue queue;
  queue.SetProgressDelay(-1);
  TVareWindow w(nullptr);
  w.resize(1280, 800);
  w.show();
  QApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  TPaintWatch chartPaints(w.HistogramChart());
  chartPaints.Clock = &clock;

  // Open until idle and painted.
  qint64 t0 = clock.nsecsElapsed();
  w.OpenPlateFolder(scratch.path, true);
  WaitIdle(queue);
  w.repaint();
  std::printf("timing: open to an idle, painted window: %.0f ms\n", Ms(clock.nsecsElapsed() - t0));
  if (!w.HasPlate()) {
    std::fprintf(stderr, "window-timings: the plate did not load\n");
    return 1;
  }

  // Automatic gating ("+A"), again: the plate was gated as it opened, so "All Peaks will be
  // deleted" is answered as a user would to go on.
  SetAnswerHandler([](const std::string&) { return true; });
  t0 = clock.nsecsElapsed();
  if (auto* plusA = w.findChild<QWidget*>("AutoGate")) QMetaObject::invokeMethod(plusA, "click");
  WaitIdle(queue);
  w.repaint();
  std::printf("timing: +A (automatic gating) to every view painted: %.0f ms (%d band gates)\n",
              Ms(clock.nsecsElapsed() - t0), w.Vare().MainGate->GetCount());

  // Reporter change and back.
  const int reporter = w.ReporterBox()->currentIndex();
  const int other = reporter == 3 ? 2 : 3;
  for (int index : {other, reporter}) {
    t0 = clock.nsecsElapsed();
    w.ReporterBox()->setCurrentIndex(index);
    WaitIdle(queue);
    w.repaint();
    std::printf("timing: reporter change to %s until every view is painted: %.0f ms\n",
                w.ReporterBox()->currentText().toLocal8Bit().constData(), Ms(clock.nsecsElapsed() - t0));
  }

  // Selecting a well on the map until the chart has painted its histogram.
  w.ShowPage("Plate Map");
  QApplication::processEvents();
  w.repaint();
  std::vector<double> times;
  const TNWellPlate& plate = *w.Vare().Plate;
  for (int i = 0; i < clicks; ++i) {
    const int32_t col = (i * 7) % plate.ColCount(), row = (i * 5) % plate.RowCount();
    const TRectF r = plate.CellRect(col, row);
    const int paints = chartPaints.Paints;
    const int fills = w.ViewRefreshes(TVareWindow::vwChart);
    t0 = clock.nsecsElapsed();
    Click(w.Map(), QPointF((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    // Events until the chart was filled with the well and painted.
    while (w.ViewRefreshes(TVareWindow::vwChart) == fills || chartPaints.Paints == paints)
      QApplication::processEvents();
    times.push_back(Ms(chartPaints.LastEnd - t0));
  }
  std::sort(times.begin(), times.end());
  if (!times.empty())
    std::printf(
        "timing: select a well until its histogram is painted: median %.1f ms, largest %.1f ms (%zu wells)\n",
        times[times.size() / 2], times.back(), times.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int32_t wells = argc > 1 ? std::atoi(argv[1]) : 384;
  const int32_t events = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int clicks = argc > 3 ? std::max(1, std::atoi(argv[3])) : 30;
  if (wells != 96 && wells != 384) {
    std::fprintf(stderr, "usage: window-timings [wells 96|384] [events per well] [clicks]\n");
    return 2;
  }
  return Run(wells, events, clicks);
}
