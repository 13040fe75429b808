// The gate pages of the plate window on a generated plate, driven by mouse and key events: drawn
// polygons become contour gates in axis units and the core's counts follow, a gate on one page
// limits what the others show, edits recompute once, Delete, Escape and Ctrl+Z, bad polygons; the
// band-gate dialog; the chart editor and its settings across a restart.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "chart/chart_editor_model.h"
#include "chart/gui/chart_editor.h"
#include "chart/gui/vp_chart_widget.h"
#include "gates/band_gate.h"
#include "gates/contour_gate.h"
#include "gates/gate_edit.h"
#include "gates/gui/band_gate_dialog.h"
#include "gates/gui/gate_box.h"
#include "gates/gui/gate_chain_frame.h"
#include "gates/multi_band_gate.h"
#include "gates/polygon_scan.h"
#include "infra/error_list.h"
#include "infra/gui/message_face.h"
#include "infra/gui/modal_dialog.h"
#include "infra/gui/work_queue.h"
#include "infra/ini_file.h"
#include "plate_analysis/gui/vare_window.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"
#include "plate_events/plate_simulator.h"
#include "plate_layout/nwell_plate.h"
#include "support/gui/desktop_test.h"
#include "support/test_support.h"

namespace quorix {
namespace {

// A point of a plot in axis units.
struct TValue {
  double x, y;
};

class GatePagesTest : public test::DesktopTest {
 protected:
  void TearDown() override {
    SetDialogHandler(nullptr);
    windows_.clear();
    DesktopTest::TearDown();
  }

  std::filesystem::path Plate(const std::string& name) {
    TPlateSimOptions o;
    o.Wells = 96;
    o.Events = 400;
    o.Seed = 7;
    const auto dir = home_->path() / name;
    SimulatePlate(o, dir);
    return dir;
  }
  // Until no work runs: queued calls (a dialog opened after a click) may start more work.
  void WaitIdle() {
    for (int round = 0; round < 3; ++round) {
      QApplication::processEvents();
      queue_->WaitIdle();
    }
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  TVareWindow& Opened(const std::filesystem::path& dir) {
    windows_.push_back(std::make_unique<TVareWindow>(settings_.get()));
    TVareWindow& w = *windows_.back();
    w.resize(1280, 800);
    w.show();
    QApplication::processEvents();
    w.OpenPlateFolder(dir, true);
    WaitIdle();
    EXPECT_TRUE(w.HasPlate());
    return w;
  }
  // A click on the "+" tab.
  TGateBox* AddPage(TVareWindow& w) {
    QTabBar* bar = w.GateFrame()->Gates()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bar->count() - 1).center());
    WaitIdle();
    return w.GateFrame()->CurrentBox();
  }
  static TVPChart& ChartOf(TGateBox* box) { return box->ChartWidget()->Chart(); }
  static QPoint Pixel(TGateBox* box, TValue v) {
    const TVPChart& c = ChartOf(box);
    return {c.XValueToScreen(v.x), c.YValueToScreen(v.y)};
  }
  // A pointer move with buttons held (or none).
  static void Move(QWidget* w, QPoint p, Qt::MouseButtons buttons = Qt::NoButton,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, buttons, mods);
    QApplication::sendEvent(w, &e);
  }
  static void Click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Move(w, p, Qt::NoButton, mods);
    QTest::mouseClick(w, b, mods, p);
  }
  // Shift + click starts the polygon, a click per further corner, a click on the first closes it.
  static std::vector<QPoint> DrawPolygon(TGateBox* box, const std::vector<TValue>& corners) {
    QWidget* w = box->ChartWidget();
    std::vector<QPoint> px;
    for (const TValue& v : corners) px.push_back(Pixel(box, v));
    Click(w, px[0], Qt::LeftButton, Qt::ShiftModifier);
    for (size_t i = 1; i < px.size(); ++i) {
      Move(w, px[i] + QPoint(3, 3));
      Click(w, px[i]);
    }
    Click(w, px[0]);
    return px;
  }
  // Press on p, drag to q in steps, release.
  static void Drag(QWidget* w, QPoint p, QPoint q, int steps = 5) {
    Move(w, p);
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    for (int i = 1; i <= steps; ++i) Move(w, p + (q - p) * i / steps, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton, {}, q);
  }
  // Events inside the polygon by the plain even-odd walk on the display values, over every event
  // and over those of the enabled wells.
  static std::pair<int64_t, int64_t> Inside(const TVare& v, const TContourgate& cg) {
    const Tdata& d = *v.Data();
    const auto& X = d.data[size_t(cg.xind)];
    const auto& Y = d.data[size_t(cg.yind)];
    int64_t all = 0, enabled = 0;
    for (size_t e = 0; e < X.size(); ++e)
      if (PolygonWalk(cg.xv.data(), cg.yv.data(), cg.GetCount(), X[e], Y[e])) {
        ++all;
        if (d.DataMask[e]) ++enabled;
      }
    return {all, enabled};
  }
  static int64_t Accepted(const TAcceptance& a) {
    int64_t n = 0;
    for (uint8_t b : a) n += b != 0;
    return n;
  }
  // The nuclei of the simulated plate: SSC 120 .. 230 over FSC 250 .. 410.
  static std::vector<TValue> Triangle() { return {{100, 200}, {300, 200}, {200, 520}}; }

  std::vector<std::unique_ptr<TVareWindow>> windows_;
};

