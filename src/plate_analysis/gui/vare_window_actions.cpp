// The plate window's actions that ask for files or open other windows: opening, preview,
// history, projects, the exports and imports, the clipboard, the well-type popup, peak flags,
// band tools moved on the chart, markers and the "Parameters" page.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTableWidget>

#include "plate_analysis/gui/program_windows.h"
#include "chart/gui/chart_editor.h"
#include "chart/gui/vp_chart_widget.h"
#include "exports/customer_csv.h"
#include "exports/gated_fcs_export.h"
#include "exports/table_export.h"
#include "gates/contour_gate.h"
#include "gates/gui/band_gate_dialog.h"
#include "gates/gui/gate_box.h"
#include "gates/gui/gate_chain_frame.h"
#include "gates/multi_band_gate.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "infra/gui/history_window.h"
#include "infra/gui/work_queue.h"
#include "infra/history.h"
#include "plate_analysis/gui/add_marker_dialog.h"
#include "plate_analysis/gui/vare_window.h"
#include "plate_analysis/gui/vare_window_parts.h"
#include "plate_analysis/gui/well_type_popup.h"
#include "plate_analysis/gui/wells_grid.h"
#include "plate_analysis/parameters_page.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"
#include "plate_layout/gui/plate_map_widget.h"
#include "ploidy/hybrid_analysis.h"

