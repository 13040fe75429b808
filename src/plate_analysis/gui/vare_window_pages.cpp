// The plate window's bars and pages, each with the handlers of its controls. A handler turns the
// user's action into core calls, either at once (cheap display changes) or on the work queue
// (anything that refits, clusters or recomputes the plate), and names the views it touches.

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "chart/gui/qpainter_canvas.h"
#include "chart/gui/vp_chart_widget.h"
#include "gates/multi_band_gate.h"
#include "infra/gui/flow_layout.h"
#include "infra/gui/message_face.h"
#include "infra/ini_file.h"
#include "plate_analysis/gui/error_log_hub.h"
#include "plate_analysis/gui/vare_window.h"
#include "plate_analysis/gui/vare_window_parts.h"
#include "plate_analysis/gui/wells_grid.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"
#include "plate_layout/gui/plate_map_widget.h"
#include "ploidy/hybrid_analysis.h"

namespace quorix {

using namespace vw;

namespace {

// Tooltip for the two print buttons (wells grid and hybrid report) when the window has no print
// hook; those buttons are then disabled for the window's whole life, because the hook is checked
// only once, when the page is built.
constexpr const char* kNoPrintHint = "Print preview comes with the report";
// Part of the data's height added above the highest count of the histogram chart.
constexpr float kHistogramHeadroom = 0.15f;

// A bare page widget. Pages made with a null parent get their parent later, when Scrolled hands
// them to a QScrollArea or the caller places them, so ownership is settled before the window shows
// them.
QWidget* Page(QWidget* parent) {
  auto* w = new QWidget(parent);
  return w;
}

// A scroll area around a page's form, so that small panels still reach every control.
QWidget* Scrolled(QWidget* inner) {
  // The area is made without a parent; whoever places the returned widget owns it, and through
  // setWidget the area owns the inner page.
  auto* area = new QScrollArea;
  area->setWidget(inner);
  // Resizable: the page stretches to the area's width instead of keeping its size hint, and scroll
  // bars appear only when the area is smaller than the page's minimum size.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  return area;
}

// The heat map's colour bar, painted by the core's colour scale.
class TColorBar : public QWidget {
 public:
  // Holds a reference to the core, so the TVare must outlive the bar. canRead decides on each
  // paint whether the core may be read now.
  TColorBar(const TVare& v, std::function<bool()> canRead, QWidget* parent)
      : QWidget(parent), vare_(v), canRead_(std::move(canRead)) {
    // Wide enough for the colour steps and their numbers next to the map.
    setMinimumWidth(70);
    setObjectName("Color Bar");
    setAccessibleName("Color Bar");
    setToolTip("The colours of the heat map: gated events per well");
  }

 protected:
  // Renders the scale into picture_ only when the core can be read; otherwise the last rendered
  // picture is drawn again, so the bar keeps its colours instead of going blank. Before the first
  // readable paint picture_ is null and the bar stays white. A picture kept from a smaller size is
  // drawn at the top left, and the rest stays white.
  void paintEvent(QPaintEvent*) override {
    if (canRead_()) {
      // A new image at the widget's present size on each readable paint, so a resize is picked up
      // on the next one; the premultiplied ARGB format is the one QPainter draws into fastest.
      picture_ = QImage(width(), height(), QImage::Format_ARGB32_Premultiplied);
      picture_.fill(Qt::white);
      QPainter p(&picture_);
      // The logical DPI is passed so that text the core draws has the same size as the rest of the
      // window.
      TQPainterCanvas canvas(&p, width(), height(), logicalDpiX());
      vare_.ColorScale.AsBitmap(canvas, width(), height());
    }
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!picture_.isNull()) p.drawImage(0, 0, picture_);
  }

 private:
  // Reference, not a copy: the bar always paints the core's current colour scale.
  const TVare& vare_;
  // Asked before every paint; false keeps the old picture.
  std::function<bool()> canRead_;
  // The last rendered scale, drawn again while the core cannot be read.
  QImage picture_;
};

// Column 1 of the cluster grid, painted by the core.
class TClusterDelegate : public QStyledItemDelegate {
 public:
  // Like TColorBar, keeps a reference to the core and a read check; the grid that parents this
  // delegate also owns it.
  TClusterDelegate(const TVare& v, std::function<bool()> canRead, QObject* parent)
      : QStyledItemDelegate(parent), vare_(v), canRead_(std::move(canRead)) {}
  // Only the histogram column is drawn by the core, and only while the core can be read; column 0
  // and any paint during a read block fall back to Qt's plain item painting.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() != 1 || !canRead_()) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    // The painter is shared by every cell of the grid, so its state is saved and restored around
    // the core's drawing; a pen, brush or clip left behind would leak into the next cell.
    p->save();
    // The canvas spans from the painter's origin to the cell's far corner, so the cell rectangle
    // lies wholly inside canvas coordinates. A cell whose right() is 299 and bottom() is 89 gives
    // a canvas 300 by 90.
    TQPainterCanvas canvas(p, option.rect.right() + 1, option.rect.bottom() + 1);
    const QRect& r = option.rect;
    // QRect's right() and bottom() are the last pixel inside the cell, so one is added to get
    // exclusive edges: a cell at left 100 with width 200 has right() 299 and is passed as
    // 100..300. The grid row is the index into the core's cluster rows.
    PaintClusterCell(canvas,
                     {double(r.left()), double(r.top()), double(r.right() + 1), double(r.bottom() + 1)},
                     vare_, index.row());
    p->restore();
  }

 private:
  const TVare& vare_;
  std::function<bool()> canRead_;
};

}  // namespace

// --- Top bar ----------------------------------------------------------------------------------

