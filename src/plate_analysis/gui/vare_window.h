#pragma once
// The window a plate is analysed in (the main window of one tab): the top bar (open, preview,
// history, new, reporter, projects, the gated-files button, print), the wells grid, the gate-plot
// place, the histogram chart with its band tools, the lower-left pages ("Options", "Exports",
// "Parameters", "Legend", "Ranges For Ploidy", "Hybrid", "Clusters", "Markers", "Error Log") and
// the right-hand pages ("Plate Map", "Ploidy Levels", "Ploidy Table", "PCA"), the splitters and
// the status line. It shows what its core (TVare) holds and turns the user's actions into core
// calls; long work (opening, refitting, clustering, PCA) runs on the work queue, and after a
// change only the views that change touched are drawn again.

#include <QPointer>
#include <QStringList>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "plate_analysis/gui/plate_window.h"
#include "plate_analysis/vare_views.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace quorix {

class TBandGateDialog;
class TChartEditor;
class TErrorLogHub;
class TGateChainFrame;
class TVPBandTool;
class TMultiOpenDialog;
class TMultiOpenDialogWindow;
class TPlateMapWidget;
class TVPChartWidget;
class TWellsGrid;

// What a print button prints.
enum TPrintSubject { psWellsGrid, psHybridReport };

class TVareWindow : public TPlateWindow {
  Q_OBJECT

 public:
  // The views of the window; a change marks the ones it touched.
  enum TView : uint32_t {
    vwTopBar = 1u << 0,      // reporter box, file label, plate ID, "LD", preview
    vwMap = 1u << 1,         // plate map, colour bar, total label, map check boxes
    vwWells = 1u << 2,       // wells grid
    vwChart = 1u << 3,       // histogram chart and the shift bar
    vwPloidy = 1u << 4,      // "Ranges For Ploidy" page and the "Ploidy Levels" grid
    vwHybrid = 1u << 5,      // "Hybrid" page, "Ploidy Table"
    vwClusters = 1u << 6,    // "Clusters" page
    vwPca = 1u << 7,         // "PCA" plot
    vwLegend = 1u << 8,      // "Legend" page
    vwParameters = 1u << 9,  // "Parameters" page
    vwOptions = 1u << 10,    // option controls of the "Options" and "Exports" pages
    vwMarkers = 1u << 11,    // "Markers" page
    vwSelection = 1u << 12,  // the wells-grid row of a well clicked on the map
    vwGates = 1u << 13,      // the gate pages
    vwAll = (1u << 14) - 1,
    vwNone = 1u << 14,  // work that changes no view (exports): nothing to draw afterwards
  };
  static constexpr uint32_t vwAnalysis =
      vwTopBar | vwMap | vwWells | vwChart | vwPloidy | vwHybrid | vwClusters | vwPca;

  explicit TVareWindow(TIniFile* settings, QWidget* parent = nullptr);
  ~TVareWindow() override;

  QStringList PageCaptions() const override;
  bool ShowPage(const QString& caption) override;
  // Silent: straight to the work queue. Otherwise the plate-open dialog first (without waiting);
  // its "OK" starts loading what it shows, "Cancel" keeps the window as it is.
  void OpenPlateFolder(const std::filesystem::path& folder, bool silent) override;
  // The "Open" button: the "Open Plate" dialog on the last plate folder.
  void AskOpenPlate() override { OpenClicked(); }

  // Hooks wired by the program: the print preview of the wells grid and of the hybrid report
  // (without it the print buttons are disabled) and the chart editor of a chart (double click).
  static std::function<void(TVareWindow&, TPrintSubject)>& PrintHook();
  static std::function<void(TVareWindow&, TVPChartWidget&)>& ChartEditorHook();
  // The file dialog of the exports (tests answer it): caption, proposed file, filter; returns
  // the chosen file or nothing.
  static std::function<QString(QWidget*, const QString&, const QString&, const QString&)>& SaveFileHook();
  // Asks for the file of an export: `name` in `folder` (the folder last used, else the plate's)
  // is proposed, and the extension `ext` (".csv") is added when the chosen name has none.
  std::filesystem::path AskExportFile(const QString& caption, std::filesystem::path folder,
                                      const std::string& name, const QString& filter, const QString& ext);
  // The plate's name as export files begin with it ("DemoPlate" for "DemoPlate_wells.csv").
  std::string ExportBaseName() const;

