/*
 * Builds and drives the proliferation panel: a title strip, then a scroll area holding the
 * division chart, the per-plate charts and a trailing stretch. SetActive is the switch. Turning it
 * on connects to the browser's well selection and tab changes and calls GetHistos. Turning it off
 * drops those connections, unhooks the plate windows and clears the data and charts. GetHistos
 * hooks each plate window's WorkFinished, discards the cached lists and shows the current well
 * again through ProlShow. ProlShow collects and fits that position on demand and passes its list
 * to ShowList, which builds the charts.
 */
#include "proliferation/gui/proliferation_form.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "browser/gui/quorix_browser.h"
#include "browser/gui/tab_container.h"
#include "chart/gui/vp_chart_widget.h"
#include "plate_analysis/gui/plate_window.h"
#include "proliferation/prol_charts.h"
#include "proliferation/prol_sources.h"

namespace quorix {

namespace {

constexpr int kDivisionChartHeight = 160;
// The width sizeHint asks for; half of it is the minimum width of both the form and the browser's
// panel.
constexpr int kPanelWidth = 340;

}  // namespace

// Parented to the browser's proliferation panel; nothing is collected until SetActive(true).
TProliferationForm::TProliferationForm(TQuorixBrowser& browser)
    : QWidget(browser.ProliferationPanel()), browser_(browser) {
  setObjectName("ProliferationForm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  title_ = new QLabel(tr("Well"), this);
  title_->setObjectName("ProlTitle");
  title_->setAutoFillBackground(true);
  QPalette pal = title_->palette();
  pal.setColor(QPalette::Window, Qt::yellow);
  pal.setColor(QPalette::WindowText, Qt::black);
  title_->setPalette(pal);
  title_->setContentsMargins(6, 3, 6, 3);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  layout->addWidget(title_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("ProlCharts");
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Created without a parent; setWidget below makes the scroll area its owner.
  chartPanel_ = new QWidget;
  chartPanel_->setObjectName("ProlChartPanel");
  chartLayout_ = new QVBoxLayout(chartPanel_);
  // The charts are the panel's width less two pixels, three pixels apart.
  chartLayout_->setContentsMargins(1, 0, 1, 0);
  chartLayout_->setSpacing(kProlChartGap);
  // The division chart stays at layout index 0 and the stretch added after it stays last, so
  // ShowList inserts the per-plate charts between them.
  division_ = new TVPChartWidget(chartPanel_);
  division_->setObjectName("DivisionChart");
  division_->setFixedHeight(kDivisionChartHeight);
  SetupDivisionChart(division_->Chart());
  chartLayout_->addWidget(division_);
  chartLayout_->addStretch(1);
  scroll_->setWidget(chartPanel_);
  layout->addWidget(scroll_, 1);

  setMinimumWidth(kPanelWidth / 2);
  // A panel without a layout only parents the form; it is not laid out.
  if (QLayout* panel = browser.ProliferationPanel()->layout()) panel->addWidget(this);
  browser.ProliferationPanel()->setMinimumWidth(kPanelWidth / 2);

  QAction* entry = browser.ProliferationAction();
  connect(entry, &QAction::toggled, this, &TProliferationForm::SetActive);
  // toggled fires only on a change, so an entry already checked at construction is applied by
  // hand.
  if (entry->isChecked()) SetActive(true);
}

// Disconnects WorkFinished from every plate window still alive, so finished work cannot call
// GetHistos on a destroyed form.
TProliferationForm::~TProliferationForm() { UnhookWindows(); }

QSize TProliferationForm::sizeHint() const { return {kPanelWidth, QWidget::sizeHint().height()}; }

void TProliferationForm::SetActive(bool on) {
  // Repeating the current state does nothing, so the connections are never doubled.
  if (on == active_) return;
  active_ = on;
  if (!on) {
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    UnhookWindows();
    // Dropping the shown well makes the next activation start again from the active tab's
    // selection.
    prols_.Clear();
    well_.reset();
    ClearCharts();
    FillDivisionChart(division_->Chart(), nullptr);
    division_->Redraw();
    title_->setText(tr("Well"));
    return;
  }
  // The plate window argument is ignored: a selection in any tab shows that position across all
  // plates.
  connections_.push_back(connect(&browser_, &TQuorixBrowser::WellSelected, this,
                                 [this](TPlateWindow*, int col, int row) { WellSelected(col, row); }));
  connections_.push_back(
      connect(&browser_.Container(), &TContainer::TabsChanged, this, &TProliferationForm::TabsChanged));
  GetHistos();
}

void TProliferationForm::TabsChanged() { GetHistos(); }

void TProliferationForm::HookWindows() {
  // Entries for destroyed windows are null and are removed before checking for duplicates.
  std::erase_if(hooked_, [](const QPointer<TPlateWindow>& w) { return w.isNull(); });
  for (int32_t i = 0; i < browser_.TabCount(); ++i) {
    TPlateWindow* w = browser_.PlateWindow(i);
    if (!w) continue;
    // A plate opened, refitted or changed: show the well again from what it holds now.
    connect(w, &TPlateWindow::WorkFinished, this, &TProliferationForm::GetHistos, Qt::UniqueConnection);
    if (std::find(hooked_.begin(), hooked_.end(), w) == hooked_.end()) hooked_.emplace_back(w);
  }
}

void TProliferationForm::UnhookWindows() {
  for (const auto& w : hooked_)
    if (w) disconnect(w, &TPlateWindow::WorkFinished, this, &TProliferationForm::GetHistos);
  hooked_.clear();
}

namespace {

// The plates the tabs hold now, in tab order; windows with work running are left out.
std::vector<TProlPlate> OpenPlates(const TQuorixBrowser& browser) {
  std::vector<TProlPlate> out;
  for (int32_t i = 0; i < browser.TabCount(); ++i) {
    TPlateWindow* w = browser.PlateWindow(i);
    // Busy windows are skipped; their plate joins again when WorkFinished triggers GetHistos.
    if (w && !w->IsBusy() && w->HasPlate()) out.push_back({w, &w->Vare()});
  }
  return out;
}

}  // namespace

void TProliferationForm::GetHistos() {
  if (!active_) return;
  HookWindows();
  // Any plate may have changed, so every rebuild discards the cached lists and ProlShow collects
  // the well afresh.
  prols_.Clear();
  // well_ survives rebuilds, so a well is picked here only on the first call or the first call
  // after deactivation.
  if (!well_) {
    // Before any selection: the well selected in the active tab, else the first one with data.
    if (TPlateWindow* w = browser_.CurrentPlateWindow(); w && w->HasPlate())
      well_ = SelectedWellOf(w->Vare());
    if (!well_) well_ = FirstWellWithData(OpenPlates(browser_));
  }
  if (well_) {
    ProlShow(well_->x, well_->y);
    return;
  }
  // No well to show: ShowList(-1) removes the per-plate charts and empties the division chart.
  title_->setText(tr("Well"));
  ShowList(-1);
  emit Shown();
}

void TProliferationForm::WellSelected(int col, int row) {
  if (!active_) return;
  // The clock starts only on a selection, so ProlShow calls made from GetHistos are not timed.
  if (reportTimings_) clock_.start();
  ProlShow(col, row);
}

void TProliferationForm::ProlShow(int32_t col, int32_t row) {
  // Recorded even for a position without data, so later rebuilds return to it.
  well_ = TWellPoint{col, row};
  const bool timed = reportTimings_ && clock_.isValid();
  int32_t k = prols_.IndexOf(col, row);
  // Negative coordinates are never collected, so k stays -1. A position already in prols_ is
  // reused without collecting it again.
  if (k < 0 && col >= 0 && row >= 0) {
    const std::vector<TProlPlate> plates = OpenPlates(browser_);
    CollectHistos(prols_, plates, TWellPoint{col, row});
    k = prols_.IndexOf(col, row);
  }
  // One well's fits take a few milliseconds (bench_proliferation): they run here.
  if (k >= 0 && !prols_[k].Decomposed()) prols_.Decompose(k);
  // FitMs covers collecting and fitting; TotalMs below also includes building the charts and a
  // forced repaint.
  const double fitMs = timed ? clock_.nsecsElapsed() / 1e6 : 0;
  title_->setText(col >= 0 && row >= 0 ? tr("Well %1").arg(QString::fromStdString(WellName(row, col)))
                                       : tr("Well"));
  ShowList(k);
  if (timed) {
    // repaint draws at once, unlike update, so the measured time includes painting.
    chartPanel_->repaint();
    timing_ = {fitMs, clock_.nsecsElapsed() / 1e6, k >= 0 ? prols_[k].Count() : 0};
    clock_.invalidate();
    if (printTimings_)
      std::fprintf(stderr,
                   "timing: proliferation view of well %s (%d plates) repainted %.1f ms after the "
                   "selection; copies and fits %.1f ms\n",
                   WellName(row, col).c_str(), timing_.Plates, timing_.TotalMs, timing_.FitMs);
  }
  emit Shown();
}

void TProliferationForm::ClearCharts() {
  for (TVPChartWidget* c : charts_) delete c;
  charts_.clear();
}

void TProliferationForm::ShowList(int32_t k) {
  TProlList* list = k >= 0 && k < prols_.Count() ? &prols_[k] : nullptr;
  // When every Time is 0, AutoTime numbers the items by intensity and reorders them; the charts
  // follow that order.
  if (list && !list->IsTimeSet()) list->AutoTime();
  // One chart per plate under the division chart; the widgets of the last well are reused.
  const size_t n = list ? static_cast<size_t>(list->Count()) : 0;
  while (charts_.size() > n) {
    delete charts_.back();
    charts_.pop_back();
  }
  while (charts_.size() < n) {
    auto* w = new TVPChartWidget(chartPanel_);
    w->setObjectName(QString("ProlChart%1").arg(charts_.size()));
    // Index 1 + size places the new chart after the division chart and before the trailing
    // stretch.
    chartLayout_->insertWidget(1 + static_cast<int>(charts_.size()), w);
    charts_.push_back(w);
    w->show();
  }
  std::vector<TVPChart*> charts;
  for (size_t i = 0; i < n; ++i) {
    TVPChartWidget* w = charts_[i];
    // The last chart also carries the x axis.
    w->setFixedHeight(kProlChartHeight + (i + 1 == n ? 2 * fontMetrics().height() : 0));
    SetupProlChart(w->Chart(), (*list)[static_cast<int32_t>(i)], static_cast<int32_t>(i));
    charts.push_back(&w->Chart());
  }
  if (!charts.empty()) AlignProlCharts(charts);
  for (TVPChartWidget* w : charts_) w->Redraw();
  FillDivisionChart(division_->Chart(), list);
  division_->Redraw();
}

}  // namespace quorix
