// Peak finding, automatic gating and the band fits of the multi-band gate: the plate histogram
// first, then every well with the plate models as its start; ploidy numbers and intensities.

#include <algorithm>
#include <cmath>
#include <string>

#include "fitting/peak_detection.h"
#include "fitting/stat_tests.h"
#include "gates/gate_registrar.h"
#include "gates/multi_band_gate.h"
#include "infra/content_hash.h"
#include "infra/error_list.h"
#include "infra/parallel_chunks.h"
#include "infra/syslog.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"

namespace quorix {

namespace {

// Populations of a well holding less than this share of the G1 events of its largest one are
// traces, not a G1 that a level is called from.
constexpr double kTracePopulationShare = 0.05;

// A plain process-wide flag: every fit runs on the user-interface thread.
bool gDecomposing = false;

std::vector<TScale> NoScales() { return {}; }

// ln(x + √(x² + 1)) − ln 2: the log-like axis the log-normal band's start width is measured on.
double LogLike(double x) { return std::asinh(x) - std::log(2.0); }

bool IsNormalShape(const TBandPars& m) { return dynamic_cast<const TGaussBand*>(&m) != nullptr; }

// The normality probability of the counts inside the band.
double BandProbability(const Thistogram& h, const TBandPars& m) {
  std::vector<double> x, y;
  h.GetInterval(m.Band.Left, m.Band.Right, x, y);
  return RunsMedianP(y);
}

void LogLine(const std::string& text) { TSyslog::Instance().Log(text); }

}  // namespace

void TMultiBandGate::FindPeaks(std::string_view prefix) {
  if (!MainHisto) return;
  Gates.Clear();
  const Thistogram& h = *MainHisto;
  TGaussList peaks = DetectPeaks(h.Xvalue, h.Yvalue, 4, 0);
  peaks.SortByB();
  const std::vector<TScale>& scales = FRegistrar ? FRegistrar->GetScales() : NoScales();
  const double xmin = h.GetMinXValue(), xmax = h.GetMaxXValue();
  for (const TGaussPars& p : peaks.Items) {
    if (!(p.B >= xmin && p.B <= xmax)) continue;
    const double w = p.GaussSigma();
    auto g = std::make_unique<TBandGate>();
    g->SetThreshold(fParIndex, std::max(xmin, p.B - w), std::min(xmax, p.B + w), scales);
    Add(std::move(g), prefix);
  }
}

bool TMultiBandGate::HasPopulations() const {
  if (Gates.Count() == 0) return false;
  for (const auto& g : Gates)
    if (g->Kind != gkCellCycle) return false;
  return true;
}

void TMultiBandGate::AutoGate(int32_t par, std::string_view prefix, bool removeFirst) {
  // The population model is linear in DNA content: a logarithmic reporter gets the mixture.
  if (PopulationGating && !IsLogPar(par))
    AutoGatePopulations(par, prefix);
  else
    AutoGateMixture(par, prefix, removeFirst);
}

void TMultiBandGate::AutoGatePopulations(int32_t par, std::string_view prefix) {
  if (!GetData() || !MainHisto) return;
  const Thistogram& h = *MainHisto;
  const std::vector<TScale>& scales = FRegistrar->GetScales();
  Clear();
  size_t first, last;
  if (!DnaFitRange(h.Yvalue, first, last)) return;
  Linearity = FitLinearity();
  // The plate's histogram sums tubes of many levels: a large peak at twice a G1 is other tubes'.
  TDnaOptions o = FitOptions();
  o.Mixture = true;
  const std::vector<TDnaSeed> seeds = PairPopulations(FindDnaPeaks(h.Xvalue, h.Yvalue, first, last, o), o);
  const double xmin = h.GetMinXValue(), xmax = h.GetMaxXValue();
  for (const TDnaSeed& s : seeds) {
    const double w = 3 * std::max(s.G1.Sigma, h.GetStep() / 2);
    auto g = std::make_unique<TBandGate>(gkCellCycle);
    g->SetThreshold(par, std::max(xmin, s.G1.Position - w), std::min(xmax, s.G1.Position + w), scales);
    Add(std::move(g), prefix);
  }
  Apply();
}

void TMultiBandGate::AutoGateMixture(int32_t par, std::string_view prefix, bool removeFirst) {
  if (!GetData() || !MainHisto) return;
  const Thistogram& h = *MainHisto;
  const std::vector<TScale>& scales = FRegistrar->GetScales();
  Clear();
  auto first = std::make_unique<TBandGate>(gkGaussMixture);
  TBandGate* s1 = first.get();
  Add(std::move(first), prefix);
  // The shortest run of bins holding at least 99 % of the counts (the first of equal runs).
  int32_t best1 = 0, best2 = 0;
  if (!ShortestBand(h, 0.99, best1, best2)) return;
  s1->SetThreshold(par, h.Xvalue[best1], h.Xvalue[best2], scales);
  Apply();

  TGaussMixture mix;
  const double t1 = s1->GetThreshold1(), t2 = s1->GetThreshold2();
  mix.Band = {static_cast<float>(t1), static_cast<float>(t2)};
  h.IntervalStats(t1, t2, mix.Count, mix.Average, mix.Variance);
  double x0 = 0;
  mix.SetHeight(h.IntervalMax(t1, t2, x0));
  mix.SetPosition(x0);
  mix.SetWidth((t2 - t1) / 4);
  mix.PreFit(h.Xvalue, h.Yvalue);
  TBandList parts = mix.Split(h.Xvalue);
  if (parts.Count() <= 1) return;
  // The first component is the debris below the first peak: removing it leaves the next band where
  // its peak is, so the debris is never counted into it (nor into a reference read from it).
  if (removeFirst) parts.Delete(0);
  Clear();
  GaussList = std::make_unique<TBandList>(std::move(parts));
  for (const auto& m : *GaussList) {
    auto g = std::make_unique<TBandGate>(gkGaussMixture);
    g->SetThreshold(par, m->Band.Left, m->Band.Right, scales);
    Add(std::move(g), prefix);
  }
  Apply();
}

std::vector<TDnaSlot> TMultiBandGate::PopulationSlots(const TBandList* plate, int32_t col,
                                                      int32_t row) const {
  std::vector<TDnaSlot> slots;
  for (int32_t i = 0; i < Gates.Count(); ++i) {
    const TBandGate& g = *Gates[i];
    TDnaSlot s;
    s.Left = static_cast<float>(g.GetThreshold1());
    s.Right = static_cast<float>(g.GetThreshold2());
    s.Position = (g.GetThreshold1() + g.GetThreshold2()) / 2;
    s.Name = g.Caption;
    if (plate && i < plate->Count()) {
      const auto* band = dynamic_cast<const TCellCycleBand*>((*plate)[i]);
      if (band && band->GetPar(0) > 0 && band->GetPar(1) > 0) {
        s.Position = band->GetPar(1);
        s.Like = band;
      }
      s.Ban = g.GetBan(row, col);
      s.Allow = g.GetAllow(row, col);
    }
    slots.push_back(s);
  }
  return slots;
}

uint64_t TMultiBandGate::FitInputs(const Thistogram& h) const {
  TContentHash k;
  k.Add(std::span<const double>(h.Xvalue)).Add(std::span<const double>(h.Yvalue)).Add(fParIndex);
  for (const auto& g : Gates) {
    k.Add(int32_t(g->Kind)).Add(g->GetThreshold1()).Add(g->GetThreshold2()).Add(std::string_view(g->Caption));
    for (const auto& [r, c] : g->Bans) k.Add(r).Add(c);
    k.Add(int32_t(-1));
    for (const auto& [r, c] : g->Allows) k.Add(r).Add(c);
    k.Add(int32_t(-2));
  }
  k.Add(GetUseBaseLine()).Add(int32_t(GetBaseLineOrder())).Add(int32_t(GetMinimizerKind()));
  const TDnaOptions& o = DnaOptions;
  k.Add(int32_t(o.Debris)).Add(o.Aggregates).Add(o.MinimizerKind).Add(o.MaxPeakCV).Add(o.MinPeakZ);
  k.Add(o.MinPeakEvents).Add(o.MaxG2Share).Add(o.MinG2Ratio).Add(o.MaxG2Ratio).Add(o.Grain);
  k.Add(o.MinPeakCV).Add(o.LinearityTolerance).Add(o.Linearity).Add(Linearity);
  return k.Value();
}

double TMultiBandGate::FitLinearity() const {
  const Tdata* d = GetData();
  if (!d) return 0;
  const int32_t rows = d->GetMaxWellRow() + 1, cols = d->GetMaxWellCol() + 1;
  std::vector<std::vector<TDnaPeak>> tubes(rows > 0 && cols > 0 ? size_t(rows) * size_t(cols) : 0);
  TDnaOptions o = DnaOptions;
  o.Linearity = 0;
  ForEachChunk(FRegistrar ? FRegistrar->Pool : nullptr, tubes.size(), 16, [&](size_t, size_t a, size_t b) {
    for (size_t k = a; k < b; ++k) {
      const int32_t col = static_cast<int32_t>(k / size_t(rows)), row = static_cast<int32_t>(k % size_t(rows));
      const TWell* w = PlateWell(col, row);
      if (!w || !HasHisto(col, row)) continue;
      const Thistogram& h = *w->GetHisto();
      size_t first, last;
      if (DnaFitRange(h.Yvalue, first, last)) tubes[k] = FindDnaPeaks(h.Xvalue, h.Yvalue, first, last, o);
    }
  });
  return EstimateLinearity(tubes, o);
}

TDnaOptions TMultiBandGate::FitOptions() const {
  TDnaOptions o = DnaOptions;
  if (!(o.Linearity > 0)) o.Linearity = Linearity;
  return o;
}

void TMultiBandGate::Decompose(const Thistogram& histo) {
  if (!GetData() || Gates.Count() == 0) return;
  for (int32_t i = Gates.Count() - 1; i >= 0; --i)
    if (Gates[i]->Width() <= 1e-12) Gates.Delete(i);
  if (fItemindex >= Gates.Count()) fItemindex = -1;
  // The same histogram under the same band gates and settings: the fit there is already made.
  const uint64_t key = Gates.Count() > 0 ? FitInputs(histo) : 0;
  if (GaussList && GaussList->Count() == Gates.Count() && key != 0 && key == fPlateFitKey) return;
  fPlateFitKey = 0;
  GaussList = std::make_unique<TBandList>();
  if (HasPopulations()) {
    TDnaFit fit;
    TDnaOptions o = FitOptions();
    o.Mixture = true;
    *GaussList = FitDnaSlots(histo.Xvalue, histo.Yvalue, PopulationSlots(nullptr, 0, 0), o, &fit);
    for (const auto& m : *GaussList) {
      histo.IntervalStats(m->Band.Left, m->Band.Right, m->Count, m->Average, m->Variance);
      m->PValue = BandProbability(histo, *m);
    }
    if (!fit.Ok && GaussList->Count() > 0 && fit.Parameters > 0) LogLine(kErrorFittingTotal);
    fPlateFitKey = key;
    return;
  }

  for (const auto& g : Gates) {
    std::unique_ptr<TBandPars> m = g->NewModel();
    if (!m) {
      ShowMessage(kUnknownGateKind);
      return;
    }
    m->Band = {static_cast<float>(g->GetThreshold1()), static_cast<float>(g->GetThreshold2())};
    m->Name = g->Caption;
    const double t1 = m->Band.Left, t2 = m->Band.Right;
    histo.IntervalStats(t1, t2, m->Count, m->Average, m->Variance);
    double x0 = 0;
    const double height = histo.IntervalMax(t1, t2, x0);
    if (dynamic_cast<TLogGaussBand*>(m.get())) {
      m->SetHeight(height * x0);
      m->SetPosition(x0);
      m->SetWidth((LogLike(g->GetThreshold2()) - LogLike(g->GetThreshold1())) / 4);
    } else {
      m->SetHeight(height);
      m->SetPosition(x0);
      m->SetWidth((g->GetThreshold2() - g->GetThreshold1()) / 4);
    }
    if (auto* mix = dynamic_cast<TGaussMixture*>(m.get())) mix->PreFit(histo.Xvalue, histo.Yvalue);
    GaussList->Add(std::move(m));
  }
  for (const auto& m : *GaussList) m->PValue = BandProbability(histo, *m);
  GaussList->Base.SetEnabled(GetUseBaseLine());
  if (!GaussList->Fit(histo.Xvalue, histo.Yvalue)) LogLine(kErrorFittingTotal);
  fPlateFitKey = key;
}

void TMultiBandGate::DecomposeOne(int32_t col, int32_t row, double ignorance) {
  TWell* w = PlateWell(col, row);
  if (!w) return;
  const bool fitted = GaussList && GaussList->Count() > 0 && HasHisto(col, row);
  // The wells share the plate's binning; a well binned otherwise is fitted on its own bins.
  const std::vector<double>* binsOf =
      fitted
          ? (MainHisto && MainHisto->Xvalue.size() == w->GetHisto()->Yvalue.size() ? &MainHisto->Xvalue
                                                                                   : &w->GetHisto()->Xvalue)
          : nullptr;
  uint64_t key = 0;
  if (fitted && fPlateFitKey != 0) {
    key = TContentHash()
              .Add(fPlateFitKey)
              .Add(ignorance)
              .Add(std::span<const double>(*binsOf))
              .Add(std::span<const double>(w->GetHisto()->Yvalue))
              .Add(col)
              .Add(row)
              .Value();
    if (key == w->FitKey) return;  // fitted from these inputs already
  }
  w->FitKey = 0;
  w->Gauss.Clear();
  w->FitRcs = 0;
  if (!fitted) return;
  struct TKeep {
    TWell* w;
    uint64_t key;
    ~TKeep() { w->FitKey = key; }
  } keep{w, key};
  const Thistogram& h = *w->GetHisto();
  const std::vector<double>& bins = *binsOf;
  if (HasPopulations()) {
    // Each well finds its own populations, started from the plate's; the significance test of the
    // peak finder stands in for the noise level.
    TDnaFit fit;
    w->Gauss = FitDnaSlots(bins, h.Yvalue, PopulationSlots(GaussList.get(), col, row), FitOptions(), &fit);
    for (int32_t i = 0; i < w->Gauss.Count(); ++i) {
      TBandPars& m = *w->Gauss[i];
      if (i < GaussList->Count()) m.B0 = (*GaussList)[i]->GetPosition();
      h.IntervalStats(m.Band.Left, m.Band.Right, m.Count, m.Average, m.Variance);
      m.PValue = BandProbability(h, m);
    }
    if (!fit.Ok && fit.Parameters > 0)
      LogLine("Error Fitting Col:" + std::to_string(col) + " Row:" + std::to_string(row));
    w->FitRcs = fit.Rcs;
    w->Add(w->Gauss.Eval(h.Xvalue));
    return;
  }
  TBandList& list = w->Gauss;
  list.Add(*GaussList);
  list.Base.ZeroPars();
  std::vector<double> heights(static_cast<size_t>(list.Count()));
  for (int32_t i = 0; i < list.Count(); ++i) {
    TBandPars& m = *list[i];
    m.B0 = (*GaussList)[i]->GetPosition();
    h.IntervalStats(m.Band.Left, m.Band.Right, m.Count, m.Average, m.Variance);
    double x0 = 0;
    heights[static_cast<size_t>(i)] = h.IntervalMax(m.Band.Left, m.Band.Right, x0);
    m.SetHeight(heights[static_cast<size_t>(i)]);
    m.SetPosition(m.Average);
    const TBandGate* g = Gate(i);
    m.Ban = g && g->GetBan(row, col);
    m.Allow = g && g->GetAllow(row, col);
  }
  bool anyEnabled = false;
  for (int32_t i = 0; i < list.Count(); ++i) {
    TBandPars& m = *list[i];
    m.PValue = BandProbability(h, m);
    m.Below = heights[static_cast<size_t>(i)] <= 0;
    anyEnabled = anyEnabled || m.GetEnabled();
  }
  // The plate fit set the widths of normal bands; each well only moves and scales them.
  for (const auto& m : list)
    if (IsNormalShape(*m) && m->ParFixes.size() > 2) m->ParFixes[2] = true;
  list.Base.SetEnabled(GetUseBaseLine());
  // A well whose every band is empty or banned has nothing to fit: no failure to report.
  if (anyEnabled && !list.Fit(bins, h.Yvalue))
    LogLine("Error Fitting Col:" + std::to_string(col) + " Row:" + std::to_string(row));
  for (const auto& m : list)
    if (IsNormalShape(*m) && m->ParFixes.size() > 2) m->ParFixes[2] = false;
  for (const auto& m : list)
    if (m->GetHeight() < ignorance * h.YSigma) m->Below = true;
  w->Add(list.Eval(h.Xvalue));
}

void TMultiBandGate::DecomposeAll(double ignorance) {
  if (gDecomposing) {
    ShowMessage(kDecomposeBusy);
    return;
  }
  if (!MainHisto) return;
  gDecomposing = true;
  struct Reset {
    ~Reset() { gDecomposing = false; }
  } reset;
  Linearity = HasPopulations() ? FitLinearity() : 0;
  Decompose(*MainHisto);
  TNWellPlate* plate = Plate();
  const Tdata* d = GetData();
  if (!plate || !d) return;
  if (GaussList && GaussList->Count() > 0) {
    // Each well's fit reads the plate fit and writes only its own well: the wells are fitted on
    // the worker pool when the registrar has one (same results as one after another).
    const int32_t rows = d->GetMaxWellRow() + 1, cols = d->GetMaxWellCol() + 1;
    const size_t wells = rows > 0 && cols > 0 ? size_t(rows) * size_t(cols) : 0;
    ForEachChunk(FRegistrar ? FRegistrar->Pool : nullptr, wells, 8, [&](size_t, size_t first, size_t last) {
      for (size_t k = first; k < last; ++k)
        DecomposeOne(static_cast<int32_t>(k / size_t(rows)), static_cast<int32_t>(k % size_t(rows)),
                     ignorance);
    });
  } else {
    for (int32_t r = 0; r < plate->RowCount(); ++r)
      for (int32_t c = 0; c < plate->ColCount(); ++c)
        if (TWell* w = plate->Well(r, c)) {
          w->YValues.clear();
          w->Gauss.Clear();
          w->FitKey = 0;
        }
  }
  plate->Repaint();
}

void TMultiBandGate::ApplyRanges(TNWellPlate& plate) {
  double peakmax = 0;
  for (int32_t r = 0; r < plate.RowCount(); ++r)
    for (int32_t c = 0; c < plate.ColCount(); ++c)
      if (const TWell* w = plate.Well(r, c))
        for (const auto& m : w->Gauss) peakmax = std::max(peakmax, m->Area());
  plate.Peakmax = peakmax;
  // Without any fitted peak no well keeps a level from an earlier call.
  if (!(peakmax > 0)) {
    for (TWell* w : plate.EnumerateWells()) w->PloidyNumber = 0;
    return;
  }
  for (int32_t r = 0; r < plate.RowCount(); ++r)
    for (int32_t c = 0; c < plate.ColCount(); ++c) {
      TWell* w = plate.Well(r, c);
      if (!w) continue;
      w->PloidyNumber = 0;
      const int32_t b = LevelBand(*w);
      if (b < 0) continue;
      double level = GetPloidyNumber(w->Gauss[b]->GetPosition());
      if (StandardPloidy > 0) {
        // The standard stained in the same tube is the surest reference of all.
        for (int32_t i = 0; i < w->Gauss.Count(); ++i)
          if (i != b && IsStandard(*w, i) && w->Gauss[i]->GetPar(0) > 0) {
            const double ref = Lin(w->Gauss[i]->GetPosition());
            if (ref > 0) level = StandardPloidy * ContentRatio(Lin(w->Gauss[b]->GetPosition()) / ref);
            break;
          }
      }
      w->PloidyNumber = RoundToInt32(level);
    }
}

bool TMultiBandGate::IsStandard(const TWell& w, int32_t i) const {
  if (i < 0 || i >= w.Gauss.Count()) return false;
  if (i == StandardPeak) return true;
  const double x = w.Gauss[i]->GetPosition();
  return StandardHigh > StandardLow && x >= StandardLow && x <= StandardHigh &&
         dynamic_cast<const TCellCycleBand*>(w.Gauss[i]) != nullptr;
}

double TMultiBandGate::ContentRatio(double q) const {
  if (!(q > 0) || !(Linearity >= TCellCycleBand::kMinRatio && Linearity <= TCellCycleBand::kMaxRatio)) return q;
  return std::pow(q, std::log(2.0) / std::log(Linearity));
}

int32_t TMultiBandGate::LevelBand(const TWell& w) const {
  if (HasPopulations()) {
    // Populations that no band gate took follow the bands: the lowest is found by position. A
    // population with a trace of the well's nuclei (a plate-level population fitted into a well
    // that lacks it) is no G1 to call a level from.
    // The higher peaks of an endopolyploid series are no population to call from either.
    auto skip = [&](int32_t i) {
      const auto* cc = dynamic_cast<const TCellCycleBand*>(w.Gauss[i]);
      return IsStandard(w, i) || (cc && cc->Endo);
    };
    double most = 0;
    for (int32_t i = 0; i < w.Gauss.Count(); ++i) {
      const TBandPars* m = w.Gauss[i];
      if (m->GetEnabled() && !skip(i)) most = std::max(most, m->GetPar(0));
    }
    int32_t low = -1;
    for (int32_t i = 0; i < w.Gauss.Count(); ++i) {
      const TBandPars* m = w.Gauss[i];
      if (!m->GetEnabled() || skip(i) || !(m->GetPar(0) > 0)) continue;
      if (m->GetPar(0) < kTracePopulationShare * most) continue;
      if (low < 0 || m->GetPosition() < w.Gauss[low]->GetPosition()) low = i;
    }
    // A sample on the standard's place: the standard's population holds its nuclei too.
    if (low < 0 && StandardEvents > 0)
      for (int32_t i = 0; i < w.Gauss.Count(); ++i)
        if (w.Gauss[i]->GetEnabled() && i != StandardPeak && IsStandard(w, i) &&
            w.Gauss[i]->GetPar(0) > 1.6 * StandardEvents)
          return i;
    return low;
  }
  for (int32_t i = 0; i < w.Gauss.Count(); ++i)
    if (w.Gauss[i]->GetEnabled()) return i;
  return -1;
}

double TMultiBandGate::Lin(double v) const {
  const Tdata* d = GetData();
  return d && IsLogPar(fParIndex) ? d->LinearValue(fParIndex, v) : v;
}

double TMultiBandGate::GetPloidyNumber(double v) const {
  if (!GaussList || GaussList->Count() == 0) return 0;
  const bool diploid = DiploidPeak >= 0 && DiploidPeak < GaussList->Count();
  // The reference is where the diploid band's peak was fitted, not the mean of everything inside
  // the band (which takes in debris and S-phase nuclei and reads low or high).
  const double ref = Reference2C > 0 ? Reference2C : Lin((*GaussList)[diploid ? DiploidPeak : 0]->GetPosition());
  if (ref == 0 || !std::isfinite(ref)) return 0;
  return (diploid || Reference2C > 0 ? 2.0 : 1.0) * ContentRatio(Lin(v) / ref);
}

int32_t TMultiBandGate::ChromosomeNumber(double v) const {
  return RoundToInt32(GetMagicNumber() * GetPloidyNumber(v));
}

TPloidyRanges TMultiBandGate::GetPloidyRanges() const {
  TPloidyRanges ranges{};
  if (!GaussList) return ranges;
  const auto n = std::min<size_t>(kPloidyBandCount, static_cast<size_t>(GaussList->Count()));
  for (size_t i = 0; i < n; ++i) {
    const TBandPars& m = *(*GaussList)[static_cast<int32_t>(i)];
    ranges[i] = {m.Band.Left, m.GetPosition(), m.Band.Right, RoundToInt32(GetPloidyNumber(m.GetPosition()))};
  }
  return ranges;
}

void TMultiBandGate::GetLinearPloidyRanges(TPloidyRanges& ranges) const {
  if (!ValidPar(fParIndex)) return;
  const Tdata* d = GetData();
  for (auto& b : ranges) {
    b.x1 = d->LinearValue(fParIndex, b.x1);
    b.c = d->LinearValue(fParIndex, b.c);
    b.x2 = d->LinearValue(fParIndex, b.x2);
  }
}

// The mean of the band's events on a parameter, each value taken through `value`; values that
// give no finite number take no part.
template <class TValue>
static double GatedMean(const TBandGate* g, const std::vector<float>& x, TValue value) {
  double sum = 0;
  int64_t n = 0;
  for (size_t k = 0; k < std::min(x.size(), g->CAT.size()); ++k)
    if (g->CAT[k] != 0) {
      const double v = value(x[k]);
      if (!std::isfinite(v)) continue;
      sum += v;
      ++n;
    }
  return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

double TMultiBandGate::GetIntensityLin(int32_t par, int32_t gate) const {
  const TBandGate* g = Gate(gate);
  if (!g || !ValidPar(par)) return 0;
  const Tdata* d = GetData();
  const bool log = IsLogPar(par);
  return GatedMean(g, d->data[static_cast<size_t>(par)],
                   [&](float v) { return log ? d->LinearValue(par, v) : double(v); });
}

double TMultiBandGate::GetIntensityLog(int32_t par, int32_t gate) const {
  const TBandGate* g = Gate(gate);
  if (!g || !ValidPar(par)) return 0;
  const bool log = IsLogPar(par);
  // A value at or below 0 has no logarithm and takes no part in the mean.
  return GatedMean(g, GetData()->data[static_cast<size_t>(par)],
                   [&](float v) { return log ? double(v) : (v > 0 ? std::log10(double(v)) : NAN); });
}

}  // namespace quorix
