/*
 * Reduces a well's fitted cell-cycle bands to population summaries in linear units, sorted by G1
 * position, with each endo peak attached to its population. WellQcFlags then checks such a summary
 * against the QC options, and QcText renders the flag bits. The Band index kept in each population
 * is what lets WellQcFlags find the called and standard populations again.
 */
#include "ploidy/well_qc.h"

#include <algorithm>
#include <cmath>

#include "fitting/dna_bands.h"

namespace quorix {

namespace {

// A G2 position is reported only for bands with at least this many G2 events whose G2 lies at or
// below the histogram's top x value.
constexpr double kMinG2Events = 20;

}  // namespace

TWellSummary SummarizeWell(const TWell& well, const TLinFunction& lin) {
  TWellSummary s;
  s.Events = well.DataCount;
  s.OffScaleEvents = well.OffScaleCount;
  s.ZeroEvents = well.ZeroCount;
  s.Rcs = well.FitRcs;
  s.Level = well.PloidyNumber;
  const Thistogram* h = well.GetHisto();
  // When the well has no histogram data, top is 0.
  const double top = h && h->GetCount() > 0 ? h->Xvalue.back() : 0;
  std::vector<const TCellCycleBand*> endo;
  for (int32_t i = 0; i < well.Gauss.Count(); ++i) {
    const auto* b = dynamic_cast<const TCellCycleBand*>(well.Gauss[i]);
    // The !(x > 0) form also rejects NaN parameters.
    if (!b || !b->GetEnabled() || !(b->GetPar(0) > 0) || !(b->GetPar(1) > 0)) continue;
    if (b->Endo) {
      endo.push_back(b);
      continue;
    }
    TPopulationSummary p;
    // Band is the index into Gauss, matched later against levelBand and standardBand.
    p.Band = i;
    const double m = b->GetPar(1), sd = b->GetPar(2);
    p.G1 = lin(m);
    // The spread and the error carried through the scale, so a CV is a CV of linear content.
    p.G1CV = p.G1 != 0 ? (lin(m + sd) - lin(m - sd)) / 2 / p.G1 * 100 : 0;
    // The position's standard error is mapped the same way: half the linear width of ±SE around
    // the mean.
    p.G1SE = b->PositionSE > 0 ? (lin(m + b->PositionSE) - lin(m - b->PositionSE)) / 2 : 0;
    p.G1Events = b->GetPar(0);
    p.G2Events = b->GetPar(3);
    p.SEvents = b->GetPar(6);
    if (p.G2Events >= kMinG2Events && b->G2Position() <= top) {
      p.G2 = lin(b->G2Position());
      p.G2Ratio = p.G1 > 0 ? *p.G2 / p.G1 : 0;
    }
    s.Populations.push_back(p);
  }
  // The owner search below relies on this order: the last population with G1 below x is the
  // highest such one.
  std::sort(s.Populations.begin(), s.Populations.end(),
            [](const TPopulationSummary& a, const TPopulationSummary& b) { return a.G1 < b.G1; });
  // Each higher peak of a series belongs to the highest population below it.
  for (const TCellCycleBand* b : endo) {
    const double x = lin(b->GetPar(1));
    TPopulationSummary* owner = nullptr;
    for (auto& p : s.Populations)
      if (p.G1 < x) owner = &p;
    if (owner) owner->Endo.push_back({x, b->GetPar(0)});
  }
  for (auto& p : s.Populations)
    std::sort(p.Endo.begin(), p.Endo.end(), [](const auto& a, const auto& b) { return a.Position < b.Position; });
  if (well.Gauss.Debris.GetEnabled()) s.DebrisEvents = well.Gauss.Debris.Area();
  if (well.Gauss.Aggregates.GetEnabled()) s.AggregateEvents = well.Gauss.Aggregates.GetPar(0);
  return s;
}

uint32_t WellQcFlags(const TWellSummary& s, const TQcOptions& o, double reference, double referenceSE,
                     int32_t levelBand, bool populations, int32_t standardBand) {
  uint32_t flags = 0;
  // A well without populations is checked only for off-scale share and a missing level.
  if (!populations) {
    if (o.MaxOffScale > 0 && s.Events > 0 &&
        100.0 * static_cast<double>(s.OffScaleEvents) / static_cast<double>(s.Events) > o.MaxOffScale)
      flags |= qcOffScale;
    if (s.Level <= 0) flags |= qcNoCall;
    return flags;
  }
  // The populations the call is made from: the one the level comes from and the standard it is
  // measured against; debris and trace populations beside them do not make a call doubtful.
  const TPopulationSummary* called = nullptr;
  const TPopulationSummary* standard = nullptr;
  for (const auto& p : s.Populations) {
    if (p.Band == levelBand) called = &p;
    if (standardBand >= 0 && p.Band == standardBand) standard = &p;
  }
  double g1Events = 0;
  if (called) {
    g1Events = called->G1Events;
  } else {
    for (const auto& p : s.Populations) g1Events += p.G1Events;
  }
  for (const TPopulationSummary* p : {called, standard})
    if (p && o.MaxCV > 0 && p->G1CV > o.MaxCV) flags |= qcHighCV;
  // Each option set to 0 disables its check.
  if (o.MinNuclei > 0 && g1Events < o.MinNuclei) flags |= qcLowNuclei;
  if (o.MaxRcs > 0 && s.Rcs > o.MaxRcs) flags |= qcPoorFit;
  // Off-scale share in percent: 30 of 1000 events is 3.
  if (o.MaxOffScale > 0 && s.Events > 0 &&
      100.0 * static_cast<double>(s.OffScaleEvents) / static_cast<double>(s.Events) > o.MaxOffScale)
    flags |= qcOffScale;
  if (s.Level <= 0) {
    flags |= qcNoCall;
  } else if (o.NoCallZ > 0 && called && reference > 0 && called->G1 > 0) {
    // Level relative to the 2C reference: G1 150 over reference 100 gives q = 3.
    const double q = 2 * called->G1 / reference;
    // The relative errors of the two positions are combined in quadrature.
    const double rel = std::hypot(called->G1SE / called->G1, referenceSE / reference);
    const double boundary = std::floor(q) + 0.5;  // between the two nearest whole levels
    const double nearest = std::fabs(q - boundary) < std::fabs(q - (boundary - 1)) ? boundary : boundary - 1;
    // At q = 3.3, boundary is 3.5 and nearest is 3.5 (0.2 away rather than 0.8). With NoCallZ 2
    // and rel 0.02, the limit is 0.132, so there is no flag.
    if (std::fabs(q - nearest) < o.NoCallZ * q * rel) flags |= qcNoCall;
  }
  return flags;
}

std::string QcText(uint32_t flags) {
  // No bits set gives the no-flags text, not an empty string.
  if (flags == 0) return kQcNoFlags;
  std::string text;
  for (size_t i = 0; i < kQcFlagNames.size(); ++i)
    if (flags & (1u << i)) text += (text.empty() ? "" : ", ") + std::string(kQcFlagNames[i]);
  return text;
}

}  // namespace quorix
