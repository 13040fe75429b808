// The default analysis every path runs before it shows levels (quorix-cli analyze, the window's
// open, the reports), what makes levels "not analysed", the bands of a reporter change, and
// whether the gates are saved ("New").

#include <string>
#include <vector>

#include "fitting/band_list.h"
#include "gates/contour_gate.h"
#include "gates/multi_band_gate.h"
#include "infra/binary_stream.h"
#include "infra/content_hash.h"
#include "infra/error_list.h"
#include "plate_analysis/vare.h"

namespace quorix {

void TVare::PlaceDefaultBands(TBandPlacement placement) {
  if (!DataLoaded()) return;
  if (fReporterIndex >= 0 && MainGate->GetParIndex() != fReporterIndex) MplexParChange(fReporterIndex);
  if (MainGate->GetCount() > 0 || placement == TBandPlacement::None) return;
  if (placement == TBandPlacement::Table)
    CreatePeaksFromTable();
  else
    AutoGating();
}

void TVare::RunDefaultAnalysis(TBandPlacement placement) {
  PlaceDefaultBands(placement);
  RefreshAll();
}

bool TVare::Analysed() const {
  if (!DataLoaded()) return false;
  if (!Options.UsePeaks) return true;
  return MainGate->GetCount() > 0 && MainGate->GaussList && MainGate->GaussList->Count() > 0;
}

std::string TVare::LevelText(int32_t col, int32_t row) const {
  const TWell* w = Plate->Well(row, col);
  if (!w) return {};
  if (!Analysed()) return kNotAnalysed;
  return std::to_string(w->PloidyNumber);
}

bool TVare::AutoGates() const { return fAutoGates || (MainGate && MainGate->HasPopulations()); }

void TVare::PlaceBandsOnReporter(const std::vector<TCellCyclePeak>& oldBands, bool wereAutomatic) {
  if (oldBands.empty()) return;  // nothing to carry: the default analysis places bands when asked
  BuildHistograms();             // the new parameter's histograms: the bands are placed on them
  if (wereAutomatic) {
    // The same automatic gating quorix-cli analyze --reporter runs for this parameter.
    MainGate->Clear();
    AutoGating();
    return;
  }
  if (MainGate->GetCount() > 0) return;  // the user's bands of this parameter, from before
  // The user's bands in display units, where the plate's histogram still holds events.
  const Thistogram* h = MainGate->MainHisto.get();
  std::vector<TCellCyclePeak> kept;
  std::string dropped;
  for (const TCellCyclePeak& b : oldBands) {
    double events = 0;
    if (h)
      for (size_t i = 0; i < h->Xvalue.size() && i < h->Yvalue.size(); ++i)
        if (h->Xvalue[i] >= b.Left && h->Xvalue[i] <= b.Right) events += h->Yvalue[i];
    if (events > 0)
      kept.push_back(b);
    else
      dropped += (dropped.empty() ? "" : ", ") + b.Title;
  }
  MainGate->SetGates(kept, Registrar.GetScales());
  MainGate->Apply();
  if (!dropped.empty())
    ShowMessage("The band gates " + dropped + " hold no events on " + MplexParName() +
                " and were dropped; place them again on the histogram");
}

uint64_t TVare::GatesKey() const {
  TByteWriter pre, main;
  Pregate->SaveToStream(pre);
  MainGate->SaveToStream(main);
  TContentHash key;
  key.AddBytes(pre.Bytes().data(), pre.Bytes().size());
  key.AddBytes(main.Bytes().data(), main.Bytes().size());
  return key.Value();
}

bool TVare::GatesSaved() const {
  if (MainGate->GetCount() == 0 && Pregate->GetCount() == 0) return true;
  return GatesKey() == fSavedGatesKey;
}

bool TVare::NewBtnClick(bool ask) {
  if (ask && !GatesSaved() && !Confirm("The gates are not saved in a project. Discard them?")) return false;
  MainGate->Clear();
  Pregate->Chain.clear();
  fAutoGates = false;
  if (OnRedrawGatePlots) OnRedrawGatePlots(true);
  RefreshAll();
  return true;
}

}  // namespace quorix
