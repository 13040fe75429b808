#pragma once
// The chart editor (a double click on a chart): the options of one chart over the core's editor
// model, tab "Options" (dot size, colours, the colour table with its gamma and a preview strip,
// grid, legend, super ranges, scale types, density style) and tab "Data" (the points, rounded).
// "Ok" keeps the options on the chart, "Cancel" puts back what the chart had, "Preview" shows
// them without closing, "Reset" fills in the chart's defaults.

#include <QDialog>
#include <filesystem>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableView;
class QTabWidget;
class QVBoxLayout;

namespace quorix {

class TChartEditorModel;
class TChartDataModel;
class TVPChart;

class TChartEditor : public QDialog {
  Q_OBJECT

 public:
  explicit TChartEditor(QWidget* parent = nullptr);
  ~TChartEditor() override;

  // Edits `chart` modally; true when closed with "Ok".
  bool Execute(TVPChart& chart);
  // The chart being edited (none outside Execute) and its model.
  TVPChart* Chart() const { return chart_; }
  TChartEditorModel* Model() const { return model_.get(); }

  // "Export as CSV" into a file (the button asks for it).
  void ExportCsvTo(const std::filesystem::path& file);

  QTabWidget* Pages;
  QSpinBox* DotSize;
  QPushButton* BackColor;
  QPushButton* MinColor;
  QPushButton* MaxColor;
  QSlider* Gamma;
  QWidget* Preview;  // the colour table's strip
  QCheckBox* ShowGrid;
  QCheckBox* ShowLegend;
  QCheckBox* XSuperMax;
  QCheckBox* YSuperMax;
  QComboBox* XScale;
  QComboBox* YScale;
  QComboBox* DensityStyle;
  QPushButton* AutoscaleBtn;
  QPushButton* PreviewBtn;
  QPushButton* ResetBtn;
  QPushButton* CopyBtn;
  QPushButton* ExportBtn;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;
  QSpinBox* RoundTo;
  QTableView* Data;
  // One colour button per series ("Series i") with its "Defaut" button.
  std::vector<QPushButton*> SeriesColor;
  std::vector<QPushButton*> SeriesDefault;

 public slots:
  void reject() override;

 private:
  void Fill();      // controls from the model's options
  void FillData();  // the "Data" tab
  void FillSeries();
  void ChooseColor(QPushButton* button, uint32_t& color, const QString& title);
  static void ShowColor(QPushButton* button, uint32_t color);

  TVPChart* chart_ = nullptr;
  std::unique_ptr<TChartEditorModel> model_;
  TChartDataModel* data_;
  QVBoxLayout* seriesLayout_;
  bool filling_ = false;
};

}  // namespace quorix
