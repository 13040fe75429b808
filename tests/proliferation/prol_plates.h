#pragma once
// Small plate folders for the proliferation tests: one well whose DNA peak moves from plate to
// plate by known factors (A1 at 400, 200, 100), a well that stays put (A2 at 150) and a well that
// only the first plate has (B1), opened in main-window cores.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "infra/atomic_file.h"
#include "plate_analysis/dna_plate.h"
#include "proliferation/prol_sources.h"

namespace quorix::test {

// The peak of A1 on each plate.
inline const std::vector<double>& MovingPeaks() {
  static const std::vector<double> peaks = {400, 200, 100};
  return peaks;
}

// Writes plate `index` of MovingPeaks into `dir` (1000 events per well, 2 % spread, the DNA stain
// "DAPI-A"); its customer file gives A1 the legend "day <index>".
inline void WriteMovingPlate(const std::filesystem::path& dir, size_t index) {
  const uint64_t seed = 10 * (index + 1);
  WriteWell(dir / "P_A01.fcs", 1000, Peaks({MovingPeaks()[index]}, seed + 1));
  WriteWell(dir / "P_A02.fcs", 1000, Peaks({150}, seed + 2));
  if (index == 0) WriteWell(dir / "P_B01.fcs", 1000, Peaks({120}, seed + 3));
  std::filesystem::create_directories(dir / "INFO");
  WriteFileAtomic(dir / "INFO" / "Brenn.csv",
                  "Plate " + std::to_string(index) + ",A1,4,day " + std::to_string(index) + "\r\n");
}

// The three plates opened in cores and handed over in the order 200, 400, 100.
class MovingPlates {
 public:
  MovingPlates();
  ~MovingPlates();
  std::span<const TProlPlate> Plates() const;
  // The Parent of the items of plate `index` of MovingPeaks.
  const void* ParentOf(size_t index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The division value of a plate whose peak lies at `p`, between the first and the last plate.
inline double ExpectedDivision(double first, double p, double last) { return (first - last) / (p - last); }

}  // namespace quorix::test