void TVareWindow::BuildTopBar(QWidget* bar) {
  // Two rows that wrap on a narrow window: the plate and project buttons; the reporter, the
  // preview's controls, the folder and the plate ID.
  auto* rows = new QVBoxLayout(bar);
  // The bar's own margins are dropped so the two rows sit flush with the window's edge.
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  // The first row flows and wraps, holding only the plate and project buttons; the second is a
  // plain box whose left part flows.
  auto* row = new TFlowLayout(4, 2);
  auto* row2 = new QHBoxLayout;
  auto* row2Flow = new TFlowLayout(4, 2);
  rows->addLayout(row);
  rows->addLayout(row2);
  // The Open button is connected twice below: pressed captures the Shift key, clicked opens.
  open_ = Button(bar, "&Open", "Open a plate folder: choose the folder and the file of each well", "Open");
  preview_ = Button(bar, "Preview", "Load only a part of each well's events (a quick look at a large plate)");
  preview_->setCheckable(true);
  // The downsizer box and the "max cells" box mirror each other; only the downsizer's handler
  // writes the core option.
  downsizer_ = Check(bar, "Preview Downsizer", "Preview every n-th event of each well");
  // The core gets the item's index, not the fraction: index 0 is "1/2", index 9 is "1/20".
  // Reordering or inserting items changes what a stored index means.
  divider_ = Combo(bar, "Divider", "Which part of the events the preview loads",
                   {"1/2", "1/3", "1/4", "1/5", "1/6", "1/7", "1/8", "1/9", "1/10", "1/20", "1/50", "1/100"});
  maxCellsCheck_ = Check(bar, "Preview Max Cells/Well", "Preview at most this many events of each well");
  // The text is kept as it is typed, and the core parses it.
  maxCells_ = Edit(bar, "Max Cells/Well", "Events per well the preview loads at most", "1000");
  maxCells_->setMaximumWidth(70);
  maxCells_->setMinimumWidth(50);
  history_ = Button(bar, "History", "Reopen a plate folder or a project used lately");
  newButton_ = Button(bar, "New", "Remove every band gate and scatter gate and analyse again");
  reporter_ = Combo(bar, "Reporter", "The DNA stain parameter; right click: make it the default reporter");
  reporter_->setMinimumWidth(180);
  reporter_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The window filters the reporter combo's events; what it does with them is handled in its event
  // filter.
  reporter_->installEventFilter(this);
  saveProject_ = Button(bar, "Save Project", "Save the analysis as a project file");
  loadProject_ = Button(bar, "Load Project", "Load a project file into this plate");
  sd_ = Button(bar, "SD", "Save Project as Default");
  ld_ = Button(bar, "LD", "Load Default Project");
  saveGated_ = Button(bar, "Save Gated", "Write the events inside the scatter gates as a new plate folder");
  fileLabel_ = Described(new QLabel(bar), "File", "The plate folder and its event count");
  fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long folder name is cut on screen (its whole text is the tooltip), never widens the window.
  fileLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  fileLabel_->setMinimumWidth(80);
  plateId_ = Described(new QLabel(bar), "Plate ID", "The plate ID of the customer file");
  // The first row's order is the order the buttons wrap in on a narrow window.
  for (QWidget* w : std::initializer_list<QWidget*>{open_, history_, newButton_, saveProject_, loadProject_,
                                                    sd_, ld_, saveGated_})
    row->addWidget(w);
  auto* reporterLabel = new QLabel("&Reporter", bar);
  reporterLabel->setBuddy(reporter_);
  for (QWidget* w : std::initializer_list<QWidget*>{reporterLabel, reporter_, preview_, downsizer_, divider_,
                                                    maxCellsCheck_, maxCells_})
    row2Flow->addWidget(w);
  // The flowing controls get stretch 0 and the file label stretch 1, so the label takes all the
  // width that is left and the plate ID stays at the right edge.
  row2->addLayout(row2Flow, 0);
  row2->addWidget(fileLabel_, 1);
  row2->addWidget(plateId_);

  // Pressed fires before clicked, so the Shift state is stored in the core before OpenClicked runs
  // on release. Nothing is written while work is busy, so a press during queued work leaves the
  // core untouched.
  connect(open_, &QPushButton::pressed, this, [this] {
    if (!IsBusy())
      Vare().ShiftIsPressed = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
  });
  connect(open_, &QPushButton::clicked, this, [this] { OpenClicked(); });
  // The checkable button passes its new checked state.
  connect(preview_, &QPushButton::clicked, this, [this](bool on) { PreviewClicked(on); });
  // The two preview check boxes go together.
  connect(downsizer_, &QCheckBox::toggled, this, [this](bool on) {
    // Setting the other box fires its toggled, which sets this one back to the same value; Qt
    // emits toggled only on a real change, so the pair settles after one round. Because a tick on
    // either box ends here, the option is written once per change.
    maxCellsCheck_->setChecked(on);
    // filling_ is set while the window copies core state into its controls; the guard keeps that
    // copy from being written straight back. A view mask of 0 names no view as touched.
    if (!filling_) Now(0, [on](TVare& v) { v.Options.PreviewDownsizer = on; });
  });
  connect(maxCellsCheck_, &QCheckBox::toggled, this, [this](bool on) { downsizer_->setChecked(on); });
  // Stored as the combo index (see the divider's item list).
  connect(divider_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_) Now(0, [i](TVare& v) { v.Options.PreviewDivider = i; });
  });
  // The raw text goes to the core unparsed.
  OnEdited(maxCells_, this, [this](const std::string& t) {
    if (!filling_) Now(0, [t](TVare& v) { v.Options.PreviewMaxCells = t; });
  });
  connect(history_, &QPushButton::clicked, this, [this] { HistoryClicked(); });
  // Clearing every gate refits the whole plate, so it goes on the work queue and refreshes the
  // analysis views.
  connect(newButton_, &QPushButton::clicked, this,
          [this] { Work("Updating...", vwAnalysis, [](TVare& v) { v.NewBtnClick(); }); });
  connect(reporter_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // An index of -1 comes when the combo is cleared or refilled, and is not a choice of the user.
    if (filling_ || i < 0) return;
    Work("Updating...", vwAnalysis, [i](TVare& v) { v.MplexParChange(i); });
  });
  // Right click on the reporter: after a yes, the core takes the current entry as the default
  // reporter, and the options view is refreshed. A combo with no current entry does nothing.
  connect(reporter_, &QWidget::customContextMenuRequested, this, [this] {
    const int i = reporter_->currentIndex();
    if (i < 0 || !AskYesNo("Set as default Reporter", false, this)) return;
    Now(vwOptions, [i](TVare& v) { v.SetDefaultReporterFromEntry(i); });
  });
  connect(saveProject_, &QPushButton::clicked, this, [this] { AskSaveProject(); });
  connect(loadProject_, &QPushButton::clicked, this, [this] { AskLoadProject(); });
  // Saving the default project changes only what the top bar shows, while loading one can change
  // every page, hence vwAll.
  connect(sd_, &QPushButton::clicked, this,
          [this] { Work("Saving the Project...", vwTopBar, [](TVare& v) { v.SaveDefaultProject(); }); });
  connect(ld_, &QPushButton::clicked, this,
          [this] { Work("Loading the Project...", vwAll, [](TVare& v) { v.LoadDefaultProject(); }); });
  connect(saveGated_, &QPushButton::clicked, this, [this] { SaveGatedClicked(); });
}

// --- Wells grid -------------------------------------------------------------------------------

QWidget* TVareWindow::BuildWellsPanel() {
  // Unlike the option pages, the wells panel has the window as parent and is returned without a
  // scroll area: the grid scrolls itself.
  auto* panel = Page(this);
  panel->setObjectName("WellsPanel");
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new TFlowLayout(4, 2);
  auto* exportCsv = Button(panel, "Export to CSV File", "Save the wells grid as a CSV table");
  auto* copy =
      Button(panel, "Copy", "Copy the wells grid as a table (paste it into a spreadsheet)", "WellsCopy");
  showLegend_ = Check(panel, "ShowLegend", "Show each well's legend text in the grid");
  // Starts checked; the core's option is written only when the user toggles it.
  showLegend_->setChecked(true);
  printWells_ = Button(panel, "Print", "Print the wells grid", "PrintWells");
  bar->addWidget(exportCsv);
  bar->addWidget(copy);
  bar->addWidget(showLegend_);
  bar->addWidget(printWells_);
  wells_ = Described(new TWellsGrid(panel), "Wells",
                     "One row per well: right click sets the well's type, a click "
                     "on a peak flag bans or allows the peak in this well");
  layout->addLayout(bar);
  layout->addWidget(wells_, 1);

  // Export needs a plate. An empty path from the dialog means it was cancelled; the suggested name
  // is the export base name with "_wells.csv".
  connect(exportCsv, &QPushButton::clicked, this, [this] {
    if (!HasPlate()) return;
    const auto file = AskExportFile("Export to CSV File", Vare().GetLastPath(TLastPath::ExportDir),
                                    ExportBaseName() + "_wells.csv", "CSV files (*.csv *.txt)", ".csv");
    if (!file.empty()) ExportWellsTo(file);
  });
  connect(copy, &QPushButton::clicked, this, [this] { CopyWellsGrid(); });
  connect(showLegend_, &QCheckBox::toggled, this, [this](bool on) {
    // The option and the grid's columns change in one core call, so the wells view is rebuilt with
    // the legend column already added or removed.
    if (!filling_)
      Now(vwWells, [on](TVare& v) {
        v.Options.ShowLegend = on;
        v.UpdateWellColumns();
      });
  });
  // PrintHook is read once here; the click handler below checks it again together with the plate,
  // so a click can never call an empty hook.
  const bool canPrint = bool(PrintHook());
  printWells_->setEnabled(canPrint);
  if (!canPrint) printWells_->setToolTip(kNoPrintHint);
  connect(printWells_, &QPushButton::clicked, this, [this] {
    if (PrintHook() && HasPlate()) PrintHook()(*this, psWellsGrid);
  });
  wells_->OnRowsSelected = [this](const std::vector<int32_t>& rows) {
    // The core's selection is set from the grid rows; SelectWell runs only when
    // SelectWellsGridRows returns true. The map and chart are named as touched either way.
    Now(vwMap | vwChart, [rows](TVare& v) {
      if (SelectWellsGridRows(v, rows)) v.SelectWell();
    });
    if (!rows.empty()) {
      // The matching cell of the ploidy grid, without its event.
      const int n = Vare().Plate->GetPlateType() == pt96 ? 12 : 24;
      // Grid rows start at 1, so row 1 is well 0. On a 96-well plate grid row 14 gives r = 13:
      // ploidy row 13 / 12 = 1, column 13 % 12 + 1 = 2. Column 0 of the ploidy grid is never
      // chosen. Only the first selected row is mirrored.
      const int r = rows.front() - 1;
      if (r >= 0) {
        // The blocker keeps the ploidy grid from emitting signals for this change, so its own
        // selection handlers do not run and select wells back.
        const QSignalBlocker block(ploidyGrid_);
        ploidyGrid_->setCurrentCell(r / n, r % n + 1);
      }
    }
  };
  // Right clicks and left releases are handed on with the row, the cell rectangle and the
  // position; the well-type menu and the peak flags are decided in those methods.
  wells_->OnRightClick = [this](int32_t row, const QPoint& global) { WellsGridRightClick(row, global); };
  wells_->OnLeftUp = [this](int32_t row, int32_t col, const QRect& cell, const QPoint& pos) {
    WellsGridLeftUp(row, col, cell, pos);
  };
  return panel;
}

