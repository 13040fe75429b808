/*
 * One page of the gate window. It plots the plate's events on two chosen parameters and draws the
 * polygons of one contour gate from the registrar's pregate chain over them as select tools. The
 * chart's mouse callbacks start, take and delete polygons. TakePolygon checks each shape, asks
 * before replacing gates that lie on other axes, and stores it through SetGatePolygon between the
 * OnBeforeEdit and OnAfterEdit callbacks. The selection (selected_, selectedVertex_) follows the
 * tool tags, which carry contour gate IDs. The chart's colour table is loaded from a settings
 * section and written back, and edits are refused while Editable() is false.
 */
#include "gates/gui/gate_box.h"

#include <QActionGroup>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>
#include <utility>

#include "chart/gui/vp_chart_widget.h"
#include "chart/vp_polygon.h"
#include "gates/contour_gate.h"
#include "gates/gate_edit.h"
#include "gates/gate_registrar.h"
#include "infra/error_list.h"
#include "infra/gui/control_text.h"
#include "infra/gui/message_face.h"
#include "infra/gui/modal_dialog.h"
#include "infra/ini_file.h"
#include "plate_events/plate_data.h"

namespace quorix {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

struct TNamedColor {
  const char* Name;
  TColor32 Color;
};
constexpr TNamedColor kBoxColors[] = {
    {"Tomato", 0xFFFF6347},  {"Red", 0xFFFF0000},    {"Blue", 0xFF0000FF},  {"Green", 0xFF008000},
    {"Magenta", 0xFFFF00FF}, {"Orange", 0xFFFFA500}, {"Black", 0xFF000000},
};
// This is the index of the "Other..." item, right after the named colours. A custom colour is
// inserted at this index, which pushes "Other..." one place down.
constexpr int kCustomColorItem = int(std::size(kBoxColors));  // "Other..."

QIcon Swatch(TColor32 c) {
  QPixmap p(12, 12);
  // The alpha is forced opaque, so the swatch shows the colour even when the stored value carries
  // zero alpha.
  p.fill(QColor::fromRgba(c | 0xFF000000u));
  return QIcon(p);
}

QToolButton* SmallButton(QWidget* parent, const QString& text, const QString& caption, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setFixedSize(24, 24);
  b->setAutoRaise(true);
  // Half transparent over the plot.
  b->setStyleSheet(
      "QToolButton { background-color: rgba(255, 255, 255, 128); border: 1px solid rgba(0, 0, 0, 64); }");
  DescribeControl(b, caption, hint);
  return b;
}

// Settings access of the chart's colour table in one section of an ini file.
chart::TSettingsRead IniRead(TIniFile* ini) {
  // A missing key yields nullopt, so the table keeps its own default for that key. The lambda
  // holds the raw ini pointer, which must outlive the reader.
  return [ini](std::string_view key) -> std::optional<std::string> {
    if (!ini->ValueExists(kGateBoxSettingsSection, key)) return std::nullopt;
    return ini->ReadString(kGateBoxSettingsSection, key, "");
  };
}

}  // namespace

