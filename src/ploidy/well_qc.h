#pragma once
// What was found in each well and how sure its call is: the populations of nuclei of a well in
// linear units (G1 position with its CV and standard error, G2, S phase, events), the debris and
// the off-scale events beside them, the reduced chi-square of the fit, and the QC flags of its
// ploidy call ("low nuclei", "high CV", "poor fit", "off-scale", "no call").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plate_layout/nwell_plate.h"
#include "ploidy/hybrid_analysis.h"

namespace quorix {

enum TWellQcFlag : uint32_t {
  qcLowNuclei = 1u << 0,
  qcHighCV = 1u << 1,
  qcPoorFit = 1u << 2,
  qcOffScale = 1u << 3,
  qcNoCall = 1u << 4,
};
inline constexpr std::array<const char*, 5> kQcFlagNames = {"low nuclei", "high CV", "poor fit", "off-scale",
                                                            "no call"};

// The thresholds of the flags; a threshold of 0 or less turns its flag off ("no call" then fires
// only for a well without a level).
struct TQcOptions {
  double MinNuclei = 1000;  // "low nuclei": fewer events in the G1 peaks
  double MaxCV = 5;         // "high CV": a G1 CV above this (percent)
  double MaxRcs = 4;        // "poor fit": a reduced chi-square above this
  double MaxOffScale = 10;  // "off-scale": more than this percentage of the events in the top channel
  double NoCallZ = 1.96;    // "no call": the level's rounding boundary within this many standard errors
};

// One population of nuclei of a well, in linear units of the reporter.
struct TPopulationSummary {
  int32_t Band = -1;  // index in the well's band list
  double G1 = 0, G1CV = 0, G1SE = 0, G1Events = 0;
  std::optional<double> G2;  // none when the fit holds no G2 events for it (or it lies off the scale)
  double G2Events = 0, SEvents = 0;
  double G2Ratio = 0;  // the fitted G2/G1 position ratio when there is a G2 (0 otherwise)
  // The higher peaks of its endopolyploid series (8C, 16C, ...), ascending.
  struct TEndoPeak {
    double Position = 0, Events = 0;
  };
  std::vector<TEndoPeak> Endo;
};

struct TWellSummary {
  std::vector<TPopulationSummary> Populations;  // ascending G1
  double DebrisEvents = 0, AggregateEvents = 0;
  int64_t Events = 0, OffScaleEvents = 0, ZeroEvents = 0;
  double Rcs = 0;  // reduced chi-square of the well's fit (0: none)
  int32_t Level = 0;
  uint32_t Qc = 0;  // TWellQcFlag bits
};

// The populations and counts of a well: its enabled cell-cycle bands holding G1 events (a G2 is
// reported when it holds at least 20 events and lies inside the histogram), its debris and
// aggregates, its off-scale and zero events and its fit's chi-square.
TWellSummary SummarizeWell(const TWell& well, const TLinFunction& lin);

// The QC flags of a summarised well whose level (s.Level) was called from the population of band
// `levelBand` against the 2C reference `reference` (linear units, standard error referenceSE):
// "no call" when it has no level, or when the uncertainty of 2·G1/reference (from the errors of
// that G1 and of the reference) reaches the boundary between its level and the next.
// "high CV" and "low nuclei" judge the population the level comes from (and the internal
// standard's, band `standardBand`, for its CV), not debris or trace populations beside them.
// Without populations (band gates of other kinds, or the table method) only "off-scale" and
// "no call" (no level) are judged: the others need a population's events, CV and fit.
uint32_t WellQcFlags(const TWellSummary& s, const TQcOptions& options, double reference, double referenceSE,
                     int32_t levelBand, bool populations = true, int32_t standardBand = -1);

// The title of the QC column of the wells grid and of every table that has one, and the one text
// of a well without flags in all of them (the window, its copy, the CSV and workbook exports, the
// print): empty, never "0".
inline constexpr const char* kQcColumnTitle = "QC";
inline constexpr const char* kQcNoFlags = "";

// "low nuclei, high CV": the names of the flags set, in their order, joined by ", "; kQcNoFlags
// without any.
std::string QcText(uint32_t flags);

}  // namespace quorix