TEST_F(GatePagesTest, APolygonDrawnWithTheMouseBecomesAContourGateInAxisUnitsAndTheCoreCountsIt) {
  TVareWindow& w = Opened(Plate("draw"));
  TVare& v = w.Vare();
  EXPECT_TRUE(w.GateFrame()->FrameList().empty());
  TGateBox* box = AddPage(w);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(v.Pregate->GetCount(), 1);
  // A new page shows the first "SS" parameter over the first "FS" one, all events of the plate.
  EXPECT_EQ(w.GateFrame()->PageCaptions(), QStringList{"SSC-H,FSC-H"});
  EXPECT_EQ(box->PopupX, v.Registrar.ParIndex("SS"));
  EXPECT_EQ(box->PopupY, v.Registrar.ParIndex("FS"));
  const int64_t all = box->ShownEvents();
  EXPECT_EQ(all, std::count(v.Data()->DataMask.begin(), v.Data()->DataMask.end(), true));
  EXPECT_EQ(box->InsideEvents(), all) << "a page without gates takes every event";

  const int builds = w.HistogramBuilds();
  const std::vector<QPoint> px = DrawPolygon(box, Triangle());
  WaitIdle();
  EXPECT_EQ(w.HistogramBuilds(), builds + 1) << "one recomputation when the polygon is closed";

  const TMultiContourGate& g = *v.Pregate->Chain.at(0);
  ASSERT_EQ(g.GetCount(), 1);
  const TContourgate& cg = *g.Gates[0];
  EXPECT_EQ(cg.xind, box->PopupX);
  EXPECT_EQ(cg.yind, box->PopupY);
  ASSERT_EQ(cg.GetCount(), 3) << "three corners; the pointer's floating corner is dropped";
  const TVPChart& c = ChartOf(box);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(cg.xv[i], c.XScreenToValueF(px[i].x())) << "corner " << i;
    EXPECT_DOUBLE_EQ(cg.yv[i], c.YScreenToValueF(px[i].y())) << "corner " << i;
    EXPECT_NEAR(cg.xv[i], Triangle()[i].x, 1.5 * (c.MaxX - c.MinX) / c.PanelWidth());
  }
  // The core's verdicts are the polygon's: the chain, the page's count, the plate histogram.
  const auto [inAll, inEnabled] = Inside(v, cg);
  EXPECT_GT(inEnabled, all / 4);
  EXPECT_LT(inEnabled, all);
  EXPECT_EQ(Accepted(v.Pregate->CAT), inAll);
  EXPECT_EQ(box->InsideEvents(), inEnabled);
  EXPECT_EQ(box->ShownEvents(), all);
  EXPECT_EQ(v.MainGate->MainHisto->Total, inEnabled) << "the histograms count the gated events";
  EXPECT_TRUE(box->CountLabel()->text().startsWith(QLocale::c().toString(qlonglong(inEnabled)) + " of "))
      << box->CountLabel()->text().toStdString();
  // The page draws the gate as a polygon tool tagged with the contour gate.
  int polygons = 0;
  for (size_t i = 0; i < c.Tools.size(); ++i)
    if (auto* t = dynamic_cast<const TVPSelectTool*>(c.Tools[i])) {
      ++polygons;
      EXPECT_EQ(t->Tag, cg.ID);
    }
  EXPECT_EQ(polygons, 1);
}

