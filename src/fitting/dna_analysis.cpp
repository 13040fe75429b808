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

namespace {

// The peak search on one binning (see FindDnaPeaks).
std::vector<TDnaPeak> FindPeaksOnBins(std::span<const double> X, std::span<const double> Y, size_t first,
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
    // A spike narrower than any population of nuclei: the pile-up of events at the top of the
    // instrument's range, or one channel an ADC favours.
    if (p.Sigma * 100 / p.Position < o.MinPeakCV) continue;
    peaks.push_back(p);
  }
  return peaks;
}

// Among the bins where the counts around are substantial (a mean of 4 or more over seven bins),
// the share that is empty: a comb where the data hold fewer distinct values than the histogram
// has bins. Sparse stretches (the S phase of few nuclei, tails) have empty bins of their own and
// take no part.
double CombShare(std::span<const double> Y, size_t first, size_t last) {
  size_t dense = 0, holes = 0;
  for (size_t i = first; i <= last; ++i) {
    const size_t a = i >= first + 3 ? i - 3 : first, b = std::min(last, i + 3);
    double sum = 0;
    for (size_t k = a; k <= b; ++k) sum += Y[k];
    if (sum < 4.0 * static_cast<double>(b - a + 1)) continue;
    ++dense;
    holes += !(Y[i] > 0);
  }
  return dense > 0 ? static_cast<double>(holes) / static_cast<double>(dense) : 0.0;
}

}  // namespace

std::vector<TDnaPeak> FindDnaPeaks(std::span<const double> X, std::span<const double> Y, size_t first,
                                   size_t last, const TDnaOptions& o) {
  if (X.size() != Y.size() || last >= Y.size() || last < first + 4) return {};
  std::vector<TDnaPeak> peaks;
  // A comb of empty bins makes every full bin a maximum with no valley worth the name: merge
  // neighbouring bins until it is gone.
  size_t merge = 1;
  while (merge < 16 && (last - first + 1) / (merge * 2) >= 16) {
    std::vector<double> y;
    for (size_t i = first; i + merge <= last + 1; i += merge) {
      double sum = 0;
      for (size_t k = 0; k < merge; ++k) sum += Y[i + k];
      y.push_back(sum);
    }
    if (CombShare(y, 0, y.size() - 1) < 0.05) break;
    merge *= 2;
  }
  if (merge == 1) {
    peaks = FindPeaksOnBins(X, Y, first, last, o);
  } else {
    const double w = X[1] - X[0];
    std::vector<double> x, y;
    for (size_t i = first; i + merge <= last + 1; i += merge) {
      double sum = 0;
      for (size_t k = 0; k < merge; ++k) sum += Y[i + k];
      x.push_back(X[i]);
      y.push_back(sum);
    }
    // Keep the end bins out of the search as in the histogram itself: pad one empty bin each side.
    x.insert(x.begin(), x.front() - w * static_cast<double>(merge));
    y.insert(y.begin(), 0.0);
    x.push_back(x.back() + w * static_cast<double>(merge));
    y.push_back(0.0);
    TDnaOptions coarse = o;
    coarse.Grain = 0;
    peaks = FindPeaksOnBins(x, y, 1, x.size() - 2, coarse);
    for (TDnaPeak& p : peaks) {
      p.Bin = std::min(last, first + (p.Bin - 1) * merge + merge / 2);
      p.Height /= static_cast<double>(merge);
    }
  }
  // Two maxima within the spread of the larger are one peak seen through noise.
  std::vector<TDnaPeak> merged;
  for (const TDnaPeak& p : peaks) {
    if (!merged.empty()) {
      TDnaPeak& q = merged.back();
      if (p.Position - q.Position < 1.5 * std::max(p.Sigma, q.Sigma)) {
        if (p.Events > q.Events) q = p;
        continue;
      }
    }
    merged.push_back(p);
  }
  return merged;
}

