#pragma once
// Wells of nuclei with known truth for the population tests: events drawn one by one (debris above
// a threshold, each population's G1, S phase and G2, aggregates, off-scale and zero events), then
// binned as the program bins a well: 256 bins over the range of the values.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fitting/histogram.h"
#include "plate_events/plate_simulator.h"

namespace quorix::test {

struct TTruePopulation {
  double G1 = 0, CV = 0.03;  // CV as a fraction
  double Events = 5000;      // G1 events
  double G2Share = 0.1;      // G2 events over G1 events
  double SShare = 0.08;      // S-phase events over G1 events
  double G2Ratio = 2;
};

struct TWellSpec {
  std::vector<TTruePopulation> Populations;
  double Debris = 1500;  // events
  // Debris as fragments of nuclei (of every population and phase, in proportion) cut at a random
  // place (the arc-sine law of the fragment's share), a fragment cut again with probability
  // RecutShare; or decaying exponentially from the threshold.
  bool ExponentialDebris = false;
  double RecutShare = 0.4;
  double DebrisMean = 60;  // the exponential's decay length
  double Threshold = 20;   // no events below it (an instrument threshold), but the zeros
  double Aggregates = 0;   // pairs of G1 nuclei of the first population measured as one
  double OffScale = 0;     // events in the top channel
  double Zeros = 0;        // events at 0
  double Top = 1023;       // the top channel
  bool Integer = false;    // values recorded as whole channels
  uint64_t Seed = 1;
};

inline std::vector<float> WellEvents(const TWellSpec& s) {
  TSimRandom r(s.Seed);
  std::vector<float> v;
  auto put = [&](double x) {
    x = std::clamp(x, 0.0, s.Top);
    v.push_back(static_cast<float>(s.Integer ? std::nearbyint(x) : x));
  };
  for (int i = 0; i < static_cast<int>(s.Debris); ++i) {
    if (s.ExponentialDebris || s.Populations.empty()) {
      put(s.Threshold + r.Exponential(s.DebrisMean));
      continue;
    }
    double total = 0;
    for (const TTruePopulation& p : s.Populations) total += p.Events * (1 + p.G2Share + p.SShare);
    double x;
    do {
      // A nucleus: its population in proportion to its events, then its phase.
      double pick = r.Uniform() * total;
      const TTruePopulation* p = &s.Populations.back();
      for (const TTruePopulation& q : s.Populations) {
        const double n = q.Events * (1 + q.G2Share + q.SShare);
        if (pick < n) {
          p = &q;
          break;
        }
        pick -= n;
      }
      const double phase = r.Uniform() * (1 + p->G2Share + p->SShare);
      const double content = phase < 1                ? p->G1
                             : phase < 1 + p->G2Share ? p->G2Ratio * p->G1
                                                      : p->G1 * (1 + (p->G2Ratio - 1) * r.Uniform());
      x = content * (1 + p->CV * r.Normal());
      do x *= std::pow(std::sin(1.5707963267948966 * r.Uniform()), 2);
      while (r.Uniform() < s.RecutShare);
    } while (x < s.Threshold);
    put(x);
  }
  for (const TTruePopulation& p : s.Populations) {
    auto peak = [&](double m) { return m * (1 + p.CV * r.Normal()); };
    for (int i = 0; i < static_cast<int>(p.Events); ++i) put(peak(p.G1));
    for (int i = 0; i < static_cast<int>(p.Events * p.G2Share); ++i) put(peak(p.G2Ratio * p.G1));
    for (int i = 0; i < static_cast<int>(p.Events * p.SShare); ++i)
      put(peak(p.G1 * (1 + (p.G2Ratio - 1) * r.Uniform())));
  }
  if (!s.Populations.empty()) {
    const TTruePopulation& p = s.Populations.front();
    for (int i = 0; i < static_cast<int>(s.Aggregates); ++i)
      put(p.G1 * (1 + p.CV * r.Normal()) + p.G1 * (1 + p.CV * r.Normal()));
  }
  for (int i = 0; i < static_cast<int>(s.OffScale); ++i) put(s.Top);
  for (int i = 0; i < static_cast<int>(s.Zeros); ++i) put(0);
  return v;
}

// The well's histogram as the plate builds it: 256 bins over the range of the values.
inline Thistogram WellHistogram(const std::vector<float>& v) {
  Thistogram h;
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  h.CreateXScale(*lo, *hi, 256);
  for (float x : v) h.AddValue(x);
  h.EndUpdate();
  return h;
}

}  // namespace quorix::test