TEST_F(GatePagesTest, AGateOnTheFirstPageLowersTheEventsShownOnTheSecond) {
  TVareWindow& w = Opened(Plate("two"));
  TGateBox* first = AddPage(w);
  TGateBox* second = AddPage(w);
  ASSERT_NE(first, second);
  EXPECT_EQ(w.GateFrame()->FrameList(), (std::vector<TGateBox*>{first, second}));
  const int64_t all = second->ShownEvents();
  EXPECT_EQ(first->ShownEvents(), all);

  w.GateFrame()->Gates()->setCurrentWidget(first);
  QApplication::processEvents();
  DrawPolygon(first, Triangle());
  WaitIdle();
  EXPECT_LT(first->InsideEvents(), all);
  EXPECT_EQ(first->ShownEvents(), all) << "the second page has no gate yet";
  EXPECT_EQ(second->ShownEvents(), first->InsideEvents()) << "the second page shows what the first takes";
  EXPECT_EQ(second->InsideEvents(), second->ShownEvents());

  // A gate on the second page narrows the first page in turn.
  w.GateFrame()->Gates()->setCurrentWidget(second);
  QApplication::processEvents();
  // The left part of the plot (SSC below 160), its corners inside the axes.
  const TVPChart& c = ChartOf(second);
  const double x0 = c.MinX + 0.02 * (c.MaxX - c.MinX), y0 = c.MinY + 0.02 * (c.MaxY - c.MinY);
  const double y1 = c.MaxY - 0.02 * (c.MaxY - c.MinY);
  DrawPolygon(second, {{x0, y0}, {160, y0}, {160, y1}, {x0, y1}});
  WaitIdle();
  EXPECT_LT(first->ShownEvents(), all) << "the first page shows what the second takes";
  EXPECT_LT(second->InsideEvents(), second->ShownEvents());
  EXPECT_EQ(first->InsideEvents(), second->InsideEvents()) << "both pages count the whole chain";
  const TVare& v = w.Vare();
  int64_t chainEnabled = 0;
  for (size_t e = 0; e < v.Pregate->CAT.size(); ++e)
    chainEnabled += v.Pregate->CAT[e] && v.Data()->DataMask[e];
  EXPECT_EQ(first->InsideEvents(), chainEnabled);
}

