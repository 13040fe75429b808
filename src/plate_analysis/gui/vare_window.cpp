// The plate window: its layout, the core's view callbacks, the refresh of stale views, the open
// dialog and the splitters. Pages are built in vare_window_pages.cpp, views refreshed in
// vare_window_refresh.cpp, actions in vare_window_actions.cpp.

#include "plate_analysis/gui/vare_window.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <bit>
#include <cmath>

#include "plate_analysis/gui/program_windows.h"
#include "chart/gui/vp_chart_widget.h"
#include "gates/gui/gate_box.h"
#include "gates/gui/gate_chain_frame.h"
#include "help/gui/context_help_hooks.h"
#include "infra/error_list.h"
#include "infra/gui/history_window.h"
#include "infra/gui/message_face.h"
#include "infra/gui/ui_thread.h"
#include "infra/gui/work_queue.h"
#include "infra/history.h"
#include "infra/ini_file.h"
#include "plate_analysis/gui/error_log_hub.h"
#include "plate_analysis/gui/vare_window_parts.h"
#include "plate_analysis/gui/wells_grid.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"
#include "plate_events/plate_load_ui.h"
#include "plate_layout/gui/multi_open_dialog_window.h"
#include "plate_layout/gui/plate_map_widget.h"

namespace quorix {

using namespace vw;

// The plate loader's questions during a non-silent open. The open dialog itself ran on the UI
// thread before the work started: its model is handed to the loader as the dialog's answer.
class TVareWindow::TLoadUi : public TPlateLoadUi {
 public:
  // The open dialog's model, set by StartWithDialogModel on the UI thread before the load starts
  // and taken by ShowModal.
  std::optional<TMultiOpenDialog> Confirmed;

  // Hands the loader the confirmed model in place of showing a dialog. Without one it returns
  // false, and reset makes each confirmation answer a single request only.
  bool ShowModal(TMultiOpenDialog& dialog) override {
    if (!Confirmed) return false;
    dialog = *Confirmed;
    Confirmed.reset();
    return true;
  }
  // Asks whether to go on when the files' parameter names differ. An unattended run aborts without
  // asking. Otherwise the box is shown on the UI thread while the worker waits, and any answer but
  // Ignore, closing the box included, means abort.
  TAbortIgnore AskDifferentParNames(const std::string& question) override {
    if (Unattended()) return aiAbort;
    TAbortIgnore answer = aiAbort;
    // `answer` is captured by reference and read after this call returns, so aiAbort stands unless
    // Ignore was pressed.
    RunOnUiThreadAndWait([&] {
      const auto b =
          QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                               Q(question), QMessageBox::Abort | QMessageBox::Ignore);
      answer = b == QMessageBox::Ignore ? aiIgnore : aiAbort;
    });
    return answer;
  }
  // Builds one block per file: its name and a colon, then each identifier indented by four spaces
  // on its own line. An unattended run sends the text to the warnings instead of opening a window.
  void ShowParameterLists(const std::vector<TFileParameters>& files) override {
    std::string text;
    for (const auto& f : files) {
      text += f.FileName + ":\n";
      for (const auto& id : f.Identifiers) text += "    " + id + "\n";
    }
    if (Unattended()) {
      ReportWarning("Parameters of the plate's files:\n" + text);
      return;
    }
    // The window is posted rather than awaited, so the worker goes on while it appears. `text` is
    // copied into the lambda because the local string ends with this call.
    PostToUiThread([text] {
      auto* view = new QPlainTextEdit(Q(text));
      // The view has no parent, so WA_DeleteOnClose is what frees it once the user closes it.
      view->setAttribute(Qt::WA_DeleteOnClose);
      view->setReadOnly(true);
      view->setWindowTitle("Parameters of the files");
      view->resize(500, 600);
      view->show();
    });
  }
};

// One hook shared by every plate window, empty until something assigns it. As a function-local
// static it exists from its first use.
std::function<void(TVareWindow&, TPrintSubject)>& TVareWindow::PrintHook() {
  static std::function<void(TVareWindow&, TPrintSubject)> hook;
  return hook;
}

// The same kind of shared hook, here for a chart's editor; it stays empty until assigned.
std::function<void(TVareWindow&, TVPChartWidget&)>& TVareWindow::ChartEditorHook() {
  static std::function<void(TVareWindow&, TVPChartWidget&)> hook;
  return hook;
}