// settings_ may be null; the colour table is then neither loaded nor saved.
TGateBox::TGateBox(TIniFile* settings, QWidget* parent) : QFrame(parent), settings_(settings) {
  setObjectName("GateBox");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  chart_ = new TVPChartWidget(this);
  chart_->setObjectName("GateChart");
  chart_->setFocusPolicy(Qt::ClickFocus);
  DescribeControl(chart_, "Gate Plot",
                  "Shift + click: draw a gate (click the corners, close on the first one); Shift + right "
                  "click: delete the gate under the pointer; click a gate or corner and press Delete to "
                  "remove it; Escape drops a gate being drawn; Ctrl+Z undoes; click an axis to choose its "
                  "parameter");
  layout->addWidget(chart_, 1);
  // Below the plot: the counts and the gate colour (over the plot it would hide the title).
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 2, 1);
  counts_ = new QLabel(this);
  counts_->setObjectName("GateCounts");
  counts_->setContentsMargins(4, 1, 4, 1);
  // Its text never widens the page (the plot would change its scale under the pointer).
  counts_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bottom->addWidget(counts_, 1);
  layout->addLayout(bottom);

  TVPChart& c = chart_->Chart();
  c.SetBackColor(0xFFFFFFFF);
  c.SetTitleColor(0xFFFFFFFF);
  c.SetFontColor(0xFF000000);
  c.SetShowLegend(false);
  c.SetShowGrid(true);
  c.SetXSuperMax(false);
  c.SetYSuperMax(false);
  // The plot's scales belong to the plate; a scale bar would only relabel the axis.
  c.SetShowScaleBars(false);

  menu_ = SmallButton(this, QString::fromUtf8("\u2261"), "Create 2D gate", "Create 2D gate");
  menu_->setObjectName("GateMenu");
  minus_ = SmallButton(this, "-", "Smaller dots", "Smaller dots");
  minus_->setObjectName("MinusBtn");
  plus_ = SmallButton(this, "+", "Larger dots", "Larger dots");
  plus_->setObjectName("PlusBtn");
  colorBox_ = new QComboBox(this);
  colorBox_->setObjectName("ComboColorBox");
  DescribeControl(colorBox_, "Gate Colour", "The colour of the gates and of the events inside them");
  for (const auto& nc : kBoxColors)
    colorBox_->addItem(Swatch(nc.Color), nc.Name, QVariant(uint32_t(nc.Color)));
  colorBox_->addItem("Other...", QVariant());
  colorBox_->setFixedHeight(24);
  bottom->addWidget(colorBox_);
  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu");
  popup_->addAction("Close Page", this, &TGateBox::ClosePage);
  popup_->addAction("Native Coordinates", this, &TGateBox::NativeCoordinates);
  popup_->addAction("Unzoom", this, &TGateBox::Unzoom);
  parMenu_ = new QMenu(this);
  parMenu_->setObjectName("ParMenu");
  // Selects the combo item that matches the starting colour, adding a custom item when none does.
  SetGateColor(gateColor_);

  connect(menu_, &QToolButton::clicked, this, [this] {
    // 64 pixels left of the button, at its bottom.
    popup_->popup(mapToGlobal(QPoint(menu_->x() - 64, menu_->y() + menu_->height())));
  });
  connect(minus_, &QToolButton::clicked, this, [this] { ChangeDotSize(-2); });
  connect(plus_, &QToolButton::clicked, this, [this] { ChangeDotSize(2); });
  connect(colorBox_, &QComboBox::activated, this, [this](int item) {
    // A page that may not be edited puts the combo back on the current colour instead of changing
    // it.
    if (!Editable()) {
      SetGateColor(gateColor_);
      return;
    }
    TColor32 c = gateColor_;
    if (item == kCustomColorItem) {
      const auto chosen = PickColor(QColor::fromRgba(gateColor_), this, "Gate Colour");
      // A cancelled colour pick restores the previous selection, since the combo would otherwise
      // still show "Other...".
      if (!chosen) {
        SetGateColor(gateColor_);
        return;
      }
      c = chosen->rgba();
    } else {
      c = colorBox_->itemData(item).toUInt();
    }
    SetGateColor(c);
    if (OnColorChange) OnColorChange(*this);
  });

  // Both flags are cleared on every release, so each one applies to exactly one release.
  c.OnMouseUp = [this](TMouseButton button, TShiftState shift, float x, float y) {
    const bool finished = std::exchange(justFinished_, false);
    const bool clicked = std::exchange(clickedTool_, false);
    if (!(shift & ssShift)) {
      // A plain left click on empty plot space clears the selection. A click on a tool has set
      // clickedTool_, so that tool stays selected.
      if (!clicked && button == mbLeft && !Drawing() && selected_ >= 0) Select(-1, -1);
      return;
    }
    // Ignored while a polygon is being drawn, and for the release that closed one.
    if (finished || Drawing() || !chart_->Chart().InPanel(x, y)) return;
    if (!Data() || !Gate() || !Editable()) return;
    // Shift with the left button starts a polygon; Shift with another button deletes the chart's
    // active select tool, if there is one.
    if (button == mbLeft)
      StartPolygon(x, y);
    else if (TVPSelectTool* t = chart_->Chart().ActiveSelectTool())
      DeletePolygon(t);
  };
  c.OnSelectToolCreate = [this](TVPSelectTool* t) {
    justFinished_ = true;
    TakePolygon(t, true);
  };
  c.OnSelectToolChange = [this](TVPSelectTool* t) {
    clickedTool_ = true;
    TakePolygon(t, false);
  };
  c.OnSelectToolClick = [this](TVPSelectTool* t, TShiftState, float x, float y) {
    clickedTool_ = true;
    Select(t->Tag, t->VertexUnderMouse(x, y));
  };
  c.OnXAxesClick = [this](TMouseButton, TShiftState, float, float) {
    // Deferred with a zero-delay timer, so the menu opens only after the chart has finished
    // handling the click.
    QTimer::singleShot(0, this, [this] { AxisMenu(true); });
  };
  c.OnYAxesClick = [this](TMouseButton, TShiftState, float, float) {
    QTimer::singleShot(0, this, [this] { AxisMenu(false); });
  };
  c.OnXYCornerClick = [this](TMouseButton, TShiftState, float, float) {
    QTimer::singleShot(0, this, [this] { ExchangeAxes(); });
  };
  c.OnDblClick = [this] {
    if (OnEditChart) OnEditChart(*this);
  };
  c.OnCursorToolChange = [this](TVPHorCursorTool* t) {
    if (t && t->Marker && OnMarkerChange) OnMarkerChange(chart_->Chart().XAxes->GetMarkers());
  };
  chart_->installEventFilter(this);
  // Done last, so the table from the settings replaces the defaults the chart set up above.
  LoadColorTable();
}

