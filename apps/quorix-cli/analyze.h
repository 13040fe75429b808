#pragma once
// quorix-cli analyze: its arguments as parsed, and the output of an analysis (the text or JSON
// printed, the files the flags ask for).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorix {
class TMultiThread;
class TVare;
}  // namespace quorix

namespace quorix::cli {

inline constexpr int kExitNoPlate = 3;
inline constexpr int kExitFiles = 4;

// The arguments of analyze, each checked as it was parsed. Texts that go into the options as
// typed ("or enter Reference 2C") stay texts, trimmed.
struct TAnalyzeArgs {
  std::string folder;
  bool json = false;
  bool saveProject = false;
  std::optional<std::string> reporter, method, diploid, reference, rangePercent, minPercent, shape, gates,
      debris, aggregates, standardPeak, samplePeak, cValue;
  std::optional<int32_t> minimizer;
  std::optional<double> noise, qcNuclei, qcCv, qcFit, qcOffScale, qcNoCall, standardAt, standardPloidy;
  bool noStandard = false;
  std::optional<std::string> project, out, xlsx, gated;
};

// Every value of the wells grid, computed once (rows on the pool's workers: each value only reads
// the analysis) for both the wells table and the JSON.
class TGridValues {
 public:
  TGridValues() = default;  // no values: nothing asked for them
  TGridValues(const TVare& v, TMultiThread* pool);
  std::string operator()(int32_t col, int32_t row) const {
    const auto c = static_cast<size_t>(col), r = static_cast<size_t>(row);
    return col >= 0 && row >= 0 && c < cols_ && r * cols_ + c < values_.size() ? values_[r * cols_ + c]
                                                                               : std::string();
  }

 private:
  size_t cols_ = 0;
  std::vector<std::string> values_;
};

struct TTiming {
  double Load = 0;     // the well files read into the plate
  double Open = 0;     // the rest of opening: legend, histograms and the first recomputations
  double Gating = 0;   // reporter choice and band gates placed
  double Refresh = 0;  // the final RefreshAll
};

// `skipped`: the plate's files that were not loaded (counted on the summary line).
void PrintText(const TVare& v, const std::filesystem::path& dir, const std::vector<std::string>& files,
               size_t skipped = 0);
void PrintJson(const TVare& v, const TGridValues& grid, const std::filesystem::path& dir,
               const std::vector<std::string>& messages, const TTiming& timing,
               const std::vector<std::string>& files);
// Writes the files the flags ask for into `files`. Each failure is reported on stderr and the
// others still written; returns the exit status.
int WriteOutputs(TVare& v, const TGridValues& grid, const TAnalyzeArgs& a, std::vector<std::string>& files);
// Each message once, in the order first met, with how often it came: a plate of many wells can
// repeat one fit failure hundreds of times.
std::vector<std::string> FoldRepeats(const std::vector<std::string>& messages);

}  // namespace quorix::cli
