#pragma once
// Peak detection without starting guesses: Gaussian peaks A·exp(−((x − B)/C)²) found one after
// another as the best log-parabola window of a count histogram (TGaussPars, TGaussList,
// DetectPeaks), the maximum-and-width search used when a band is added by hand, and the model
// callbacks (TEval) that the chi-square fitter uses for the start fits.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "numeric/linear_algebra.h"

namespace quorix {

class TByteReader;
class TByteWriter;

inline constexpr double kSqrtPi = 1.772453850905516;
inline constexpr double kSqrt2 = 1.4142135623730951;

// The data interval of a peak's band: two singles, left then right.
struct TBandRange {
  float Left = 0, Right = 0;
  bool operator==(const TBandRange&) const = default;
};

// Polynomial order of the base line of the peak-detection unit (TGaussList::Base, TEval::Eval,
// the Vector property). Default 0; negative values are taken as 0.
void SetBaseOrder(int order);
int GetBaseOrder();

// One detected peak with the statistics of its band.
struct TGaussPars {
  double B0 = 0;        // per-peak offset (0 when found by detection)
  double A = 0;         // height
  double B = 0;         // centre
  double C = 0;         // width parameter; σ = C/√2
  TBandRange Band;      // data interval of the peak's band
  double Count = 0;     // events in the band
  double Average = 0;   // mean of the band
  double Variance = 0;  // variance of the band
  double PValue = 0;    // normality p-value of the band's contents
  std::string Name;
  bool Ban = false;    // the user excluded the peak
  bool Allow = false;  // the user forced the peak in
  bool Below = false;  // the peak fell below the noise level

  // A·exp(−((x − B)/C)²) within five widths of the centre, else 0 (also 0 for C = 0).
  double GaussValue(double x) const;
  double GaussArea() const { return A * C * kSqrtPi; }
  double GaussSigma() const { return C / kSqrt2; }
  void SetGaussSigma(double s) { C = s * kSqrt2; }
  // σ·100/B with one decimal (halves to even); 100 when B ≤ 0.
  double GaussCV() const;
  bool IsEnabled() const { return Allow || (!Ban && !Below); }

  // Tests of the band mean against a reference value a with variance v: s = √(2v/Count),
  // left = (erf((Average − a)/s) + 1)/2. All three are 0 unless v > 0 and Count > 0.
  double MeanLeftP(double a, double v) const;
  double MeanRightP(double a, double v) const;
  double MeanBothP(double a, double v) const;

  // Record: int32 version 2; doubles B0, A, B, C; singles Band; doubles Count, Average, Variance,
  // PValue; string Name; byte Ban; bytes Allow and Below (only from version 2 on).
  void SaveToStream(TByteWriter& w) const;
  void LoadFromStream(TByteReader& r);

  bool operator==(const TGaussPars&) const = default;
};

class TGaussList {
 public:
  std::vector<TGaussPars> Items;
  std::vector<double> Base;  // base-line coefficients b0 … bk (value Σ bm·x^m); not stored

  int Count() const { return static_cast<int>(Items.size()); }
  TGaussPars& operator[](int i) { return Items[static_cast<size_t>(i)]; }
  const TGaussPars& operator[](int i) const { return Items[static_cast<size_t>(i)]; }
  void Clear() { Items.clear(); }

  // Appends a record with A, B, C (every other field 0) and returns its index.
  int Add(double aa, double bb, double cc);
  double Area() const;
  std::vector<double> VectorArea() const;
  // Area of record n in percent of the total, one decimal; 0 when the total is not positive.
  double AreaPercent(int n) const;
  // Σ over enabled records of GaussValue(x) + Σ Base[m]·x^m.
  double G(double x) const;
  std::vector<double> G(std::span<const double> X) const;
  void SortByA();
  void SortByB();
  void SortByC();
  // Mean of C (0 for an empty list) and Σ A·C / Σ A (0 when that is undefined).
  double MeanC() const;
  double MeanCweighed() const;
  // Replaces the records (Base stays).
  void CopyFrom(const TGaussList& gl) { Items = gl.Items; }
  void SetC(double c);
  void SetSigma(double s);
  // (A, B, C) of each record followed by the GetBaseOrder() + 1 base coefficients (missing ones
  // as 0). SetVector is the inverse: (length − order − 1)/3 records, then sorted by B.
  std::vector<double> GetVector() const;
  void SetVector(std::span<const double> v);

  // int32 version 1 (not checked on reading), int32 count, the records.
  void SaveToStream(TByteWriter& w) const;
  void LoadFromStream(TByteReader& r);
};

// Model callbacks of the chi-square fitter (TModelFunc form). P holds (A, B, C) triples, for Eval
// followed by the GetBaseOrder() + 1 base coefficients. A triple contributes within ten widths.
class TEval {
 public:
  static void Eval(std::span<const double> X, std::span<const double> P, std::span<double> Yt, TMatrix* dY);
  static void EvalNoBase(std::span<const double> X, std::span<const double> P, std::span<double> Yt,
                         TMatrix* dY);
};

// Noise level of counts: the excess at lag 0 of their circular autocorrelation over a cubic
// through lags 1 … 7 (successive differences for seven values or fewer).
double NoiseSigma(std::span<const double> Y);

// The 11-point window whose least-squares parabola through ln Y (0 for counts ≤ 0) fits best and
// describes a Gaussian inside its neighbourhood. False when no window qualifies (among others
// with fewer than 23 points or at most 10 positive counts).
bool FindBestGauss(std::span<const double> X, std::span<const double> Y, double& A, double& B, double& C);

// Peaks extracted one by one, each subtracted before the next search. Each round takes the best
// window among those that can be a peak: its seven middle counts positive (a window whose middle
// is empty or over-subtracted is no peak's logarithm) and its height above threshold × NoiseSigma
// of what is left (so that a strong peak's share of the noise estimate does not hide weaker
// ones). The window's Gaussian is then refined by a least-squares fit to the counts within two
// widths of its centre, so that its subtraction leaves no ghost peak beside it. Detection stops
// when no window qualifies, after maxPeaks peaks (≤ 0: no limit) or after kMaxDetectedPeaks.
// Counts that are not finite, or X and Y of different lengths, give no peaks. The peaks come in
// order of extraction (best window first); callers sort them by B.
inline constexpr int kMaxDetectedPeaks = 256;
TGaussList DetectPeaks(std::span<const double> X, std::span<const double> Y, double threshold, int maxPeaks);

// Index of the (first) maximum and the distance in bins between the nearest bins on either side
// at or below 0.60653 of it, limited by the distance to both ends; without such bins the middle
// of the range and a quarter of it.
void FindMaxAndWidth(std::span<const double> Y, int& centre, int& halfWidth);

// Fits one Gaussian (start: A = max Y in [0, 2A], B = middle of peak.Band within the band,
// C = band length/4 in [(X[last] − X[0])/n, 2C]) plus the GetBaseOrder() base polynomial (start 0,
// free) to (X, Y) with the chi-square fitter. On success peak.A, B, C and base hold the result.
bool FitGaussWithBase(std::span<const double> X, std::span<const double> Y, TGaussPars& peak,
                      std::vector<double>& base);

}  // namespace quorix