// On destruction, the table is written only when it differs from the text kept at load.
TGateBox::~TGateBox() { SaveColorTable(); }

namespace {

// The colour table as the settings would hold it.
std::string TableText(const chart::TGammaScale& table) {
  std::string out;
  table.WriteSettings([&](std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append("\n");
  });
  return out;
}

}  // namespace

void TGateBox::LoadColorTable() {
  if (!settings_) return;
  try {
    chart_->Chart().ColorTable.ReadSettings(IniRead(settings_));
  } catch (const std::exception&) {
    // An unreadable section keeps the defaults.
  }
  // The text as loaded is kept, so SaveColorTable can tell whether this page changed it.
  keptTable_ = TableText(chart_->Chart().ColorTable);
}

void TGateBox::SaveColorTable() {
  if (!settings_) return;
  // A page whose table did not change since it was read leaves the settings alone: another
  // window's page may have stored a newer table meanwhile.
  const std::string now = TableText(chart_->Chart().ColorTable);
  if (now == keptTable_) return;
  try {
    // If writing fails, the error is reported and keptTable_ is left as it was.
    settings_->Update([this] {
      chart_->Chart().ColorTable.WriteSettings([this](std::string_view key, std::string_view value) {
        settings_->WriteString(kGateBoxSettingsSection, key, value);
      });
    });
    keptTable_ = now;
  } catch (const std::exception& e) {
    ReportError(e.what());
  }
}

// The page's contour gate is looked up by GateID on each call rather than held, so a gate that has
// left the chain gives null here.
TMultiContourGate* TGateBox::Gate() const {
  const TGateChain* chain = Registrar ? Registrar->Pregate : nullptr;
  if (!chain) return nullptr;
  const int32_t i = chain->IndexOf(GateID);
  return i >= 0 ? chain->Chain[size_t(i)].get() : nullptr;
}

Tdata* TGateBox::Data() const { return Registrar ? Registrar->GetPlateData() : nullptr; }

// Counts both a tool still being created and any sticky tool as drawing in progress.
bool TGateBox::Drawing() const {
  const TVPChart& c = chart_->Chart();
  if (c.ToolCreation) return true;
  for (size_t i = 0; i < c.Tools.size(); ++i)
    if (c.Tools[i]->Sticky) return true;
  return false;
}

void TGateBox::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  PlaceButtons();
}

