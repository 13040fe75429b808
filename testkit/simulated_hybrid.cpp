/*
 * Sets up a loaded plate for a hybrid analysis: the reporter parameter, bands from the peak table,
 * the standard band turned on where it was only off for lying below, the standard and sample
 * peaks, ploidy 2, and some diploid sample wells as controls. It returns an empty string on
 * success, or a message for the first step that failed.
 */
#include "testkit/simulated_hybrid.h"

#include "gates/multi_band_gate.h"
#include "infra/text_utils.h"
#include "plate_analysis/vare.h"

namespace quorix {

namespace {

// Position of the first band with this name in PeakNames, or -1 when there is none.
int32_t BandIndex(const TVare& v, const std::string& name) {
  const auto names = v.PeakNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return int32_t(i);
  return -1;
}

}  // namespace

std::string SetUpSimulatedHybrid(TVare& v, const std::vector<TSimWell>& truth, int32_t controls) {
  if (!v.DataLoaded()) return "no plate is loaded";
  // The main gate is switched only when it is not already on the reporter parameter.
  if (v.ReporterIndex() >= 0 && v.MainGate->GetParIndex() != v.ReporterIndex())
    v.MplexParChange(v.ReporterIndex());
  v.Options.RangeReference = FormatShortest(kSimDiploidG1);
  v.CreatePeaksFromTable();
  // The standard (channel 800) lies in the range of level 16 (720 +- 20 %), the diploid G1 in C2.
  const int32_t standard = BandIndex(v, "C16"), sample = BandIndex(v, "C2");
  if (standard < 0 || sample < 0) return "the table gave no bands C16 and C2";
  for (int32_t r = 0; r < v.Plate->RowCount(); ++r)
    for (int32_t c = 0; c < v.Plate->ColCount(); ++c) {
      const TWell* w = v.Plate->Well(r, c);
      // Wells without a histogram, or with fewer bands than the standard index, are skipped.
      if (!v.Plate->HasHisto(r, c) || standard >= w->Gauss.Count()) continue;
      const TBandPars& peak = *w->Gauss[standard];
      // Only a disabled standard peak that is flagged Below and not banned is toggled.
      if (!peak.GetEnabled() && peak.Below && !peak.Ban) v.TogglePeakFlag(c, r, standard);
    }
  v.Options.Hybrid.InternalStandardPeak = standard;
  v.Options.Hybrid.ExternalStandardPeak = sample;
  v.Options.Hybrid.PloidyStd = "2";
  int32_t marked = 0;
  // Marks at most `controls` wells, in the order of truth, and only samples with ploidy 2.
  for (const TSimWell& w : truth)
    if (w.State == wsSample && w.Ploidy == 2 && marked < controls) {
      v.SetWellType(w.Col, w.Row, true, true);
      ++marked;
    }
  // Runs after all option and well changes, so the hybrid table checked next is built from them.
  v.RefreshAll();
  if (v.Hybrid().Table.empty()) return "the hybrid analysis gave no table: " + Trim(v.Hybrid().Status);
  return {};
}

}  // namespace quorix
