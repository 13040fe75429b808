#pragma once
// Demo plates for tests, benchmarks and first steps: a plate folder as a plate cytometer leaves it,
// one FCS 3.2 file per well with a nuclei DNA-content histogram of known ploidy, plus the truth
// behind every well ("truth.csv") and a legend table in the INFO folder. The same seed gives the same
// bytes: the random numbers come from a fixed generator and its own samplers, and the time keywords
// come from the seed, not from the clock.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorix {

class TProgress;

// splitmix64 with the samplers the simulator needs, written out so that every platform and standard
// library draws the same numbers (the std distributions differ between libraries).
class TSimRandom {
 public:
  explicit TSimRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double Uniform(double a, double b) { return a + (b - a) * Uniform(); }
  uint64_t Below(uint64_t n);  // 0 .. n-1 without bias; n > 0
  double Normal();             // standard normal (Marsaglia's polar method)
  double Exponential(double mean) { return -mean * std::log(1.0 - Uniform()); }
  int32_t Poisson(double mean);  // Knuth's product of uniforms; mean up to a few hundred

 private:
  uint64_t state_;
  bool haveSpare_ = false;
  double spare_ = 0;
};

enum TSimWellState : uint8_t {
  wsSample,  // nuclei of one ploidy level with the internal standard
  wsEmpty,   // no sample: a few noise events at the lowest channels
  wsFailed,  // a failed preparation: almost only debris, a handful of nuclei
};

// Text of a state in truth.csv: "sample", "empty", "failed".
const char* SimWellStateName(TSimWellState s);

struct TPlateSimOptions {
  int32_t Wells = 96;      // 96 or 384
  int32_t Events = 10000;  // events of every sample and failed well
  uint64_t Seed = 1;
  std::string PlateName = "Plate1";  // files are named PlateName + "_" + row letter + 2-digit column
  TProgress* Progress = nullptr;     // one step per well; a cancel stops before the next well
  // What real instruments and tissues add (the defaults leave the plate as it always was):
  // the instrument's G2/G1 ratio (1.5 … 2.5; twice the content lies at Linearity times the
  // position, so every level moves with it), the share of a sample's nuclei in G2 (0 … 0.9;
  // below 0 drawn from 8 to 15 %), the share in an endopolyploid 8C-type peak at twice the G2
  // (0 … 0.5), the internal standard's channel (10 … 1000) and the range of the peaks' CVs
  // in percent (0.5 … 15).
  double Linearity = 2;
  double G2Share = -1;
  double EndoShare = 0;
  double StandardPosition = 800;
  double MinCV = 2, MaxCV = 6;
};

// The truth of one well, as written to truth.csv.
struct TSimWell {
  int32_t Row = 0;  // 0-based
  int32_t Col = 0;
  std::string Name;      // "A1"
  std::string FileName;  // "Plate1_A01.fcs"
  TSimWellState State = wsSample;
  int32_t Ploidy = 0;   // 2, 3, 4 or 6; 0 for an empty well
  double G1 = 0;        // reporter channel of the G0/G1 peak (0 for an empty well)
  double G2 = 0;        // reporter channel of the G2 peak (twice G1 on a linear instrument)
  double CV = 0;        // percent, of every peak of the well (0 for an empty well)
  double Standard = 0;  // reporter channel of the internal standard (0 for an empty well)
  int32_t Events = 0;   // events in the file
  int32_t Nuclei = 0;   // events of the sample's nuclei (G1, S and G2 phases)
};

inline constexpr double kSimDiploidG1 = 90;  // channel of the 2C G0/G1 peak; 6C G2 lies at 540
inline constexpr double kSimStandard = 800;  // channel of the internal standard, above every sample peak
inline constexpr int32_t kSimMaxEvents = 10'000'000;
inline constexpr const char* kSimReporterName = "FL-3-H";
inline constexpr const char* kSimReporterStain = "DAPI P450 H";

// Writes a plate into `folder` (created when missing; it must be empty): one FCS file per well,
// "truth.csv" and "INFO/QuorixConcentration.csv". Returns the wells row by row. Throws
// std::runtime_error with the reason on bad options, a folder that is not empty, or a write failure.
std::vector<TSimWell> SimulatePlate(const TPlateSimOptions& options, const std::filesystem::path& folder);

}  // namespace quorix