void TGateBox::PlaceButtons() {
  // Placed right to left, 26 pixels apart, starting 26 pixels inside the right edge: menu, plus,
  // then minus. They are raised so the plot never covers them.
  int x = width() - 26;
  menu_->move(x, 2);
  x -= 26;
  plus_->move(x, 2);
  x -= 26;
  minus_->move(x, 2);
  for (QWidget* w : std::initializer_list<QWidget*>{minus_, plus_, menu_}) w->raise();
}

void TGateBox::SetGateColor(TColor32 c) {
  // The alpha is always forced to FF, so the colour compares equal to the values stored in the
  // combo items.
  gateColor_ = c | 0xFF000000u;
  int item = -1;
  // If several items match, the last one wins. A colour with no matching item gets an item of its
  // own.
  for (int i = 0; i < kCustomColorItem; ++i)
    if (colorBox_->itemData(i).toUInt() == gateColor_) item = i;
  if (item < 0) {
    // A colour of its own stands before "Other...".
    if (colorBox_->count() > kCustomColorItem + 1) colorBox_->removeItem(kCustomColorItem);
    colorBox_->insertItem(kCustomColorItem, Swatch(gateColor_), QColor::fromRgba(gateColor_).name(),
                          QVariant(uint32_t(gateColor_)));
    item = kCustomColorItem;
  }
  colorBox_->setCurrentIndex(item);
  if (TMultiContourGate* g = Gate()) g->SetColor(gateColor_);
}

void TGateBox::SetMarkers(const std::vector<double>& markers) { chart_->Chart().XAxes->SetMarkers(markers); }

void TGateBox::PlotData(bool AutoZoom) {
  Tdata* d = Data();
  TMultiContourGate* g = Gate();
  if (!d || !g) return;
  // A new gate's first plot uses the gate's own axes. NewBorn is then cleared, so later plots keep
  // the axes the page chose.
  if (g->NewBorn) {
    PopupX = g->xind;
    PopupY = g->yind;
    g->NewBorn = false;
  }
  const int32_t pars = d->GetCaseSize();
  // An index outside the data's parameters falls back to parameter 0.
  if (PopupX < 0 || PopupX >= pars) PopupX = 0;
  if (PopupY < 0 || PopupY >= pars) PopupY = 0;
  TGatePagePlot plot = GatePagePlot(*Registrar, GateID, PopupX, PopupY);
  // shown_ and inside_ feed the counts label below.
  shown_ = plot.Size();
  inside_ = plot.Inside;

  TVPChart& c = chart_->Chart();
  c.BeginUpdate();
  c.SeriesClear();
  const std::string xs = d->ParName(PopupX), ys = d->ParName(PopupY);
  c.SetTitle(xs + "," + ys);
  c.XAxes->Caption = xs;
  c.YAxes->Caption = ys;
  const auto& scales = Registrar->GetScales();
  // A scale is applied only when the data set marks the parameter logarithmic and a scale exists
  // for it; otherwise nullopt leaves the axis linear.
  auto logScale = [&](int32_t p) -> std::optional<TScale> {
    const bool log = d->dataset && size_t(p) < d->dataset->logpar.size() && d->dataset->logpar[size_t(p)];
    if (log && size_t(p) < scales.size()) return scales[size_t(p)];
    return std::nullopt;
  };
  c.SetXScale(logScale(PopupX));
  c.SetYScale(logScale(PopupY));
  const auto& lo = Registrar->ParMin;
  const auto& hi = Registrar->ParMax;
  // AutoZoom fixes both axes to the registrar's parameter ranges; without it, the current zoom
  // stays.
  if (AutoZoom && size_t(PopupX) < lo.size() && size_t(PopupY) < lo.size()) {
    c.SetXAutoScale(false);
    c.SetYAutoScale(false);
    c.MinX = lo[size_t(PopupX)];
    c.MaxX = hi[size_t(PopupX)];
    c.MinY = lo[size_t(PopupY)];
    c.MaxY = hi[size_t(PopupY)];
  }
  auto* s = c.NewSeries<TVPDensitySeries>();
  s->PointSize = c.GetDotSize();
  s->SetPoints(std::move(plot.X), std::move(plot.Y), std::move(plot.Colors));
  ShowPolygons();
  c.EndUpdate();
  c.InvalidateAxes();
  chart_->Redraw();

  // When no events are shown, the share is 0 % rather than a division by zero. For example, 25
  // inside of 200 shown gives "25 of 200 inside (12.5 %)".
  const double percent = shown_ > 0 ? 100.0 * double(inside_) / double(shown_) : 0;
  const QString in = QLocale::c().toString(qlonglong(inside_)), of = QLocale::c().toString(qlonglong(shown_));
  const QString share = QString::number(percent, 'f', 1);
  // Short beside the colour box; the whole sentence as the hint.
  counts_->setText(QString("%1 of %2 inside (%3 %)").arg(in, of, share));
  counts_->setToolTip(
      QString("%1 of the %2 events shown lie inside the page's gates (%3 %)").arg(in, of, share));
}

