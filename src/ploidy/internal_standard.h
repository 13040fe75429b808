#pragma once
// The internal standard of a plate: plant ploidy screens stain a reference plant with every
// sample, so one population sits at the same place in (nearly) every tube while the samples sit
// at their own. Found from the populations of the wells, it is kept out of the level calls.

#include <cstdint>
#include <optional>
#include <vector>

#include "ploidy/well_qc.h"

namespace quorix {

struct TFoundStandard {
  double Position = 0;  // median G1 of the standard's populations, linear units
  double CV = 0;        // median G1 CV of those populations, percent
  int32_t Wells = 0;    // wells holding it
  int32_t Band = -1;    // the band most of those populations were fitted in
  double Events = 0;    // median G1 events of those populations
};

// The population found at one position (within twice its CV, and never closer to another
// population of the same well) in at least `minShare` of the wells that hold populations, in
// at least half of the wells that hold another population beside it as well: a population alone
// in every well is the sample. Of two such positions the steadier one (the smaller spread between wells) is the
// standard. None with fewer than three such wells.
std::optional<TFoundStandard> FindInternalStandard(const std::vector<TWellSummary>& wells, double minShare = 0.8);

// The population of a well at the standard's position (within twice its CV), or none.
const TPopulationSummary* StandardPopulation(const TWellSummary& well, const TFoundStandard& standard);

}  // namespace quorix
