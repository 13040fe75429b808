// The plate window's views drawn again from what the core holds. These run on the UI thread while
// no work of the window runs, with the controls' change handlers quiet (filling_).

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QTableWidget>

#include "chart/gui/vp_chart_widget.h"
#include "chart/vp_tools.h"
#include "gates/gui/gate_chain_frame.h"
#include "gates/multi_band_gate.h"
#include "infra/text_utils.h"
#include "plate_analysis/gui/vare_window.h"
#include "plate_analysis/gui/vare_window_parts.h"
#include "plate_analysis/gui/wells_grid.h"
#include "plate_analysis/parameters_page.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"
#include "plate_layout/gui/plate_map_widget.h"
#include "ploidy/hybrid_analysis.h"
#include "ploidy/ploidy_levels.h"
#include "ploidy/well_qc.h"
#include "infra/text_utils.h"
#include "plate_layout/grid_cell.h"
#include "plate_layout/plate_grid.h"
#include <set>

namespace quorix {

using namespace vw;

namespace {

// Reads the 32-bit value as ARGB with alpha in the top byte, so a caller wanting an opaque colour
// sets 0xFF000000, as the ploidy grid does.
QColor ToQ(TColor32 c) { return QColor::fromRgba(c); }

// The combo box holds exactly these items and this choice (-1: none).
void SetItems(QComboBox* box, const std::vector<std::string>& items, int index) {
  // The list is rebuilt only when a text or the count differs, so an unchanged list keeps its
  // items and only the choice is set. An index outside -1..count-1 becomes -1: index 5 on three
  // items leaves nothing chosen.
  bool same = box->count() == int(items.size());
  for (int i = 0; same && i < box->count(); ++i) same = box->itemText(i) == Q(items[size_t(i)]);
  if (!same) {
    box->clear();
    for (const auto& s : items) box->addItem(Q(s));
  }
  box->setCurrentIndex(index >= -1 && index < box->count() ? index : -1);
}

// Returns the cell's item, creating one and giving it to the table when the cell is empty.
// Refreshes reuse items, so a flag or colour set on an item stays until set again.
QTableWidgetItem* Item(QTableWidget* t, int row, int col) {
  QTableWidgetItem* it = t->item(row, col);
  if (!it) {
    it = new QTableWidgetItem;
    t->setItem(row, col, it);
  }
  return it;
}

}  // namespace

// Both the downsizer check and the max-cells check follow the one option PreviewDownsizer. The
// plate's ID is read only once data is loaded.
void TVareWindow::RefreshTopBar() {
  const TVare& v = Vare();
  emptyHint_->setVisible(!v.DataLoaded());
  SetItems(reporter_, v.ReporterList(), v.ReporterIndex());
  fileLabel_->setText(Q(v.FileLabel()));
  fileLabel_->setToolTip(v.FileLabel().empty() ? QString("The plate folder and its event count")
                                               : Q(v.FileLabel()));
  plateId_->setText(v.DataLoaded() ? Q(v.Plate->PlateID) : QString());
  ld_->setEnabled(v.LoadDefaultEnabled());
  preview_->setChecked(v.Options.PreviewMode);
  downsizer_->setChecked(v.Options.PreviewDownsizer);
  maxCellsCheck_->setChecked(v.Options.PreviewDownsizer);
  divider_->setCurrentIndex(v.Options.PreviewDivider);
  maxCells_->setText(Q(v.Options.PreviewMaxCells));
}

// Each control is set from the options; the windows' change handlers stay quiet meanwhile.
void TVareWindow::RefreshOptions() {
  const TVareOptions& o = Vare().Options;
  noise_->setValue(o.IgnoranceLevel);
  baseLine_->setChecked(o.UseBaseLine);
  baseLineOrder_->setValue(int(o.BaseLinePolyOrder));
  // The polynomial order can be edited only while a base line is used.
  baseLineOrder_->setEnabled(o.UseBaseLine);
  flagSize_->setValue(o.FlagSize);
  minimizer_->setCurrentIndex(o.MinimiAlgorythm);
  // Peak shape item 1 stands for log-normal, item 0 for anything else.
  peakShape_->setCurrentIndex(o.LogNormal ? 1 : 0);
  defaultReporter_->setText(Q(o.DefaultReporter));
  defaultPrefix_->setText(Q(o.DefaultPrefix));
  defaultDiploid_->setText(Q(o.DefaultDiploidPeakNumber));
  removeFirstGate_->setChecked(o.RemoveFirstGate);
  autoGateOnOpen_->setChecked(o.AutoGateOnOpen);
  autoGateMode_->setCurrentIndex(o.AutoGateMode);
  debrisModel_->setCurrentIndex(o.DebrisModel);
  aggregates_->setChecked(o.Aggregates);
  // The i-th QC control shows the i-th value of this array, so the controls must keep this order.
  const std::array<double, 5> qc = {o.Qc.MinNuclei, o.Qc.MaxCV, o.Qc.MaxRcs, o.Qc.MaxOffScale, o.Qc.NoCallZ};
  for (size_t i = 0; i < qc_.size(); ++i) qc_[i]->setValue(qc[i]);
  const auto& chosen = Vare().MainGate->StatPars;
  for (int i = 0; i < statList_->count(); ++i) {
    // An empty StatPars checks every statistic; otherwise only the listed row indices are checked,
    // e.g. {0, 2} checks rows 0 and 2.
    const bool on = chosen.empty() || std::find(chosen.begin(), chosen.end(), i) != chosen.end();
    statList_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  excelTemplate_->setText(Q(o.ExTempEdit));
  sheetName_->setText(Q(o.SheetName));
  sheetRow_->setText(Q(o.SheetRow));
  sheetCol_->setText(Q(o.SheetCol));
  showLegend_->setChecked(o.ShowLegend);
  markersCheck_->setChecked(o.MarkersChk);
  lockVert_->setChecked(Vare().LockVert);
  lockHor_->setChecked(Vare().LockHor);
}

void TVareWindow::RefreshMap() {
  const TVare& v = Vare();
  heatMap_->setChecked(v.Options.ShowHeatMap);
  hideClusters_->setChecked(v.Options.HideClusters);
  keepAspect_->setChecked(v.Plate->KeepAspect);
  cellStyle_->setCurrentIndex(v.Plate->GetCellType());
  selectedWells_->setChecked(v.Options.SelectedWells);
  // An empty total from the core shows as "Total = 0/0".
  totalLabel_->setText(Q(v.TotalLabel().empty() ? "Total = 0/0" : v.TotalLabel()));
  // Copies the text just set above, so it must follow that line.
  status_[1]->setText(totalLabel_->text());
  // The colour bar is the heat map's scale and shows only with it.
  colorBar_->setVisible(v.Options.ShowHeatMap);
  colorBar_->update();
  RefreshMapLegend();
  map_->update();
}

void TVareWindow::RefreshMapLegend() {
  const TVare& v = Vare();
  map_->SetEmptyText(v.DataLoaded() ? QString() : EmptyTabText());
  // The map's colours are clusters, not ploidy levels (the "Ploidy Levels" page shows those): said
  // in words, with the colour of every cluster.
  QString legend;
  // The cases are tried in order: no data gives an empty (hidden) legend, and the heat map wins
  // over HideClusters when both are on.
  if (!v.DataLoaded())
    legend.clear();
  else if (v.Options.ShowHeatMap)
    legend = "Colours: gated events per well (heat map, scale on the right)";
  else if (v.Options.HideClusters)
    legend = "Colours: none (clusters hidden); the levels are on the \"Ploidy Levels\" page";
  else {
    legend = "Colours: <b>clusters</b> of similar histograms, not ploidy levels:";
    // The clusters the wells carry now, each with the colour the map gives it.
    std::set<int32_t> clusters;
    for (int32_t r = 0; r < v.Plate->RowCount(); ++r)
      for (int32_t c = 0; c < v.Plate->ColCount(); ++c)
        if (const TWell* w = v.Plate->Well(r, c); w && w->GetHisto() && w->GetCluster() >= 0)
          clusters.insert(w->GetCluster());
    int shown = 0;
    for (int32_t n : clusters) {
      // The mask drops the alpha byte so name() gives a #rrggbb colour; clusters are shown counted
      // from 1, so cluster 0 reads "1".
      legend += QString(" <span style=\"color:%1\">&#9632;</span>&nbsp;%2")
                    .arg(QColor::fromRgb(ClusterColor(n) & 0xFFFFFF).name(), QString::number(n + 1));
      ++shown;
    }
    // No well carries a cluster: the colours are explained in words instead.
    if (shown == 0) legend = "Colours: one colour per cluster (no clusters yet), not ploidy levels";
  }
  mapLegend_->setText(legend);
  mapLegend_->setVisible(!legend.isEmpty());
}

// Takes column before row, while Well() takes row first. Returns an empty string while work runs
// or before data is loaded.
QString TVareWindow::WellToolTip(int32_t col, int32_t row) const {
  const TVare& v = Vare();
  if (IsBusy() || !v.DataLoaded()) return {};
  const TWell* w = v.Plate->Well(row, col);
  if (!w) return {};
  const std::string name = TPlateGrid::WellName(col, row);
  QStringList lines;
  lines << "<b>" + Q(name) + "</b>";
  // The legend is escaped because the lines are joined as HTML.
  if (!Trim(w->Legend).empty()) lines << "Legend: " + Q(Trim(w->Legend)).toHtmlEscaped();
  if (w->WellType.Contains(wtInternalStandard)) lines << "<b>Internal standard well</b>";
  if (w->WellType.Contains(wtExternalStandard)) lines << "<b>Control (external standard) well</b>";
  const TWellSummary& s = v.WellSummary(col, row);
  // A level of 0 or below shows as "none".
  lines << "Level: " + (w->PloidyNumber > 0 ? QString::number(w->PloidyNumber) : QString("none"));
  lines << "QC: " + (s.Qc == 0 ? QString("no flags") : Q(QcText(s.Qc)));
  QStringList g1;
  // One G1 value per population with one decimal, e.g. two populations give "G1: 51.3, 102.7".
  for (const auto& p : s.Populations) g1 << QString::number(p.G1, 'f', 1);
  lines << "G1: " + (g1.isEmpty() ? QString("none") : g1.join(", "));
  lines << QString("Events: %1 gated of %2").arg(w->Pars.Count).arg(w->Pars.TotalCount);
  if (!w->GetEnabled()) lines << "Disabled (right click enables it)";
  return lines.join("<br>");
}

void TVareWindow::RefreshChart() {
  const TVare& v = Vare();
  // An empty tab draws no axes from -1 to 1: it says what will be there.
  chart_->setVisible(v.DataLoaded());
  chartEmpty_->setVisible(!v.DataLoaded());
  FillHistogramChart(v, chartOptions_, chart_->Chart());
  // The internal standard's band (chosen, or found in every well) named so on the chart, beside the
  // gate's own name (which stays as it is: the chart's captions are read back as renames). The 2C
  // band's label has no room for a mark beside the bands next to it.
  TVPToolList& tools = chart_->Chart().Tools;
  // Every band tool's Stat is set again on each refresh, so a band that stopped being the standard
  // loses its "std" mark.
  for (size_t i = 0; i < tools.size(); ++i)
    if (auto* band = dynamic_cast<TVPBandTool*>(tools[i])) {
      QStringList marks;
      // The chosen internal standard peak wins; otherwise the band found for the standard, if any;
      // otherwise -1, which marks no band.
      const int32_t standard = v.Options.Hybrid.InternalStandardPeak >= 0 ? v.Options.Hybrid.InternalStandardPeak
                               : v.Standard()                               ? v.Standard()->Found.Band
                                                                            : -1;
      if (standard >= 0 && band->Tag == standard) marks << "std";
      band->Stat = S(marks.join(" "));
      band->ShowStat = !marks.isEmpty();
    }
  // One check box drives automatic scaling of both axes.
  chart_->Chart().SetXAutoScale(autoScale_->isChecked());
  chart_->Chart().SetYAutoScale(autoScale_->isChecked());
  chart_->Redraw();
  // The shift bar serves exactly one selected well with a histogram.
  int32_t col = -1, row = -1;
  const TWell* w = nullptr;
  // The well is looked up only when exactly one is selected; any other count leaves the bar
  // disabled.
  if (v.DataLoaded() && v.Plate->SelectedCount() == 1) {
    v.Plate->SelectedColRow(0, col, row);
    w = v.Plate->Well(row, col);
  }
  const int bins = w ? w->HistoSize() : 0;
  shiftBar_->setEnabled(bins > 0);
  if (bins > 0) {
    // The shift may reach a whole histogram length either way: 256 bins give -256..256.
    shiftBar_->setRange(-bins, bins);
    shiftBar_->setValue(w->GetHistoShift());
  } else {
    // A 0..0 range forces the value to 0, so the label reads 0.
    shiftBar_->setRange(0, 0);
  }
  shiftLabel_->setText(QString::number(shiftBar_->value()));
}

void TVareWindow::RefreshPloidy() {
  const TVare& v = Vare();
  const TVareOptions& o = v.Options;
  usePeaks_->setChecked(o.UsePeaks);
  // The range inputs are used only when peaks are not; they are disabled while UsePeaks is on.
  rangePeak_->setEnabled(!o.UsePeaks);
  rangeReference_->setEnabled(!o.UsePeaks);
  rangePercent_->setEnabled(!o.UsePeaks);
  SetItems(rangePeak_, v.PeakNames(), o.RangePeak);
  rangeReference_->setText(Q(o.RangeReference));
  rangePercent_->setText(Q(o.RangePercent));
  rangeMinimumPercent_->setText(Q(o.RangeMinimumPercent));
  rangeMinimum_->setText(Q(o.RangeMinimum));

  // The ranges: a fixed first column "The Table" with the rows "Mean", "Low", "High".
  const TRangesGrid& g = v.RangesGrid();
  // Column 0 holds the row titles; the core's columns follow from column 1, its cells indexed
  // [row][column] over three rows.
  QStringList titles{"The Table"};
  for (const auto& t : g.Titles) titles << Q(t);
  rangesGrid_->setColumnCount(int(titles.size()));
  rangesGrid_->setHorizontalHeaderLabels(titles);
  const char* rows[] = {"Mean", "Low", "High"};
  for (int r = 0; r < 3; ++r) {
    Item(rangesGrid_, r, 0)->setText(rows[r]);
    Item(rangesGrid_, r, 0)->setBackground(QColor(0xEE, 0xEE, 0xEE));
    for (size_t c = 0; c < g.Titles.size(); ++c)
      Item(rangesGrid_, r, int(c) + 1)->setText(Q(g.Cells[size_t(r)][c]));
  }

  // The plate-shaped grid of levels.
  const int plateRows = v.Plate->RowCount(), plateCols = v.Plate->ColCount();
  ploidyGrid_->setRowCount(plateRows);
  // One column more than the plate: column 0 holds the row letters, plate column c sits in grid
  // column c+1.
  ploidyGrid_->setColumnCount(plateCols + 1);
  QStringList heads{""};
  for (int c = 1; c <= plateCols; ++c) heads << QString::number(c);
  ploidyGrid_->setHorizontalHeaderLabels(heads);
  ploidyGrid_->verticalHeader()->hide();
  ploidyGrid_->horizontalHeader()->setDefaultSectionSize(34);
  for (int r = 0; r < plateRows; ++r)
    for (int c = 0; c <= plateCols; ++c) {
      QTableWidgetItem* it = Item(ploidyGrid_, r, c);
      const std::string text =
          v.DataLoaded() ? v.PloidyGridText(c, r) : (c == 0 ? std::string(1, char('A' + r)) : "");
      it->setText(Q(text));
      it->setForeground(Qt::black);
      // Column 0 is light grey; a cell whose text is a nonzero whole number gets its level's
      // opaque colour once the plate is analysed, e.g. "3" takes PloidyColor(3); any other cell is
      // mid-grey.
      if (c == 0)
        it->setBackground(QColor(0xEE, 0xEE, 0xEE));
      else if (const auto level = ParseInt32(text); v.Analysed() && level && *level != 0)
        it->setBackground(ToQ(PloidyColor(*level) | 0xFF000000u));
      else
        it->setBackground(ToQ(0xFF808080));
    }
}

void TVareWindow::RefreshHybrid() {
  const TVare& v = Vare();
  const THybridInputs& in = v.Options.Hybrid;
  const THybridState& st = v.Hybrid();
  const auto names = v.PeakNames();
  hybridMode_->setCurrentIndex(in.Mode);
  // Both peak lists come from the same names; a peak index outside them leaves the box without a
  // choice.
  SetItems(internalPeak_, names, in.InternalStandardPeak);
  SetItems(controlPeak_, names, in.ExternalStandardPeak);
  cValue_->setText(Q(in.CValue));
  ploidyStd_->setText(Q(in.PloidyStd));
  haploidSet_->setValue(in.HaploidSet);
  useMedian_->setChecked(in.UseMedian);
  pValue_->setValue(in.PValue);
  // Empty texts from the core show as "No Errors" and "Z-Value".
  hybridStatus_->setText(Q(st.Status.empty() ? "No Errors" : st.Status));
  meanLabel_->setText(Q(st.MeanLabel));
  cvLabel_->setText(Q(st.CvLabel));
  zLabel_->setText(Q(st.ZLabel.empty() ? "Z-Value" : st.ZLabel));
  FillHybridChart(st, hybridChart_->Chart());
  hybridChart_->Redraw();

  // Rows follow the core's table; each cell is styled by HybridCellStyle from the same state.
  hybridTable_->setRowCount(int(st.Table.size()));
  for (size_t r = 0; r < st.Table.size(); ++r)
    for (size_t c = 0; c < st.Table[r].size(); ++c) {
      QTableWidgetItem* it = Item(hybridTable_, int(r), int(c));
      it->setText(Q(st.Table[r][c]));
      const THybridCellStyle style = HybridCellStyle(st, int32_t(r), int32_t(c));
      // An unfilled cell gets an empty brush, which clears a colour left on a reused item.
      it->setBackground(style.Filled ? ToQ(style.Background) : QBrush());
      it->setForeground(ToQ(style.Text));
      // The font is taken from the table for each cell, so bold is set or cleared every time.
      QFont f = hybridTable_->font();
      f.setBold(style.Bold);
      it->setFont(f);
    }
}

void TVareWindow::RefreshClusters() {
  const TVare& v = Vare();
  // The map legend lists the clusters, so it is drawn again with them.
  RefreshMapLegend();
  clusterAmount_->setValue(v.Options.ClusterAmt);
  metric_->setCurrentIndex(v.Options.ClusterMetric);
  linkage_->setCurrentIndex(v.Options.InterClusterDistance);
  pcaBins_->setCurrentIndex(v.Options.PcaBins);
  pcaLive_->setChecked(v.Options.PcaLive);
  const auto& rows = v.ClusterRows();
  clusterGrid_->setRowCount(int(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    Item(clusterGrid_, int(r), 0)->setText(QString::number(rows[r].Number));
    QTableWidgetItem* hist = Item(clusterGrid_, int(r), 1);
    // Rows without a cluster get their text cleared, since items are reused.
    hist->setText(
        rows[r].HasCluster
            ? QString("Well Count = %1, Cell Count = %2").arg(rows[r].WellCount).arg(rows[r].CellCount)
            : QString());
  }
  clusterGrid_->setColumnWidth(0, 60);
  clusterGrid_->viewport()->update();
}

void TVareWindow::RefreshPca() {
  FillPcaChart(Vare(), pcaChart_->Chart());
  pcaChart_->Redraw();
}

// Without a legend table nothing is changed, the lock checks included.
void TVareWindow::RefreshLegend() {
  const TVare& v = Vare();
  const TConTable* t = v.LegendTable.get();
  if (!t) return;
  legend_->setRowCount(t->RowCount());
  legend_->setColumnCount(t->ColCount());
  QStringList heads;
  // Column 0 has no heading; another column takes its header text when there is a non-empty one,
  // else its number: column 3 with two headers reads "3".
  for (int32_t c = 0; c < t->ColCount(); ++c)
    heads << (c == 0 ? QString()
              : size_t(c) < t->ColumnHeaders().size() && !t->ColumnHeaders()[size_t(c)].empty()
                  ? Q(t->ColumnHeaders()[size_t(c)])
                  : QString::number(c));
  legend_->setHorizontalHeaderLabels(heads);
  for (int32_t r = 0; r < t->RowCount(); ++r)
    for (int32_t c = 0; c < t->ColCount(); ++c) {
      QTableWidgetItem* it = Item(legend_, r, c);
      // Column 0 shows row letters from 'A'; GetCell takes column before row.
      it->setText(Q(c == 0 ? std::string(1, char('A' + r)) : t->GetCell(c, r)));
      if (c == 0) {
        // The letter column can't be selected or edited.
        it->setFlags(Qt::ItemIsEnabled);
        it->setBackground(QColor(0xEE, 0xEE, 0xEE));
      }
    }
  legend_->resizeColumnsToContents();
  // Each data column gets the width of two digits more than its contents, kept within 16..300
  // pixels.
  for (int c = 1; c < legend_->columnCount(); ++c)
    legend_->setColumnWidth(
        c, std::clamp(legend_->columnWidth(c) + fontMetrics().horizontalAdvance("00"), 16, 300));
  lockVert_->setChecked(v.LockVert);
  lockHor_->setChecked(v.LockHor);
}

void TVareWindow::RefreshParameters() {
  const TVare& v = Vare();
  // Without data an empty page leaves both tables with no rows.
  const TParametersPage page = v.Data() ? ReadParametersPage(*v.Data()) : TParametersPage{};
  parameters_->setRowCount(int(page.Names.size()));
  for (size_t i = 0; i < page.Names.size(); ++i) {
    QTableWidgetItem* name = Item(parameters_, int(i), 0);
    name->setText(Q(page.Names[i]));
    name->setFlags(Qt::ItemIsEnabled);
    QTableWidgetItem* log = Item(parameters_, int(i), 1);
    // The log column can only be checked or unchecked, not edited as text.
    log->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    log->setCheckState(page.Log[i] ? Qt::Checked : Qt::Unchecked);
  }
  parameters_->resizeColumnToContents(0);
  cropOutliers_->setChecked(page.CropOutliers);
  normalize_->setChecked(page.Normalize);
  useSpillover_->setChecked(page.UseSpillover);
  const int n = int(page.SpillNames.size());
  spillover_->setRowCount(n);
  spillover_->setColumnCount(n);
  QStringList heads;
  for (const auto& s : page.SpillNames) heads << Q(s);
  spillover_->setHorizontalHeaderLabels(heads);
  spillover_->setVerticalHeaderLabels(heads);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      // A cell beyond the stored matrix falls back to the identity: with three names and a 2x2
      // matrix, row 2 reads 0, 0, 1.
      const double value = size_t(r) < page.Spillover.size() && size_t(c) < page.Spillover[size_t(r)].size()
                               ? page.Spillover[size_t(r)][size_t(c)]
                               : (r == c ? 1.0 : 0.0);
      QTableWidgetItem* it = Item(spillover_, r, c);
      it->setText(QString::number(value, 'g', 6));
      // Diagonal cells are not editable; the others keep the flags they have.
      if (r == c) it->setFlags(Qt::ItemIsEnabled);
    }
}

void TVareWindow::RefreshMarkers() {
  const auto& list = Vare().MarkerList;
  // One row more than markers; the last row's text is cleared on each refresh.
  markers_->setRowCount(int(list.size()) + 1);
  for (size_t i = 0; i < list.size(); ++i)
    Item(markers_, int(i), 0)->setText(QString::number(list[i], 'f', 4));
  Item(markers_, int(list.size()), 0)->setText(QString());
  markersCheck_->setChecked(Vare().Options.MarkersChk);
}

void TVareWindow::RefreshSelection() {
  // Every selected well in every view: the grid's rows and the cells of the ploidy grid (a range
  // chosen on the map with Shift selects all its wells, not only the last).
  const TVare& v = Vare();
  std::vector<int32_t> rows;
  std::vector<std::pair<int32_t, int32_t>> wells;  // col, row
  if (v.DataLoaded())
    for (int32_t i = 0; i < v.Plate->SelectedCount(); ++i) {
      int32_t col = -1, row = -1;
      v.Plate->SelectedColRow(i, col, row);
      // Negative positions are skipped.
      if (col < 0 || row < 0) continue;
      wells.emplace_back(col, row);
      rows.push_back(WellsGridRow(v, col, row));
    }
  // Sorted and without duplicates, so the list can be compared with the grid's own selection.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // The pending grid row is used once: read here and reset to -1.
  const int32_t current = pendingGridRow_;
  pendingGridRow_ = -1;
  // It becomes the selection only when no well is selected.
  if (rows.empty() && current >= 0) rows.push_back(current);
  // The grid is touched only when its selection differs or a pending row has to be made current.
  if (rows != wells_->SelectedRows() || current >= 0) wells_->SelectRowsQuietly(rows, current);
  // Signals are blocked so these selection changes reach no handler; col + 1 skips the letter
  // column.
  const QSignalBlocker block(ploidyGrid_);
  ploidyGrid_->clearSelection();
  for (const auto& [col, row] : wells)
    if (QTableWidgetItem* it = ploidyGrid_->item(row, col + 1)) it->setSelected(true);
}

void TVareWindow::RefreshGates() {
  // Without a plate the gate frame is only cleared.
  if (!HasPlate()) {
    gateFrame_->Clear();
    return;
  }
  const TVare& v = Vare();
  gateFrame_->SetMarkers(v.Options.MarkersChk ? &v.MarkerList : nullptr);
  // exchange reads the unzoom request and resets it in one step, so a request applies to one plot
  // only.
  gateFrame_->PlotData(gatesUnzoom_.exchange(false));
}

}  // namespace quorix