// --- Histogram chart --------------------------------------------------------------------------

QWidget* TVareWindow::BuildChartPanel() {
  auto* panel = Page(this);
  panel->setObjectName("HistogramPanel");
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new TFlowLayout(4, 2);
  // "+" fits a plain band gate and "+S" a mixture (the bool passed to AddBandGate); "+A" places
  // gates on the whole plate. All three refit, so they go on the work queue.
  auto* plus =
      Button(panel, "+", "Add a band gate around the strongest peak right of the last gate", "AddGate");
  auto* plusS = Button(panel, "+S", "Add a band gate fitted as a mixture of peaks", "AddMixture");
  auto* plusA = Button(panel, "+A", "Place band gates on every peak of the plate", "AutoGate");
  showGates_ = Check(panel, "Show Gates", "Show the band gates on the chart");
  showPeaks_ = Check(panel, "Show Peaks", "Show the fitted peaks on the chart");
  separateWells_ = Check(panel, "Separate Wells", "One histogram per selected well instead of their sum");
  autoScale_ = Check(panel, "Auto Scale", "Scale the chart to its data");
  selectedWells_ = Check(panel, "Selected Wells", "Show only the selected wells");
  // Gates, peaks and auto scale start on; chartOptions_ is set from the boxes only once one of
  // them is toggled.
  showGates_->setChecked(true);
  showPeaks_->setChecked(true);
  autoScale_->setChecked(true);
  for (QWidget* w : std::initializer_list<QWidget*>{plus, plusS, plusA, showGates_, showPeaks_,
                                                    separateWells_, autoScale_, selectedWells_})
    bar->addWidget(w);
  chart_ = new TVPChartWidget(panel);
  DescribeControl(chart_, "Histogram",
                  "The reporter histogram: drag a band gate to move it, click the x axis to show another "
                  "parameter, double click for the chart editor");
  chart_->setMinimumSize(200, 120);
  // The chart's scale bars are turned off for the histogram.
  chart_->Chart().SetShowScaleBars(false);
  auto* shiftRow = new QHBoxLayout;
  shiftLabel_ =
      Described(new QLabel("0", panel), "Shift", "The histogram shift of the selected well, in bins");
  shiftLabel_->setMinimumWidth(30);
  shiftBar_ = Described(new QSlider(Qt::Horizontal, panel), "Histogram Shift",
                        "Shift the selected well's histogram (one well must be selected)");
  // Starts disabled; nothing in this method enables it.
  shiftBar_->setEnabled(false);
  shiftRow->addWidget(new QLabel("Shift", panel));
  shiftRow->addWidget(shiftBar_, 1);
  shiftRow->addWidget(shiftLabel_);
  // The note and the chart take the same stretch in one column; the layout shares the height
  // between whichever of them are visible.
  chartEmpty_ = new QLabel("No plate: the histogram of the selected wells shows here.", panel);
  chartEmpty_->setObjectName("ChartEmpty");
  chartEmpty_->setAlignment(Qt::AlignCenter);
  chartEmpty_->setWordWrap(true);
  layout->addLayout(bar);
  layout->addWidget(chart_, 1);
  layout->addWidget(chartEmpty_, 1);
  layout->addLayout(shiftRow);

  connect(plus, &QPushButton::clicked, this,
          [this] { Work("Fitting...", vwAnalysis, [](TVare& v) { v.AddBandGate(false); }); });
  connect(plusS, &QPushButton::clicked, this,
          [this] { Work("Fitting...", vwAnalysis, [](TVare& v) { v.AddBandGate(true); }); });
  connect(plusA, &QPushButton::clicked, this,
          [this] { Work("Fitting...", vwAnalysis, [](TVare& v) { v.AutoGating(); }); });
  // One handler for three boxes reads all three, so chartOptions_ matches the boxes whichever one
  // changed. These options belong to the window, not the core: no filling_ guard and no core call,
  // only a mark that the chart needs drawing again.
  for (QCheckBox* c : {showGates_, showPeaks_, separateWells_})
    connect(c, &QCheckBox::toggled, this, [this] {
      chartOptions_.ShowGates = showGates_->isChecked();
      chartOptions_.ShowPeaks = showPeaks_->isChecked();
      chartOptions_.SeparateWells = separateWells_->isChecked();
      MarkStale(vwChart);
    });
  // Auto scale acts straight on the chart widget, both axes together, and redraws at once; the
  // core is not involved.
  connect(autoScale_, &QCheckBox::toggled, this, [this](bool on) {
    chart_->Chart().SetXAutoScale(on);
    chart_->Chart().SetYAutoScale(on);
    chart_->Redraw();
  });
  connect(selectedWells_, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    // The option is set first so that FollowSelectedWells and SelectWell see it within the same
    // core call.
    Now(vwMap | vwChart, [on](TVare& v) {
      v.Options.SelectedWells = on;
      FollowSelectedWells(v);
      v.SelectWell();
    });
  });
  // The label follows the bar while it moves; the well is refitted when it comes to rest.
  connect(shiftBar_, &QSlider::valueChanged, this, [this](int value) {
    // The label follows every value. While the handle is held, isSliderDown is true and nothing is
    // refitted. Keys, the wheel or a click on the groove change the value with the handle not
    // held, so each such step refits at once.
    shiftLabel_->setText(QString::number(value));
    if (filling_ || shiftBar_->isSliderDown()) return;
    Work("Fitting...", vwAnalysis, [value](TVare& v) { v.SetWellShift(value); });
  });
  // A drag refits once, with the value where the handle was let go; a release without a value
  // change still refits with the current value.
  connect(shiftBar_, &QSlider::sliderReleased, this, [this] {
    const int value = shiftBar_->value();
    Work("Fitting...", vwAnalysis, [value](TVare& v) { v.SetWellShift(value); });
  });

  TVPChart& c = chart_->Chart();
  // The chart's callback returns before BandToolsChanged runs: the zero-delay timer queues the
  // call on the event loop, so the window's work is not done inside the chart's own mouse
  // handling.
  c.OnBandToolChange = [this](TVPBandTool*) { QTimer::singleShot(0, this, [this] { BandToolsChanged(); }); };
  c.OnXAxesClick = [this](TMouseButton, TShiftState, float, float) {
    // Deferred the same way; the button, shift state and coordinates are not used.
    QTimer::singleShot(0, this, [this] { XAxisClicked(); });
  };
  // Double click runs at once; it opens the chart editor on this chart.
  c.OnDblClick = [this] { ChartDoubleClicked(*chart_); };
  // Room above the highest peak: the band gates' name strip sits at the top of the plot and would
  // otherwise cover the tip of the peak.
  c.OnYAutoscale = [](TVPChart* chart) {
    // With MinY 0 and MaxY 1000 the top becomes 1000 + 0.15 * 1000 = 1150. When MaxY is not above
    // MinY (no data, or a flat span) the range is left as it is.
    if (chart->MaxY > chart->MinY) chart->MaxY += kHistogramHeadroom * (chart->MaxY - chart->MinY);
  };
  // A right click on a band's top strip names it, changes its kind or deletes it.
  c.OnBandToolClick = [this](TVPBandTool* tool) {
    // Only the tag is copied into the deferred call, not the tool pointer, so BandToolClicked
    // works from the tag after the chart's callback has ended.
    const int64_t tag = tool->Tag;
    QTimer::singleShot(0, this, [this, tag] { BandToolClicked(tag); });
  };
  // The chart waits for the answer, so this runs at once and returns the text the user typed.
  c.OnGetCaption = [this](const std::string& caption, const std::string& prompt, const std::string& def) {
    return AskChartCaption(caption, prompt, def);
  };
  return panel;
}

// --- Options and exports ----------------------------------------------------------------------

