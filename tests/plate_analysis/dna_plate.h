#pragma once
// A small plate folder for the main-window tests: FSC and a DNA stain with peaks at known places.

#include <filesystem>
#include <memory>
#include <vector>

#include "plate_events/plate_fixture.h"
#include "plate_events/plate_simulator.h"

namespace quorix::test {

// DNA values around each centre in turn (2 % spread), FSC from 10 to 1010.
inline ValueFn Peaks(std::vector<double> centres, uint64_t seed) {
  auto rng = std::make_shared<TSimRandom>(seed);
  return [rng, centres](int32_t e, int32_t k) {
    if (k == 0) return float(10 + e % 1000);
    const double c = centres[size_t(e) % centres.size()];
    return float(c + 0.02 * c * rng->Normal());
  };
}

// A1 and H12: 2C at 100; A2: 4C at 200; A3: half 2C, half 6C; every well 1000 events; with
// wellInRowI also I1 (2C), a well beyond a 96-well plate.
inline void WriteDnaPlate(const std::filesystem::path& dir, bool wellInRowI = false) {
  WriteWell(dir / "P_A01.fcs", 1000, Peaks({100}, 1));
  WriteWell(dir / "P_A02.fcs", 1000, Peaks({200}, 2));
  WriteWell(dir / "P_A03.fcs", 1000, Peaks({100, 300}, 3));
  WriteWell(dir / "P_H12.fcs", 1000, Peaks({100}, 4));
  if (wellInRowI) WriteWell(dir / "P_I01.fcs", 1000, Peaks({100}, 5));
}

}  // namespace quorix::test
