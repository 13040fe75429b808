#pragma once
// The proliferation view in the browser's left panel: a yellow strip naming the well, the division
// chart, and one chart per open plate with that well's histogram and fitted Gaussians, stacked.
// It follows the well selected in any tab. While the menu entry "Proliferation" is on it listens
// to the tabs: a plate opened or refitted, a tab added, moved or closed, shows the well again from
// what the plates hold then. A plate whose window has work running is left out until the work
// ends. The lists of the well positions shown are kept until a plate changes.

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "plate_layout/well_names.h"
#include "proliferation/prol_data.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quorix {

class TPlateWindow;
class TQuorixBrowser;
class TVPChartWidget;

class TProliferationForm : public QWidget {
  Q_OBJECT

 public:
  // Places itself into the browser's proliferation panel and follows its menu entry.
  explicit TProliferationForm(TQuorixBrowser& browser);
  ~TProliferationForm() override;

  QSize sizeHint() const override;

  // On: the view follows the tabs and shows a well; off: it lets go of them and shows nothing.
  void SetActive(bool on);
  bool Active() const { return active_; }

  // Shows the list of that well position (collected and fitted when not done yet); a position no
  // plate has data for clears the charts.
  void ProlShow(int32_t col, int32_t row);
  // Collects the plates anew and shows the well again.
  void GetHistos();

  const TProlListList& Prols() const { return prols_; }
  // The well shown (none before the first one).
  std::optional<TWellPoint> ShownWell() const { return well_; }
  const std::vector<TVPChartWidget*>& Charts() const { return charts_; }
  TVPChartWidget* DivisionChart() const { return division_; }
  QLabel* TitleStrip() const { return title_; }

  // --timings: each well selected is timed until the view is repainted (which then happens at
  // once); `print`: the figures go to stderr.
  void SetReportTimings(bool on, bool print = true) {
    reportTimings_ = on;
    printTimings_ = print;
  }
  struct TShowTiming {
    double FitMs = 0;    // the well's histograms copied and fitted
    double TotalMs = 0;  // ... and the view built and repainted
    int32_t Plates = 0;
  };
  // Of the last well shown while timings were on.
  const TShowTiming& LastTiming() const { return timing_; }

 signals:
  // The view shows a well (or none) anew.
  void Shown();

 private:
  void WellSelected(int col, int row);
  void TabsChanged();
  void HookWindows();
  void UnhookWindows();
  void ShowList(int32_t k);
  void ClearCharts();

  TQuorixBrowser& browser_;
  QLabel* title_;
  QScrollArea* scroll_;
  QWidget* chartPanel_;
  QVBoxLayout* chartLayout_;
  TVPChartWidget* division_;
  std::vector<TVPChartWidget*> charts_;
  std::vector<QPointer<TPlateWindow>> hooked_;
  std::vector<QMetaObject::Connection> connections_;
  TProlListList prols_;
  std::optional<TWellPoint> well_;
  bool active_ = false;
  bool reportTimings_ = false;
  bool printTimings_ = false;
  QElapsedTimer clock_;
  TShowTiming timing_;
};

}  // namespace quorix