  // The actions behind the file dialogs (the dialogs only choose the file).
  void SaveProjectTo(const std::filesystem::path& file);
  void LoadProjectFrom(const std::filesystem::path& file);
  void ExportWellsTo(const std::filesystem::path& file);
  void ExportRawDataTo(const std::filesystem::path& file);
  void ExportPloidyTableTo(const std::filesystem::path& file);
  void ExportLegendTo(const std::filesystem::path& file);
  void ImportLegendFrom(const std::filesystem::path& file);
  void ImportCustomerFrom(const std::filesystem::path& file);
  void ExportCustomerTo(const std::filesystem::path& file);
  // Clipboard: the plate map as a picture and as text, the wells grid and the hybrid table as text.
  void CopyPlateMap();
  void CopyWellsGrid();
  void CopyHybridTable();

  // Views, for tests and tools.
  TPlateMapWidget* Map() const { return map_; }
  TWellsGrid* WellsGrid() const { return wells_; }
  TVPChartWidget* HistogramChart() const { return chart_; }
  TVPChartWidget* PcaChart() const { return pcaChart_; }
  QTableWidget* LegendGrid() const { return legend_; }
  QTableWidget* PloidyGrid() const { return ploidyGrid_; }
  QTableWidget* HybridTable() const { return hybridTable_; }
  QTableWidget* ClusterGrid() const { return clusterGrid_; }
  TGateChainFrame* GateFrame() const { return gateFrame_; }
  // The tooltip of a well on the map and in the grid: the well, its legend, its level, its QC
  // flags, its G1 positions and its events, and whether it is a standard or control well.
  QString WellToolTip(int32_t col, int32_t row) const;
  // What the map's colours mean now (clusters, heat map or one colour), with the clusters' colours.
  QLabel* MapLegend() const { return mapLegend_; }
  // What an empty tab says instead of drawing an empty plate.
  static QString EmptyTabText();
  QLabel* EmptyHint() const { return emptyHint_; }
  // The dialogs this window uses: the program's, else its own.
  TBandGateDialog* BandGateDialog();
  TChartEditor* ChartEditor();
  // The chart editor over one of the window's charts (a double click); what it changed on the
  // histogram chart's single series becomes the series colour, on a gate page every page's colour
  // table (kept in the settings).
  void EditChart(TVPChartWidget& chart);
  QComboBox* ReporterBox() const { return reporter_; }
  QPlainTextEdit* ErrorLog() const { return logMemo_; }
  // The open dialog this window uses (the program's, else its own).
  TMultiOpenDialogWindow* OpenDialog();
  // How often a view was drawn again, and how often the core rebuilt the histograms.
  int ViewRefreshes(TView view) const;
  int HistogramBuilds() const { return histogramBuilds_; }

 protected:
  void UpdateViews() override;
  TPlateLoadUi* LoadUi() override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  class TLoadUi;

  // Building (vare_window.cpp, vare_window_pages.cpp).
  void BuildTopBar(QWidget* bar);
  QWidget* BuildWellsPanel();
  QWidget* BuildChartPanel();
  QWidget* BuildOptionsPage();
  QWidget* BuildExportsPage();
  QWidget* BuildParametersPage();
  QWidget* BuildLegendPage();
  QWidget* BuildRangesPage();
  QWidget* BuildHybridPage();
  QWidget* BuildClustersPage();
  QWidget* BuildMarkersPage();
  QWidget* BuildErrorLogPage();
  QWidget* BuildMapPage();
  QWidget* BuildPloidyTablePage();
  void HookCoreViews();
  void ReadLayout();
  void WriteLayout();
  void ApplyPercentages();
  double PercentOf(const QSplitter* s) const;