TVareWindow::TVareWindow(TIniFile* settings, QWidget* parent)
    : TPlateWindow(settings, parent), settings_(settings), loadUi_(std::make_unique<TLoadUi>()) {
  setObjectName("VareWindow");
  hub_ = TErrorLogHub::Acquire();
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(2, 2, 2, 2);
  root->setSpacing(2);
  auto* bar = new QWidget(this);
  BuildTopBar(bar);
  root->addWidget(bar);
  emptyHint_ = new QLabel(EmptyTabText(), this);
  emptyHint_->setObjectName("EmptyHint");
  emptyHint_->setWordWrap(true);
  emptyHint_->setStyleSheet("QLabel { background: #FFFBD0; padding: 4px; }");
  root->addWidget(emptyHint_);

  // mainSplit_ puts the wells panel left of centerSplit_, which stacks topSplit_ (gate plots
  // beside the chart) over bottomSplit_ (the page tabs beside the right tabs).
  mainSplit_ = new QSplitter(Qt::Horizontal, this);
  mainSplit_->setObjectName("MainSplitter");
  mainSplit_->addWidget(BuildWellsPanel());
  centerSplit_ = new QSplitter(Qt::Vertical, mainSplit_);
  centerSplit_->setObjectName("CenterSplitter");
  topSplit_ = new QSplitter(Qt::Horizontal, centerSplit_);
  topSplit_->setObjectName("TopSplitter");
  // The place of the scatter-gate pages.
  auto* gates = new QFrame(topSplit_);
  gates->setObjectName("GatePlots");
  gates->setAccessibleName("Gate Plots");
  gates->setFrameShape(QFrame::StyledPanel);
  auto* gatesLayout = new QVBoxLayout(gates);
  gatesLayout->setContentsMargins(0, 0, 0, 0);
  gateFrame_ = new TGateChainFrame(gates);
  gatesLayout->addWidget(gateFrame_);
  topSplit_->addWidget(gates);
  topSplit_->addWidget(BuildChartPanel());
  bottomSplit_ = new QSplitter(Qt::Horizontal, centerSplit_);
  bottomSplit_->setObjectName("BottomSplitter");
  pages_ = new QTabWidget(bottomSplit_);
  pages_->setObjectName("PageControl1");
  pages_->addTab(BuildOptionsPage(), "Options");
  pages_->addTab(BuildExportsPage(), "Exports");
  pages_->addTab(BuildParametersPage(), "Parameters");
  pages_->addTab(BuildLegendPage(), "Legend");
  pages_->addTab(BuildRangesPage(), "Ranges For Ploidy");
  pages_->addTab(BuildHybridPage(), "Hybrid");
  pages_->addTab(BuildClustersPage(), "Clusters");
  pages_->addTab(BuildMarkersPage(), "Markers");
  pages_->addTab(BuildErrorLogPage(), "Error Log");
  rightPages_ = new QTabWidget(bottomSplit_);
  rightPages_->setObjectName("RightPages");
  rightPages_->addTab(BuildMapPage(), "Plate Map");
  ploidyGrid_ = Described(new QTableWidget(rightPages_), "Ploidy Levels", "The ploidy level of every well");
  ploidyGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A well of the ploidy grid selects its row of the wells grid (and so the well).
  connect(ploidyGrid_, &QTableWidget::cellClicked, this, [this](int row, int col) {
    // Column 0 of the ploidy grid holds no well, so column c is plate column c-1. For example, row
    // 2, column 5 selects the wells-grid row of plate column 4, row 2. Clicks do nothing without a
    // plate.
    if (col < 1 || !HasPlate()) return;
    const int32_t gridRow = WellsGridRow(Vare(), col - 1, row);
    wells_->selectRow(gridRow);
    wells_->scrollTo(wells_->model()->index(gridRow, 0));
  });
  rightPages_->addTab(ploidyGrid_, "Ploidy Levels");
  rightPages_->addTab(BuildPloidyTablePage(), "Ploidy Table");
  pcaChart_ = new TVPChartWidget(rightPages_);
  DescribeControl(pcaChart_, "PCA",
                  "The wells on their first two principal components; double click: chart editor");
  rightPages_->addTab(pcaChart_, "PCA");
  // A double click on the PCA chart takes the same chart-editor path as the other charts.
  pcaChart_->Chart().OnDblClick = [this] { ChartDoubleClicked(*pcaChart_); };
  bottomSplit_->addWidget(pages_);
  bottomSplit_->addWidget(rightPages_);
  centerSplit_->addWidget(topSplit_);
  centerSplit_->addWidget(bottomSplit_);
  mainSplit_->addWidget(centerSplit_);
  root->addWidget(mainSplit_, 1);

  auto* statusRow = new QHBoxLayout;
  // Labels are named Status1, Status2 and so on by index. The one at index 2 gets stretch 1 and
  // takes the spare width.
  for (size_t i = 0; i < status_.size(); ++i) {
    status_[i] = new QLabel(this);
    status_[i]->setObjectName("Status" + QString::number(i + 1));
    status_[i]->setFrameShape(QFrame::StyledPanel);
    statusRow->addWidget(status_[i], i == 2 ? 1 : 0);
  }
  status_[0]->setMinimumWidth(160);
  status_[1]->setMinimumWidth(160);
  root->addLayout(statusRow);

  // The window filters the splitters' events so eventFilter can reapply each one's percentage when
  // it is resized.
  for (QSplitter* s : {mainSplit_, centerSplit_, topSplit_, bottomSplit_}) s->installEventFilter(this);
  // A dragged handle stores the first pane's share. Sizes 300 and 700 give 30. A splitter with no
  // size gives the default (30, 50, 40 or 50).
  for (QSplitter* s : {mainSplit_, centerSplit_, topSplit_, bottomSplit_})
    connect(s, &QSplitter::splitterMoved, this, [this, s] {
      // The new position as percent of the parent.
      auto percent = [](QSplitter* sp, double fallback) {
        const QList<int> sizes = sp->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        return total > 0 ? 100.0 * sizes.value(0) / total : fallback;
      };
      if (s == mainSplit_) leftPercent_ = percent(s, 30);
      if (s == centerSplit_) centerPercent_ = percent(s, 50);
      if (s == topSplit_) topPercent_ = percent(s, 40);
      if (s == bottomSplit_) bottomPercent_ = percent(s, 50);
    });

  // Callbacks are hooked before the first refresh so the views read a wired core. ReadLayout picks
  // the page, then every view is marked stale and drawn once. Splitter sizes wait for showEvent.
  HookCoreViews();
  ReadLayout();
  MarkStale(vwAll);
  RefreshStale();
  // Its controls' help texts are filed under this window ("VareWindow"), whichever tab it is in.
  AttachContextHelp(this);
}

