#include "fitting/dna_analysis.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorix {

namespace {

constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kFwhmToSigma = 1 / 2.3548200450309493;

double BinWidthOf(std::span<const double> X) { return X.size() >= 2 ? X[1] - X[0] : 0; }

}  // namespace

bool DnaFitRange(std::span<const double> Y, size_t& first, size_t& last) {
  const size_t n = Y.size();
  if (n < 10) return false;
  first = 1;
  last = n - 2;
  while (first < last && !(Y[first] > 0)) ++first;
  while (last > first && !(Y[last] > 0)) --last;
  return last >= first + 7;
}

std::vector<TDnaPeak> FindDnaPeaks(std::span<const double> X, std::span<const double> Y, size_t first,
                                   size_t last, const TDnaOptions& o) {
  std::vector<TDnaPeak> peaks;
  const double w = BinWidthOf(X);
  if (!(w > 0) || last >= Y.size() || last < first + 4) return peaks;
  const size_t n = last - first + 1;
  // Counts per full bin width (a bin of integer data may hold one channel fewer than the next),
  // then lightly smoothed.
  std::vector<double> y(n), s(n);
  for (size_t i = 0; i < n; ++i) {
    double lo, hi;
    DnaBinEdges(X[first + i], w, o.Grain, lo, hi);
    y[i] = hi > lo ? Y[first + i] * w / (hi - lo) : 0.0;
  }
  for (size_t i = 0; i < n; ++i) {
    const double left = i > 0 ? y[i - 1] : y[i], right = i + 1 < n ? y[i + 1] : y[i];
    s[i] = (left + 2 * y[i] + right) / 4;
  }
  for (size_t i = 1; i + 1 < n; ++i) {
    if (!(s[i] > s[i - 1] && s[i] >= s[i + 1])) continue;
    size_t top = i;  // a flat top is one peak, at its middle
    while (top + 1 < n && s[top + 1] == s[i]) ++top;
    if (top + 1 >= n || s[top + 1] > s[i]) continue;
    const size_t mid = (i + top) / 2;
    // The valleys: walking left up to a higher point, right up to a point as high (of two equal
    // tops only the right one keeps its full prominence).
    double minL = s[i], minR = s[i];
    size_t k = i;
    while (k > 0 && s[k - 1] <= s[i]) minL = std::min(minL, s[--k]);
    // A hump that rises straight from where the counts start (the debris just above the
    // instrument's threshold) or that the range cuts off has no valley on that side.
    if (k == 0 && s[0] > s[i] / 2) continue;
    k = top;
    while (k + 1 < n && s[k + 1] < s[i]) minR = std::min(minR, s[++k]);
    if (k + 1 == n && s[n - 1] > s[i] / 2) continue;
    const double base = std::max(minL, minR), prominence = s[i] - base;
    if (prominence < o.MinPeakZ * std::sqrt(0.375 * s[i] + 1)) continue;
    // Width at half the prominence, interpolated between bins.
    const double half = base + prominence / 2;
    double xl = static_cast<double>(i), xr = static_cast<double>(top);
    for (size_t j = i; j > 0; --j)
      if (s[j - 1] < half) {
        xl = static_cast<double>(j - 1) + (half - s[j - 1]) / (s[j] - s[j - 1]);
        break;
      }
    for (size_t j = top; j + 1 < n; ++j)
      if (s[j + 1] < half) {
        xr = static_cast<double>(j) + (s[j] - half) / (s[j] - s[j + 1]);
        break;
      }
    const double sigmaSmooth = (xr - xl) * w * kFwhmToSigma;
    // The smoothing (variance w²/2) and the binning (w²/12) widen a peak.
    const double sigma = std::sqrt(std::max(sigmaSmooth * sigmaSmooth - 7 * w * w / 12, w * w / 16));
    // The top by a parabola through the logarithms of the counts around the highest bin.
    size_t j = mid;
    if (j > 0 && y[j - 1] > y[j]) --j;
    if (j + 1 < n && y[j + 1] > y[j]) ++j;
    double offset = 0;
    if (j > 0 && j + 1 < n && y[j - 1] > 0 && y[j] > 0 && y[j + 1] > 0) {
      const double l1 = std::log(y[j - 1]), l2 = std::log(y[j]), l3 = std::log(y[j + 1]);
      const double den = l1 - 2 * l2 + l3;
      if (den < 0) offset = std::clamp(0.5 * (l1 - l3) / den, -0.5, 0.5);
    }
    TDnaPeak p;
    p.Bin = first + j;
    p.Position = X[first + j] + w / 2 + offset * w;
    p.Sigma = sigma;
    p.Height = prominence;
    p.Events = prominence * sigma * kSqrt2Pi / w;
    if (!(p.Position > 0) || p.Sigma * 100 / p.Position > o.MaxPeakCV || p.Events < o.MinPeakEvents) continue;
    peaks.push_back(p);
  }
  return peaks;
}