std::vector<TDnaSeed> PairPopulations(const std::vector<TDnaPeak>& peaks, const TDnaOptions& o) {
  std::vector<TDnaSeed> seeds;
  std::vector<bool> taken(peaks.size(), false);
  const double lo = std::max(o.MinG2Ratio, TCellCycleBand::kMinRatio);
  const double hi = std::min(o.MaxG2Ratio, TCellCycleBand::kMaxRatio);
  const bool known = o.Linearity >= lo && o.Linearity <= hi;
  const double tolerance = std::log1p(std::max(o.LinearityTolerance, 0.0));
  // The untaken peak above `from` at `ratio` times it (any ratio in lo … hi when ratio is 0,
  // nearest to 2 first); peaks.size() when there is none.
  auto next = [&](size_t from, double ratio, double share, double reach, bool broad) {
    size_t best = peaks.size();
    double bestDistance = 0;
    for (size_t j = from + 1; j < peaks.size(); ++j) {
      if (taken[j]) continue;
      const double r = peaks[j].Position / peaks[from].Position;
      double distance = 0;
      if (ratio > 0) {
        // A broad G1 (yeast in suspension: CV up to 20 %) places its G2 less surely.
        const double cv = peaks[from].Sigma / peaks[from].Position;
        distance = std::fabs(std::log(r / ratio));
        if (distance > (broad ? std::max(reach, std::log1p(1.5 * cv)) : reach) || r < lo || r > hi) continue;
      } else {
        if (r < lo || r > hi) continue;
        distance = std::fabs(std::log(r / 2));
      }
      if (o.Mixture && peaks[j].Events > share * peaks[from].Events) continue;
      if (best == peaks.size() || distance < bestDistance) {
        best = j;
        bestDistance = distance;
      }
    }
    return best;
  };
  for (size_t i = 0; i < peaks.size(); ++i) {
    if (taken[i]) continue;
    taken[i] = true;
    TDnaSeed seed{peaks[i], std::nullopt, {}};
    const size_t g2 = next(i, known ? o.Linearity : 0.0, o.MaxG2Share, tolerance, true);
    if (g2 < peaks.size()) {
      taken[g2] = true;
      seed.G2 = peaks[g2];
      // The endopolyploid series goes on at the same ratio (in a mixture of tubes such peaks
      // may be populations of their own).
      const double ratio = peaks[g2].Position / peaks[i].Position;
      // The series repeats the population's own ratio closely (5 %).
      for (size_t at = g2; !o.Mixture;) {
        const size_t up = next(at, ratio, 1e300, std::log1p(0.05), false);
        if (up >= peaks.size()) break;
        taken[up] = true;
        seed.Endo.push_back(peaks[up]);
        at = up;
      }
    }
    seeds.push_back(seed);
  }
  return seeds;
}