namespace quorix {

using namespace vw;

namespace {

// Returns the history kept by the program's history window, or null when the program has no such
// window; every history use here goes through it.
THistory* History() {
  THistoryWindow* hw = ProgramWindows().HistoryWindow;
  return hw ? &hw->History() : nullptr;
}

// Records a project file in the history. An exception from the history is shown through
// ReportError instead of being thrown, so the project save or load that called it is not
// interrupted.
void AddProjectToHistory(const std::filesystem::path& file) {
  if (THistory* h = History()) {
    try {
      h->AddProject(file.string());
    } catch (const std::exception& e) {
      ReportError(std::string("History: ") + e.what());
    }
  }
}

}  // namespace

// --- Opening ----------------------------------------------------------------------------------

void TVareWindow::OpenClicked() {
  // Ignored while work runs. The folder offered falls back from the loaded plate's folder to the
  // last "Open Plate" path in the options and then to the home folder.
  if (IsBusy()) return;
  std::filesystem::path folder = PlateFolder();
  if (folder.empty()) folder = Vare().Options.OpenPlatePath;
  if (folder.empty()) folder = S(QDir::homePath());
  // The browser hears of the open's end (history, tab caption) as after File > Open Plate.
  setProperty("opening", true);
  OpenPlateFolder(folder, false);
}

void TVareWindow::PreviewClicked(bool on) {
  // The preview flag is set in the core with only the top bar marked. When a plate is loaded it is
  // reopened silently so it is read again with the new preview setting; without a plate only the
  // option changes.
  Now(vwTopBar, [on](TVare& v) { v.Options.PreviewMode = on; });
  // The loaded plate again, with the new preview code.
  if (HasPlate()) OpenPlateFolder(PlateFolder(), true);
}

// Execute returning false means the history window was cancelled. A chosen entry may hold a
// project, a data file or both; the project is loaded first, then the data file is opened through
// the plate-open dialog.
void TVareWindow::HistoryClicked() {
  THistoryWindow* hw = ProgramWindows().HistoryWindow;
  if (!hw || !hw->Execute()) return;
  THistory& h = hw->History();
  if (!h.Project.empty()) LoadProjectFrom(h.Project);
  if (!h.DataFile.empty()) OpenPlateFolder(h.DataFile, false);
}

// --- Projects ---------------------------------------------------------------------------------

void TVareWindow::AskSaveProject() {
  // Proposes "project.qprj" in the core's project start folder. The extension check ignores case,
  // so "run.QPRJ" is kept as it is while "run" becomes "run.qprj".
  if (IsBusy()) return;
  const QString start = Q((Vare().ProjectStartFolder() / "project.qprj").string());
  QString file = QFileDialog::getSaveFileName(this, "Save Project", start, "Quorix Project (*.qprj)");
  if (file.isEmpty()) return;
  if (!file.endsWith(".qprj", Qt::CaseInsensitive)) file += ".qprj";
  SaveProjectTo(S(file));
}

void TVareWindow::AskLoadProject() {
  if (IsBusy()) return;
  const QString file = QFileDialog::getOpenFileName(
      this, "Load Project", Q(Vare().ProjectStartFolder().string()), "Quorix Project (*.qprj)");
  if (!file.isEmpty()) LoadProjectFrom(S(file));
}

void TVareWindow::SaveProjectTo(const std::filesystem::path& file) {
  // No view is marked, because saving changes nothing shown. The history entry is added right
  // after the Now call.
  Now(0, [file](TVare& v) { v.SaveProjectAs(file); });
  AddProjectToHistory(file);
}

void TVareWindow::LoadProjectFrom(const std::filesystem::path& file) {
  // Every view is marked because a loaded project can change anything in the window. The history
  // entry is added right after Work is called.
  Work("Loading the Project...", vwAll, [file](TVare& v) { v.LoadProject(file); });
  AddProjectToHistory(file);
}

// --- Exports and imports ----------------------------------------------------------------------

std::function<QString(QWidget*, const QString&, const QString&, const QString&)>& TVareWindow::SaveFileHook() {
  // A function-local static shared by every window. While it is empty, AskExportFile falls back to
  // QFileDialog.
  static std::function<QString(QWidget*, const QString&, const QString&, const QString&)> hook;
  return hook;
}

std::string TVareWindow::ExportBaseName() const {
  const std::filesystem::path folder = PlateFolder();
  // A folder path ending in a separator has an empty filename, so the parent's name is used
  // instead: "plates/DemoPlate/" gives "DemoPlate". An empty result becomes "plate".
  std::string name = (folder.filename().empty() ? folder.parent_path() : folder).filename().string();
  return name.empty() ? std::string("plate") : name;
}

std::filesystem::path TVareWindow::AskExportFile(const QString& caption, std::filesystem::path folder,
                                                  const std::string& name, const QString& filter,
                                                  const QString& ext) {
  std::error_code ec;
  // The error_code overload keeps is_directory from throwing. A missing folder, or one that is no
  // directory, is replaced by the plate's folder.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) folder = PlateFolder();
  const QString proposed = Q((folder / name).string());
  QString file = SaveFileHook() ? SaveFileHook()(this, caption, proposed, filter)
                                : QFileDialog::getSaveFileName(this, caption, proposed, filter);
  // An empty path tells the caller the dialog was cancelled.
  if (file.isEmpty()) return {};
  // The extension is added only when the name has no suffix at all. "wells" becomes "wells.csv",
  // while "wells.txt" and even "run.plate" stay unchanged.
  if (QFileInfo(file).suffix().isEmpty()) file += ext;
  return S(file);
}

void TVareWindow::ExportWellsTo(const std::filesystem::path& file) {
  // Does nothing without loaded data. The chosen folder is remembered as the export folder, and
  // each cell of the table is taken from Grid1GetValue by column and row.
  Now(0, [file](TVare& v) {
    if (!v.DataLoaded()) return;
    v.SetLastPath(TLastPath::ExportDir, file.parent_path().string());
    ExportWellsTable(file, v.WellColumns(), v.WellRowCount(),
                     [&v](int32_t col, int32_t row) { return v.Grid1GetValue(col, row); });
  });
}

void TVareWindow::ExportRawDataTo(const std::filesystem::path& file) {
  // The folder is remembered at once on the UI side. The event export itself can be long, so it
  // runs as queued work with no views marked.
  Now(0, [file](TVare& v) { v.SetLastPath(TLastPath::ExportAllDir, file.parent_path().string()); });
  Work("Exporting the Events...", 0, [file](TVare& v) { ExportRawData(v.Registrar, file); });
}

void TVareWindow::ExportPloidyTableTo(const std::filesystem::path& file) {
  // Each row of the hybrid state's table is copied into a string vector and written under the
  // kHybridColumns header.
  Now(0, [file](TVare& v) {
    const THybridState& st = v.Hybrid();
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : st.Table) rows.emplace_back(r.begin(), r.end());
    ExportGridCsv(file, {kHybridColumns.begin(), kHybridColumns.end()}, rows);
  });
}