std::vector<TDnaSeed> PairPopulations(const std::vector<TDnaPeak>& peaks, const TDnaOptions& o) {
  std::vector<TDnaSeed> seeds;
  std::vector<bool> taken(peaks.size(), false);
  for (size_t i = 0; i < peaks.size(); ++i) {
    if (taken[i]) continue;
    taken[i] = true;
    TDnaSeed seed{peaks[i], std::nullopt};
    size_t best = peaks.size();
    double bestDistance = 0;
    for (size_t j = i + 1; j < peaks.size(); ++j) {
      if (taken[j]) continue;
      const double ratio = peaks[j].Position / peaks[i].Position;
      if (ratio < o.MinG2Ratio || ratio > o.MaxG2Ratio) continue;
      if (peaks[j].Events > o.MaxG2Share * peaks[i].Events) continue;
      const double distance = std::fabs(std::log(ratio / 2));
      if (best == peaks.size() || distance < bestDistance) {
        best = j;
        bestDistance = distance;
      }
    }
    if (best < peaks.size()) {
      taken[best] = true;
      seed.G2 = peaks[best];
    }
    seeds.push_back(seed);
  }
  return seeds;
}

TBandList DnaModel(std::span<const double> X, std::span<const double> Y, size_t first, size_t last,
                   const std::vector<TDnaSeed>& seeds, const TDnaOptions& o,
                   std::span<const TCellCycleBand* const> likes) {
  TBandList list;
  list.MinimizerKind = o.MinimizerKind;
  list.PoissonWeights = true;
  list.KeepSingular = true;
  const double w = BinWidthOf(X);
  if (seeds.empty() || !(w > 0) || last >= X.size() || first > last) return list;
  const double lo = X[first], hi = X[last];
  for (size_t k = 0; k < seeds.size(); ++k) {
    const TDnaSeed& seed = seeds[k];
    auto band = std::make_unique<TCellCycleBand>();
    band->Name = "P" + std::to_string(k + 1);
    band->BinWidth = w;
    band->Grain = o.Grain;
    const double m = seed.G1.Position;
    double s = std::max(seed.G1.Sigma, w / 4);
    double ratio = 2, cvRatio = 1;
    const TCellCycleBand* like = k < likes.size() ? likes[k] : nullptr;
    if (like && like->GetPar(1) > 0 && like->GetPar(2) > 0) {
      // The plate's fit knows the spreads better than one peak's half width.
      s = std::max(like->GetPar(2) / like->GetPar(1) * m, w / 10);
      ratio = like->GetPar(4);
      cvRatio = like->GetPar(5);
    }
    if (seed.G2) {
      ratio = std::clamp(seed.G2->Position / m, TCellCycleBand::kMinRatio, TCellCycleBand::kMaxRatio);
      cvRatio = std::clamp(seed.G2->Sigma / (ratio * s), 0.5, 1.6);
    }
    const double g1Events = std::max(seed.G1.Events, 1.0);
    const double g2 = ratio * m, s2 = cvRatio * ratio * s;
    // Nuclei between the peaks: the counts there per bin, times the bins of the S phase.
    double between = 0;
    int bins = 0;
    for (size_t i = first; i <= last; ++i)
      if (X[i] > m + 3 * s && X[i] + w < g2 - 3 * s2) {
        between += Y[i];
        ++bins;
      }
    const double sEvents = bins > 0 ? 0.5 * between / bins * (g2 - m) / w : 0.02 * g1Events;
    band->pars = {g1Events,
                  m,
                  s,
                  seed.G2 ? std::max(seed.G2->Events, 1.0) : 0.05 * g1Events,
                  ratio,
                  cvRatio,
                  std::max(sEvents, 0.0)};
    band->Band = {static_cast<float>(std::max(lo, m - 5 * s)), static_cast<float>(std::min(hi, g2 + 5 * s2))};
    // A G2 beyond the histogram, or onto another population's G1, is not fitted: its events are
    // that population's, and nothing would tell the two apart.
    bool g2Fitted = g2 + 2 * s2 < hi + w;
    for (size_t j = 0; j < seeds.size() && g2Fitted; ++j)
      if (j != k && std::fabs(seeds[j].G1.Position - g2) < 2 * std::max(seeds[j].G1.Sigma, s2))
        g2Fitted = false;
    if (!g2Fitted) {
      band->pars[3] = 0;
      band->ParFixes[3] = band->ParFixes[4] = band->ParFixes[5] = true;
    }
    list.Add(std::move(band));
  }
  const double firstG1 = seeds.front().G1.Position - 3 * std::max(seeds.front().G1.Sigma, w / 4);
  double below = 0;
  for (size_t i = first; i <= last && X[i] + w <= firstG1; ++i) below += Y[i];
  if (below > 0) {
    list.Debris.SetEnabled(true);
    list.Debris.Model = o.Debris;
    list.Debris.Grain = o.Grain;
    list.Debris.Band = {static_cast<float>(lo), static_cast<float>(std::max(lo + w, firstG1))};
    list.Debris.SetPar(0, o.Debris == dmSingleCutExponential ? below / 2 : below);
    list.Debris.SetPar(2, o.Debris == dmSingleCutExponential ? below / 2 : below);
  }
  if (o.Aggregates) {
    list.Aggregates.SetEnabled(true);
    list.Aggregates.Grain = o.Grain;
    list.Aggregates.Band = {static_cast<float>(std::max(lo, firstG1)), static_cast<float>(hi)};
  }
  return list;
}