QWidget* TVareWindow::BuildOptionsPage() {
  // No parent yet: Scrolled's area takes the page over.
  auto* page = Page(nullptr);
  auto* form = new QFormLayout(page);
  noise_ = DoubleSpin(page, "Noise Level",
                      "Peaks below this many standard deviations of the noise are not fitted", 0, 10, 0.5, 2);
  baseLine_ = Check(page, "Use Base Line Compensation", "Fit a polynomial base line under the peaks");
  baseLineOrder_ = Spin(page, "Base Line Polynom Order", "The order of the base-line polynomial", 0, 3);
  flagSize_ =
      Spin(page, "Size of Flags on Histos", "The size of the peak flags on the well histograms", 3, 20);
  // The core gets the item index: Chi Square is 0, BFGS is 3. The same holds for every combo on
  // this page; the item order has to match the core's meaning of the numbers.
  minimizer_ = Combo(page, "Minimization Algorithm", "The method that fits the peaks",
                     {"Chi Square", "Marquardt", "Simplex", "BFGS"});
  peakShape_ = Combo(page, "Peak Shape", "The shape of the fitted peaks", {"Normal", "Log-Normal"});
  defaultReporter_ =
      Edit(page, "Default Reporter", "The reporter chosen when a plate is opened the first time");
  defaultPrefix_ =
      Edit(page, "Default Peak Name Prefix", "The name of new band gates: this text and a number");
  defaultDiploid_ =
      Edit(page, "Default Diploid Peak Number", "The number in the name of the band gate of the 2C peak");
  removeFirstGate_ =
      Check(page, "+A Remove First Gate", "Automatic gating leaves out the first peak (debris)");
  autoGateOnOpen_ = Check(page, "Gate New Plates Automatically",
                          "A plate opened without a project gets the automatic band gates (\"+A\")");
  autoGateMode_ =
      Combo(page, "Automatic Gating", "What \"+A\" places: populations of nuclei or mixture bands",
            {"Populations", "Gaussian Mixture"});
  debrisModel_ = Combo(page, "Debris Model", "The curve fitted under the peaks for debris",
                       {"Single Cut", "Exponential", "Both"});
  aggregates_ = Check(page, "Fit Aggregates", "Fit doublets and larger aggregates of nuclei");
  // The QC thresholds: a well whose call crosses one is flagged (a mark on the plate map).
  qc_ = {
      DoubleSpin(page, "QC Low Nuclei", "Fewer events than this in the G1 peaks: \"low nuclei\"", 0, 1e7, 100,
                 0),
      DoubleSpin(page, "QC High CV (%)", "A G1 CV above this: \"high CV\"", 0, 100, 0.5, 1),
      DoubleSpin(page, "QC Poor Fit (RCS)", "A reduced chi-square above this: \"poor fit\"", 0, 1e6, 0.5, 1),
      DoubleSpin(page, "QC Off-Scale (%)", "More events than this in the top channel: \"off-scale\"", 0, 100,
                 1, 1),
      DoubleSpin(page, "QC No Call (z)",
                 "Two levels closer than this many standard errors of the position: \"no call\"", 0, 10, 0.1,
                 2)};
  statList_ =
      Described(new QListWidget(page), "Select Parameters to Show", "The statistics shown in the wells grid");
  // One row per statistic of the gate, in the order StatList gives; a row's index is the statistic
  // kind sent to StatSelect.
  for (const auto& s : TMultiBandGate::StatList()) {
    auto* it = new QListWidgetItem(Q(s), statList_);
    // Giving each item a check state shows its check box. The items are added before itemChanged
    // is connected, so filling the list runs no handler.
    it->setCheckState(Qt::Unchecked);
  }
  statList_->setMinimumHeight(120);
  for (QWidget* w :
       std::initializer_list<QWidget*>{noise_, baseLine_, baseLineOrder_, flagSize_, minimizer_, peakShape_,
                                       defaultReporter_, defaultPrefix_, defaultDiploid_, removeFirstGate_,
                                       autoGateOnOpen_, autoGateMode_, debrisModel_, aggregates_})
    Row(form, w);
  for (QWidget* w : qc_) Row(form, w);
  form->addRow(new QLabel("Select Parameters to Show", page));
  form->addRow(statList_);

  connect(noise_, &QDoubleSpinBox::valueChanged, this, [this](double level) {
    // A new noise level refits, so it is queued; the views it names are listed one by one rather
    // than through vwAnalysis.
    if (!filling_)
      Work("Fitting...", vwMap | vwWells | vwChart | vwPloidy | vwHybrid,
           [level](TVare& v) { v.SetNoiseLevel(level); });
  });
  connect(baseLine_, &QCheckBox::toggled, this, [this](bool on) {
    // The order box follows the base-line box even while filling_, so a filled page shows the
    // right enabled state.
    baseLineOrder_->setEnabled(on);
    if (!filling_) Work("Fitting...", vwAnalysis, [on](TVare& v) { v.SetUseBaseLine(on); });
  });
  connect(baseLineOrder_, &QSpinBox::valueChanged, this, [this](int order) {
    if (!filling_) Work("Fitting...", vwAnalysis, [order](TVare& v) { v.SetBaseLinePolyOrder(order); });
  });
  connect(flagSize_, &QSpinBox::valueChanged, this, [this](int size) {
    // The flag size only changes drawing: it is applied at once and redraws only the wells grid.
    if (!filling_) Now(vwWells, [size](TVare& v) { v.SetFlagSize(size); });
  });
  connect(minimizer_, &QComboBox::currentIndexChanged, this, [this](int item) {
    if (!filling_) Work("Fitting...", vwAnalysis, [item](TVare& v) { v.SetMinimizer(item); });
  });
  connect(peakShape_, &QComboBox::currentIndexChanged, this, [this](int item) {
    // The core takes a bool: item 1 ("Log-Normal") gives true, item 0 ("Normal") false.
    if (!filling_) Work("Fitting...", vwAnalysis, [item](TVare& v) { v.SetPeakShape(item == 1); });
  });
  OnEdited(defaultReporter_, this, [this](const std::string& t) {
    if (filling_) return;
    Now(0, [t](TVare& v) { v.Options.DefaultReporter = t; });
    // Besides the core option, the default reporter goes into the settings file, but only when
    // there is a settings file and the core allows file writes. Guard runs the write at once, so
    // capturing t by reference is enough.
    if (settings_ && Vare().WriteFiles)
      Guard([&] { settings_->WriteString(kVareSection, "DefaultReporter", t); });
  });
  OnEdited(defaultPrefix_, this, [this](const std::string& t) {
    if (!filling_) Now(0, [t](TVare& v) { v.SetDefaultPrefix(t); });
  });
  OnEdited(defaultDiploid_, this, [this](const std::string& t) {
    if (!filling_) Now(0, [t](TVare& v) { v.SetDefaultDiploidPeakNumber(t); });
  });
  connect(removeFirstGate_, &QCheckBox::toggled, this, [this](bool on) {
    // These gating options take effect the next time gating runs, so they go straight into the
    // core with no view named.
    if (!filling_) Now(0, [on](TVare& v) { v.SetRemoveFirstGate(on); });
  });
  connect(autoGateOnOpen_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) Now(0, [on](TVare& v) { v.SetAutoGateOnOpen(on); });
  });
  connect(autoGateMode_, &QComboBox::currentIndexChanged, this, [this](int item) {
    if (!filling_) Now(0, [item](TVare& v) { v.SetAutoGateMode(item); });
  });
  connect(debrisModel_, &QComboBox::currentIndexChanged, this, [this](int item) {
    // Debris model and aggregates change the fitted curve, so both refit on the work queue.
    if (!filling_) Work("Fitting...", vwAnalysis, [item](TVare& v) { v.SetDebrisModel(item); });
  });
  connect(aggregates_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) Work("Fitting...", vwAnalysis, [on](TVare& v) { v.SetAggregates(on); });
  });
  using TQcSetter = void (TVare::*)(double);
  // Setters in the same order as qc_.
  const std::array<TQcSetter, 5> qcSetters = {&TVare::SetQcLowNuclei, &TVare::SetQcHighCV,
                                              &TVare::SetQcPoorFit, &TVare::SetQcOffScale,
                                              &TVare::SetQcNoCall};
  for (size_t i = 0; i < qc_.size(); ++i)
    connect(qc_[i], &QDoubleSpinBox::valueChanged, this, [this, set = qcSetters[i]](double value) {
      // A QC threshold only changes which wells are flagged: the map marks and the wells grid are
      // redrawn, with no refit.
      if (!filling_) Now(vwMap | vwWells, [set, value](TVare& v) { (v.*set)(value); });
    });
  connect(statList_, &QListWidget::itemChanged, this, [this] {
    if (filling_) return;
    // The whole list of checked rows is rebuilt on each change, not just the item that changed;
    // with nothing checked an empty list is sent.
    std::vector<int32_t> kinds;
    for (int i = 0; i < statList_->count(); ++i)
      if (statList_->item(i)->checkState() == Qt::Checked) kinds.push_back(i);
    Now(vwWells, [kinds](TVare& v) {
      // Selection and column rebuild in one core call, so the grid is drawn with the new columns.
      v.MainGate->StatSelect(kinds);
      v.UpdateWellColumns();
    });
  });
  return Scrolled(page);
}