TVareWindow::~TVareWindow() {
  // Written first, while the splitters and the page tabs still exist.
  WriteLayout();
  // The map widget goes with this window; the plate must not paint into it afterwards.
  if (TWorkQueue* q = TWorkQueue::Instance()) q->CancelOwner(this);
  // The core outlives this part of the window: nothing of it may call back here.
  TVare& v = Vare();
  // SetImage(nullptr) detaches map_, so the core no longer paints into a widget that is about to
  // go away.
  v.Plate->SetImage(nullptr);
  if (v.LegendTable) v.LegendTable->OnChange = nullptr;
  v.OnUpdateHistogramChart = nullptr;
  v.OnUpdateHisto = nullptr;
  v.OnShowMarkers = nullptr;
  v.Plate->OnSelection = nullptr;
  v.Plate->OnPlateMouseDown = nullptr;
  v.Plate->OnPlateMouseMove = nullptr;
  v.Plate->OnPlateMouseRightDown = nullptr;
  v.Plate->OnPlateType = nullptr;
}

// The hint shown while the tab holds no plate; it names the ways to open one.
QString TVareWindow::EmptyTabText() {
  return "No plate is open in this tab. Press Ctrl+O (File > Open Plate) or \"Open\" to choose a plate "
         "folder with one FCS file per well, or \"History\" to open one used lately.";
}

// --- Core callbacks ---------------------------------------------------------------------------