TEST_F(GatePagesTest, MovingAVertexRecomputesOnceOnReleaseAndDeleteEscapeAndUndoWork) {
  TVareWindow& w = Opened(Plate("edit"));
  TVare& v = w.Vare();
  TGateBox* box = AddPage(w);
  QWidget* chart = box->ChartWidget();
  const std::vector<QPoint> px = DrawPolygon(box, Triangle());
  WaitIdle();
  const TVPChart& c = ChartOf(box);
  ASSERT_EQ(v.Pregate->Chain.at(0)->GetCount(), 1);
  const std::vector<double> before = v.Pregate->Chain[0]->Gates[0]->xv;

  // Dragging a corner in many steps: the gate follows once, at the release.
  int builds = w.HistogramBuilds();
  const QPoint to = px[2] + QPoint(40, 0);
  Drag(chart, px[2], to, 8);
  WaitIdle();
  EXPECT_EQ(w.HistogramBuilds(), builds + 1);
  const TContourgate* cg = v.Pregate->Chain[0]->Gates[0].get();
  EXPECT_DOUBLE_EQ(cg->xv[2], c.XScreenToValueF(to.x()));
  EXPECT_EQ(cg->xv[0], before[0]);

  // A click on a corner chooses it; Delete would leave two corners: refused with a message.
  Click(chart, Pixel(box, {cg->xv[1], cg->yv[1]}));
  EXPECT_EQ(box->SelectedGate(), cg->ID);
  EXPECT_EQ(box->SelectedVertex(), 1);
  TakeShownMessages();
  builds = w.HistogramBuilds();
  QTest::keyClick(chart, Qt::Key_Delete);
  WaitIdle();
  auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(kPolygonTooFewCorners, 0), 0u) << shown[0];
  EXPECT_EQ(v.Pregate->Chain[0]->Gates[0]->GetCount(), 3);
  EXPECT_EQ(w.HistogramBuilds(), builds);

  // A click inside chooses the whole gate; Delete removes it.
  cg = v.Pregate->Chain[0]->Gates[0].get();
  const QPoint inside =
      Pixel(box, {(cg->xv[0] + cg->xv[1] + cg->xv[2]) / 3, (cg->yv[0] + cg->yv[1] + cg->yv[2]) / 3});
  Click(chart, inside);
  EXPECT_EQ(box->SelectedVertex(), -1);
  QTest::keyClick(chart, Qt::Key_Delete);
  WaitIdle();
  EXPECT_EQ(v.Pregate->Chain[0]->GetCount(), 0);
  EXPECT_EQ(w.HistogramBuilds(), builds + 1);
  EXPECT_EQ(box->InsideEvents(), box->ShownEvents());

  // Ctrl+Z brings it back as it was before the deletion.
  QTest::keyClick(chart, Qt::Key_Z, Qt::ControlModifier);
  WaitIdle();
  ASSERT_EQ(v.Pregate->Chain[0]->GetCount(), 1);
  EXPECT_DOUBLE_EQ(v.Pregate->Chain[0]->Gates[0]->xv[2], c.XScreenToValueF(to.x()));
  EXPECT_LT(box->InsideEvents(), box->ShownEvents());
  // Twice more: before the move, then before the polygon.
  QTest::keyClick(chart, Qt::Key_Z, Qt::ControlModifier);
  WaitIdle();
  EXPECT_EQ(v.Pregate->Chain[0]->Gates[0]->xv, before);
  QTest::keyClick(chart, Qt::Key_Z, Qt::ControlModifier);
  WaitIdle();
  EXPECT_EQ(v.Pregate->Chain[0]->GetCount(), 0);

  // Escape drops a polygon being drawn; nothing reaches the gate.
  builds = w.HistogramBuilds();
  Click(chart, px[0], Qt::LeftButton, Qt::ShiftModifier);
  Move(chart, px[1]);
  Click(chart, px[1]);
  EXPECT_TRUE(box->Drawing());
  QTest::keyClick(chart, Qt::Key_Escape);
  EXPECT_FALSE(box->Drawing());
  Click(chart, px[2]);
  WaitIdle();
  EXPECT_EQ(v.Pregate->Chain[0]->GetCount(), 0);
  EXPECT_EQ(w.HistogramBuilds(), builds);

  // Releasing without Shift never starts a polygon; Shift + right click deletes the one under it.
  Click(chart, px[0]);
  EXPECT_FALSE(box->Drawing());
  DrawPolygon(box, Triangle());
  WaitIdle();
  ASSERT_EQ(v.Pregate->Chain[0]->GetCount(), 1);
  Click(chart, inside, Qt::RightButton, Qt::ShiftModifier);
  WaitIdle();
  EXPECT_EQ(v.Pregate->Chain[0]->GetCount(), 0);
}