void TGateBox::ShowPolygons() {
  TVPChart& c = chart_->Chart();
  c.BeginUpdate();
  // The loop runs backwards because DeleteTool shrinks Tools. Sticky tools, meaning a polygon
  // still being drawn, are left in place.
  for (size_t i = c.Tools.size(); i-- > 0;)
    if (auto* t = dynamic_cast<TVPSelectTool*>(c.Tools[i]); t && !t->Sticky) c.DeleteTool(t);
  if (const TMultiContourGate* g = Gate())
    for (const TPagePolygon& p : PagePolygons(*g, PopupX, PopupY)) {
      auto* t = c.NewTool<TVPSelectTool>();
      t->SetColor(p.Color);
      t->Tag = p.ID;
      t->AddVertices(p.X, p.Y);
      // The selection is restored from selected_, so rebuilding the tools keeps the highlighted
      // polygon and corner.
      t->Selected = p.ID == selected_;
      t->SelectedVertex = t->Selected ? selectedVertex_ : -1;
    }
  c.EndUpdate();
  c.PaintTools();
}

void TGateBox::Select(int64_t id, int32_t vertex) {
  selected_ = id;
  // Clearing the selection (id -1) clears the vertex as well.
  selectedVertex_ = id >= 0 ? vertex : -1;
  TVPChart& c = chart_->Chart();
  for (size_t i = 0; i < c.Tools.size(); ++i)
    if (auto* t = dynamic_cast<TVPSelectTool*>(c.Tools[i])) {
      t->Selected = id >= 0 && t->Tag == id;
      t->SelectedVertex = t->Selected ? selectedVertex_ : -1;
    }
  c.PaintTools();
}

void TGateBox::StartPolygon(float x, float y) {
  TVPChart& c = chart_->Chart();
  // Once the polygon is accepted, TakePolygon replaces this tag with the stored contour gate's ID.
  TVPSelectTool* t = TVPSelectTool::CreateNew(&c);
  t->Tag = -1;  // no contour gate yet
  t->SetColor(NextDistinctColor());
  // The first corner stays where the drawing started; the second follows the pointer.
  t->UnderConstruction = true;
  t->AddVertex(x, y);
  t->AddVertex(x, y);
  t->UnderConstruction = false;
  Select(-1, -1);
}