void TVareWindow::ExportLegendTo(const std::filesystem::path& file) {
  Now(0, [file](TVare& v) { v.ExportLegendTable(file); });
}

void TVareWindow::ImportLegendFrom(const std::filesystem::path& file) {
  // Reading the bytes first lets a non-text file fail before the legend table is touched. After
  // the import, the well columns and the hybrid results are rebuilt because both are built from
  // the legend; this matches the marked views.
  Now(vwLegend | vwWells | vwHybrid, [file](TVare& v) {
    // A file that is no text would fill the table with its bytes.
    const std::string bytes = ReadFileBytes(file);
    if (!LooksLikeTextTable(bytes)) throw std::runtime_error(file.string() + " is not a legend table");
    v.ImportLegendTable(file);
    v.UpdateWellColumns();
    v.RefreshHybrid();
  });
}

void TVareWindow::ImportCustomerFrom(const std::filesystem::path& file) {
  // Without loaded data nothing happens. A file BrennImport rejects becomes an exception naming
  // the file, and the same rebuilds as after a legend import follow.
  Now(vwLegend | vwWells | vwTopBar | vwHybrid, [file](TVare& v) {
    if (!v.DataLoaded()) return;
    if (!BrennImport(*v.Plate, file))
      throw std::runtime_error("The customer file " + file.string() + " cannot be read");
    v.UpdateWellColumns();
    v.RefreshHybrid();
  });
}

void TVareWindow::ExportCustomerTo(const std::filesystem::path& file) {
  Now(0, [file](TVare& v) {
    if (v.DataLoaded()) BrennExport(*v.Plate, file);
  });
}

void TVareWindow::ExportWorkbookClicked() {
  if (!HasPlate() || IsBusy()) return;
  TVare& v = Vare();
  const TVareOptions& o = v.Options;
  // The template path comes from the options. askFile is handed to BrennExport, so the file dialog
  // appears only if that export asks for a file. It proposes "<short name>.csv" in the remembered
  // folder, else in the data's folder.
  const std::filesystem::path templ = o.ExTempEdit;
  const auto askFile = [this]() -> std::filesystem::path {
    const Tdata& d = *Vare().Data();
    const std::string dir = Vare().GetLastPath(TLastPath::BrennDir);
    return AskExportFile("CSV Export", dir.empty() ? d.GetPath() : std::filesystem::path(dir),
                         d.GetShortName() + ".csv", "CSV files (*.csv *.txt)", ".csv")
        .string();
  };
  Guard([&] {
    std::error_code ec;
    // The info directory is created first; a failure is kept in ec and ignored. Anything
    // BrennExport throws is shown by Guard as a message, and "Saved" appears only when a workbook
    // was written.
    std::filesystem::create_directories(v.Data()->GetInfoDirectory(), ec);
    const TWorkbookExportResult r = BrennExport(*v.Plate, askFile, templ, o.SheetName, o.SheetRow, o.SheetCol,
                                                WorkbookFileFor(*v.Data(), templ));
    if (r.Workbook) ShowMessage("Saved: " + r.File.string());
  });
}

void TVareWindow::SaveGatedClicked() {
  if (!HasPlate() || IsBusy()) return;
  TVare& v = Vare();
  // Needs a pre-gate chain longer than kGatedExportMinChain; shorter or missing chains silently do
  // nothing.
  if (!v.Pregate || v.Pregate->GetCount() <= kGatedExportMinChain) return;
  const std::string proposed = ProposeGateFolderName(v.Data()->GetPath());
  bool ok = false;
  const QString name =
      QInputDialog::getText(this, kGateNameTitle, kGateNamePrompt, QLineEdit::Normal, Q(proposed), &ok);
  // Cancelling the name dialog ends the action before any work is queued.
  if (!ok) return;
  // The shared path carries the result from the work function to the completion function. It stays
  // empty when SaveGated returns no report, and then nothing is opened.
  auto target = std::make_shared<std::filesystem::path>();
  RunCoreWork(
      "Saving the Gated Files...",
      [name = S(name), target](TVare& vv, TProgress&) {
        // The preview options are turned into one code for SaveGated.
        const int32_t code = PreviewStep(vv.Options.PreviewMode, vv.Options.PreviewDownsizer,
                                         vv.Options.PreviewDivider, vv.Options.PreviewMaxCells);
        const auto report = SaveGated(
            vv.Data(), vv.Pregate.get(),
            [name](const std::string&, const std::string&, const std::string&) {
              // The naming callback ignores its three arguments and always answers with the name
              // the user typed.
              return std::optional<std::string>(name);
            },
            code);
        if (report) *target = report->Folder;
      },
      [this, target] {
        // On completion, the folder of the saved files is opened silently in this window.
        if (!target->empty()) OpenPlateFolder(*target, true);
      });
}