TEST_F(GatePagesTest, PolygonsThatCannotBeGatesAreRefusedAndCornersBeyondTheAxesMended) {
  TVareWindow& w = Opened(Plate("bad"));
  TVare& v = w.Vare();
  TGateBox* box = AddPage(w);
  QWidget* chart = box->ChartWidget();
  const int builds = w.HistogramBuilds();

  // Two corners (a right click closes the polygon where the pointer is).
  const QPoint a = Pixel(box, {100, 200}), b = Pixel(box, {300, 400});
  Click(chart, a, Qt::LeftButton, Qt::ShiftModifier);
  Move(chart, b);
  Click(chart, b, Qt::RightButton);
  WaitIdle();
  auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], kPolygonTooFewCorners);
  EXPECT_EQ(v.Pregate->Chain.at(0)->GetCount(), 0);
  EXPECT_EQ(w.HistogramBuilds(), builds) << "nothing recomputed";
  for (size_t i = 0; i < ChartOf(box).Tools.size(); ++i)
    EXPECT_EQ(dynamic_cast<const TVPSelectTool*>(ChartOf(box).Tools[i]), nullptr)
        << "the polygon is withdrawn";

  // A corner dragged far beyond the axes lands on the edge of the data's reach, with a message.
  const std::vector<QPoint> px = DrawPolygon(box, Triangle());
  WaitIdle();
  TakeShownMessages();
  Drag(chart, px[1], QPoint(chart->width() + 3000, px[1].y()));
  WaitIdle();
  shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], kPolygonMoved);
  const TContourgate& cg = *v.Pregate->Chain[0]->Gates.at(0);
  const double lo = v.Registrar.ParMin[size_t(box->PopupX)], hi = v.Registrar.ParMax[size_t(box->PopupX)];
  EXPECT_DOUBLE_EQ(cg.xv[1], hi + kPolygonReach * (hi - lo));
  EXPECT_GT(box->InsideEvents(), 0) << "the mended gate still takes events";
}

TEST_F(GatePagesTest, ThePagesFollowTheChainThroughClosePageUndoAndAProjectReload) {
  const auto dir = Plate("pages");
  {
    TVareWindow& w = Opened(dir);
    TGateBox* first = AddPage(w);
    TGateBox* second = AddPage(w);
    w.GateFrame()->Gates()->setCurrentWidget(first);
    DrawPolygon(first, Triangle());
    WaitIdle();
    // The corner between the axes exchanges them; the polygon is shown exchanged.
    first->ExchangeAxes();
    EXPECT_EQ(w.GateFrame()->PageCaptions().at(0), "FSC-H,SSC-H");
    const auto& cg = *w.Vare().Pregate->Chain[0]->Gates.at(0);
    for (size_t i = 0; i < ChartOf(first).Tools.size(); ++i)
      if (auto* t = dynamic_cast<const TVPSelectTool*>(ChartOf(first).Tools[i])) {
        EXPECT_EQ(t->vertices.at(0)->x, cg.yv[0]);
        EXPECT_EQ(t->vertices.at(0)->y, cg.xv[0]);
      }
    first->NativeCoordinates();
    // "Close Page" takes the second gate out of the chain (queued after the menu).
    const int builds = w.HistogramBuilds();
    second->ClosePage();
    WaitIdle();
    EXPECT_EQ(w.Vare().Pregate->GetCount(), 1);
    EXPECT_EQ(w.GateFrame()->FrameList().size(), 1u);
    EXPECT_EQ(w.HistogramBuilds(), builds + 1) << "closing a page recomputes";
    // Undo brings the page back.
    EXPECT_TRUE(w.GateFrame()->Undo());
    WaitIdle();
    EXPECT_EQ(w.Vare().Pregate->GetCount(), 2);
    EXPECT_EQ(w.GateFrame()->FrameList().size(), 2u);
  }
  windows_.clear();  // the current project is saved with the chain
  TVareWindow& again = Opened(dir);
  EXPECT_EQ(again.GateFrame()->FrameList().size(), 2u) << "one page per gate of the restored chain";
  EXPECT_EQ(again.Vare().Pregate->Chain.at(0)->GetCount(), 1);
  EXPECT_LT(again.GateFrame()->FrameList().at(1)->ShownEvents(),
            again.GateFrame()->FrameList()[0]->ShownEvents());
  // The "new" button empties the chain and the pages go with it.
  QTest::mouseClick(again.findChild<QPushButton*>("New"), Qt::LeftButton);
  WaitIdle();
  EXPECT_TRUE(again.GateFrame()->FrameList().empty());
  EXPECT_FALSE(again.GateFrame()->Undo()) << "the edits of the emptied chain are not undone";
}

