#pragma once
// A generated plate with standards for the report tests: the simulator's wells (nuclei of ploidy 2,
// 3, 4 or 6 with the internal standard at channel 800) opened the way the report command opens a
// plate, with the hybrid analysis set up as a lab would (report/simulated_hybrid.h).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "infra/error_list.h"
#include "plate_analysis/vare.h"
#include "plate_events/plate_simulator.h"
#include "support/test_support.h"
#include "testkit/simulated_hybrid.h"

namespace quorix::test {

inline int32_t PeakIndex(const TVare& v, const std::string& name) {
  const auto names = v.PeakNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return int32_t(i);
  return -1;
}

// Writes the plate into `dir` and returns the simulator's truth.
inline std::vector<TSimWell> WriteStandardsPlate(const std::filesystem::path& dir, int32_t wells,
                                                 int32_t events, uint64_t seed = 7) {
  TPlateSimOptions o;
  o.Wells = wells;
  o.Events = events;
  o.Seed = seed;
  return SimulatePlate(o, dir);
}

// Opens the plate silently without writing into it and sets the hybrid analysis up. False (with a
// test failure) when a step fails.
inline bool OpenWithHybrid(TVare& v, const std::filesystem::path& dir, const std::vector<TSimWell>& truth) {
  v.LoadContext.DecodedWellsWithoutMap = true;
  v.OpenPlate(dir, true);
  TErrorList::TakeAll();
  if (!v.DataLoaded()) {
    ADD_FAILURE() << "the generated plate did not load";
    return false;
  }
  const std::string problem = SetUpSimulatedHybrid(v, truth);
  TErrorList::TakeAll();
  if (!problem.empty()) ADD_FAILURE() << problem;
  return problem.empty();
}

// One such plate (96 wells) for the whole test program, made on first use, with its analysis saved
// as the plate's current project so that a report command opening the folder afresh finds it.
struct SharedPlate {
  TempDir dir;
  std::vector<TSimWell> truth;
  std::unique_ptr<TVare> vare;
  bool ok = false;
};

inline const SharedPlate& StandardsPlate() {
  static const std::unique_ptr<SharedPlate> plate = [] {
    auto p = std::make_unique<SharedPlate>();
    p->truth = WriteStandardsPlate(p->dir.path(), 96, 2000);
    p->vare = std::make_unique<TVare>(nullptr, false);
    p->ok = OpenWithHybrid(*p->vare, p->dir.path(), p->truth);
    if (p->ok) p->vare->WriteCurrentProject();
    return p;
  }();
  return *plate;
}

}  // namespace quorix::test