QWidget* TVareWindow::BuildExportsPage() {
  auto* page = Page(nullptr);
  auto* form = new QFormLayout(page);
  // Raw export needs a plate, and starts in the core's last raw-export folder.
  auto* raw = Button(page, "Export Raw Data", "Saves whole plate as text file. ");
  excelTemplate_ = Edit(page, "Excel Template", "The spreadsheet (.xlsx) that \"OB Export\" fills");
  auto* browse = Button(page, "...", "Choose the spreadsheet template", "ChooseTemplate");
  // Sheet name, first row and column letters are kept as text; the core parses them when the
  // workbook is filled.
  sheetName_ = Edit(page, "Sheet Name", "The sheet of the template that takes the table", "PloidyPortrait");
  sheetRow_ = Edit(page, "Row", "The first row of the table in the sheet", "18");
  sheetCol_ = Edit(page, "Column", "The first column of the table in the sheet (letters)", "BA");
  auto* templateRow = new QHBoxLayout;
  templateRow->addWidget(excelTemplate_, 1);
  templateRow->addWidget(browse);
  form->addRow(raw);
  // The template path and its browse button share one form row.
  form->addRow(new QLabel("Excel Template", page), templateRow);
  Row(form, sheetName_);
  Row(form, sheetRow_);
  Row(form, sheetCol_);

  connect(raw, &QPushButton::clicked, this, [this] {
    if (!HasPlate()) return;
    const auto file = AskExportFile("Export Raw Data", Vare().GetLastPath(TLastPath::ExportAllDir),
                                    ExportBaseName() + "_raw.csv", "CSV files (*.csv *.txt)", ".csv");
    if (!file.empty()) ExportRawDataTo(file);
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    // The dialog opens at the current template text, so a path typed earlier is where browsing
    // starts.
    const QString file =
        QFileDialog::getOpenFileName(this, "Excel Template", excelTemplate_->text(), "Spreadsheets (*.xlsx)");
    // An empty name means the dialog was cancelled; the old template stays.
    if (file.isEmpty()) return;
    // The new path is shown in the field and also handed to the core directly, so the core gets it
    // even though the field changed without typing.
    excelTemplate_->setText(file);
    Now(0, [f = S(file)](TVare& v) { v.SetExcelTemplate(f); });
  });
  OnEdited(excelTemplate_, this, [this](const std::string& t) {
    if (!filling_) Now(0, [t](TVare& v) { v.SetExcelTemplate(t); });
  });
  OnEdited(sheetName_, this, [this](const std::string& t) {
    if (!filling_) Now(0, [t](TVare& v) { v.SetSheetName(t); });
  });
  OnEdited(sheetRow_, this, [this](const std::string& t) {
    if (!filling_) Now(0, [t](TVare& v) { v.SetSheetRow(t); });
  });
  OnEdited(sheetCol_, this, [this](const std::string& t) {
    if (!filling_) Now(0, [t](TVare& v) { v.SetSheetCol(t); });
  });
  return Scrolled(page);
}

// --- Parameters -------------------------------------------------------------------------------

QWidget* TVareWindow::BuildParametersPage() {
  auto* page = Page(nullptr);
  auto* layout = new QVBoxLayout(page);
  parameters_ =
      Described(new QTableWidget(0, 2, page), "Parameter List", "The plate's parameters and their log flags");
  parameters_->setHorizontalHeaderLabels({"Parameter", "Log"});
  parameters_->horizontalHeader()->setStretchLastSection(true);
  parameters_->verticalHeader()->hide();
  logAll_ = Check(page, "LOG", "Set the log flag of every parameter");
  cropOutliers_ = Check(page, "Crop Outliers", "Leave the outlying events out of the display range");
  normalize_ = Check(page, "Normalize", "Keep the spillover table normalised");
  useSpillover_ = Check(page, "Use Spillover Table", "Compensate the events with the spillover table");
  spillover_ =
      Described(new QTableWidget(page), "Spillover Table", "The spill of each detector into the others");
  auto* apply = Button(page, "Apply", "Apply the page to the plate and analyse again", "ApplyParameters");
  auto* checks = new TFlowLayout(4, 2);
  for (QWidget* w : std::initializer_list<QWidget*>{logAll_, cropOutliers_, normalize_, useSpillover_, apply})
    checks->addWidget(w);
  layout->addWidget(parameters_, 2);
  layout->addLayout(checks);
  layout->addWidget(spillover_, 1);
  // The LOG box only ticks or clears the log box of each row; rows whose column 1 has no item are
  // skipped. None of this page's controls writes to the core here: the page reaches the plate only
  // through Apply.
  connect(logAll_, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    for (int r = 0; r < parameters_->rowCount(); ++r)
      if (auto* it = parameters_->item(r, 1)) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  });
  // ApplyParametersClicked reads the whole page at once.
  connect(apply, &QPushButton::clicked, this, [this] { ApplyParametersClicked(); });
  return Scrolled(page);
}

// --- Legend -----------------------------------------------------------------------------------