TEST_F(GatePagesTest, TheBandGateDialogRenamesChangesTheKindAndDeletesAndTheCoreFollows) {
  TVareWindow& w = Opened(Plate("bands"));
  TVare& v = w.Vare();
  QMetaObject::invokeMethod(w.findChild<QWidget*>("AutoGate"), "click");
  WaitIdle();
  ASSERT_GE(v.MainGate->GetCount(), 2);
  TVPChart& c = w.HistogramChart()->Chart();
  // A right click on the top strip of gate i's band.
  auto clickBand = [&](int32_t i) {
    for (size_t k = 0; k < c.Tools.size(); ++k)
      if (auto* b = dynamic_cast<TVPBandTool*>(c.Tools[k]); b && b->Tag == i) {
        const QPoint p((c.XValueToScreen(b->XLeft) + c.XValueToScreen(b->XRight)) / 2, c.PanelTop() + 5);
        Click(w.HistogramChart(), p, Qt::RightButton);
        WaitIdle();
        return true;
      }
    return false;
  };
  auto answer = [](std::function<void(TBandGateDialog&)> f) {
    SetDialogHandler([f](QDialog& d) {
      auto* b = qobject_cast<TBandGateDialog*>(&d);
      ASSERT_NE(b, nullptr);
      f(*b);
    });
  };

  // Rename and change the kind (the populations' kind is none of the three offered: no choice
  // is shown for it).
  ASSERT_EQ(v.MainGate->Gate(1)->Kind, gkCellCycle);
  answer([](TBandGateDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Pick a Name");
    EXPECT_EQ(d.PeakType->currentIndex(), -1);
    d.BandName->setText("Peak7");
    d.PeakType->setCurrentIndex(1);
    d.Button1->click();
  });
  ASSERT_TRUE(clickBand(1));
  const TBandGate* g = v.MainGate->Gates.FindGate("Peak7");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, gkLogGauss);
  EXPECT_EQ(v.PeakNames().at(size_t(v.MainGate->IndexOf(g))), "Peak7");

  // Another gate's name is refused in the dialog; nothing changes.
  const std::string other = v.MainGate->Gate(0)->Caption;
  bool refused = false;
  answer([&](TBandGateDialog& d) {
    EXPECT_EQ(d.PeakType->currentText(), "Log Gaussian");
    d.BandName->setText(QString::fromStdString(other));
    d.Button1->click();
    refused = !d.Problem->isHidden() && d.Problem->text().contains("exists already");
    d.Button2->click();
  });
  const int32_t at = v.MainGate->IndexOf(g);
  ASSERT_TRUE(clickBand(at));
  EXPECT_TRUE(refused);
  EXPECT_EQ(v.MainGate->Gate(at)->Caption, "Peak7");

  // "Delete" in another case is a name; "Delete Gate" deletes.
  answer([](TBandGateDialog& d) {
    d.BandName->setText("Delete");
    d.Button1->click();
  });
  ASSERT_TRUE(clickBand(at));
  EXPECT_NE(v.MainGate->Gates.FindGate("Delete"), nullptr);
  const int32_t count = v.MainGate->GetCount();
  answer([](TBandGateDialog& d) { d.DeleteBtn->click(); });
  ASSERT_TRUE(clickBand(0));
  EXPECT_EQ(v.MainGate->GetCount(), count - 1);
  EXPECT_EQ(v.MainGate->Gates.FindGate(other), nullptr);

  // The chart's one-line prompt: the typed text, or the default when cancelled.
  answer([](TBandGateDialog& d) {
    EXPECT_EQ(d.Label1->text(), "Prompt");
    d.BandName->setText("Typed");
    d.Button1->click();
  });
  EXPECT_EQ(c.AskCaption("Caption", "Prompt", "Default"), "Typed");
  answer([](TBandGateDialog& d) { d.Button2->click(); });
  EXPECT_EQ(c.AskCaption("Caption", "Prompt", "Default"), "Default");
}