  // Running core calls: now on the UI thread (cheap ones while no work runs) or on the queue.
  void Now(uint32_t views, const std::function<void(TVare&)>& fn);
  void Work(const std::string& title, uint32_t views, std::function<void(TVare&)> fn);
  void MarkStale(uint32_t views);
  void ScheduleRefresh();
  void RefreshStale();
  bool CanRead() const { return !IsBusy(); }

  // Refreshing the views (vare_window_refresh.cpp).
  void RefreshTopBar();
  void RefreshMap();
  void RefreshMapLegend();  // what the map's colours mean (with the map and the clusters)
  void RefreshChart();
  void RefreshPloidy();
  void RefreshHybrid();
  void RefreshClusters();
  void RefreshPca();
  void RefreshLegend();
  void RefreshParameters();
  void RefreshOptions();
  void RefreshMarkers();
  void RefreshSelection();
  void RefreshGates();

  // Actions.
  void OpenClicked();
  void PreviewClicked(bool on);
  void HistoryClicked();
  void AskSaveProject();
  void AskLoadProject();
  void SaveGatedClicked();
  void WellsGridRightClick(int32_t row, const QPoint& global);
  void WellsGridLeftUp(int32_t row, int32_t col, const QRect& cell, const QPoint& pos);
  void BandToolsChanged();
  void BandToolClicked(int64_t tag);
  void ChartDoubleClicked(TVPChartWidget& chart);
  std::string AskChartCaption(const std::string& caption, const std::string& prompt, const std::string& def);
  void XAxisClicked();
  void AddMarkerClicked();
  void ApplyParametersClicked();
  void ExportWorkbookClicked();
  void StartWithDialogModel(const TMultiOpenDialog& model);
  bool Guard(const std::function<void()>& f);  // shows what f throws as a message

  TIniFile* settings_;
  std::unique_ptr<TLoadUi> loadUi_;
  std::shared_ptr<TErrorLogHub> hub_;
  QPointer<TMultiOpenDialogWindow> ownDialog_;
  QPointer<TBandGateDialog> ownBandDialog_;
  QPointer<TChartEditor> ownChartEditor_;
  std::atomic<uint32_t> stale_{0};
  bool refreshQueued_ = false;
  bool filling_ = false;  // controls are being set from the core: their change handlers stay quiet
  std::atomic<int> histogramBuilds_{0};
  std::array<int, 14> refreshes_{};
  std::atomic<bool> gatesUnzoom_{false};  // the gate pages are next drawn with their axes reset
  int32_t pendingGridRow_ = -1;
  THistogramChartOptions chartOptions_;
  int32_t shiftWellCol_ = -1, shiftWellRow_ = -1;
  // Splitter positions as percent of their parent: top (gate plots of the upper panel), centre
  // (upper panel of the right side), left (wells grid of the window), bottom (lower-left pages).
  double topPercent_ = 40, centerPercent_ = 50, leftPercent_ = 30, bottomPercent_ = 50;
  bool layoutRead_ = false;