QWidget* TVareWindow::BuildLegendPage() {
  auto* page = Page(nullptr);
  auto* layout = new QVBoxLayout(page);
  legend_ = Described(new QTableWidget(page), "Legend Table",
                      "The text of each well; an edit goes to the wells with \"Save\"");
  legend_->verticalHeader()->hide();
  auto* buttons = new QGridLayout;
  auto* save = Button(page, "Save", "Save Table with Dataset", "SaveLegend");
  auto* exportTable = Button(page, "Export", "Export the table as a CSV file", "ExportLegend");
  auto* importTable = Button(page, "Import", "Import a table from a CSV file", "ImportLegend");
  auto* fileNames = Button(page, "Use File Names as Legend", "Each well's file name becomes its text");
  lockVert_ = Check(page, "Lock Vert", "An edit is copied into every cell below it");
  lockHor_ = Check(page, "Lock Hor", "An edit is copied into every cell right of it");
  auto* obSave = Button(page, "OB Save", "Save the customer table beside the plate");
  auto* csvExport = Button(page, "CSV Export", "Save the customer table as a CSV file");
  auto* obExport = Button(page, "OB Export", "Fill the spreadsheet template with the customer table");
  auto* obImport = Button(page, "OB Import", "Read a customer table into the legend and the plate ID");
  // A fixed note beside the buttons, spanning all three button rows in column 4.
  auto* note =
      Described(new QLabel("Olvi Export\nFormat \n\nPlate ID, Well, Ploidy Level, Description\n....", page),
                "Format", "The columns of the customer table");
  // Row 0: table actions; row 1: the two lock boxes; row 2: the customer-table actions.
  buttons->addWidget(save, 0, 0);
  buttons->addWidget(exportTable, 0, 1);
  buttons->addWidget(importTable, 0, 2);
  buttons->addWidget(fileNames, 0, 3);
  buttons->addWidget(lockVert_, 1, 0);
  buttons->addWidget(lockHor_, 1, 1);
  buttons->addWidget(obSave, 2, 0);
  buttons->addWidget(csvExport, 2, 1);
  buttons->addWidget(obExport, 2, 2);
  buttons->addWidget(obImport, 2, 3);
  buttons->addWidget(note, 0, 4, 3, 1);
  layout->addWidget(legend_, 1);
  layout->addLayout(buttons);

  // Filling the table fires itemChanged for every cell, so filling_ must be set while the window
  // fills it. Column 0 edits are not sent; every other edit goes to the core with its table column
  // and row, and the core applies the locks.
  connect(legend_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
    if (filling_ || it->column() < 1) return;
    const int col = it->column(), row = it->row();
    const std::string text = S(it->text());
    Now(vwLegend | vwWells | vwHybrid, [col, row, text](TVare& v) { v.EditLegendCell(col, row, text); });
  });
  connect(lockVert_, &QCheckBox::toggled, this, [this](bool on) {
    // The lock boxes change only how the next edit is copied, so only the legend view is named.
    if (!filling_) Now(vwLegend, [on](TVare& v) { v.SetLockVert(on); });
  });
  connect(lockHor_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) Now(vwLegend, [on](TVare& v) { v.SetLockHor(on); });
  });
  // Saves the table into the wells; the wells grid and the hybrid page show legend text, so they
  // are refreshed too.
  connect(save, &QPushButton::clicked, this,
          [this] { Now(vwLegend | vwWells | vwHybrid, [](TVare& v) { v.SaveLegendTable(false); }); });
  // Export starts in the core's legend folder, with "_legend.csv" after the base name; an empty
  // path means cancelled.
  connect(exportTable, &QPushButton::clicked, this, [this] {
    const auto file = AskExportFile("Export", Vare().LegendDialogFolder(), ExportBaseName() + "_legend.csv",
                                    "CSV files (*.csv *.txt)", ".csv");
    if (!file.empty()) ExportLegendTo(file);
  });
  connect(importTable, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, "Import", Q(Vare().LegendDialogFolder().string()),
                                                      "Text Files (*.csv *.txt)");
    if (!file.isEmpty()) ImportLegendFrom(S(file));
  });
  // File names replace the legend text; the hybrid table is computed again in the same call
  // because it shows that text.
  connect(fileNames, &QPushButton::clicked, this, [this] {
    Now(vwLegend | vwWells | vwHybrid, [](TVare& v) {
      v.UseFileNamesAsLegend();
      v.RefreshHybrid();
    });
  });
  // No dialog: the customer table goes into the plate folder, named after the plate's short name
  // with ".csv".
  connect(obSave, &QPushButton::clicked, this, [this] {
    if (!HasPlate()) return;
    const Tdata& d = *Vare().Data();
    ExportCustomerTo(d.GetPath() / (d.GetShortName() + ".csv"));
  });
  connect(csvExport, &QPushButton::clicked, this, [this] {
    if (!HasPlate()) return;
    // The dialog starts in the remembered customer folder or, when none is stored, in the plate
    // folder.
    const std::string dir = Vare().GetLastPath(TLastPath::BrennDir);
    const Tdata& d = *Vare().Data();
    const QString file = Q(AskExportFile("CSV Export", dir.empty() ? d.GetPath() : std::filesystem::path(dir),
                                         d.GetShortName() + ".csv", "CSV files (*.csv *.txt)", ".csv")
                               .string());
    if (file.isEmpty()) return;
    // The folder is remembered only after a file was chosen, and before the export runs.
    Now(0, [f = S(file)](TVare& v) {
      v.SetLastPath(TLastPath::BrennDir, std::filesystem::path(f).parent_path().string());
    });
    ExportCustomerTo(S(file));
  });
  connect(obExport, &QPushButton::clicked, this, [this] { ExportWorkbookClicked(); });
  connect(obImport, &QPushButton::clicked, this, [this] {
    // Import starts in the remembered customer folder; the folder of the chosen file is stored
    // before the table is read.
    const QString file = QFileDialog::getOpenFileName(
        this, "OB Import", Q(Vare().GetLastPath(TLastPath::BrennDir)), "Text Files (*.csv *.txt)");
    if (file.isEmpty()) return;
    Now(0, [f = S(file)](TVare& v) {
      v.SetLastPath(TLastPath::BrennDir, std::filesystem::path(f).parent_path().string());
    });
    ImportCustomerFrom(S(file));
  });
  return Scrolled(page);
}

// --- Ranges for ploidy ------------------------------------------------------------------------

QWidget* TVareWindow::BuildRangesPage() {
  auto* page = Page(nullptr);
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  // Ticking this box greys out the table's inputs below; the minimum percent stays enabled because
  // it applies in both modes.
  usePeaks_ = Check(page, "Use Peaks instead of The Table",
                    "Levels from the fitted peaks; unchecked: from the table of ranges");
  rangePeak_ = Combo(page, "Select Diploid Peak", "The band gate of the 2C peak");
  // The reference is text, parsed by the core.
  rangeReference_ =
      Edit(page, "or enter Reference 2C", "The 2C position (linear units) the table is built from", "10");
  rangePercent_ = Edit(page, "Range (%)", "The width of each range around its level", "20");
  rangeMinimumPercent_ =
      Edit(page, "Minimum (%)", "A range needs this share of the plate's largest count", "10");
  rangeMinimum_ = Edit(page, "Minimum (abs)", "The events a range needs (from \"Minimum (%)\")", "500");
  // Read-only: it shows the count the core derives from "Minimum (%)".
  rangeMinimum_->setReadOnly(true);
  auto* create = Button(page, "Create Peaks from The Table", "Band gates from the ranges of the table");
  form->addRow(usePeaks_);
  for (QWidget* w : std::initializer_list<QWidget*>{rangePeak_, rangeReference_, rangePercent_,
                                                    rangeMinimumPercent_, rangeMinimum_})
    Row(form, w);
  form->addRow(create);
  rangesGrid_ =
      Described(new QTableWidget(3, 12, page), "Ploidy Ranges", "The position range of each ploidy level");
  rangesGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rangesGrid_->verticalHeader()->hide();
  layout->addLayout(form);
  layout->addWidget(rangesGrid_, 1);

  // The disabled state follows the box even during filling, so a loaded project shows the right
  // inputs.
  connect(usePeaks_, &QCheckBox::toggled, this, [this](bool on) {
    rangePeak_->setEnabled(!on);
    rangeReference_->setEnabled(!on);
    rangePercent_->setEnabled(!on);
    // Range inputs only change the ploidy calls: the ploidy and wells views are redrawn at once,
    // with no refit.
    if (!filling_) Now(vwPloidy | vwWells, [on](TVare& v) { v.SetUsePeaks(on); });
  });
  connect(rangePeak_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_) Now(vwPloidy | vwWells, [i](TVare& v) { v.RangePeakChange(i); });
  });
  OnEdited(rangeReference_, this, [this](const std::string& t) {
    if (!filling_) Now(vwPloidy | vwWells, [t](TVare& v) { v.SetRangeReference(t); });
  });
  OnEdited(rangePercent_, this, [this](const std::string& t) {
    if (!filling_) Now(vwPloidy | vwWells, [t](TVare& v) { v.SetRangePercent(t); });
  });
  OnEdited(rangeMinimumPercent_, this, [this](const std::string& t) {
    if (!filling_) Now(vwPloidy | vwWells, [t](TVare& v) { v.SetRangeMinimumPercent(t); });
  });
  // Building gates from the table fits them, so it is queued and refreshes the analysis views.
  connect(create, &QPushButton::clicked, this,
          [this] { Work("Fitting...", vwAnalysis, [](TVare& v) { v.CreatePeaksFromTable(); }); });
  return Scrolled(page);
}

// --- Hybrid -----------------------------------------------------------------------------------

