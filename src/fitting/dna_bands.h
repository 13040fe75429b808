#pragma once
// Band kinds of DNA-content histograms of nuclei: one population's cell cycle (a G0/G1 peak, a G2
// peak tied to it by a ratio near 2 with its own spread, and the S phase between them as a
// broadened rectangle), the debris of cut nuclei below the first G1 (single-cut or exponential)
// and the aggregates of nuclei that passed the laser together. Every curve gives the events of
// the histogram bin that starts at x and is BinWidth wide, which is how the histograms of this
// program label their bins, so fitted positions are those of the events themselves.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fitting/band_models.h"

namespace quorix {

// The debris curve of TDebrisBand.
enum TDebrisModel : int32_t {
  dmSingleCut = 0,             // nuclei cut once at a random place: fragments with the arc-sine size law
  dmExponential = 1,           // fragments decaying exponentially from the threshold
  dmSingleCutExponential = 2,  // both: cut nuclei and small particles
};

// Standard normal distribution (Abramowitz and Stegun 7.1.26, absolute error below 1.5e-7, with
// one exponential) and density, the far tails cut to 0 and 1 (|u| > 7).
double NormalCdf(double u);
double NormalPdf(double u);

// The stretch of values that the histogram bin starting at x (width w) stands for. Continuous data
// (grain 0): x … x + w. Data recorded in steps of `grain` (the channels of an integer ADC): the
// steps inside the bin, each standing for grain/2 on either side, so a bin holding three channels
// is narrower than one holding four.
void DnaBinEdges(double x, double w, double grain, double& lower, double& upper);

// Shared by the background bands: a curve held as one value per bin of the histogram it was built
// from (XValues), scaled by parameter 0, the events it stands for.
class TBinnedCurveBand : public TBandPars {
 public:
  explicit TBinnedCurveBand(int parCount) : TBandPars(parCount) {}
  // The events of the bin starting at x (0 between and outside the stored bins); ∂/∂events.
  double Eval(double x, double* dPars = nullptr) const override;
  void AddEval(std::span<const double> X, std::span<double> Y, TMatrix* dY) const override;
  using TEvalFunction::Area;
  double Area() const override { return GetPar(0); }
  // Background, not a peak of its own: no position, no CV.
  double GetPosition() const override { return Band.Left; }
  void SetPosition(double) override {}
  double Mode() const override { return Band.Left; }
  double CV() const override { return 100; }

  // The curve over XValues, summing to 1 (all 0 when there is nothing to build it from).
  std::vector<double> Shape;
  double BinWidth = 0;
  double Grain = 0;  // see DnaBinEdges

 protected:
  // Index of the bin of x in XValues, −1 outside.
  int BinOf(double x) const;
  void SaveClassPart(TByteWriter& w) const override;
  void LoadClassPart(TByteReader& r) override;
  // Stores the bins and their width; false when there are fewer than two equally spaced bins.
  bool TakeBins(std::span<const double> X);
};

// Debris of nuclei cut during preparation: 0 below the threshold Band.Left, then either the
// single-cut curve built from the histogram itself (every event sends fragments into the bins
// below it with the arc-sine law of a random cut, density 1/(π·√(t·(m − t))) for a particle of
// content m; the debris itself too, as nuclei are cut more than once) or an exponential decay
// from the threshold, or the two together. Parameters: 0 single-cut events; 1 decay rate per unit
// of the exponential; 2 exponential events (those a model does not have are held at 0).
class TDebrisBand : public TBinnedCurveBand {
 public:
  TDebrisBand() : TBinnedCurveBand(3) {}
  std::string ClassName() const override { return "TDebrisBand"; }
  double Eval(double x, double* dPars = nullptr) const override;
  void AddEval(std::span<const double> X, std::span<double> Y, TMatrix* dY) const override;
  using TEvalFunction::Area;
  double Area() const override;  // the debris events
  // Builds the single-cut curve from (X, Y) (the exponential model only keeps the bins), and
  // starts the events at the counts below Band.Right (the first peak) when they are not set. The
  // events are bounded below by 0, the decay rate to [1/(100·span), 10/width] of the fitted range.
  bool Fit(std::span<const double> X, std::span<const double> Y) override;