void TVareWindow::HookCoreViews() {
  // Core callbacks below only record stale view bits. The widgets are redrawn later by
  // RefreshStale on the UI thread.
  TVare& v = Vare();
  // The core paints the plate into map_. The map asks CanRead before it reads the core.
  v.Plate->SetImage(map_);
  map_->CanRead = [this] { return CanRead(); };
  // Called on the worker during work too: they only mark views, the refresh follows the work.
  v.OnUpdateHistogramChart = [this] { MarkStale(vwChart); };
  v.OnUpdateHisto = [this](TVare&) {
    // Counts every histogram rebuild the core reports.
    ++histogramBuilds_;
    MarkStale(vwWells | vwMap | vwClusters);
  };
  v.OnShowMarkers = [this](const std::vector<double>&) { MarkStale(vwChart | vwMarkers); };
  v.OnRedrawGatePlots = [this](bool unzoom) {
    // A request to unzoom sticks: a later call with false does not clear it.
    if (unzoom) gatesUnzoom_ = true;
    MarkStale(vwGates);
  };
  v.Plate->OnPlateType = [this](TPlateType) { MarkStale(vwWells | vwLegend | vwPloidy | vwMap); };
  if (v.LegendTable) v.LegendTable->OnChange = [this] { MarkStale(vwLegend | vwWells); };

  // The plate map's events (UI thread, only while the core may be read).
  v.Plate->OnSelection = [this] {
    // SelectWell runs directly here because the map raises this only while the core may be read.
    Vare().SelectWell();
    MarkStale(vwMap | vwChart | vwSelection);
  };
  v.Plate->OnPlateMouseDown = [this](int32_t row, int32_t col) {
    // The grid row is kept and applied through the vwSelection mark. WellsGridRow takes the column
    // first, so the arguments swap order here.
    pendingGridRow_ = WellsGridRow(Vare(), col, row);
    MarkStale(vwSelection);
    return true;
  };
  v.Plate->OnPlateMouseMove = [this](int32_t row, int32_t col) {
    const TVare& vv = Vare();
    // Hover writes the status labels directly, not through stale marks. Status 0 gets the core's
    // hover text; status 3 gets the well's name, or nothing when there is no data or no well
    // there.
    status_[0]->setText(Q(vv.HoverText(row, col)));
    const TVial* vial = vv.Data() ? vv.Data()->Wells.At(row, col) : nullptr;
    status_[3]->setText(vial ? Q(vial->rname) : QString());
    map_->setToolTip(WellToolTip(col, row));
  };
  v.Plate->OnPlateMouseRightDown = [this](int32_t row, int32_t col) {
    // Started once the map's own handling of the press is over.
    QTimer::singleShot(0, this, [this, row, col] {
      // Toggling a well reruns the analysis, so it goes to the work queue through Work rather than
      // Now.
      Work("Updating...", vwAnalysis, [row, col](TVare& vv) { vv.ToggleWellEnabled(row, col); });
    });
  };
  map_->OnMouseLeave = [this] {
    // Leaving the map clears status 0 and the tooltip only; status 3 keeps the last well's name.
    status_[0]->clear();
    map_->setToolTip(QString());
  };

  // The gate pages edit the pre-gate chain while no work runs; each edit recomputes once.
  gateFrame_->SetRegistrar(&v.Registrar);
  gateFrame_->SetSettings(settings_);
  gateFrame_->CanEdit = [this] { return HasPlate(); };
  // Any chain edit queues a full RefreshAll off the UI thread. The analysis and gate views are
  // marked now and redrawn when the work ends.
  gateFrame_->OnChange = [this] {
    Work("Updating...", vwAnalysis | vwGates, [](TVare& vv) { vv.RefreshAll(); });
  };
  gateFrame_->OnColorChange = [this] { MarkStale(vwGates); };
  gateFrame_->OnMarkerChange = [this](const std::vector<double>& markers) {
    // Applied at once when idle, or queued behind running work by Now. `markers` is copied because
    // the work may run later.
    Now(vwMarkers | vwChart | vwGates, [markers](TVare& vv) {
      vv.MarkerList = markers;
      vv.MarkersChanged();
    });
  };
  gateFrame_->OnEditChart = [this](TGateBox& box) { ChartDoubleClicked(*box.ChartWidget()); };
  // The wells grid reads the core directly, behind the same CanRead check as the map.
  wells_->SetCore(&Vare(), [this] { return CanRead(); });
  wells_->ToolTipOf = [this](int32_t gridRow) -> QString {
    // Rows 0 and below get no tooltip. Row r maps to column (r-1) mod n and row (r-1) div n, with
    // n = 12 for pt96 and 24 otherwise. For example, pt96 row 14 gives column 1, row 1.
    if (gridRow <= 0 || !HasPlate()) return {};
    const int n = Vare().Plate->GetPlateType() == pt96 ? 12 : 24;
    return WellToolTip((gridRow - 1) % n, (gridRow - 1) / n);
  };
}

