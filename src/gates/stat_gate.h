#pragma once
// Per-well statistics of a well gate (TStatGate): for every chosen, enabled well the event counts
// inside the gate, per parameter the mean, a percentile and the 128-bin histogram of the gated
// events, and optionally a joint histogram over a few parameters. Wells of equal concentration
// are merged into one record unless they are controls.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "gates/custom_gate.h"

namespace quorix {

inline constexpr const char* kWellStatsShapeError =
    "Cannot sum well stats: Histogram sizes/dimentions are different";

// Counts over a grid of Dims[0] x Dims[1] x ... bins; the first dimension varies fastest.
struct TMultiHisto {
  std::vector<int32_t> Dims;
  std::vector<double> Counts;
  bool operator==(const TMultiHisto&) const = default;
};

struct TWellStats {
  int32_t AverageCount = 1;  // wells merged into this record
  bool Control = false;      // never merged with another well
  int32_t row = 0, col = 0;
  uint32_t Color = 0;
  int32_t TotalCount = 0;     // events of the well
  int32_t FilteredCount = 0;  // events with CAT set
  int32_t GatedCount = 0;     // events with CAT and MaskedCells set
  double Percent = 0;
  double Concentration = 0;
  std::vector<double> Averages;              // per parameter: mean of the gated events
  std::vector<double> Medians;               // per parameter: the registrar's percentile of them
  std::vector<std::vector<double>> YValues;  // per parameter: counts of their 128-bin histogram
  TMultiHisto MultiHisto;
};

class TWellStatsList {
 public:
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  const TWellStats& operator[](int32_t i) const { return Items[static_cast<size_t>(i)]; }
  void Clear() { Items.clear(); }
  // Merges the record into the first entry of exactly equal Concentration (not for a control);
  // else inserts it before the first entry of larger Concentration; else appends. Merging
  // joint histograms of different shape throws std::runtime_error(kWellStatsShapeError) and
  // leaves the list unchanged.
  void AddWell(TWellStats stats);

  std::vector<TWellStats> Items;  // ascending Concentration
};

class TStatGate : public TWellGate {
 public:
  using TWellGate::TWellGate;

  // Which wells count besides the chosen and enabled ones (column, row); all when not set.
  std::function<bool(int32_t col, int32_t row)> OnFilterWell;

  // Builds WellstatsList from the chosen wells of the plate (see TWellStats). pars: parameters of
  // a joint histogram with `bins` bins per axis (none when empty or any of them is invalid).
  virtual void GetWellStats(const std::vector<int32_t>& pars, int32_t bins);

  std::unique_ptr<TWellStatsList> WellstatsList = std::make_unique<TWellStatsList>();
};

}  // namespace quorix