// --- Clipboard --------------------------------------------------------------------------------

void TVareWindow::CopyPlateMap() {
  if (!HasPlate()) return;
  // The rendered map is cropped to the plate's bounds rounded up plus one pixel: a right edge of
  // 380.2 gives a width of 382. Intersecting with the picture keeps the crop inside the image, and
  // a crop of one pixel or less is skipped.
  QImage picture = map_->Render();
  // Cropped to the plate as the grid laid it out.
  const TRectF b = Vare().Plate->Bounds;
  const QRect crop =
      QRect(0, 0, int(std::ceil(b.right)) + 1, int(std::ceil(b.bottom)) + 1).intersected(picture.rect());
  if (crop.width() > 1 && crop.height() > 1) picture = picture.copy(crop);
  auto* mime = new QMimeData;
  mime->setImageData(picture);
  mime->setText(Q(PlateMapTabText(Vare())));
  // The clipboard takes ownership of the mime data, which carries both the picture and the
  // tab-separated text.
  QGuiApplication::clipboard()->setMimeData(mime);
}

void TVareWindow::CopyWellsGrid() {
  if (HasPlate()) QGuiApplication::clipboard()->setText(Q(WellsGridTabText(Vare())));
}

void TVareWindow::CopyHybridTable() {
  // Skipped while work runs, so the hybrid state is read only while the core is idle.
  if (!IsBusy()) QGuiApplication::clipboard()->setText(Q(HybridTabText(Vare().Hybrid())));
}

// --- Wells grid -------------------------------------------------------------------------------

void TVareWindow::WellsGridRightClick(int32_t row, const QPoint& global) {
  // Grid row 0 is the header. Rows from 1 hold the wells in row-major order with 12 columns on a
  // 96-well plate, else 24. On a 96-well plate row 14 gives (13 / 12, 13 % 12) = plate row 1,
  // column 1.
  if (row < 1 || !HasPlate()) return;
  const int32_t n = Vare().Plate->GetPlateType() == pt96 ? 12 : 24;
  const int32_t wr = (row - 1) / n, wc = (row - 1) % n;
  const TWell* w = Vare().Plate->Well(wr, wc);
  if (!w) return;
  // Uses the program's popup, else this window's child named "Grid1Popup", else a new popup owned
  // by this window.
  auto* popup = qobject_cast<TGrid1Popup*>(ProgramWindows().WellTypePopup);
  if (!popup) {
    popup = findChild<TGrid1Popup*>("Grid1Popup");
    if (!popup) popup = new TGrid1Popup(this);
  }
  // The popup's answer can come after the window is gone; the QPointer then turns the callback
  // into a no-op.
  QPointer<TVareWindow> self(this);
  popup->Popup(global, w->WellType.Contains(wtInternalStandard), w->WellType.Contains(wtExternalStandard),
               [self, wc, wr](bool internalStandard, bool control) {
                 if (!self) return;
                 // SetWellType takes the column first, while Well above takes the row first.
                 self->Now(vwWells | vwHybrid,
                           [=](TVare& v) { v.SetWellType(wc, wr, internalStandard, control); });
               });
}

