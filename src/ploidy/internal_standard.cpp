#include "ploidy/internal_standard.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quorix {

namespace {

constexpr double kMaxStandardSpread = 0.025;  // median relative deviation between wells

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A population's reach: twice its CV, and at least 1 % of its position.
double Reach(double position, double cv) { return 2 * std::max(cv, 1.0) / 100 * position; }

// The population of `well` nearest to `position` within the reach of `cv`, or none.
const TPopulationSummary* Nearest(const TWellSummary& well, double position, double cv) {
  const TPopulationSummary* best = nullptr;
  for (const auto& p : well.Populations) {
    const double d = std::fabs(p.G1 - position);
    if (d <= Reach(position, cv) && (!best || d < std::fabs(best->G1 - position))) best = &p;
  }
  return best;
}

}  // namespace

const TPopulationSummary* StandardPopulation(const TWellSummary& well, const TFoundStandard& standard) {
  return Nearest(well, standard.Position, standard.CV);
}

std::optional<TFoundStandard> FindInternalStandard(const std::vector<TWellSummary>& wells, double minShare) {
  int32_t withPopulations = 0;
  for (const auto& w : wells) withPopulations += !w.Populations.empty();
  if (withPopulations < 3) return std::nullopt;
  const double needed = std::ceil(minShare * withPopulations);
  std::optional<TFoundStandard> best;
  double bestSpread = 0;
  std::vector<double> tried;
  for (const auto& seedWell : wells)
    for (const auto& seed : seedWell.Populations) {
      // Each position once: a candidate near one tried already gives the same answer.
      bool seen = false;
      for (double t : tried) seen = seen || std::fabs(t - seed.G1) <= Reach(t, seed.G1CV) / 2;
      if (seen) continue;
      tried.push_back(seed.G1);
      // Gather the population at the candidate in every well, then centre on their median once.
      double centre = seed.G1, cv = seed.G1CV;
      std::vector<const TPopulationSummary*> at;
      for (int pass = 0; pass < 2; ++pass) {
        at.clear();
        std::vector<double> positions, cvs;
        for (const auto& w : wells)
          if (const TPopulationSummary* p = Nearest(w, centre, cv)) {
            at.push_back(p);
            positions.push_back(p->G1);
            cvs.push_back(p->G1CV);
          }
        if (positions.empty()) break;
        centre = Median(positions);
        cv = Median(cvs);
      }
      if (static_cast<double>(at.size()) < needed) continue;
      // Beside another population in those wells: alone it is the sample itself.
      int32_t beside = 0;
      for (const auto& w : wells)
        if (Nearest(w, centre, cv) && w.Populations.size() >= 2) ++beside;
      // (Where a sample sits on the standard the two are one population: half the wells suffice.)
      if (2 * beside < withPopulations) continue;
      std::vector<double> deviations;
      std::map<int32_t, int32_t> bands;
      for (const TPopulationSummary* p : at) {
        deviations.push_back(std::fabs(p->G1 / centre - 1));
        ++bands[p->Band];
      }
      // A standard moves with the staining of each tube, by a few per cent at most; samples of
      // one level spread wider between individuals.
      const double spread = Median(deviations);
      if (spread > kMaxStandardSpread) continue;
      if (best && !(spread < bestSpread)) continue;
      TFoundStandard s;
      std::vector<double> events;
      for (const TPopulationSummary* p : at) events.push_back(p->G1Events);
      s.Events = Median(events);
      s.Position = centre;
      s.CV = cv;
      s.Wells = static_cast<int32_t>(at.size());
      s.Band = std::max_element(bands.begin(), bands.end(), [](const auto& a, const auto& b) {
                 return a.second < b.second;
               })->first;
      best = s;
      bestSpread = spread;
    }
  return best;
}

}  // namespace quorix