QWidget* TVareWindow::BuildHybridPage() {
  auto* page = Page(nullptr);
  auto* layout = new QVBoxLayout(page);
  auto* left = new QWidget(page);
  auto* form = new QFormLayout(left);
  hybridMode_ = Combo(left, "Mode", "Interspecific hybrids or the aneuploidy test",
                      {"Interspecific Hybrids", "Aneuploidy Test"});
  internalPeak_ = Combo(left, "Internal Standard Peak", "The band gate of the internal standard");
  controlPeak_ = Combo(left, "Control Standard Peak", "The band gate of the sample (G1) peak");
  cValue_ = Edit(left, "C-Value", "DNA of the reference, picograms per unit ratio", "0.9");
  ploidyStd_ = Edit(left, "Ploidy Level",
                    "The ploidy level of the controls; empty: the level called for the control wells");
  // Shown while the field is empty; an empty field is sent to the core as empty text.
  ploidyStd_->setPlaceholderText("from the control wells");
  haploidSet_ = Spin(left, "Haploid Set", "Chromosomes per haploid set", 1, 100000);
  haploidSet_->setSuffix(" Chromosomes");
  useMedian_ = Check(left, "Use Median instead of Mean", "The centre of the ratios is their median");
  pValue_ = DoubleSpin(left, "P-Value", "Ratios beyond this probability are flagged", 0.01, 1, 0.01, 2);
  auto* apply = Button(left, "Apply", "Compute the table again", "ApplyHybrid");
  auto* exportTable = Button(left, "Export", "Save the ploidy table as a CSV file", "ExportPloidyTable");
  hybridStatus_ = Described(new QLabel("No Errors", left), "Status", "What the analysis found");
  meanLabel_ = Described(new QLabel(left), "Mean", "The centre of the ratios");
  cvLabel_ = Described(new QLabel(left), "Coefficient of variation", "The spread of the ratios");
  zLabel_ = Described(new QLabel("Z-Value", left), "Z-Value", "The threshold of the flagged ratios");
  for (QWidget* w : std::initializer_list<QWidget*>{hybridMode_, internalPeak_, controlPeak_, cValue_,
                                                    ploidyStd_, haploidSet_})
    Row(form, w);
  form->addRow(useMedian_);
  Row(form, pValue_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(apply);
  buttons->addWidget(exportTable);
  form->addRow(buttons);
  for (QLabel* l : {hybridStatus_, meanLabel_, cvLabel_, zLabel_}) {
    l->setWordWrap(true);
    form->addRow(l);
  }
  hybridChart_ = new TVPChartWidget(page);
  DescribeControl(hybridChart_, "Hybrid Chart", "The value of every sample; double click: chart editor");
  hybridChart_->setMinimumSize(160, 180);
  hybridChart_->Chart().OnDblClick = [this] { ChartDoubleClicked(*hybridChart_); };
  layout->addWidget(left);
  layout->addWidget(hybridChart_, 1);

  // Shared by seven of the hybrid controls: skips during filling, otherwise applies the given
  // change to the core's hybrid inputs and computes the hybrid table again in the same call. Each
  // connect below copies this lambda, and each copy holds only this.
  auto inputs = [this](auto change) {
    if (filling_) return;
    Now(vwHybrid, [change](TVare& v) {
      change(v.Options.Hybrid);
      v.RefreshHybrid();
    });
  };
  connect(hybridMode_, &QComboBox::currentIndexChanged, this,
          [inputs](int i) { inputs([i](THybridInputs& h) { h.Mode = THybridMode(i); }); });
  connect(internalPeak_, &QComboBox::currentIndexChanged, this,
          [inputs](int i) { inputs([i](THybridInputs& h) { h.InternalStandardPeak = i; }); });
  connect(controlPeak_, &QComboBox::currentIndexChanged, this,
          [inputs](int i) { inputs([i](THybridInputs& h) { h.ExternalStandardPeak = i; }); });
  OnEdited(cValue_, this,
           [inputs](const std::string& t) { inputs([t](THybridInputs& h) { h.CValue = t; }); });
  OnEdited(ploidyStd_, this,
           [inputs](const std::string& t) { inputs([t](THybridInputs& h) { h.PloidyStd = t; }); });
  connect(useMedian_, &QCheckBox::toggled, this,
          [inputs](bool on) { inputs([on](THybridInputs& h) { h.UseMedian = on; }); });
  connect(pValue_, &QDoubleSpinBox::valueChanged, this,
          [inputs](double p) { inputs([p](THybridInputs& h) { h.PValue = p; }); });
  // The haploid set goes through its own core setter and also touches the wells grid, so it does
  // not use the shared inputs lambda.
  connect(haploidSet_, &QSpinBox::valueChanged, this, [this](int n) {
    if (!filling_) Now(vwHybrid | vwWells, [n](TVare& v) { v.SetHaploidSet(n); });
  });
  // Apply computes the table again without changing any input.
  connect(apply, &QPushButton::clicked, this, [this] { Now(vwHybrid, [](TVare& v) { v.RefreshHybrid(); }); });
  connect(exportTable, &QPushButton::clicked, this, [this] {
    if (!HasPlate()) return;
    const auto file = AskExportFile("Export", Vare().GetLastPath(TLastPath::ExportDir),
                                    ExportBaseName() + "_ploidy.csv", "Comma Separated Values (*.csv)", ".csv");
    if (file.empty()) return;
    // The export folder is stored before writing, taken from the chosen file's parent.
    Now(0, [file](TVare& v) { v.SetLastPath(TLastPath::ExportDir, file.parent_path().string()); });
    ExportPloidyTableTo(file);
  });
  return Scrolled(page);
}

QWidget* TVareWindow::BuildPloidyTablePage() {
  auto* page = Page(nullptr);
  auto* layout = new QVBoxLayout(page);
  auto* bar = new QHBoxLayout;
  auto* copy = Button(page, "Copy", "Copy the ploidy table (paste it into a spreadsheet)", "HybridCopy");
  printReport_ = Button(page, "Print Report", "Print the hybrid report");
  bar->addWidget(copy);
  bar->addWidget(printReport_);
  bar->addStretch(1);
  // The column count and titles both come from kHybridColumns, so the header always matches the
  // number of columns.
  hybridTable_ = Described(new QTableWidget(0, int(kHybridColumns.size()), page), "Ploidy Table",
                           "The ratio, C-value, ploidy and chromosomes of every sample");
  QStringList titles;
  for (const char* t : kHybridColumns) titles << t;
  hybridTable_->setHorizontalHeaderLabels(titles);
  hybridTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  hybridTable_->verticalHeader()->hide();
  layout->addLayout(bar);
  layout->addWidget(hybridTable_, 1);
  connect(copy, &QPushButton::clicked, this, [this] { CopyHybridTable(); });
  // Same print rule as the wells panel: checked once here, checked again on click.
  const bool canPrint = bool(PrintHook());
  printReport_->setEnabled(canPrint);
  if (!canPrint) printReport_->setToolTip(kNoPrintHint);
  connect(printReport_, &QPushButton::clicked, this, [this] {
    if (PrintHook() && HasPlate()) PrintHook()(*this, psHybridReport);
  });
  // Returned without a scroll area: the table scrolls itself.
  return page;
}

// --- Clusters, markers, error log -------------------------------------------------------------

QWidget* TVareWindow::BuildClustersPage() {
  auto* page = Page(nullptr);
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  // 0 lets the clustering choose the number itself; up to 384, one cluster per well.
  clusterAmount_ =
      Spin(page, "Cluster Amount", "The number of clusters; 0: found at the elbow of the tree", 0, 384);
  metric_ =
      Combo(page, "Metric", "How the distance of two histograms is measured",
            {"Euclidean", "Euclidean Relative", "Earth Mover", "Kolmogorov-Smirnov", "KullBack-Leibler"});
  linkage_ = Combo(page, "Intercluster Distance", "How the distance of two clusters is measured",
                   {"Centroid", "Min", "Max", "Mean", "Ward"});
  // Stored as the index: index 0 is 256 bins, index 7 is 2.
  pcaBins_ = Combo(page, "PCA Bins", "The histogram bins the principal components are computed over",
                   {"256", "128", "64", "32", "16", "8", "4", "2"});
  pcaLive_ = Check(page, "PCA live", "Compute the principal components after every change");
  auto* pca = Button(page, "PCA", "Compute the principal components of the well histograms");
  for (QWidget* w : std::initializer_list<QWidget*>{clusterAmount_, metric_, linkage_, pcaBins_})
    Row(form, w);
  auto* pcaRow = new QHBoxLayout;
  pcaRow->addWidget(pca);
  pcaRow->addWidget(pcaLive_);
  form->addRow(pcaRow);
  clusterGrid_ = Described(new QTableWidget(0, 2, page), "Clusters", "A click selects the cluster's wells");
  clusterGrid_->setHorizontalHeaderLabels({"Cluster", "Cluster Histogram"});
  clusterGrid_->horizontalHeader()->setStretchLastSection(true);
  clusterGrid_->verticalHeader()->hide();
  // Tall rows so the delegate has room to draw each cluster's histogram.
  clusterGrid_->verticalHeader()->setDefaultSectionSize(70);
  clusterGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  clusterGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The delegate is parented to the grid, which deletes it; the read check is the window's own, so
  // cells fall back to plain painting whenever the core cannot be read.
  clusterGrid_->setItemDelegate(new TClusterDelegate(
      Vare(), [this] { return CanRead(); }, clusterGrid_));
  layout->addLayout(form);
  layout->addWidget(clusterGrid_, 1);

  // Each clustering change and the map's recolouring run in one queued job, so the map never shows
  // colours from the old clusters with the new grid.
  connect(clusterAmount_, &QSpinBox::valueChanged, this, [this](int n) {
    if (!filling_)
      Work("Clustering...", vwClusters | vwMap | vwPca, [n](TVare& v) {
        v.SetClusterAmount(n);
        v.UpdatePlateMap();
      });
  });
  connect(metric_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_)
      Work("Clustering...", vwClusters | vwMap | vwPca, [i](TVare& v) {
        v.SetClusterMetric(i);
        v.UpdatePlateMap();
      });
  });
  connect(linkage_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_)
      Work("Clustering...", vwClusters | vwMap | vwPca, [i](TVare& v) {
        v.SetClusterDistance(i);
        v.UpdatePlateMap();
      });
  });
  connect(pcaBins_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // PCA options are only stored: the next PCA run uses them.
    if (!filling_) Now(0, [i](TVare& v) { v.Options.PcaBins = i; });
  });
  connect(pcaLive_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) Now(0, [on](TVare& v) { v.Options.PcaLive = on; });
  });
  connect(pca, &QPushButton::clicked, this, [this] {
    // The right side switches to the PCA chart before the job is queued, so the result shows where
    // the user is already looking.
    rightPages_->setCurrentWidget(pcaChart_);
    Work("Principal Components...", vwPca, [](TVare& v) { v.DoPca(); });
  });
  connect(clusterGrid_, &QTableWidget::cellClicked, this, [this](int row, int) {
    // A click on a row beyond the core's cluster rows, or on a row without a cluster, does
    // nothing; otherwise the cluster's wells become the selection and the map and chart follow.
    if (row < 0 || size_t(row) >= Vare().ClusterRows().size() ||
        !Vare().ClusterRows()[size_t(row)].HasCluster)
      return;
    Now(vwMap | vwChart, [row](TVare& v) { SelectClusterWells(v, row); });
  });
  return Scrolled(page);
}