// --- Running core calls -----------------------------------------------------------------------

bool TVareWindow::Guard(const std::function<void()>& f) {
  // Runs f on the calling thread. A std::exception goes to ShowMessage and gives false; other
  // exceptions are not caught.
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
  return false;
}

void TVareWindow::Now(uint32_t views, const std::function<void(TVare&)>& fn) {
  // When the core is free, fn runs at once and `views` are redrawn right away. While work runs, fn
  // is queued as work instead.
  if (IsBusy()) {
    // Queued behind the running work, in the order the user acted.
    Work("Updating...", views, fn);
    return;
  }
  // Views are marked stale even when fn threw, so a partial change still gets redrawn.
  Guard([&] { fn(Vare()); });
  MarkStale(views);
  RefreshStale();
}

void TVareWindow::Work(const std::string& title, uint32_t views, std::function<void(TVare&)> fn) {
  // Views are marked before queueing so the refresh after the work covers them; a zero mask
  // becomes vwNone.
  MarkStale(views == 0 ? uint32_t(vwNone) : views);
  // The progress object goes unused; fn is moved into the work.
  RunCoreWork(title, [fn = std::move(fn)](TVare& v, TProgress&) { fn(v); });
}

void TVareWindow::MarkStale(uint32_t views) {
  // stale_ is atomic so callbacks on the worker may add bits. Only on the UI thread is a refresh
  // scheduled; from the worker, the end of the work refreshes.
  stale_.fetch_or(views);
  if (OnUiThread()) ScheduleRefresh();
}

void TVareWindow::ScheduleRefresh() {
  // Coalesces marks: however many arrive before the event loop runs, one zero-delay timer tied to
  // this window calls RefreshStale once.
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshQueued_ = false;
    RefreshStale();
  });
}

void TVareWindow::UpdateViews() {
  // Work started from outside the window (the browser's history) says nothing of its views.
  if (stale_.load() == 0) stale_.fetch_or(vwAll);
  RefreshStale();
}

void TVareWindow::RefreshStale() {
  if (IsBusy()) return;  // the end of the work refreshes
  // Called before the stale check, so the selection is followed on every refresh, even when no
  // view is stale.
  FollowSelectedWells(Vare());
  // The bits are taken and cleared in one step, so marks that arrive during this refresh wait for
  // the next one. Bits outside vwAll are dropped.
  const uint32_t s = stale_.exchange(0) & vwAll;
  if (s == 0) return;
  // filling_ stays true while the views are filled. The TDone guard resets it even if a refresh
  // throws.
  filling_ = true;
  struct TDone {
    bool& f;
    ~TDone() { f = false; }
  } done{filling_};
  // The table's views refresh in this order; the wells grid, the selection and the gate plots
  // follow separately after them.
  const std::pair<TView, void (TVareWindow::*)()> steps[] = {
      {vwTopBar, &TVareWindow::RefreshTopBar},     {vwOptions, &TVareWindow::RefreshOptions},
      {vwMap, &TVareWindow::RefreshMap},           {vwChart, &TVareWindow::RefreshChart},
      {vwPloidy, &TVareWindow::RefreshPloidy},     {vwHybrid, &TVareWindow::RefreshHybrid},
      {vwClusters, &TVareWindow::RefreshClusters}, {vwPca, &TVareWindow::RefreshPca},
      {vwLegend, &TVareWindow::RefreshLegend},     {vwParameters, &TVareWindow::RefreshParameters},
      {vwMarkers, &TVareWindow::RefreshMarkers},
  };
  for (const auto& [view, refresh] : steps)
    if (s & view) {
      (this->*refresh)();
      // refreshes_ counts per view bit. countr_zero gives the bit index, so a view of value 8
      // counts in slot 3.
      ++refreshes_[size_t(std::countr_zero(uint32_t(view)))];
    }
  if (s & vwWells) {
    wells_->Refresh();
    ++refreshes_[size_t(std::countr_zero(uint32_t(vwWells)))];
  }
  // The selection refresh is not counted.
  if (s & vwSelection) RefreshSelection();
  if (s & vwGates) {
    RefreshGates();
    ++refreshes_[size_t(std::countr_zero(uint32_t(vwGates)))];
  }
}

