#pragma once
// Hybrid and aneuploidy analysis: each well's sample peak over its internal-standard peak, the
// control ratio (from the control wells, or found as the robust centre of all ratios), the
// conversion of ratios into C-values, ploidy levels and chromosome counts, and the threshold
// beyond which a ratio is flagged. The window shows the table and chart this fills.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infra/canvas.h"
#include "plate_layout/nwell_plate.h"

namespace quorix {

// Display -> linear value of the reporter (single-precision clamping is the caller's scale's).
using TLinFunction = std::function<double(double)>;

struct TRatioResult {
  std::vector<double> Ratios;        // one per well with data, row-major; 0 without usable peaks
  std::vector<TPloidyPoint> Points;  // the same wells: row, column, standard and sample peak used
  double ControlMean = 0;            // mean ratio of the control wells (0 when none)
};

// Ratio of each well with data: the sample peak is the first enabled peak, other than the
// standard peak, at or above peak c in position order; the standard peak is s when enabled.
TRatioResult Ratio(const TNWellPlate& plate, int32_t s, int32_t c, const TLinFunction& lin);

// |InvNormal((1 - (1 - P)^(1/n)) / 2)|: the Z beyond which one of n normal values lies with
// probability P.
double CriticalZ(double P, int32_t n);

struct TRobustCenter {
  bool Success = false;
  double Center = 0;
  double Spread = 0;
};
// Median and median absolute deviation first, then mean and sample standard deviation, each
// pass keeping the values within CriticalZ spreads of the centre, until a pass keeps them all
// (success) or fewer than 3 remain (failure). Values equal to the centre are always kept, so
// identical ratios are found as their common value.
TRobustCenter RobustCenter(const std::vector<double>& values, double P);

// The chromosome count v over a haploid set n > 0: "v" when v is a multiple of n, otherwise the
// nearest multiple m with "+" or "-" and the difference; flag +1 (above m), -1 (below) or 0.
std::string ChromosomeText(int64_t v, int64_t n, int32_t& flag);

// 2 erf^-1(1 - P) (2.7718 for P = 0.05); not a number for P outside (0, 2).
double HybridZValue(double P);

enum THybridMode : int32_t { hmInterspecificHybrids = 0, hmAneuploidyTest = 1 };

// The controls of the hybrid page, with their design values.
struct THybridInputs {
  THybridMode Mode = hmInterspecificHybrids;
  int32_t InternalStandardPeak = -1;
  int32_t ExternalStandardPeak = -1;
  std::string CValue = "0.9";
  // The ploidy level of the sample standard (the control); empty: taken from the plate, the
  // level the ploidy analysis called for the control wells. Never assumed: without either the
  // table has no ploidy levels.
  std::string PloidyStd;
  int32_t HaploidSet = 24;
  bool UseMedian = false;
  double PValue = 0.05;
};

inline constexpr std::array<const char*, 8> kHybridColumns = {
    "Sample", "G1 Std", "G1 Hybrid", "Ratio", "CV", "C-Value", "Ploidy", "Chromosomes"};

// What the analysis leaves for the page, its table and chart. The numeric results keep their
// previous values when a run stops before the ratios are computed.
struct THybridState {
  std::string Status;
  std::string CvLabel;    // "Coefficient of variation = ...%"
  std::string MeanLabel;  // "Mean Ratio = ...", "Median Ratio = ...", "Mean Control Ratio = ..."
  std::string ZLabel;     // "Z-Value = ..."
  std::vector<std::array<std::string, 8>> Table;  // one row per point
  std::vector<TPloidyPoint> Points;
  std::vector<std::pair<double, double>> Chart;  // (sample index, value)
  std::string ChartXTitle, ChartYTitle;
  THybridMode Mode = hmInterspecificHybrids;
  std::vector<double> HybridRatios;
  double HybridMedian = 0;
  double HybridStdDev = 0;
  double HybridMaxDev = 0;
  std::vector<int32_t> Aneuploids;
  // The ploidy level of the standard the levels were computed with (0: none known), and where it
  // came from: "given", "control wells" or "not known: enter the Ploidy Level or mark control wells".
  double PloidyStdUsed = 0;
  std::string PloidyStdSource;
};

// The texts of a hybrid-table row whose well gave no ratio: "no data" (no peak found at all: an
// empty well's few noise events) or "failed" (peaks, but not both the standard and the sample).
inline constexpr const char* kHybridNoData = "no data";
inline constexpr const char* kHybridFailed = "failed";
inline constexpr const char* kPloidyStdGiven = "given";
inline constexpr const char* kPloidyStdControls = "control wells";
inline constexpr const char* kPloidyStdUnknown = "not known: enter the Ploidy Level or mark control wells";

// The ploidy level of the standard: the text when it is a number, else the median level of the
// control wells that have one; 0 with kPloidyStdUnknown when neither.
double PloidyStdLevel(const std::string& text, const TNWellPlate& plate, std::string& source);

// The analysis over the plate's wells and fitted peaks. `legend` gives the sample names (the
// table fills the rows whose well lies inside it). A "C-Value" or "Ploidy Level" text that is no
// number raises EConvertError once the ratios are computed, before the table is filled. Without
// a plate pass null.
void RefreshHybrid(const THybridInputs& in, const TNWellPlate* plate, const TConTable* legend,
                   const TLinFunction& lin, THybridState& st);
// Recomputes HybridMaxDev and the Z label only.
void PValueChange(double P, THybridState& st);

// One well's sample over standard ratio with what follows from it.
struct TWellRatio {
  int32_t Row = 0, Col = 0;
  double Ratio = 0;
  double Low = 0, High = 0;  // 95 % interval from the standard errors of the two G1 positions
  std::optional<double> CValue;
  std::string Chromosomes;  // empty without a haploid set or a control ratio
};

// The ratios of the wells where both peaks are (Ratio), without asking for wells marked as
// internal standards: each with its 95 % interval (the standard errors of the cell-cycle bands'
// positions through `lin`; a point interval where they are unknown), its C-value (ratio x C-Value
// when that is a number above 0) and its chromosome count as in the hybrid table: ratio x
// (Ploidy Level / control ratio) x haploid set, the control ratio being the control wells' mean
// ratio or, without controls, the robust centre of all ratios.
std::vector<TWellRatio> WellRatios(const THybridInputs& in, const TNWellPlate& plate,
                                   const TLinFunction& lin);

// How a cell of the hybrid table is drawn.
struct THybridCellStyle {
  bool Filled = false;
  TColor32 Background = 0xFFFFFFFF;
  TColor32 Text = 0xFF000000;
  bool Bold = false;
};
THybridCellStyle HybridCellStyle(const THybridState& st, int32_t row, int32_t col);

}  // namespace quorix