QWidget* TVareWindow::BuildMarkersPage() {
  auto* page = Page(nullptr);
  auto* layout = new QVBoxLayout(page);
  // Starts with one row and one column; markers are added and deleted only with the buttons.
  markers_ = Described(new QTableWidget(1, 1, page), "Marker List", "The markers on the reporter axis");
  markers_->setHorizontalHeaderLabels({"Marker"});
  markers_->horizontalHeader()->setStretchLastSection(true);
  markers_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* bar = new QHBoxLayout;
  auto* add = Button(page, "+", "Add a marker", "AddMarker");
  auto* remove = Button(page, "-", "Delete the selected marker", "DeleteMarker");
  markersCheck_ = Check(page, "Markers", "Show the markers on the histogram chart");
  bar->addWidget(add);
  bar->addWidget(remove);
  bar->addWidget(markersCheck_);
  bar->addStretch(1);
  layout->addLayout(bar);
  layout->addWidget(markers_, 1);
  connect(add, &QPushButton::clicked, this, [this] { AddMarkerClicked(); });
  connect(remove, &QPushButton::clicked, this, [this] {
    // With no row selected currentRow is -1, and that value goes to DeleteMarker as it is.
    const int row = markers_->currentRow();
    Now(vwMarkers | vwChart, [row](TVare& v) { v.DeleteMarker(row); });
  });
  connect(markersCheck_, &QCheckBox::toggled, this, [this](bool on) {
    // Shows or hides the markers in the core, and redraws the list and the histogram.
    if (!filling_) Now(vwMarkers | vwChart, [on](TVare& v) { v.SetMarkersChk(on); });
  });
  return Scrolled(page);
}

QWidget* TVareWindow::BuildErrorLogPage() {
  auto* page = Page(nullptr);
  auto* layout = new QVBoxLayout(page);
  logMemo_ =
      Described(new QPlainTextEdit(page), "Error Log", "The messages and the log lines of this session");
  logMemo_->setReadOnly(true);
  auto* clear = Button(page, "Clear", "Empty the error log", "ClearLog");
  layout->addWidget(logMemo_, 1);
  layout->addWidget(clear, 0, Qt::AlignLeft);
  // Rebuilds the whole text from the hub's lines on each change and moves the cursor to the end,
  // so the newest line is in view.
  auto show = [this] {
    QStringList lines;
    for (const auto& l : hub_->Memo().Lines()) lines << Q(l);
    logMemo_->setPlainText(lines.join('\n'));
    logMemo_->moveCursor(QTextCursor::End);
  };
  // logMemo_ is the context object, so the connection ends when the memo is destroyed, even if the
  // hub lives on.
  connect(hub_.get(), &TErrorLogHub::Changed, logMemo_, show);
  // Clear acts on the hub, not on the memo; the memo's text changes only through show.
  connect(clear, &QPushButton::clicked, this, [this] { hub_->Clear(); });
  // Called once at build so that lines logged before the page existed are shown.
  show();
  return Scrolled(page);
}

// --- Plate map --------------------------------------------------------------------------------

QWidget* TVareWindow::BuildMapPage() {
  auto* page = Page(nullptr);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(2, 2, 2, 2);
  map_ = new TPlateMapWidget(page);
  DescribeControl(map_, "Plate Map",
                  "Click a well to select it (Shift: a rectangle, Ctrl: one more); right click disables or "
                  "enables a well; the corner shows only the selected wells");
  // The colour bar starts hidden; nothing in this method shows it.
  colorBar_ = new TColorBar(
      Vare(), [this] { return CanRead(); }, page);
  colorBar_->hide();
  // The heat map and hide-clusters boxes each set their option and recolour the map in one core
  // call.
  heatMap_ = Check(page, "Show Heat Map", "Colour the wells by their gated events instead of their cluster");
  hideClusters_ = Check(page, "Hide Clusters ", "Show every well in one colour");
  keepAspect_ = Check(page, "Keep Aspect", "Keep the plate's proportions");
  cellStyle_ = Combo(page, "Cell Style", "How each well is drawn",
                     {"Circle", "Horizontal", "Vertical", "Polar", "Polar Inverted"});
  auto* forTotal =
      Button(page, "Set Wells for Total", "The selected wells become the standard wells of the total");
  auto* copy = Button(page, "Copy", "Copy the plate map as a picture and as a table", "MapCopy");
  totalLabel_ =
      Described(new QLabel("Total = 0/0", page), "Total", "Gated and all events of the enabled wells");
  auto* bar = new TFlowLayout(4, 2);
  for (QWidget* w : std::initializer_list<QWidget*>{heatMap_, hideClusters_, keepAspect_, cellStyle_, forTotal, copy})
    bar->addWidget(w);
  mapLegend_ = Described(new QLabel(page), "Map Colours",
                         "What the colours of the map show: clusters of similar histograms (not ploidy "
                         "levels), gated events (heat map) or one colour");
  mapLegend_->setObjectName("MapLegend");
  mapLegend_->setWordWrap(true);
  mapLegend_->setTextFormat(Qt::RichText);
  auto* mapRow = new QHBoxLayout;
  // The map takes the spare width; the colour bar keeps its minimum width beside it.
  mapRow->addWidget(map_, 1);
  mapRow->addWidget(colorBar_);
  layout->addLayout(bar);
  layout->addWidget(mapLegend_);
  layout->addLayout(mapRow, 1);
  layout->addWidget(totalLabel_);

  connect(heatMap_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_)
      Now(vwMap, [on](TVare& v) {
        v.Options.ShowHeatMap = on;
        v.UpdatePlateMap();
      });
  });
  connect(hideClusters_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_)
      Now(vwMap, [on](TVare& v) {
        v.Options.HideClusters = on;
        v.UpdatePlateMap();
      });
  });
  connect(keepAspect_, &QCheckBox::toggled, this, [this](bool on) {
    // Keep Aspect is set straight on the plate object and redraws only the map.
    if (!filling_) Now(vwMap, [on](TVare& v) { v.Plate->KeepAspect = on; });
  });
  connect(cellStyle_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // The index is clamped to the five styles: -1 (a cleared combo) becomes 0, Circle, and
    // anything above 4 becomes 4, Polar Inverted.
    if (!filling_) Now(vwMap, [i](TVare& v) { v.Plate->SetCellType(TCellType(std::clamp(i, 0, 4))); });
  });
  // The standard wells of the total change the analysis, so the job is queued.
  connect(forTotal, &QPushButton::clicked, this,
          [this] { Work("Updating...", vwAnalysis, [](TVare& v) { v.SetWellsForTotal(); }); });
  connect(copy, &QPushButton::clicked, this, [this] { CopyPlateMap(); });
  // Returned without a scroll area, so the map fills the page at any size.
  return page;
}

}  // namespace quorix
