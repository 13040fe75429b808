#pragma once
// Automatic analysis of a DNA-content histogram of nuclei: its peaks found without start values,
// paired into populations (each a G0/G1 peak with its G2 peak near twice its position), and the
// model of the whole histogram (one cell-cycle band per population over debris and aggregates)
// built from them and fitted with Poisson weights. The histograms are those of this program: bin i
// collects the values from X[i] to X[i] + w; the first and the last bin also collect everything
// out of range and take no part.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fitting/band_list.h"

namespace quorix {

struct TDnaOptions {
  TDebrisModel Debris = dmSingleCutExponential;
  bool Aggregates = true;     // at twice G1 they overlap the G2 peak: the two share those events
  int32_t MinimizerKind = 1;  // "Marquardt"
  double MaxPeakCV = 25;      // percent: a wider hump (debris, a smear) is no G1 or G2 peak; yeast
                              // stained in suspension reach 20 %
  double MinPeakCV = 0.5;     // percent: a narrower spike is the instrument's (a pile-up), not nuclei
  double MinPeakZ = 5;        // a peak stands this many Poisson standard deviations above its valleys
  double MinPeakEvents = 20;
  // The instrument's G2/G1 ratio (its linearity) when known, fitted over a plate; 0 when not:
  // then the peak nearest to twice a G1 between MinG2Ratio and MaxG2Ratio is its G2.
  double Linearity = 0;
  // A G2 lies within this relative distance of Linearity × G1, or 1.5 times the G1's CV when
  // that is more (the ratio varies from tube to tube: 1.84 … 2.3 on one instrument is seen with
  // broad yeast G1 peaks), and its fit keeps the ratio that close.
  double LinearityTolerance = 0.15;
  double MinG2Ratio = 1.5, MaxG2Ratio = 2.5;
  // A histogram summed over the wells of a plate: a peak near twice a G1 holding more than
  // MaxG2Share of its events is then a population of other wells, not this one's G2. In the
  // histogram of one tube a G2 stays a G2 however large (dividing and endoreduplicated nuclei
  // can outnumber G1 nuclei).
  bool Mixture = false;
  double MaxG2Share = 0.6;
  double Grain = 0;  // the step the data were recorded in (1: integer channels), see DnaBinEdges
};

// A peak found in a histogram, in the histogram's units.
struct TDnaPeak {
  double Position = 0;  // of the events (not the bin label)
  double Sigma = 0;
  double Height = 0;  // counts of its highest bin above its valleys
  double Events = 0;  // estimated from height and width
  size_t Bin = 0;
};

// One population as found: its G1 peak, its G2 peak when there is one, and the higher peaks of
// an endopolyploid series (8C, 16C, ...: each at the linearity times the one below).
struct TDnaSeed {
  TDnaPeak G1;
  std::optional<TDnaPeak> G2;
  std::vector<TDnaPeak> Endo;
  // A higher peak of another population's series, modelled as a band of its own (its G1 the
  // peak, no G2): no population.
  bool EndoPeak = false;
};

// The bins that take part in peak finding and fits: from the first to the last bin with counts,
// leaving out the two end bins. False when fewer than 8 bins remain.
bool DnaFitRange(std::span<const double> Y, size_t& first, size_t& last);

// The peaks between bins first and last, ascending: local maxima of the lightly smoothed counts
// that stand out of their valleys by MinPeakZ Poisson deviations, with a CV between MinPeakCV and
// MaxPeakCV and at least MinPeakEvents events. Counts recorded at fewer values than there are
// bins (a comb of empty bins between full ones) are searched on bins merged until the comb is
// gone. Two maxima closer than the spread of the larger are one peak.
std::vector<TDnaPeak> FindDnaPeaks(std::span<const double> X, std::span<const double> Y, size_t first,
                                   size_t last, const TDnaOptions& options);

// The populations of ascending peaks: each peak not yet taken starts a population; the peak at
// the linearity times its position (within LinearityTolerance; with the linearity unknown, the
// one nearest to twice it between MinG2Ratio and MaxG2Ratio) becomes its G2, and the peaks at the
// linearity times that, and so on, its endopolyploid series. In a Mixture a peak holding more
// than MaxG2Share of the G1's events is no G2.
std::vector<TDnaSeed> PairPopulations(const std::vector<TDnaPeak>& peaks, const TDnaOptions& options);

// The instrument's G2/G1 ratio from the peaks of many tubes (one list per tube, ascending): each
// tube votes for the ratio of its G1 (its lowest peak holding a fifth of the events of its
// largest) to the peak above it nearest to twice it, between MinG2Ratio and MaxG2Ratio, and the
// median vote wins. 0 when fewer than minVotes tubes vote.
double EstimateLinearity(const std::vector<std::vector<TDnaPeak>>& tubes, const TDnaOptions& options,
                         size_t minVotes = 3);

// The model of a histogram with these populations: one TCellCycleBand per seed (named "P1", …,
// its interval from 5 σ below G1 to 5 σ above G2, start values from the seed and, when given, the
// CV and ratios of like[k], a fitted population of another histogram), the debris curve from the
// first counted bin when there are counts below the first G1, the aggregates when the options want
// them; Poisson weights, the options' minimizer, and a G2 that falls onto another population's G1
// or beyond the histogram held at 0.
TBandList DnaModel(std::span<const double> X, std::span<const double> Y, size_t first, size_t last,
                   const std::vector<TDnaSeed>& seeds, const TDnaOptions& options,
                   std::span<const TCellCycleBand* const> like = {});

struct TDnaFit {
  bool Ok = false;
  double Rcs = 0;  // reduced chi-square: Σ (y − f)²/max(y, 1) over the fitted bins / (bins − parameters)
  int32_t Bins = 0, Parameters = 0;
};

// Fits a model made by DnaModel to the histogram (the bins first..last) and sets the standard
// error of every population's G1 position from the covariance, scaled by the reduced chi-square.
TDnaFit FitDnaModel(TBandList& model, std::span<const double> X, std::span<const double> Y);

// Where the populations of one histogram go in a list laid out like another (the band gates of a
// plate): a position, the interval of its band, and the user's ban or allowance there.
struct TDnaSlot {
  double Position = 0;
  float Left = 0, Right = 0;
  bool Ban = false, Allow = false;
  const TCellCycleBand* Like = nullptr;  // the population fitted there before (start values), or none
  std::string Name;
};

// Finds, fits and lays out the populations of a histogram on slots: band i of the result is the
// population whose G1 lies nearest to slot i (within 15 %, each slot taking one), with the slot's
// name, interval, ban and allowance; a slot that takes none holds an empty band marked Below. A
// slot allowed by the user takes a population at its position even without a peak there, and so
// does a slot with a population of the plate (Like) where the counts stand out of their
// surroundings by 3 Poisson deviations. The populations no slot takes follow, ascending. Background curves
// and fit settings are the model's. `fit` receives the fit's figures; an histogram without populations gives
// only empty slots.
TBandList FitDnaSlots(std::span<const double> X, std::span<const double> Y,
                      const std::vector<TDnaSlot>& slots, const TDnaOptions& options, TDnaFit* fit = nullptr);

// Reduced chi-square of a fitted list over the bins inside its interval (0 without free bins).
double DnaReducedChiSquare(const TBandList& model, std::span<const double> X, std::span<const double> Y,
                           int32_t parameters);

}  // namespace quorix