void TGateBox::TakePolygon(TVPSelectTool* tool, bool created) {
  TVPChart& c = chart_->Chart();
  TMultiContourGate* g = Gate();
  // A new tool is deleted. A changed one is reverted by redrawing every polygon from the gate.
  auto withdraw = [&] {
    if (created)
      c.DeleteTool(tool);
    else
      ShowPolygons();
    c.PaintTools();
  };
  if (!g || !Data() || !Registrar) {
    // Without a gate, data or registrar, only a freshly drawn tool is removed; a changed tool is
    // left as drawn.
    if (created) withdraw();
    return;
  }
  if (!Editable()) {
    // The window's work reads the gates now: the page shows them as they are.
    withdraw();
    return;
  }
  TGatePolygon polygon;
  for (const auto& v : tool->vertices) {
    polygon.X.push_back(v->x);
    polygon.Y.push_back(v->y);
  }
  TAxisRange range;
  const auto& lo = Registrar->ParMin;
  const auto& hi = Registrar->ParMax;
  // When the ranges are not known, the default TAxisRange goes to the check.
  if (size_t(PopupX) < lo.size() && size_t(PopupY) < lo.size())
    range = {lo[size_t(PopupX)], hi[size_t(PopupX)], lo[size_t(PopupY)], hi[size_t(PopupY)]};
  const TPolygonCheck check = CheckGatePolygon(polygon, range);
  if (check.Verdict == TPolygonVerdict::Refused) {
    ShowMessage(check.Message);
    withdraw();
    return;
  }
  // The question comes only after the shape passes the check. Declining withdraws the polygon and
  // leaves the gates unchanged.
  if (PolygonDropsOthers(*g, PopupX, PopupY)) {
    const Tdata& d = *Data();
    const std::string q = "The gates of this page lie on " + d.ParName(g->xind) + "," + d.ParName(g->yind) +
                          ". A gate on " + d.ParName(PopupX) + "," + d.ParName(PopupY) +
                          " replaces them. Continue?";
    if (!AskYesNo(q, true, this)) {
      withdraw();
      return;
    }
  }
  // The tool's corners take the mended positions, so the drawn shape matches what is stored. The
  // message then explains the change.
  if (check.Verdict == TPolygonVerdict::Mended) {
    for (size_t i = 0; i < tool->vertices.size(); ++i) {
      tool->vertices[i]->x = check.Polygon.X[i];
      tool->vertices[i]->y = check.Polygon.Y[i];
    }
    ShowMessage(check.Message);
  }
  // OnBeforeEdit and OnAfterEdit bracket every change to the gates, here as in DeletePolygon and
  // ClosePage.
  if (OnBeforeEdit) OnBeforeEdit();
  const TContourgate* cg =
      SetGatePolygon(*g, PopupX, PopupY, check.Polygon, tool->GetColor(), tool->Tag, Registrar->GetScales());
  // The tool now carries the stored gate's ID, so later clicks, changes and deletes can find it.
  tool->Tag = cg->ID;
  if (OnAfterEdit) OnAfterEdit(true);
  // Only a changed polygon becomes selected; a newly created one does not.
  if (!created) Select(cg->ID, -1);
  c.PaintTools();
  if (OnChange) OnChange(*this);
}

void TGateBox::DeletePolygon(TVPSelectTool* tool) {
  TMultiContourGate* g = Gate();
  if (!g || !Editable()) return;
  if (OnBeforeEdit) OnBeforeEdit();
  g->Delete(*tool);
  if (OnAfterEdit) OnAfterEdit(true);
  chart_->Chart().DeleteTool(tool);
  selected_ = -1;
  selectedVertex_ = -1;
  chart_->Chart().PaintTools();
  if (OnChange) OnChange(*this);
}

bool TGateBox::CancelDrawing() {
  TVPChart& c = chart_->Chart();
  bool any = false;
  // The loop runs backwards for the same reason as in ShowPolygons.
  for (size_t i = c.Tools.size(); i-- > 0;)
    if (c.Tools[i]->Sticky) {
      c.DeleteTool(c.Tools[i]);
      any = true;
    }
  // Returns true only when something was dropped, so Escape is consumed only then.
  any |= c.ToolCreation;
  c.ToolCreation = false;
  if (any) c.PaintTools();
  return any;
}

bool TGateBox::DeleteSelection() {
  if (selected_ < 0 || !Editable()) return false;
  TVPChart& c = chart_->Chart();
  TVPSelectTool* tool = nullptr;
  for (size_t i = 0; i < c.Tools.size(); ++i)
    if (auto* t = dynamic_cast<TVPSelectTool*>(c.Tools[i]); t && t->Tag == selected_) tool = t;
  if (!tool) return false;
  // With a corner selected, only that corner is removed; otherwise the whole polygon goes.
  if (selectedVertex_ >= 0 && selectedVertex_ < tool->Count()) {
    // A polygon keeps at least three corners. The key still counts as handled, so the message is
    // all that happens.
    if (tool->Count() <= 3) {
      ShowMessage(std::string(kPolygonTooFewCorners) +
                  "; to remove the gate, click inside it and press Delete");
      return true;
    }
    tool->vertices.erase(tool->vertices.begin() + selectedVertex_);
    selectedVertex_ = -1;
    tool->SelectedVertex = -1;
    // The shortened shape goes through the same check and store as a dragged one.
    TakePolygon(tool, false);
    return true;
  }
  DeletePolygon(tool);
  return true;
}

