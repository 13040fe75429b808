// Times the gate pages of the plate window on a generated plate (default 384 wells of 10,000
// events), driven by mouse events as a user would:
//   page      the "+" tab until the new page's dot plot is painted;
//   drag      one frame while a corner of a gate is dragged: the pointer move and the chart's
//             paint (median and largest over the steps);
//   release   releasing the corner until the ploidy calls are updated and every view is painted.
// With --pictures DIR it also writes gate-page.png (a page with two gates) and chart-editor.png.
// Usage: gate-timings [wells 96|384] [events per well] [drag steps] [--pictures DIR]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/gui/chart_editor.h"
#include "chart/gui/vp_chart_widget.h"
#include "gates/contour_gate.h"
#include "gates/gui/gate_box.h"
#include "gates/gui/gate_chain_frame.h"
#include "gates/multi_band_gate.h"
#include "infra/gui/modal_dialog.h"
#include "infra/gui/work_queue.h"
#include "plate_analysis/gui/vare_window.h"
#include "plate_analysis/vare.h"
#include "plate_layout/nwell_plate.h"
#include "tool_support.h"

using namespace quorix;
using tools::Ms;
using tools::WaitIdle;

namespace {

void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}
void Move(QWidget* w, QPoint p, Qt::MouseButtons buttons = Qt::NoButton) {
  Send(w, QEvent::MouseMove, p, Qt::NoButton, buttons);
}
void Click(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Move(w, p);
  Send(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
  Send(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
}

QPoint Pixel(TGateBox* box, double x, double y) {
  const TVPChart& c = box->ChartWidget()->Chart();
  return {c.XValueToScreen(float(x)), c.YValueToScreen(float(y))};
}

// A polygon through the corners given as fractions of the axes' spans, drawn with the mouse.
std::vector<QPoint> DrawPolygon(TGateBox* box, const std::vector<std::pair<double, double>>& at) {
  QWidget* w = box->ChartWidget();
  w->repaint();
  const TVPChart& c = box->ChartWidget()->Chart();
  std::vector<QPoint> px;
  for (const auto& [fx, fy] : at)
    px.push_back(Pixel(box, c.MinX + fx * (c.MaxX - c.MinX), c.MinY + fy * (c.MaxY - c.MinY)));
  Click(w, px[0], Qt::ShiftModifier);
  for (size_t i = 1; i < px.size(); ++i) {
    Move(w, px[i] + QPoint(2, 2));
    Click(w, px[i]);
  }
  Move(w, px[0]);
  Click(w, px[0]);
  return px;
}

int32_t CalledWells(const TVare& v) {
  int32_t n = 0;
  const TNWellPlate& plate = *v.Plate;
  for (int32_t r = 0; r < plate.RowCount(); ++r)
    for (int32_t c = 0; c < plate.ColCount(); ++c)
      if (const TWell* well = plate.Well(r, c); well && well->PloidyNumber > 0) ++n;
  return n;
}

void SavePicture(QWidget* w, const std::filesystem::path& file) {
  if (w->grab().save(QString::fromStdString(file.string()), "PNG"))
    std::printf("picture: %s\n", file.string().c_str());
  else
    std::fprintf(stderr, "gate-timings: cannot write %s\n", file.string().c_str());
}

int Run(int32_t wells, int32_t events, int steps, const std::filesystem::path& pictures) {
  tools::ScratchFolder scratch("gate-timings");
  tools::SimulatedPlate(scratch.path, wells, events);

  TWorkQueue queue;
  queue.SetProgressDelay(-1);
  TVareWindow w(nullptr);
  w.resize(1280, 800);
  w.show();
  QApplication::processEvents();
  w.OpenPlateFolder(scratch.path, true);
  WaitIdle(queue);
  if (!w.HasPlate()) {
    std::fprintf(stderr, "gate-timings: the plate did not load\n");
    return 1;
  }
  // The plate is gated as it opens; "+A" only where that is turned off.
  if (w.Vare().MainGate->GetCount() == 0)
    if (auto* plusA = w.findChild<QWidget*>("AutoGate")) QMetaObject::invokeMethod(plusA, "click");
  WaitIdle(queue);
  const TVare& v = w.Vare();
  QElapsedTimer clock;
  clock.start();

  // A new page by its "+" tab, until its plot is painted.
  TGateChainFrame* frame = w.GateFrame();
  QTabBar* bar = frame->Gates()->tabBar();
  auto clickPlusTab = [bar] {
    const QPoint p = bar->tabRect(bar->count() - 1).center();
    Send(bar, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Send(bar, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  };
  qint64 t0 = clock.nsecsElapsed();
  clickPlusTab();
  WaitIdle(queue);
  TGateBox* box = frame->CurrentBox();
  if (!box) {
    std::fprintf(stderr, "gate-timings: no page was added\n");
    return 1;
  }
  box->ChartWidget()->repaint();
  std::printf("timing: \"+\" page until its dot plot of %lld events is painted: %.0f ms\n",
              static_cast<long long>(box->ShownEvents()), Ms(clock.nsecsElapsed() - t0));

  // A gate around the nuclei, then one corner dragged in steps.
  const int32_t before = CalledWells(v);
  const std::vector<QPoint> px = DrawPolygon(box, {{0.05, 0.05}, {0.6, 0.05}, {0.6, 0.7}, {0.05, 0.7}});
  WaitIdle(queue);
  std::printf("gate: %lld of %lld events inside; wells with a ploidy call: %d before the gate, %d after\n",
              static_cast<long long>(box->InsideEvents()), static_cast<long long>(box->ShownEvents()), before,
              CalledWells(v));
  QWidget* chart = box->ChartWidget();
  chart->repaint();
  const QPoint from = px[2];
  Move(chart, from);
  Send(chart, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  std::vector<double> frames;
  QPoint at = from;
  for (int i = 1; i <= steps; ++i) {
    at = from + QPoint(i * 60 / steps, i * 40 / steps);
    t0 = clock.nsecsElapsed();
    Move(chart, at, Qt::LeftButton);
    chart->repaint();
    frames.push_back(Ms(clock.nsecsElapsed() - t0));
  }
  std::sort(frames.begin(), frames.end());
  std::printf(
      "timing: one frame while dragging a corner (move + paint): median %.2f ms, largest %.2f ms (%zu "
      "frames)\n",
      frames[frames.size() / 2], frames.back(), frames.size());

  const int builds = w.HistogramBuilds();
  t0 = clock.nsecsElapsed();
  Send(chart, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  WaitIdle(queue);
  w.repaint();
  std::printf(
      "timing: release until the ploidy calls are updated and the window painted: %.0f ms (%d "
      "recomputation%s; %d wells called)\n",
      Ms(clock.nsecsElapsed() - t0), w.HistogramBuilds() - builds,
      w.HistogramBuilds() - builds == 1 ? "" : "s", CalledWells(v));

  if (pictures.empty()) return 0;
  std::filesystem::create_directories(pictures);
  // A second gate on the page (the debris in the lower left corner), and a second page whose gate
  // leaves out the large cells: the first page then shows only what that gate takes.
  DrawPolygon(box, {{0.03, 0.03}, {0.2, 0.03}, {0.2, 0.12}, {0.03, 0.12}});
  WaitIdle(queue);
  clickPlusTab();
  WaitIdle(queue);
  TGateBox* second = frame->CurrentBox();
  DrawPolygon(second, {{0.02, 0.03}, {0.45, 0.03}, {0.45, 0.45}, {0.3, 0.6}, {0.02, 0.6}});
  WaitIdle(queue);
  frame->Gates()->setCurrentWidget(box);
  WaitIdle(queue);
  w.repaint();
  SavePicture(frame, pictures / "gate-page.png");
  SavePicture(&w, pictures / "window-with-gates.png");
  SetDialogHandler([&](QDialog& d) {
    d.show();
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    SavePicture(&d, pictures / "chart-editor.png");
    if (auto* e = qobject_cast<TChartEditor*>(&d)) {
      e->Pages->setCurrentIndex(1);
      QApplication::processEvents();
      SavePicture(&d, pictures / "chart-editor-data.png");
      e->CancelBtn->click();
    }
  });
  w.EditChart(*box->ChartWidget());
  SetDialogHandler(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::vector<std::string> args;
  std::filesystem::path pictures;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
      pictures = argv[++i];
    else
      args.push_back(argv[i]);
  }
  const int32_t wells = args.size() > 0 ? std::atoi(args[0].c_str()) : 384;
  const int32_t events = args.size() > 1 ? std::atoi(args[1].c_str()) : 10000;
  const int steps = args.size() > 2 ? std::max(2, std::atoi(args[2].c_str())) : 60;
  if ((wells != 96 && wells != 384) || events < 1) {
    std::fprintf(stderr,
                 "usage: gate-timings [wells 96|384] [events per well] [drag steps] [--pictures DIR]\n");
    return 2;
  }
  return Run(wells, events, steps, pictures);
}
