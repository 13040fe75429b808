/*
 * Moves the Parameters page between the plate's data set and a TParametersPage. ReadParametersPage
 * copies the names, log flags, options and spillover table; without a data set it returns the
 * names with all flags false. ApplyParametersPage merges the page back and checks that the table
 * can be inverted. It then reapplies spillover through the registrar, saves the defaults when
 * files may be written, and refreshes.
 */
#include "plate_analysis/parameters_page.h"

#include <algorithm>

#include "infra/error_list.h"
#include "plate_analysis/vare.h"
#include "plate_events/compensation.h"
#include "plate_events/plate_data.h"

namespace quorix {

TParametersPage ReadParametersPage(const Tdata& data) {
  TParametersPage page;
  page.Names = data.ParsAsList();
  page.Log.assign(page.Names.size(), false);
  const TDataSet* ds = data.dataset.get();
  if (!ds) return page;
  for (size_t i = 0; i < page.Names.size() && i < ds->logpar.size(); ++i) page.Log[i] = ds->logpar[i];
  page.CropOutliers = ds->CropOutliers;
  page.Normalize = ds->NormalizeSpillOver;
  page.UseSpillover = ds->ApplySpillover;
  for (int32_t p : ds->SpillInds) page.SpillNames.push_back(data.ParName(p));
  page.Spillover = ds->spillover;
  return page;
}

void ApplyParametersPage(TVare& v, const TParametersPage& page) {
  Tdata* d = v.Data();
  if (!d || !d->dataset) return;
  TDataSet& ds = *d->dataset;
  const size_t n = ds.SpillInds.size();
  std::vector<std::vector<double>> spill = ds.spillover;
  // The page's table is used only when its row count matches SpillInds; the diagonal is forced to
  // 1 and extra columns are ignored. With n = 3 and a 2-row page, the old table is kept.
  if (page.Spillover.size() == n)
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n && j < page.Spillover[i].size() && j < spill[i].size(); ++j)
        spill[i][j] = i == j ? 1.0 : page.Spillover[i][j];
  // A table that cannot be inverted is refused before the plate changes.
  if (page.UseSpillover && n > 1) CompensationMatrix(spill);

  ds.spillover = std::move(spill);
  // logpar only grows, so flags beyond the page's keep their values.
  ds.logpar.resize(std::max(ds.logpar.size(), page.Log.size()), false);
  for (size_t i = 0; i < page.Log.size(); ++i) ds.logpar[i] = page.Log[i];
  ds.CropOutliers = page.CropOutliers;
  ds.NormalizeSpillOver = page.Normalize;
  ds.ApplySpillover = page.UseSpillover;
  v.Registrar.ApplySpillover();
  if (v.WriteFiles) {
    try {
      d->SaveDefaults();
    } catch (const std::exception& e) {
      ReportError(std::string("Cannot Save File ") + Tdata::kDefaultsFile + " " + e.what());
    }
  }
  v.RefreshAll();
}

}  // namespace quorix