void TVareWindow::WellsGridLeftUp(int32_t row, int32_t col, const QRect& cell, const QPoint& pos) {
  if (row < 1 || !HasPlate()) return;
  // -1 means no flag was hit. Only column 3 is tested for peak flags, with the cell converted to
  // exclusive right and bottom edges (+1).
  int32_t flag = -1;
  if (col == 3)
    flag = WellsGridFlagAt(
        Vare(), row,
        {double(cell.left()), double(cell.top()), double(cell.right() + 1), double(cell.bottom() + 1)},
        pos.x(), pos.y());
  const int32_t n = Vare().Plate->GetPlateType() == pt96 ? 12 : 24;
  const int32_t wr = (row - 1) / n, wc = (row - 1) % n;
  // A click turns "Selected Wells" on and makes the selection follow it. A hit on a flag
  // additionally toggles that peak flag of the well.
  Now(vwMap | vwChart | vwWells | vwPloidy | vwHybrid, [=](TVare& v) {
    v.Options.SelectedWells = true;
    FollowSelectedWells(v);
    if (flag >= 0) v.TogglePeakFlag(wc, wr, flag);
  });
}

// --- Histogram chart --------------------------------------------------------------------------

void TVareWindow::BandToolsChanged() {
  // No edits means nothing is refitted. The edits are copied into the queued fit, which redraws
  // all the analysis views.
  const auto edits = BandToolEdits(chart_->Chart());
  if (edits.empty()) return;
  Work("Fitting...", vwAnalysis, [edits](TVare& v) { ApplyBandToolEdits(v, edits); });
}

TBandGateDialog* TVareWindow::BandGateDialog() {
  // The program's shared dialog wins. Otherwise one dialog is created on first use; the QPointer
  // becomes null when it is deleted, so it is created again.
  if (auto* shared = qobject_cast<TBandGateDialog*>(ProgramWindows().BandGateDialog)) return shared;
  if (!ownBandDialog_) ownBandDialog_ = new TBandGateDialog(this);
  return ownBandDialog_;
}

TChartEditor* TVareWindow::ChartEditor() {
  if (auto* shared = qobject_cast<TChartEditor*>(ProgramWindows().ChartEditor)) return shared;
  if (!ownChartEditor_) ownChartEditor_ = new TChartEditor(this);
  return ownChartEditor_;
}

void TVareWindow::BandToolClicked(int64_t tag) {
  if (!HasPlate()) return;
  TVPChart& c = chart_->Chart();
  // The tag is the index of the gate in the main gate. The tool must carry both that tag and that
  // gate; if several match, the last one is used.
  TBandGate* gate = Vare().MainGate->Gate(int32_t(tag));
  TVPBandTool* tool = nullptr;
  for (size_t i = 0; i < c.Tools.size(); ++i)
    if (auto* b = dynamic_cast<TVPBandTool*>(c.Tools[i]); b && b->Tag == tag && b->anObject == gate) tool = b;
  if (!tool || !gate) return;
  if (!BandGateDialog()->Execute(*tool, gate, Vare().MainGate.get())) return;
  // After the dialog is accepted, the edits of all band tools on the chart are refitted, not only
  // the one that was clicked.
  const auto edits = BandToolEdits(c);
  Work("Fitting...", vwAnalysis, [edits](TVare& v) { ApplyBandToolEdits(v, edits); });
}

std::string TVareWindow::AskChartCaption(const std::string& caption, const std::string& prompt,
                                         const std::string& def) {
  TBandGateDialog* d = BandGateDialog();
  // Returns the default unchanged when the dialog is cancelled.
  if (!d->Execute(Q(caption), Q(prompt), Q(def))) return def;
  return S(d->BandName->text());
}

void TVareWindow::ChartDoubleClicked(TVPChartWidget& chart) {
  if (ChartEditorHook())
    ChartEditorHook()(*this, chart);
  else
    EditChart(chart);
}