double DnaReducedChiSquare(const TBandList& model, std::span<const double> X, std::span<const double> Y,
                           int32_t parameters) {
  const double left = model.Left(), right = model.Right();
  double chi = 0;
  int32_t bins = 0;
  for (size_t i = 0; i < X.size() && i < Y.size(); ++i) {
    if (!(X[i] >= left && X[i] <= right)) continue;
    const double r = Y[i] - model.Eval(X[i]);
    chi += r * r / std::max(Y[i], 1.0);
    ++bins;
  }
  return bins > parameters ? chi / (bins - parameters) : 0.0;
}

TBandList FitDnaSlots(std::span<const double> X, std::span<const double> Y,
                      const std::vector<TDnaSlot>& slots, const TDnaOptions& o, TDnaFit* fit) {
  TDnaFit none;
  TDnaFit& result = fit ? *fit : none;
  result = {};
  std::vector<TDnaSeed> seeds;
  size_t first = 0, last = 0;
  const bool range = X.size() == Y.size() && DnaFitRange(Y, first, last);
  if (range) seeds = PairPopulations(FindDnaPeaks(X, Y, first, last, o), o);
  // Each population to the free slot nearest in ratio.
  constexpr double kSlotReach = 0.15;
  std::vector<int> slotOf(seeds.size(), -1), seedOf(slots.size(), -1);
  for (size_t k = 0; k < seeds.size(); ++k) {
    int best = -1;
    double bestDistance = kSlotReach;
    for (size_t i = 0; i < slots.size(); ++i) {
      if (seedOf[i] >= 0 || !(slots[i].Position > 0)) continue;
      const double d = std::fabs(std::log(seeds[k].G1.Position / slots[i].Position));
      if (d < bestDistance) {
        best = static_cast<int>(i);
        bestDistance = d;
      }
    }
    if (best >= 0) {
      slotOf[k] = best;
      seedOf[static_cast<size_t>(best)] = static_cast<int>(k);
    }
  }
  // A slot the user allowed gets a population at its position even without a peak, and so does
  // a slot where the plate found a population when the counts there stand out of their
  // surroundings by 3 Poisson deviations (one test at a known place, where the search over the
  // whole histogram needs more).
  const double w = BinWidthOf(X);
  // The excess of counts at a slot of the plate, or 0 when it does not stand out.
  auto excessAt = [&](const TDnaSlot& slot) {
    const TCellCycleBand* like = slot.Like;
    if (!like || !(like->GetPar(1) > 0) || !(like->GetPar(2) > 0)) return 0.0;
    const double m = slot.Position, sd = std::max(like->GetPar(2) / like->GetPar(1) * m, w / 2);
    double inside = 0, flanks = 0, insideWidth = 0, flankWidth = 0;
    for (size_t i = first; i <= last; ++i) {
      const double d = std::fabs(X[i] + w / 2 - m) / sd;
      if (d <= 2) {
        inside += Y[i];
        insideWidth += w;
      } else if (d > 3 && d <= 5) {
        flanks += Y[i];
        flankWidth += w;
      }
    }
    if (!(insideWidth > 0) || !(flankWidth > 0)) return 0.0;
    const double background = flanks * insideWidth / flankWidth, excess = inside - background;
    return excess >= o.MinPeakEvents && excess > 3 * std::sqrt(inside + background) ? excess : 0.0;
  };
  for (size_t i = 0; range && i < slots.size(); ++i) {
    if (seedOf[i] >= 0 || !(slots[i].Position > X[first]) || !(slots[i].Position < X[last])) continue;
    if (!slots[i].Allow) {
      const double excess = excessAt(slots[i]);
      if (!(excess > 0)) continue;
      // Where a population found has its G2, the excess is that G2, not a population: the slot's
      // window reaches into the stretch a G2 may lie in.
      const TCellCycleBand* like = slots[i].Like;
      const double m = slots[i].Position, reach = 2 * like->GetPar(2) / like->GetPar(1) * m;
      bool g2 = false;
      for (TDnaSeed& seed : seeds) {
        const double g1 = seed.G1.Position, s2 = 2 * seed.G1.Sigma;
        if (m + reach < o.MinG2Ratio * g1 - 3 * s2 || m - reach > o.MaxG2Ratio * g1 + 3 * s2 ||
            excess > o.MaxG2Share * seed.G1.Events)
          continue;
        g2 = true;
        if (!seed.G2) {
          TDnaPeak peak;
          peak.Position = std::clamp(m, o.MinG2Ratio * g1, o.MaxG2Ratio * g1);
          peak.Sigma = s2;
          peak.Events = excess;
          seed.G2 = peak;
        }
      }
      if (g2) continue;
    }
    TDnaSeed forced;
    forced.G1.Position = slots[i].Position;
    const TCellCycleBand* like = slots[i].Like;
    forced.G1.Sigma =
        like && like->GetPar(1) > 0 ? like->GetPar(2) / like->GetPar(1) * slots[i].Position : 2 * w;
    const size_t bin = std::min(last, static_cast<size_t>(std::max(0.0, (slots[i].Position - X[0]) / w)));
    forced.G1.Events = std::max(Y[bin] * forced.G1.Sigma * kSqrt2Pi / w, 1.0);
    forced.G1.Bin = bin;
    size_t at = 0;
    while (at < seeds.size() && seeds[at].G1.Position < forced.G1.Position) ++at;
    seeds.insert(seeds.begin() + static_cast<long>(at), forced);
    slotOf.insert(slotOf.begin() + static_cast<long>(at), static_cast<int>(i));
    for (size_t j = 0; j < slots.size(); ++j)
      if (seedOf[j] >= static_cast<int>(at)) ++seedOf[j];
    seedOf[i] = static_cast<int>(at);
  }
  std::vector<const TCellCycleBand*> likes(seeds.size(), nullptr);
  for (size_t k = 0; k < seeds.size(); ++k)
    if (slotOf[k] >= 0) likes[k] = slots[static_cast<size_t>(slotOf[k])].Like;
  TBandList model = range ? DnaModel(X, Y, first, last, seeds, o, likes) : TBandList();
  if (model.Count() > 0) result = FitDnaModel(model, X, Y);
  std::vector<std::unique_ptr<TBandPars>> found = model.TakeBands();
  TBandList out;
  out.Debris = model.Debris;
  out.Aggregates = model.Aggregates;
  out.MinimizerKind = model.MinimizerKind;
  out.PoissonWeights = true;
  out.KeepSingular = true;
  for (size_t i = 0; i < slots.size(); ++i) {
    const TDnaSlot& slot = slots[i];
    std::unique_ptr<TBandPars> band;
    if (seedOf[i] >= 0) {
      band = std::move(found[static_cast<size_t>(seedOf[i])]);
    } else {
      auto empty = std::make_unique<TCellCycleBand>();
      empty->pars = {0, slot.Position > 0 ? slot.Position : 1, std::max(w, 1e-9), 0, 2, 1, 0};
      empty->BinWidth = w;
      empty->Grain = o.Grain;
      empty->Below = true;
      band = std::move(empty);
    }
    band->Name = slot.Name;
    band->Band = {slot.Left, slot.Right};
    band->Ban = slot.Ban;
    band->Allow = slot.Allow && seedOf[i] >= 0;
    out.Add(std::move(band));
  }
  for (size_t k = 0; k < found.size(); ++k)
    if (found[k]) out.Add(std::move(found[k]));
  return out;
}