int TVareWindow::ViewRefreshes(TView view) const {
  // Reads the counter of the lowest set bit of `view`. Indexes past the array give 0; a view of
  // value 0 gives index 32 and falls under the same check.
  const int bit = std::countr_zero(uint32_t(view));
  return bit < int(refreshes_.size()) ? refreshes_[size_t(bit)] : 0;
}

// --- Pages ------------------------------------------------------------------------------------

QStringList TVareWindow::PageCaptions() const {
  // Tab captions of both tab widgets in tab order, then the gate frame's pages.
  QStringList out;
  for (QTabWidget* t : {pages_, rightPages_})
    for (int i = 0; i < t->count(); ++i) out << t->tabText(i);
  // The gate pages by their parameters ("SSC-H,FSC-H").
  out << gateFrame_->PageCaptions();
  return out;
}

bool TVareWindow::ShowPage(const QString& caption) {
  // The first tab with a matching caption wins, searching the left pages before the right. The
  // gate pages are asked only when no tab matches.
  for (QTabWidget* t : {pages_, rightPages_})
    for (int i = 0; i < t->count(); ++i)
      if (t->tabText(i) == caption) {
        t->setCurrentIndex(i);
        return true;
      }
  return gateFrame_->ShowPage(caption);
}

// --- Opening ----------------------------------------------------------------------------------

TMultiOpenDialogWindow* TVareWindow::OpenDialog() {
  // Uses the program-wide dialog when one exists and has this type. Otherwise a dialog owned by
  // this window is made once and reused.
  if (auto* shared = qobject_cast<TMultiOpenDialogWindow*>(ProgramWindows().OpenDialog)) return shared;
  if (!ownDialog_) ownDialog_ = new TMultiOpenDialogWindow(this);
  return ownDialog_;
}

TPlateLoadUi* TVareWindow::LoadUi() { return loadUi_.get(); }

void TVareWindow::OpenPlateFolder(const std::filesystem::path& folder, bool silent) {
  // A silent open skips the dialog. Everything is marked stale before the base starts the work, so
  // the refresh after it redraws every view.
  if (silent) {
    MarkStale(vwAll);
    TPlateWindow::OpenPlateFolder(folder, true);
    return;
  }
  TMultiOpenDialogWindow* dialog = OpenDialog();
  if (dialog->isVisible()) {
    // Another open waits for the user in the program's dialog: this one does not start.
    dialog->raise();
    // The caller still hears that this request ended.
    emit WorkFinished();
    return;
  }
  // Start takes two callbacks: the first receives the confirmed model, the second runs when
  // nothing was opened.
  dialog->Start(
      folder, [this](const TMultiOpenDialog& model) { StartWithDialogModel(model); },
      [this] {
        // Nothing was opened: whoever waits for the open hears that it is over.
        emit WorkFinished();
      });
}

void TVareWindow::StartWithDialogModel(const TMultiOpenDialog& model) {
  // The model must be stored before the load starts, because the loader asks ShowModal for it
  // during the work. The folder loaded is the one the user confirmed.
  loadUi_->Confirmed = model;
  TPlateWindow::OpenPlateFolder(model.fdir, false);
  MarkStale(vwAll);
}

// --- Layout -----------------------------------------------------------------------------------

void TVareWindow::ReadLayout() {
  // Only the page index is read here; splitter sizes wait for showEvent, when the window has its
  // real size. An unreadable or out-of-range index falls back to Parameters (2).
  int page = 2;  // "Parameters"
  if (settings_) {
    try {
      page = settings_->ReadInteger(kVareSection, "PageControl1", 2);
    } catch (const std::exception& e) {
      ReportError(e.what());
    }
  }
  pages_->setCurrentIndex(page >= 0 && page < pages_->count() ? page : 2);
}

