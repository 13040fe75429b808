#pragma once
// The hybrid analysis of a plate written by the plate simulator, set up as a lab would set it up by
// hand, for the report's tests, demos and timings: one band per ploidy range of the table (2C at the
// simulator's G1 channel), the internal standard in the band that holds the simulator's standard
// (allowed in the wells where it lies below the noise level, as a click on its flag does), the
// samples' G1 from the 2C band on, and the first diploid sample wells marked as internal standard
// and control of ploidy level 2.

#include <cstdint>
#include <string>
#include <vector>

#include "plate_events/plate_simulator.h"

namespace quorix {

class TVare;

// On the window's loaded plate (written by SimulatePlate, which returned `truth`). Returns the
// reason when no hybrid table results; empty on success.
std::string SetUpSimulatedHybrid(TVare& vare, const std::vector<TSimWell>& truth, int32_t controls = 4);

}  // namespace quorix