TDnaFit FitDnaModel(TBandList& model, std::span<const double> X, std::span<const double> Y) {
  TDnaFit result;
  if (model.Count() == 0) return result;
  result.Ok = model.Fit(X, Y);
  const TMinimi& m = model.LastMinimi();
  result.Parameters = static_cast<int32_t>(m.pars.size());
  const double left = model.Left(), right = model.Right();
  for (size_t i = 0; i < X.size(); ++i) result.Bins += X[i] >= left && X[i] <= right;
  result.Rcs = DnaReducedChiSquare(model, X, Y, result.Parameters);
  const TMatrix& cov = m.Covariance;
  for (const auto& b : model) {
    auto* cc = dynamic_cast<TCellCycleBand*>(b.get());
    if (!cc) continue;
    cc->PositionSE = 0;
    const int idx = cc->ParInds.size() > 1 ? cc->ParInds[1] : -1;
    if (!result.Ok || idx < 0 || idx >= cov.Rows()) continue;
    // The objective's inverse Hessian is half the covariance of weighted least squares.
    const double var = 2 * cov(idx, idx) * std::max(result.Rcs, 1e-12);
    cc->PositionSE = var > 0 && std::isfinite(var) ? std::sqrt(var) : 0.0;
  }
  return result;
}

}  // namespace quorix