void TVareWindow::showEvent(QShowEvent* e) {
  TPlateWindow::showEvent(e);
  // Runs once per window. layoutRead_ also gates WriteLayout and the resize handling in
  // eventFilter.
  if (layoutRead_) return;
  layoutRead_ = true;
  // The stored panel sizes become the percentages of the current window.
  if (settings_) {
    try {
      // Pixel sizes from the settings become percentages of `whole`, clamped to 5..95. For
      // example, 300 of 1000 gives 30. A missing key (-1), a zero size or a zero whole keeps the
      // fallback.
      auto percentOf = [&](const char* key, double whole, double fallback) {
        const double size = settings_->ReadFloat(kVareSection, key, -1);
        return size > 0 && whole > 0 ? std::clamp(100 * size / whole, 5.0, 95.0) : fallback;
      };
      leftPercent_ = percentOf("PagePanel", width(), leftPercent_);
      centerPercent_ = percentOf("TopPanel", mainSplit_->height(), centerPercent_);
      // The two right-side splits are measured against the width right of the wells panel: 1000
      // wide at 30 percent leaves 700.
      topPercent_ = percentOf("ScatterPanel", width() * (1 - leftPercent_ / 100), topPercent_);
      bottomPercent_ = percentOf("CalibrationPanel", width() * (1 - leftPercent_ / 100), bottomPercent_);
      // The splitters as the user left them, as percent of their parent (any window size).
      auto percent = [&](const char* key, double fallback) {
        const double p = settings_->ReadFloat(kVareSection, key, -1);
        return p > 0 ? std::clamp(p, 5.0, 95.0) : fallback;
      };
      // Stored percentages, when present, override the values derived from pixels, so the layout
      // holds at any window size.
      leftPercent_ = percent("PagePanelPercent", leftPercent_);
      centerPercent_ = percent("TopPanelPercent", centerPercent_);
      topPercent_ = percent("ScatterPanelPercent", topPercent_);
      bottomPercent_ = percent("CalibrationPanelPercent", bottomPercent_);
    } catch (const std::exception& e) {
      ReportError(e.what());
    }
  }
  ApplyPercentages();
}

void TVareWindow::WriteLayout() {
  // Nothing is written without settings, when the core writes no files, or before the layout was
  // first read. The last case keeps a window never shown from storing sizes it never laid out.
  if (!settings_ || !Vare().WriteFiles || !layoutRead_) return;
  try {
    settings_->Update([&] {
      settings_->WriteInteger(kVareSection, "PageControl1", pages_->currentIndex());
      settings_->WriteFloat(kVareSection, "PagePanel", mainSplit_->sizes().value(0));
      settings_->WriteFloat(kVareSection, "TopPanel", centerSplit_->sizes().value(0));
      settings_->WriteFloat(kVareSection, "ScatterPanel", topSplit_->sizes().value(0));
      settings_->WriteFloat(kVareSection, "CalibrationPanel", bottomSplit_->sizes().value(0));
      settings_->WriteFloat(kVareSection, "PagePanelPercent", leftPercent_);
      settings_->WriteFloat(kVareSection, "TopPanelPercent", centerPercent_);
      settings_->WriteFloat(kVareSection, "ScatterPanelPercent", topPercent_);
      settings_->WriteFloat(kVareSection, "CalibrationPanelPercent", bottomPercent_);
    });
  } catch (const std::exception&) {
    // The layout is not worth a message while the window closes.
  }
}

namespace {

void ApplyPercent(QSplitter* s, double percent) {
  // Splits the length minus the handle by percent. For example, width 1005, handle 5 and 30
  // percent give 300 and 700. A splitter with no size yet is left alone.
  const int whole = s->orientation() == Qt::Horizontal ? s->width() : s->height();
  if (whole <= 0) return;
  const int first = int(std::lround((whole - s->handleWidth()) * percent / 100));
  s->setSizes({first, std::max(whole - first - s->handleWidth(), 0)});
}

}  // namespace

// Maps each splitter to its stored percentage; any other splitter gets bottomPercent_.
double TVareWindow::PercentOf(const QSplitter* s) const {
  if (s == mainSplit_) return leftPercent_;
  if (s == centerSplit_) return centerPercent_;
  if (s == topSplit_) return topPercent_;
  return bottomPercent_;
}

void TVareWindow::ApplyPercentages() {
  for (QSplitter* s : {mainSplit_, centerSplit_, topSplit_, bottomSplit_}) ApplyPercent(s, PercentOf(s));
}

bool TVareWindow::eventFilter(QObject* o, QEvent* e) {
  // A double click on the reporter box asks like its right click.
  if (o == reporter_ && e->type() == QEvent::MouseButtonDblClick) {
    emit reporter_->customContextMenuRequested(QPoint());
    return true;
  }
  // Each splitter keeps its percentage when its parent changes size.
  if (e->type() == QEvent::Resize && layoutRead_)
    if (auto* s = qobject_cast<QSplitter*>(o)) ApplyPercent(s, PercentOf(s));
  return TPlateWindow::eventFilter(o, e);
}

}  // namespace quorix
