/*
 * Turns the wells of each open plate into proliferation list items. ProlDataOf reads one well from
 * the plate's core and builds an item from it. The item holds the well's histogram, the reporter
 * name and scale, the legend caption and the plate name. CollectHistos walks every plate and every
 * well position through ProlDataOf. GetHistos empties the list, collects into it and then
 * decomposes it once.
 */
#include "proliferation/prol_sources.h"

#include <algorithm>

#include "infra/text_utils.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_data.h"
#include "plate_layout/con_table.h"

namespace quorix {

std::unique_ptr<TProlData> ProlDataOf(const TProlPlate& plate, int32_t col, int32_t row) {
  const TVare* v = plate.Vare;
  if (!v || !v->DataLoaded()) return nullptr;
  std::unique_ptr<Thistogram> h = v->GetHisto(col, row);
  // A missing histogram or one whose Total is zero or less gives no item, so empty wells never
  // enter the lists.
  if (!h || h->Total <= 0) return nullptr;
  auto item = std::make_unique<TProlData>(plate.Parent, col, row, std::move(h));
  const Tdata& d = *v->Data();
  // The reporter the well histograms are built on.
  const int32_t rep = d.GetCaseSize() > 0 ? std::clamp(v->ReporterIndex(), 0, d.GetCaseSize() - 1) : -1;
  item->ParName = v->MplexParName();
  if (item->ParName.empty() && rep >= 0) item->ParName = d.ParName(rep);
  if (d.dataset && rep >= 0 && static_cast<size_t>(rep) < d.dataset->Scales.size())
    item->Scale = d.dataset->Scales[static_cast<size_t>(rep)];
  // The legend cell is read one column to the right of the well's column, in the same row.
  if (v->LegendTable) item->Caption = Trim(v->LegendTable->GetCell(col + 1, row));
  item->PlateName = d.GetShortName();
  return item;
}

void CollectHistos(TProlListList& prols, std::span<const TProlPlate> plates, std::optional<TWellPoint> only) {
  for (const TProlPlate& p : plates)
    for (int32_t row = 0; row < kMaxPlateRows; ++row)
      for (int32_t col = 0; col < kMaxPlateCols; ++col) {
        // With `only` set, every other position is skipped before ProlDataOf runs, so no item is
        // built for them.
        if (only && (only->x != col || only->y != row)) continue;
        if (auto item = ProlDataOf(p, col, row)) prols.Add(std::move(item));
      }
}

std::optional<TWellPoint> FirstWellWithData(std::span<const TProlPlate> plates) {
  // Rows are the outer loop and plates the inner one, so every plate is tried at a position before
  // the scan moves on. Each test builds a whole item and drops it.
  for (int32_t row = 0; row < kMaxPlateRows; ++row)
    for (int32_t col = 0; col < kMaxPlateCols; ++col)
      for (const TProlPlate& p : plates)
        if (ProlDataOf(p, col, row)) return TWellPoint{col, row};
  return std::nullopt;
}

std::optional<TWellPoint> SelectedWellOf(const TVare& vare) {
  if (!vare.DataLoaded()) return std::nullopt;
  int32_t col = -1, row = -1;
  vare.Plate->SelectedColRow(0, col, row);
  // Negative coordinates are what the plate leaves in place when nothing is selected.
  if (col < 0 || row < 0) return std::nullopt;
  return TWellPoint{col, row};
}

void GetHistos(TProlListList& prols, std::span<const TProlPlate> plates) {
  prols.Clear();
  CollectHistos(prols, plates);
  // Decompose runs once, after every plate has been added.
  prols.Decompose();
}

}  // namespace quorix