void TGateBox::ClosePage() {
  // After the menu's own handling: the box may go away with it.
  QTimer::singleShot(0, this, [this] {
    TGateChain* chain = Registrar ? Registrar->Pregate : nullptr;
    TMultiContourGate* g = Gate();
    // Rechecked inside the deferred call, since the gate may be gone or editing may have stopped
    // in the meantime.
    if (!chain || !g || !Editable()) return;
    if (OnBeforeEdit) OnBeforeEdit();
    chain->Delete(g);
    if (OnAfterEdit) OnAfterEdit(true);
    if (OnDelete) OnDelete(*this);
  });
}

void TGateBox::NativeCoordinates() {
  if (const TMultiContourGate* g = Gate()) {
    // Returns to the axes the gate was drawn on and keeps the current zoom (no AutoZoom).
    PopupX = g->xind;
    PopupY = g->yind;
    PlotData(false);
    if (OnAxesChange) OnAxesChange(*this);
  }
}

void TGateBox::Unzoom() {
  TVPChart& c = chart_->Chart();
  // Auto scale in both directions undoes any manual zoom, including the one that PlotData(true)
  // sets.
  c.SetXAutoScale(true);
  c.SetYAutoScale(true);
  chart_->Redraw();
}

void TGateBox::SetAxes(int32_t x, int32_t y) {
  PopupX = x;
  PopupY = y;
  PlotData(true);
  if (OnAxesChange) OnAxesChange(*this);
}

void TGateBox::ExchangeAxes() { SetAxes(PopupY, PopupX); }

void TGateBox::ChangeDotSize(int32_t by) {
  TVPChart& c = chart_->Chart();
  // The dot size never drops below 1: at size 2, "-" gives max(1, 0) = 1.
  c.SetDotSize(std::max(1, c.GetDotSize() + by));
  chart_->Redraw();
}

void TGateBox::AxisMenu(bool xAxis) {
  const Tdata* d = Data();
  if (!d) return;
  // Built anew for each click and shown without waiting for it (no nested event loop).
  for (QActionGroup* old : parMenu_->findChildren<QActionGroup*>()) delete old;
  parMenu_->clear();
  auto* group = new QActionGroup(parMenu_);
  const auto& names = d->ParsAsList();
  const int32_t current = xAxis ? PopupX : PopupY;
  for (size_t i = 0; i < names.size(); ++i) {
    QAction* a = parMenu_->addAction(Q(names[i]));
    a->setCheckable(true);
    // The group is exclusive, so only the current parameter's item is checked.
    a->setChecked(int32_t(i) == current);
    a->setActionGroup(group);
    // i and xAxis are captured by value, so each action sets its own parameter after the loop has
    // ended.
    connect(a, &QAction::triggered, this, [this, i, xAxis] {
      if (xAxis)
        SetAxes(int32_t(i), PopupY);
      else
        SetAxes(PopupX, int32_t(i));
    });
  }
  parMenu_->popup(QCursor::pos());
}

bool TGateBox::eventFilter(QObject* o, QEvent* e) {
  if (o != chart_) return QFrame::eventFilter(o, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // While the window's work reads the gates, nothing starts on the page.
      if (!Editable() && !Drawing()) return true;
      break;
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      // Undo is consumed even without an OnUndo handler, so the chart never sees it.
      if (k->matches(QKeySequence::Undo)) {
        if (OnUndo) OnUndo();
        return true;
      }
      if (k->key() == Qt::Key_Escape && CancelDrawing()) return true;
      // Delete or Backspace is consumed only when DeleteSelection acted, by removing something or
      // by showing why it would not.
      if ((k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace) && DeleteSelection()) return true;
      break;
    }
    default:
      break;
  }
  return QFrame::eventFilter(o, e);
}

}  // namespace quorix
