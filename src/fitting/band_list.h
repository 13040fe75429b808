#pragma once
// TBandList: the band models of one histogram with their polynomial base line, fitted jointly by
// the minimization framework; TGaussMixture: a band described by as many Gaussians as its
// contents need, which can be split into separate bands. Also the process-wide settings of the
// band fits that the main window sets.

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "fitting/band_models.h"
#include "fitting/dna_bands.h"
#include "fitting/minimi.h"

namespace quorix {

// "Use Base Line Compensation": whether band fits get a base line (the band-gate layer enables
// TBandList::Base from it). Default off.
void SetUseBaseLine(bool on);
bool GetUseBaseLine();
// "Base Line Polynom Order" (0 … 3; −1 while base-line compensation is off): the order the joint
// fit gives an enabled base line. Default 0.
void SetBaseLineOrder(int order);
int GetBaseLineOrder();

class TBandList {
 public:
  TBandList();
  // Deep copies (bands through their stream form).
  TBandList(const TBandList& other);
  TBandList& operator=(const TBandList& other);
  TBandList(TBandList&&) noexcept = default;
  TBandList& operator=(TBandList&&) noexcept = default;
  ~TBandList() = default;

  int Count() const { return static_cast<int>(fItems.size()); }
  TBandPars* operator[](int i) const { return fItems[static_cast<size_t>(i)].get(); }
  auto begin() const { return fItems.begin(); }
  auto end() const { return fItems.end(); }
  // Takes ownership; returns the index.
  int Add(std::unique_ptr<TBandPars> band);
  // Appends a TGaussBand with A, B, C; returns its index.
  int Add(double aa, double bb, double cc);
  // Appends copies of the bands of bl.
  void Add(const TBandList& bl);
  void Delete(int i);
  void Clear() { fItems.clear(); }
  // Hands out every band and leaves the list without bands.
  std::vector<std::unique_ptr<TBandPars>> TakeBands() { return std::exchange(fItems, {}); }

  // Smallest left and largest right end of the bands' intervals (0 without bands); an enabled
  // debris curve moves the left end down to its threshold.
  double Left() const;
  double Right() const;
  // Width of every TGaussBand (and log-normal band): C, or C = s·√2.
  void SetC(double c);
  void SetSigma(double s);

  // Joint fit: start values of every enabled band (and enabled background curve) from the points
  // inside [Left, Right], then one minimization of them, with the base line (order
  // GetBaseLineOrder(), coefficients from 0) over all of (X, Y) when Base is enabled, else over
  // those points only. False when a band has no point, the points are not finite, or the
  // minimizer fails (the parameters then hold its fallback).
  bool Fit(std::span<const double> X, std::span<const double> Y);
  // Σ of the enabled bands plus the base line and the background curves when they are enabled.
  double Eval(double x) const;
  std::vector<double> Eval(std::span<const double> X) const;
  // Σ of every band's Area; each band's Area over X; area of band n in percent (one decimal,
  // 0 when the total is not positive).
  double Area() const;
  std::vector<double> VectorArea(std::span<const double> X) const;
  double AreaPercent(int n) const;
  // Mean C of the enabled TGaussBands, and Σ |A|·C / Σ |A| over them (0 without them).
  double MeanC() const;
  double MeanCweighed() const;

  // int32 version 2; the base line's TEvalFunction part; int32 count; the band records. A list
  // with a band of the DNA kinds or an enabled background curve is written as version 3: the same,
  // then int32 count and the records of the enabled background curves. Reading also takes a
  // version-1 stream (a peak list), whose peaks become TGaussBands. The list is replaced only when
  // the whole record reads; a garbled one throws EStreamReadError.
  void SaveToStream(TByteWriter& w) const;
  void LoadFromStream(TByteReader& r);

  // The minimizer of the last joint fit (iterations, code, message); its OnDemo callback, when
  // set, reports the progress of the chi-square fitter.
  const TMinimi& LastMinimi() const { return fMinimi; }
  TMinimi& Minimi() { return fMinimi; }

  TBaseLine Base;  // order 1, disabled until the caller enables it
  // Background under the bands of a DNA histogram, fitted with them when enabled (both disabled
  // until the caller enables them); not bands of their own, so band indexes stay those of the
  // band gates.
  TDebrisBand Debris;
  TAggregateBand Aggregates;
  // How Fit minimizes (not stored): the minimizer kind (−1: the process-wide choice) and whether
  // each point is weighted by the inverse of its count (Poisson counts; at least 1).
  int32_t MinimizerKind = -1;
  bool PoissonWeights = false;
  // Whether a fit whose end leaves some parameters undetermined keeps its result (TMinimi).
  bool KeepSingular = false;

 private:
  friend class TGaussMixture;
  // nested: the list of a mixture, which holds normal bands only.
  void Load(TByteReader& r, bool nested);
  std::vector<std::unique_ptr<TBandPars>> fItems;
  TMinimi fMinimi;
};

// A band described by a sum of normal bands of its own List (parameter n is parameter n mod 3 of
// sub-band n div 3). PreFit adds Gaussians until the residuals look random.
class TGaussMixture : public TBandPars {
 public:
  TGaussMixture() = default;
  std::string ClassName() const override { return "TGaussMixture"; }

  double Eval(double x, double* dPars = nullptr) const override;
  double GetPar(int i) const override;
  void SetPar(int i, double v) override;
  double GetAmin(int i) const override;
  double GetAmax(int i) const override;
  void SetAmin(int i, double v) override;
  void SetAmax(int i, double v) override;

  // Σ area_i·position_i / Σ area_i of the sub-bands; writing moves them all by the difference.
  double GetPosition() const override;
  void SetPosition(double v) override;
  using TEvalFunction::Area;
  double Area() const override { return List.Area(); }
  // On 1024 equally spaced points from List.Left() to List.Right().
  double Mode() const override;
  double PeakMean() const override;
  double PeakMedian() const override;
  double PeakVariance() const override;

  // PreFit on (X, Y); true when the list holds a fitted mixture.
  bool Fit(std::span<const double> X, std::span<const double> Y) override;
  // Gaussians added one at a time over the points inside Band, each round starting from the
  // highest point of m equal sub-intervals and fitted jointly, until the runs test of the
  // residual signs gives p > 0.05 or MaxGaussNumber is reached. A failed fit reports
  // "Fitting Error" and keeps the last successful mixture.
  bool PreFit(std::span<const double> X, std::span<const double> Y);
  // The mixture cut at the valleys between its maxima over the x values inside Band: one new
  // mixture per part, holding copies of the sub-bands whose position lies in it. A stretch of
  // equal values counts as one point (flat tops are maxima, a valley where the curve is exactly
  // 0 is cut in its middle).
  TBandList Split(std::span<const double> X) const;

  int32_t MaxGaussNumber = 50;
  TBandList List;

 protected:
  void SaveClassPart(TByteWriter& w) const override;
  void LoadClassPart(TByteReader& r) override;

 private:
  // The grid of the numerical statistics and the values on it.
  void Grid(std::vector<double>& x, std::vector<double>& f) const;
  TEvalFunction* Sub(int i) const;  // sub-band of parameter i, or null
};

}  // namespace quorix