TEST_F(GatePagesTest, ChartEditorChangesOfAGatePageSurviveARestart) {
  const auto dir = Plate("editor");
  const TColor32 green = 0xFF00C000;
  {
    TVareWindow& w = Opened(dir);
    TGateBox* box = AddPage(w);
    // A page of another window on the same settings, closed after the edit: its old table must
    // not overwrite the new one.
    TVareWindow& other = Opened(Plate("editor-other"));
    AddPage(other);
    SetDialogHandler([green](QDialog& d) {
      if (auto* colors = qobject_cast<QColorDialog*>(&d)) {
        colors->setCurrentColor(QColor::fromRgba(green));
        colors->accept();
        return;
      }
      auto* e = qobject_cast<TChartEditor*>(&d);
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(e->DensityStyle->isEnabled()) << "the page is a density plot";
      e->Gamma->setValue(30);
      e->MinColor->click();
      e->DotSize->setValue(3);
      e->OkBtn->click();
    });
    QTest::mouseDClick(box->ChartWidget(), Qt::LeftButton, {}, box->ChartWidget()->rect().center());
    const auto& table = ChartOf(box).ColorTable;
    EXPECT_FLOAT_EQ(table.GetGamma(), TChartEditorModel::PositionToGamma(30));
    EXPECT_EQ(table.GetMinColor(), green);
    EXPECT_EQ(ChartOf(box).GetDotSize(), 3);
    // A second page draws with the same table.
    TGateBox* second = AddPage(w);
    EXPECT_FLOAT_EQ(ChartOf(second).ColorTable.GetGamma(), TChartEditorModel::PositionToGamma(30));

    // "Cancel" puts back what the chart had.
    SetDialogHandler([](QDialog& d) {
      auto* e = qobject_cast<TChartEditor*>(&d);
      e->Gamma->setValue(-50);
      e->PreviewBtn->click();
      e->CancelBtn->click();
    });
    w.EditChart(*box->ChartWidget());
    EXPECT_FLOAT_EQ(ChartOf(box).ColorTable.GetGamma(), TChartEditorModel::PositionToGamma(30));
  }
  windows_.clear();
  // Another start: the settings file read anew.
  settings_ = std::make_unique<TIniFile>(home_->path() / "quorix.ini");
  EXPECT_EQ(settings_->ReadString(kGateBoxSettingsSection, "MinColor", ""), std::to_string(int32_t(green)));
  TVareWindow& again = Opened(dir);
  ASSERT_FALSE(again.GateFrame()->FrameList().empty());
  const auto& table = ChartOf(again.GateFrame()->FrameList()[0]).ColorTable;
  EXPECT_FLOAT_EQ(table.GetGamma(), TChartEditorModel::PositionToGamma(30));
  EXPECT_EQ(table.GetMinColor(), green);
}

TEST_F(GatePagesTest, TheHistogramsSeriesColourFromTheChartEditorStays) {
  TVareWindow& w = Opened(Plate("series"));
  const TColor32 blue = 0xFF2040C0;
  SetDialogHandler([blue](QDialog& d) {
    if (auto* colors = qobject_cast<QColorDialog*>(&d)) {
      colors->setCurrentColor(QColor::fromRgba(blue));
      colors->accept();
      return;
    }
    auto* e = qobject_cast<TChartEditor*>(&d);
    ASSERT_FALSE(e->SeriesColor.empty());
    EXPECT_FALSE(e->XScale->isEnabled()) << "nobody follows a change of the chart's scale";
    e->SeriesColor[0]->click();
    e->OkBtn->click();
  });
  w.EditChart(*w.HistogramChart());
  WaitIdle();
  EXPECT_EQ(w.Vare().DefaultSeriesColor, blue);
  EXPECT_EQ(w.HistogramChart()->Chart().Series.at(0)->GetColor(), blue);
}

}  // namespace
}  // namespace quorix