void TVareWindow::EditChart(TVPChartWidget& chart) {
  if (!ChartEditor()->Execute(chart.Chart())) return;
  TVPChart& c = chart.Chart();
  // A cancelled editor keeps nothing. Only the histogram chart drawn as one area series keeps its
  // colour in the core; per-well series are left out.
  if (&chart == chart_ && !chartOptions_.SeparateWells && !c.Series.empty() && c.Series[0]->IsArea()) {
    // The histogram (one series, not one per well) keeps the colour the user chose.
    const TColor32 color = c.Series[0]->GetColor();
    Now(0, [color](TVare& v) { v.DefaultSeriesColor = color; });
    return;
  }
  // On a gate page, the edited chart's colour table is copied to every other page and they are
  // redrawn. Charts on neither path keep the edit only in the chart itself.
  for (TGateBox* box : gateFrame_->FrameList())
    if (box->ChartWidget() == &chart) {
      // Every page draws its density with the same colour table, kept for the next start.
      for (TGateBox* other : gateFrame_->FrameList())
        if (other != box) {
          other->ChartWidget()->Chart().ColorTable = c.ColorTable;
          other->ChartWidget()->Redraw();
        }
      box->SaveColorTable();
      return;
    }
}

void TVareWindow::XAxisClicked() {
  if (!HasPlate()) return;
  QMenu menu(this);
  // Lists the data's parameters with the current x parameter checked. Choosing one stores its
  // index and redraws only the chart; exec blocks until the menu closes.
  const auto& names = Vare().Data()->ParsAsList();
  for (size_t i = 0; i < names.size(); ++i) {
    QAction* a = menu.addAction(Q(names[i]));
    a->setCheckable(true);
    a->setChecked(int32_t(i) == Vare().popupX1);
    connect(a, &QAction::triggered, this,
            [this, i] { Now(vwChart, [i](TVare& v) { v.popupX1 = int32_t(i); }); });
  }
  menu.exec(QCursor::pos());
}

// --- Markers and the parameters page ----------------------------------------------------------

void TVareWindow::AddMarkerClicked() {
  TAddMarker* dialog = ProgramWindows().AddMarker;
  // Without the program's dialog, an own one is made and destroyed when this method returns.
  std::unique_ptr<TAddMarker> own;
  if (!dialog) {
    own = std::make_unique<TAddMarker>(this);
    dialog = own.get();
  }
  auto* button = findChild<QPushButton*>("AddMarker");
  // The dialog opens below the "AddMarker" button, or at the cursor when no such button is found.
  const QPoint below = button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
  if (!dialog->Execute(below)) return;
  const double value = dialog->GetNumber();
  Now(vwMarkers | vwChart, [value](TVare& v) { v.AddMarker(value); });
}

void TVareWindow::ApplyParametersClicked() {
  if (!HasPlate()) return;
  // Starts from the page as read from the data, then overrides the log flags from column 1's check
  // boxes and the three options. Only rows and columns present in both the page and the table are
  // used.
  TParametersPage page = ReadParametersPage(*Vare().Data());
  for (int r = 0; r < parameters_->rowCount() && size_t(r) < page.Log.size(); ++r)
    if (auto* it = parameters_->item(r, 1)) page.Log[size_t(r)] = it->checkState() == Qt::Checked;
  page.CropOutliers = cropOutliers_->isChecked();
  page.Normalize = normalize_->isChecked();
  page.UseSpillover = useSpillover_->isChecked();
  for (int r = 0; r < spillover_->rowCount() && size_t(r) < page.Spillover.size(); ++r)
    for (int c = 0; c < spillover_->columnCount() && size_t(c) < page.Spillover[size_t(r)].size(); ++c) {
      bool ok = false;
      const double value = spillover_->item(r, c) ? spillover_->item(r, c)->text().toDouble(&ok) : 0;
      // A missing cell also fails the parse. The first non-number stops everything with a 1-based
      // position, so index (0, 2) reads "row 1, column 3", and nothing is applied.
      if (!ok) {
        ShowMessage("The spillover value in row " + std::to_string(r + 1) + ", column " +
                    std::to_string(c + 1) + " is not a number");
        return;
      }
      page.Spillover[size_t(r)][size_t(c)] = value;
    }
  // The page is copied into the queued work, and every view is marked because the parameters feed
  // the whole analysis.
  Work("Applying the Parameters...", vwAll, [page](TVare& v) { ApplyParametersPage(v, page); });
}

}  // namespace quorix