double EstimateLinearity(const std::vector<std::vector<TDnaPeak>>& tubes, const TDnaOptions& o,
                         size_t minVotes) {
  const double lo = std::max(o.MinG2Ratio, TCellCycleBand::kMinRatio);
  const double hi = std::min(o.MaxG2Ratio, TCellCycleBand::kMaxRatio);
  std::vector<double> votes;
  for (const auto& peaks : tubes) {
    // The tube's G1: its lowest peak holding a fifth of the events of its largest (debris and
    // traces below it aside); its G2 the peak above nearest to twice it. Pairs higher up may be
    // aggregates, which sit at exactly twice whatever the instrument's linearity.
    double most = 0;
    for (const TDnaPeak& p : peaks) most = std::max(most, p.Events);
    size_t g1 = peaks.size();
    for (size_t i = 0; i < peaks.size() && g1 == peaks.size(); ++i)
      if (peaks[i].Events >= 0.2 * most && peaks[i].Position > 0) g1 = i;
    if (g1 == peaks.size()) continue;
    double best = 0, bestDistance = 0;
    for (size_t j = g1 + 1; j < peaks.size(); ++j) {
      const double ratio = peaks[j].Position / peaks[g1].Position;
      if (ratio < lo || ratio > hi) continue;
      const double distance = std::fabs(std::log(ratio / 2));
      if (best == 0 || distance < bestDistance) {
        best = ratio;
        bestDistance = distance;
      }
    }
    if (best > 0) votes.push_back(best);
  }
  if (votes.size() < std::max<size_t>(minVotes, 1)) return 0;
  std::sort(votes.begin(), votes.end());
  const size_t n = votes.size();
  return n % 2 ? votes[n / 2] : (votes[n / 2 - 1] + votes[n / 2]) / 2;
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
    const bool known = o.Linearity >= TCellCycleBand::kMinRatio && o.Linearity <= TCellCycleBand::kMaxRatio;
    if (known) ratio = o.Linearity;
    if (seed.G2) {
      ratio = std::clamp(seed.G2->Position / m, TCellCycleBand::kMinRatio, TCellCycleBand::kMaxRatio);
      cvRatio = std::clamp(seed.G2->Sigma / (ratio * s), 0.5, 1.6);
    }
    // The ratio stays near the G2 found, else near the instrument's linearity, else near 2.
    const double centre = seed.G2 ? ratio : known ? o.Linearity : 2.0;
    const double spread = 1 + (seed.G2 ? 0.05 : std::max(o.LinearityTolerance, 0.01));
    band->RatioLow = std::max(TCellCycleBand::kMinRatio, centre / spread);
    band->RatioHigh = std::min(TCellCycleBand::kMaxRatio, centre * spread);
    ratio = std::clamp(ratio, band->RatioLow, band->RatioHigh);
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
    band->Endo = seed.EndoPeak;
    // A G2 beyond the histogram, or onto another population's G1, is not fitted: its events are
    // that population's, and nothing would tell the two apart.
    bool g2Fitted = g2 + 2 * s2 < hi + w;
    for (size_t j = 0; j < seeds.size() && g2Fitted; ++j)
      if (j != k && std::fabs(seeds[j].G1.Position - g2) < 2 * std::max(seeds[j].G1.Sigma, s2))
        g2Fitted = false;
    // The next peak of a series is a band of its own.
    if (seed.EndoPeak) g2Fitted = false;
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
  if (range) {
    seeds = PairPopulations(FindDnaPeaks(X, Y, first, last, o), o);
    // The higher peaks of an endopolyploid series are fitted as bands of their own.
    std::vector<TDnaSeed> endo;
    for (const TDnaSeed& seed : seeds)
      for (const TDnaPeak& p : seed.Endo) endo.push_back({p, std::nullopt, {}, true});
    for (TDnaSeed& e : endo) {
      size_t at = 0;
      while (at < seeds.size() && seeds[at].G1.Position < e.G1.Position) ++at;
      seeds.insert(seeds.begin() + static_cast<long>(at), e);
    }
  }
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
  // Where a G2 of a population lies, relative to its G1.
  const bool knownRatio = o.Linearity >= TCellCycleBand::kMinRatio && o.Linearity <= TCellCycleBand::kMaxRatio;
  const double ratioCentre = knownRatio ? o.Linearity : 2.0;
  const double ratioSpread = 1 + (knownRatio ? std::max(o.LinearityTolerance, 0.01) : 0.075);
  const double g2Low = ratioCentre / ratioSpread, g2High = ratioCentre * ratioSpread;
  for (size_t i = 0; range && i < slots.size(); ++i) {
    if (seedOf[i] >= 0 || !(slots[i].Position > X[first]) || !(slots[i].Position < X[last])) continue;
    if (!slots[i].Allow) {
      // A slot on the flank of a peak found (the plate's bands of tubes that differ a little)
      // sees that peak's counts: the peak is one population, not two.
      bool flank = false;
      for (const TDnaSeed& seed : seeds)
        flank = flank || std::fabs(slots[i].Position - seed.G1.Position) < 2.5 * std::max(seed.G1.Sigma, w);
      if (flank) continue;
      const double excess = excessAt(slots[i]);
      if (!(excess > 0)) continue;
      // Where a population found has its G2, the excess is that G2, not a population: the slot's
      // window reaches into the stretch a G2 may lie in. In one tube a G2 may outnumber its G1; in
      // a mixture of tubes a large peak there is other tubes' population.
      const TCellCycleBand* like = slots[i].Like;
      const double m = slots[i].Position, reach = 2 * like->GetPar(2) / like->GetPar(1) * m;
      bool g2 = false;
      for (TDnaSeed& seed : seeds) {
        const double g1 = seed.G1.Position, s2 = 2 * seed.G1.Sigma;
        if (m + reach < g2Low * g1 - 3 * s2 || m - reach > g2High * g1 + 3 * s2 ||
            (o.Mixture && excess > o.MaxG2Share * seed.G1.Events))
          continue;
        g2 = true;
        if (!seed.G2) {
          TDnaPeak peak;
          peak.Position = std::clamp(m, g2Low * g1, g2High * g1);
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
