/*
 * The chart editor dialog. Execute binds it to a chart, builds a TChartEditorModel and fills the
 * controls from the model's Options. It runs modally, then unbinds and frees the model. Control
 * changes write only to model_->Options; the chart changes on Preview, Ok or Autoscale, and on
 * reject, which restores the loaded options. The Data tab's TChartDataModel asks the editor model
 * for each visible cell instead of formatting every point up front. FillSeries rebuilds the series
 * colour rows whenever Fill runs.
 */
#include "chart/gui/chart_editor.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "chart/chart_editor_model.h"
#include "chart/gui/qpainter_canvas.h"
#include "chart/gui/vp_chart_widget.h"
#include "infra/error_list.h"
#include "infra/gui/control_text.h"
#include "infra/gui/modal_dialog.h"
#include "scales/scale.h"

namespace quorix {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Keeps the alpha byte of the 32-bit ARGB value.
QColor Qc(uint32_t argb) { return QColor::fromRgba(argb); }

// Entries in each scale combo box; an entry's index k is used as TScaleType(k) by the handlers and
// by Fill.
constexpr int kScaleKinds = 8;

// The colour table of the options being edited, drawn as a strip.
class TTableStrip : public QWidget {
 public:
  explicit TTableStrip(QWidget* parent) : QWidget(parent) { setMinimumHeight(16); }
  const TChartEditorOptions* Options = nullptr;

 protected:
  // A fresh table is built from the options on each paint, so the strip shows unapplied edits.
  // Without options (outside Execute) it stays blank.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!Options) return;
    chart::TGammaScale table;
    table.SetMinColor(Options->TableMinColor);
    table.SetMaxColor(Options->TableMaxColor);
    table.SetGamma(TChartEditorModel::PositionToGamma(Options->GammaPosition));
    TQPainterCanvas canvas(&p, width(), height());
    // Vert is left false, so the strip runs from the minimum colour at the left to the maximum at
    // the right.
    table.Draw({0, 0, double(width()), double(height())}, canvas);
  }
};

QPushButton* ColorButton(QWidget* parent, const QString& caption, const QString& hint) {
  auto* b = new QPushButton(parent);
  b->setMinimumWidth(60);
  DescribeControl(b, caption, hint);
  return b;
}

QCheckBox* CheckBox(QWidget* parent, const QString& caption, const QString& hint) {
  auto* c = new QCheckBox(caption, parent);
  DescribeControl(c, caption, hint);
  return c;
}

QPushButton* PushButton(QWidget* parent, const QString& caption, const QString& hint) {
  auto* b = new QPushButton(caption, parent);
  DescribeControl(b, caption, hint);
  return b;
}

}  // namespace

// The points of the "Data" tab, formatted when a row comes into sight.
class TChartDataModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // Header and row count are cached here; cells are formatted in data() only when the view asks.
  // The begin/end reset pair makes attached views drop their old rows and columns. A null model
  // empties the table.
  void Reset(const TChartEditorModel* m) {
    beginResetModel();
    model_ = m;
    header_ = m ? m->DataHeader() : std::vector<std::string>{};
    rows_ = m ? m->DataRowCount() : 0;
    endResetModel();
  }
  // A flat table: a valid parent index has no children.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(header_.size());
  }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole || !model_ || !i.isValid()) return {};
    return Q(model_->DataCell(i.row(), i.column()));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    // The vertical header shows the 0-based point index.
    if (o == Qt::Vertical) return section;
    return section >= 0 && size_t(section) < header_.size() ? Q(header_[size_t(section)]) : QVariant();
  }

 private:
  const TChartEditorModel* model_ = nullptr;
  std::vector<std::string> header_;
  int rows_ = 0;
};