  // Top bar.
  QPushButton* open_;
  QPushButton* preview_;
  QCheckBox* downsizer_;
  QComboBox* divider_;
  QCheckBox* maxCellsCheck_;
  QLineEdit* maxCells_;
  QPushButton* history_;
  QPushButton* newButton_;
  QComboBox* reporter_;
  QPushButton* saveProject_;
  QPushButton* loadProject_;
  QPushButton* sd_;
  QPushButton* ld_;
  QPushButton* saveGated_;
  QLabel* fileLabel_;
  QLabel* emptyHint_;
  QLabel* chartEmpty_;
  QLabel* plateId_;
  // Splitters and the page sets.
  QSplitter* mainSplit_;
  QSplitter* centerSplit_;
  QSplitter* topSplit_;
  QSplitter* bottomSplit_;
  QTabWidget* pages_;       // PageControl1
  QTabWidget* rightPages_;  // plate map, ploidy levels, ploidy table, PCA
  // Wells grid.
  TWellsGrid* wells_;
  QCheckBox* showLegend_;
  QPushButton* printWells_;
  // Gate pages.
  TGateChainFrame* gateFrame_;
  // Histogram chart.
  TVPChartWidget* chart_;
  QCheckBox* showGates_;
  QCheckBox* showPeaks_;
  QCheckBox* separateWells_;
  QCheckBox* autoScale_;
  QCheckBox* selectedWells_;
  QSlider* shiftBar_;
  QLabel* shiftLabel_;
  // Plate map.
  TPlateMapWidget* map_;
  QWidget* colorBar_;
  QLabel* totalLabel_;
  QLabel* mapLegend_;
  QCheckBox* heatMap_;
  QCheckBox* hideClusters_;
  QCheckBox* keepAspect_;
  QComboBox* cellStyle_;
  // Options and exports.
  QDoubleSpinBox* noise_;
  QCheckBox* baseLine_;
  QSpinBox* baseLineOrder_;
  QSpinBox* flagSize_;
  QComboBox* minimizer_;
  QComboBox* peakShape_;
  QLineEdit* defaultReporter_;
  QLineEdit* defaultPrefix_;
  QLineEdit* defaultDiploid_;
  QCheckBox* removeFirstGate_;
  QCheckBox* autoGateOnOpen_;
  QComboBox* autoGateMode_;
  QComboBox* debrisModel_;
  QCheckBox* aggregates_;
  std::array<QDoubleSpinBox*, 5> qc_;  // in the order of kQcFlagNames
  QListWidget* statList_;
  QLineEdit* excelTemplate_;
  QLineEdit* sheetName_;
  QLineEdit* sheetRow_;
  QLineEdit* sheetCol_;
  // Parameters.
  QTableWidget* parameters_;
  QCheckBox* logAll_;
  QCheckBox* cropOutliers_;
  QCheckBox* normalize_;
  QCheckBox* useSpillover_;
  QTableWidget* spillover_;
  // Legend.
  QTableWidget* legend_;
  QCheckBox* lockVert_;
  QCheckBox* lockHor_;
  // Ranges for ploidy.
  QCheckBox* usePeaks_;
  QComboBox* rangePeak_;
  QLineEdit* rangeReference_;
  QLineEdit* rangePercent_;
  QLineEdit* rangeMinimumPercent_;
  QLineEdit* rangeMinimum_;
  QTableWidget* rangesGrid_;
  QTableWidget* ploidyGrid_;
  // Hybrid.
  QComboBox* hybridMode_;
  QComboBox* internalPeak_;
  QComboBox* controlPeak_;
  QLineEdit* cValue_;
  QLineEdit* ploidyStd_;
  QSpinBox* haploidSet_;
  QCheckBox* useMedian_;
  QDoubleSpinBox* pValue_;
  QLabel* hybridStatus_;
  QLabel* meanLabel_;
  QLabel* cvLabel_;
  QLabel* zLabel_;
  TVPChartWidget* hybridChart_;
  QTableWidget* hybridTable_;
  QPushButton* printReport_;
  // Clusters and PCA.
  QSpinBox* clusterAmount_;
  QComboBox* metric_;
  QComboBox* linkage_;
  QComboBox* pcaBins_;
  QCheckBox* pcaLive_;
  QTableWidget* clusterGrid_;
  TVPChartWidget* pcaChart_;
  // Markers and the error log.
  QTableWidget* markers_;
  QCheckBox* markersCheck_;
  QPlainTextEdit* logMemo_;
  // Status line: hover text, total, status, file name of the hovered well.
  std::array<QLabel*, 4> status_{};
};

}  // namespace quorix