  TDebrisModel Model = dmSingleCut;

 protected:
  void SaveClassPart(TByteWriter& w) const override;
  void LoadClassPart(TByteReader& r) override;
  bool ParCountFits(int n) const override { return n == 3; }
};

// Aggregates of two nuclei measured as one event: the histogram convolved with itself from
// Band.Left on (the events of the nuclei, without the debris below them), as the content of two
// nuclei adds. Parameter 0: the aggregate events.
class TAggregateBand : public TBinnedCurveBand {
 public:
  TAggregateBand() : TBinnedCurveBand(1) {}
  std::string ClassName() const override { return "TAggregateBand"; }
  // Builds the curve from (X, Y); starts the events at 1 % of the counts above Band.Left when they
  // are not set; bounded below by 0.
  bool Fit(std::span<const double> X, std::span<const double> Y) override;

 protected:
  bool ParCountFits(int n) const override { return n == 1; }
};

// One population of nuclei through its cell cycle. Parameters: 0 G1 events, 1 G1 position, 2 G1
// standard deviation, 3 G2 events, 4 G2/G1 position ratio (the linearity of the instrument, near
// 2), 5 G2 CV over G1 CV (G2 σ = that × ratio × G1 σ), 6 S-phase events, spread evenly between the
// two positions and blurred at each end with the spread of that peak.
class TCellCycleBand : public TBandPars {
 public:
  // No events yet, G2 at twice G1 with G1's CV.
  TCellCycleBand() : TBandPars(7) { pars = {0, 0, 0, 0, 2, 1, 0}; }
  std::string ClassName() const override { return "TCellCycleBand"; }
  double Eval(double x, double* dPars = nullptr) const override;
  void AddEval(std::span<const double> X, std::span<double> Y, TMatrix* dY) const override;
  using TEvalFunction::Area;
  double Area() const override { return GetPar(0) + GetPar(3) + GetPar(6); }
  double Mode() const override { return GetPar(1); }
  double PeakMean() const override { return GetPar(1); }
  double PeakMedian() const override { return GetPar(1); }
  double PeakVariance() const override { return GetPar(2) * GetPar(2); }
  double Sigma() const override { return GetPar(2); }
  // G1 CV in percent, one decimal; 100 without a position.
  double CV() const override;
  // The G1 peak's height: its events in the bin at its position.
  double GetHeight() const override;
  void SetHeight(double v) override;
  // G1 position, G2 position (ratio × G1) and G2 standard deviation.
  double G2Position() const { return GetPar(4) * GetPar(1); }
  double G2Sigma() const { return GetPar(5) * GetPar(4) * GetPar(2); }
  // Start values from the highest point inside Band when none are set (G1 events 0), bounds
  // around the start: the position within Band, σ from a tenth of a bin to a fifth of the
  // position, ratio RatioLow … RatioHigh, G2 CV ratio 0.5 … 1.6, events from 0. The bin width
  // comes from X.
  bool Fit(std::span<const double> X, std::span<const double> Y) override;

  double BinWidth = 0;
  double Grain = 0;       // see DnaBinEdges
  double PositionSE = 0;  // standard error of the G1 position from the last fit (0: unknown)
  // A higher peak (8C, 16C, ...) of the endopolyploid series of the population below, not a
  // population: its G1 is that peak and it has no G2.
  bool Endo = false;

  // G2/G1 of any instrument lies between these (amplifiers that are not linear give 1.6 … 1.8).
  static constexpr double kMinRatio = 1.5, kMaxRatio = 2.5;
  // Where this fit may move the ratio: around the instrument's linearity when it is known.
  double RatioLow = kMinRatio, RatioHigh = kMaxRatio;

 protected:
  void SaveClassPart(TByteWriter& w) const override;
  void LoadClassPart(TByteReader& r) override;
  bool ParCountFits(int n) const override { return n == 7; }

 private:
  // The x range outside which the curve is 0.
  void Support(double& lo, double& hi) const;
};

}  // namespace quorix