TChartEditor::TChartEditor(QWidget* parent) : QDialog(parent) {
  setObjectName("ChartEditor");
  setWindowTitle("Chart Editor");
  auto* root = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  root->addWidget(Pages, 1);

  // --- Options
  auto* options = new QWidget(Pages);
  auto* grid = new QGridLayout(options);
  auto* left = new QFormLayout;
  DotSize = new QSpinBox(options);
  // From an odd value, the step of 2 keeps arrow changes odd; typed values are not forced odd.
  DotSize->setRange(1, 99);
  DotSize->setSingleStep(2);
  DescribeControl(DotSize, "Dot Size", "The size of the dots of dot plots (odd)");
  left->addRow("Dot Size", DotSize);
  BackColor = ColorButton(options, "Background Color", "The chart's background");
  left->addRow("Background Color", BackColor);
  MinColor = ColorButton(options, "Min Color", "The colour table's colour of the fewest events");
  MaxColor = ColorButton(options, "Max Color", "The colour table's colour of the most events");
  left->addRow("Min Color", MinColor);
  left->addRow("Max Color", MaxColor);
  Gamma = new QSlider(Qt::Horizontal, options);
  // Same range as GammaPosition, so the slider value is stored unchanged.
  Gamma->setRange(-90, 90);
  DescribeControl(Gamma, "Gamma", "How the colour table runs from its minimum to its maximum colour");
  left->addRow("Gamma", Gamma);
  auto* strip = new TTableStrip(options);
  strip->setObjectName("TablePreview");
  Preview = strip;
  left->addRow("", Preview);
  XScale = new QComboBox(options);
  YScale = new QComboBox(options);
  for (int k = 0; k < kScaleKinds; ++k) {
    XScale->addItem(Q(ScaleKindName(k)));
    YScale->addItem(Q(ScaleKindName(k)));
  }
  DescribeControl(XScale, "X Scale", "Rebuilds the X scale for another type over the same data range.");
  DescribeControl(YScale, "Y Scale", "Rebuilds the Y scale for another type over the same data range.");
  left->addRow("X Scale", XScale);
  left->addRow("Y Scale", YScale);
  DensityStyle = new QComboBox(options);
  // Index 1 means contour and anything else colour map; the handler and Fill use the same mapping.
  DensityStyle->addItems({"Color Map", "Contour"});
  DescribeControl(DensityStyle, "Density Plot Style", "Dot plots as coloured dots or as contour lines");
  left->addRow("Density Plot Style", DensityStyle);
  grid->addLayout(left, 0, 0);

  auto* right = new QVBoxLayout;
  ShowGrid = CheckBox(options, "Show Grid", "Grid lines over the plot");
  ShowLegend = CheckBox(options, "Show Legend", "The series' captions in a box");
  XSuperMax = CheckBox(options, "X SuperMax",
                       "Autoscale only widens the X scale to cover new data, never shrinks it. Untick and "
                       "tick again to start over.");
  YSuperMax = CheckBox(options, "Y SuperMax",
                       "Autoscale only widens the Y scale to cover new data, never shrinks it. Untick and "
                       "tick again to start over.");
  for (QCheckBox* c : {ShowGrid, ShowLegend, XSuperMax, YSuperMax}) right->addWidget(c);
  right->addWidget(new QLabel("Series colours", options));
  auto* seriesBox = new QWidget(options);
  seriesLayout_ = new QVBoxLayout(seriesBox);
  seriesLayout_->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(options);
  scroll->setWidget(seriesBox);
  scroll->setWidgetResizable(true);
  scroll->setMinimumHeight(90);
  right->addWidget(scroll, 1);
  grid->addLayout(right, 0, 1);
  Pages->addTab(options, "Options");

  // --- Data
  auto* data = new QWidget(Pages);
  auto* dataLayout = new QVBoxLayout(data);
  auto* roundRow = new QHBoxLayout;
  RoundTo = new QSpinBox(data);
  RoundTo->setRange(-20, 20);
  RoundTo->setValue(-3);
  DescribeControl(RoundTo, "Round To", "Values are rounded to this power of ten");
  roundRow->addWidget(new QLabel("Round To", data));
  roundRow->addWidget(RoundTo);
  roundRow->addStretch(1);
  dataLayout->addLayout(roundRow);
  // Parented to the dialog, which therefore owns it.
  data_ = new TChartDataModel(this);
  Data = new QTableView(data);
  Data->setObjectName("ChartData");
  Data->setModel(data_);
  // Row height is the font height plus 4 pixels.
  Data->verticalHeader()->setDefaultSectionSize(Data->fontMetrics().height() + 4);
  dataLayout->addWidget(Data, 1);
  Pages->addTab(data, "Data");

  // --- Buttons
  auto* buttons = new QHBoxLayout;
  AutoscaleBtn = PushButton(this, "Autoscale", "Both axes fitted to the data");
  PreviewBtn = PushButton(this, "Preview", "Shows the options on the chart");
  ResetBtn = PushButton(this, "Reset", "The chart's default options");
  CopyBtn = PushButton(this, "Copy To Clipboard", "The chart as a picture");
  ExportBtn = PushButton(this, "Export as CSV", "The chart's points as a table");
  OkBtn = PushButton(this, "Ok", "Keeps the options");
  CancelBtn = PushButton(this, "Cancel", "Puts back the chart's options");
  OkBtn->setDefault(true);
  for (QPushButton* b : {AutoscaleBtn, PreviewBtn, ResetBtn, CopyBtn, ExportBtn}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  root->addLayout(buttons);
  resize(640, 460);

  // --- Control changes go into the model's options (the chart follows on "Preview" or "Ok").
  auto edit = [this](auto&& f) {
    return [this, f](auto&&... args) {
      if (filling_ || !model_) return;
      f(model_->Options, args...);
    };
  };
  connect(DotSize, &QSpinBox::valueChanged, this, edit([](TChartEditorOptions& o, int v) { o.DotSize = v; }));
  connect(Gamma, &QSlider::valueChanged, this, edit([this](TChartEditorOptions& o, int v) {
            o.GammaPosition = v;
            // Repaints the strip so it shows the new gamma before anything is applied.
            Preview->update();
          }));
  connect(ShowGrid, &QCheckBox::toggled, this,
          edit([](TChartEditorOptions& o, bool on) { o.ShowGrid = on; }));
  connect(ShowLegend, &QCheckBox::toggled, this,
          edit([](TChartEditorOptions& o, bool on) { o.ShowLegend = on; }));
  connect(XSuperMax, &QCheckBox::toggled, this,
          edit([](TChartEditorOptions& o, bool on) { o.XSuperMax = on; }));
  connect(YSuperMax, &QCheckBox::toggled, this,
          edit([](TChartEditorOptions& o, bool on) { o.YSuperMax = on; }));
  connect(XScale, &QComboBox::currentIndexChanged, this, edit([](TChartEditorOptions& o, int k) {
            // A scale type is changed only for an axis that has one, and the -1 from a cleared
            // combo box is ignored.
            if (o.XScaleType && k >= 0) o.XScaleType = TScaleType(k);
          }));
  connect(YScale, &QComboBox::currentIndexChanged, this, edit([](TChartEditorOptions& o, int k) {
            if (o.YScaleType && k >= 0) o.YScaleType = TScaleType(k);
          }));
  connect(DensityStyle, &QComboBox::currentIndexChanged, this, edit([](TChartEditorOptions& o, int k) {
            o.DensityPlotStyle = k == 1 ? dpsContour : dpsColorMap;
          }));
  connect(BackColor, &QPushButton::clicked, this, [this] {
    // ChooseColor writes the picked colour straight into this Options field by reference.
    if (model_) ChooseColor(BackColor, model_->Options.BackColor, "Background Color");
  });
  connect(MinColor, &QPushButton::clicked, this, [this] {
    if (model_) ChooseColor(MinColor, model_->Options.TableMinColor, "Min Color");
    Preview->update();
  });
  connect(MaxColor, &QPushButton::clicked, this, [this] {
    if (model_) ChooseColor(MaxColor, model_->Options.TableMaxColor, "Max Color");
    Preview->update();
  });
  connect(RoundTo, &QSpinBox::valueChanged, this, [this](int digits) {
    if (!model_) return;
    model_->RoundTo = digits;
    // Resetting the data model makes the visible cells reformat with the new rounding.
    FillData();
  });
  connect(AutoscaleBtn, &QPushButton::clicked, this, [this] {
    if (model_) model_->AutoScale();
  });
  connect(PreviewBtn, &QPushButton::clicked, this, [this] {
    // Writes the options to the chart while the dialog stays open; Cancel later puts the loaded
    // ones back.
    if (model_) model_->Apply();
  });
  connect(ResetBtn, &QPushButton::clicked, this, [this] {
    if (!model_) return;
    model_->Reset();
    // Fill shows the defaults in the controls; the chart changes only on Preview or Ok.
    Fill();
  });
  connect(CopyBtn, &QPushButton::clicked, this, [this] {
    if (chart_) CopyChartToClipboard(*chart_, 1, false);
  });
  connect(ExportBtn, &QPushButton::clicked, this, [this] {
    if (!model_) return;
    const QString file =
        QFileDialog::getSaveFileName(this, "Export as CSV", Q(model_->DefaultCsvName()), "CSV files (*.csv)");
    // An empty name means the file dialog was cancelled.
    if (!file.isEmpty()) ExportCsvTo(file.toStdString());
  });
  connect(OkBtn, &QPushButton::clicked, this, [this] {
    if (model_) model_->Apply();
    // accept() does not pass through reject(), so the applied options stay.
    accept();
  });
  // Escape also calls reject(), so it cancels the same way as this button.
  connect(CancelBtn, &QPushButton::clicked, this, &TChartEditor::reject);
}

TChartEditor::~TChartEditor() = default;

void TChartEditor::ShowColor(QPushButton* button, uint32_t color) {
  // Shown opaque whatever the alpha; name() gives the #rrggbb text.
  const QColor c = Qc(color | 0xFF000000u);
  button->setText(c.name());
  // Black text on light colours and white on dark, by lightness above or below 128.
  button->setStyleSheet(
      QString("background-color: %1; color: %2;").arg(c.name(), c.lightness() > 128 ? "#000000" : "#ffffff"));
}

void TChartEditor::ChooseColor(QPushButton* button, uint32_t& color, const QString& title) {
  // Nothing changes when the picker returns no colour. rgba() stores the result as ARGB, alpha
  // included.
  if (const auto c = PickColor(Qc(color), this, title)) {
    color = c->rgba();
    ShowColor(button, color);
  }
}

bool TChartEditor::Execute(TVPChart& chart) {
  chart_ = &chart;
  model_ = std::make_unique<TChartEditorModel>(chart);
  // The strip paints from the live Options, so edits show at once.
  static_cast<TTableStrip*>(Preview)->Options = &model_->Options;
  // Setting this may already fire the RoundTo handler and fill the data; FillData below also
  // covers an unchanged value.
  RoundTo->setValue(model_->RoundTo);
  Pages->setCurrentIndex(0);
  Fill();
  FillData();
  const bool ok = ExecDialog(*this) == QDialog::Accepted;
  // The strip and the data model drop their pointers before model_ is freed, so neither can read a
  // freed model afterwards.
  static_cast<TTableStrip*>(Preview)->Options = nullptr;
  data_->Reset(nullptr);
  model_.reset();
  chart_ = nullptr;
  return ok;
}

void TChartEditor::reject() {
  // Restores the options read at Execute and applies them, undoing any Preview.
  if (model_) model_->Cancel();
  QDialog::reject();
}

void TChartEditor::ExportCsvTo(const std::filesystem::path& file) {
  if (!model_) return;
  // An export error becomes a message instead of leaving the slot as an exception.
  try {
    model_->ExportCsv(file);
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

void TChartEditor::Fill() {
  // While this is set, the edit wrappers ignore the signals the setters below emit.
  filling_ = true;
  const TChartEditorOptions& o = model_->Options;
  DotSize->setValue(o.DotSize);
  ShowColor(BackColor, o.BackColor);
  ShowColor(MinColor, o.TableMinColor);
  ShowColor(MaxColor, o.TableMaxColor);
  Gamma->setValue(o.GammaPosition);
  ShowGrid->setChecked(o.ShowGrid);
  ShowLegend->setChecked(o.ShowLegend);
  XSuperMax->setChecked(o.XSuperMax);
  YSuperMax->setChecked(o.YSuperMax);
  // A scale type can change only where the chart's owner follows the change with its data.
  const bool follows = bool(chart_->OnScaleChanged);
  XScale->setEnabled(o.XScaleType.has_value() && follows);
  YScale->setEnabled(o.YScaleType.has_value() && follows);
  // -1 leaves the box empty for an axis without a scale.
  XScale->setCurrentIndex(o.XScaleType ? int(*o.XScaleType) : -1);
  YScale->setCurrentIndex(o.YScaleType ? int(*o.YScaleType) : -1);
  DensityStyle->setEnabled(model_->DensityStyleEnabled());
  DensityStyle->setCurrentIndex(o.DensityPlotStyle == dpsContour ? 1 : 0);
  FillSeries();
  Preview->update();
  filling_ = false;
}

void TChartEditor::FillSeries() {
  // Takes out the old rows (each a layout of widgets) and the trailing stretch, deleting widgets
  // and items. Deleted buttons lose their connections with them.
  while (QLayoutItem* item = seriesLayout_->takeAt(0)) {
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    }
    delete item->widget();
    delete item;
  }
  SeriesColor.clear();
  SeriesDefault.clear();
  QWidget* box = seriesLayout_->parentWidget();
  // One row per entry of Options.SeriesColors, which Load and Reset size to the series count.
  for (size_t i = 0; i < model_->Options.SeriesColors.size(); ++i) {
    auto* row = new QHBoxLayout;
    const QString label = Q(TChartEditorModel::SeriesColorLabel(i));
    auto* color = ColorButton(box, label, "The colour of the series");
    color->setObjectName(label);
    auto* def = PushButton(box, "Defaut", "The series' default colour");
    def->setObjectName(label + " Defaut");
    row->addWidget(new QLabel(label, box));
    row->addWidget(color, 1);
    row->addWidget(def);
    seriesLayout_->addLayout(row);
    ShowColor(color, model_->Options.SeriesColors[i]);
    // i is captured by value and checked against the current colour list before use.
    connect(color, &QPushButton::clicked, this, [this, color, i] {
      if (model_ && i < model_->Options.SeriesColors.size())
        ChooseColor(color, model_->Options.SeriesColors[i], "Series " + QString::number(i));
    });
    connect(def, &QPushButton::clicked, this, [this, color, i] {
      if (!model_) return;
      model_->DefaultSeriesColor(i);
      ShowColor(color, model_->Options.SeriesColors[i]);
    });
    SeriesColor.push_back(color);
    SeriesDefault.push_back(def);
  }
  // Keeps the rows packed at the top of the scroll area.
  seriesLayout_->addStretch(1);
}

// With no model, the table is emptied.
void TChartEditor::FillData() { data_->Reset(model_.get()); }

}  // namespace quorix
