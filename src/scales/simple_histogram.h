#pragma once
// One-dimensional histogram of one parameter: per-well reporter histograms, plate totals, the input
// of peak detection and band fitting. Bin i has the centre Xvalue[i] = xmin + fstep * (i + 0.5).
//
// Binning rule (AddValue): a = (x - xmin) / fstep - 0.5, bin = trunc(a); so bin i collects
// [xmin + (i + 0.5) * fstep, xmin + (i + 1.5) * fstep), bin 0 also everything below and the last bin
// everything above. Values outside the range are therefore counted in the end bins, which is why the
// trimmed statistics (AutoCV) leave the two end bins out. Non-finite values are never counted.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorix {

class TByteReader;
class TByteWriter;

// Rounds halves to even; NaN gives 0 and values beyond the int32 range saturate.
int32_t RoundToInt32(double v);

// An internal consistency check failed (an arithmetic overflow while resampling).
class EAssertionFailed : public std::runtime_error {
 public:
  explicit EAssertionFailed(const std::string& msg) : std::runtime_error(msg) {}
};

// Indices of the events that fell into one bin, with that bin's centre.
struct TIndexList {
  explicit TIndexList(double xValue = 0) : XValue(xValue) {}
  double XValue;
  std::vector<int32_t> Items;
  bool operator==(const TIndexList&) const = default;
};

class TSimplehistogram {
 public:
  using TMatrixD = std::vector<std::vector<double>>;
  using TMatrixS = std::vector<std::vector<float>>;

  // No bins; filled by LoadFromStream or Assign.
  TSimplehistogram() = default;
  // Range from the data (min..max), every value added, then EndUpdate. `size` takes the first
  // values only (negative = all, never more than there are).
  TSimplehistogram(const std::vector<float>& v, int32_t maxpoints, int32_t size = -1);
  TSimplehistogram(const std::vector<double>& v, int32_t maxpoints, int32_t size = -1);
  TSimplehistogram(const float* s, int32_t size, int32_t maxpoints);
  TSimplehistogram(const uint8_t* s, int32_t size, int32_t maxpoints);
  // Range from the data, every value added, no EndUpdate.
  TSimplehistogram(const std::vector<int32_t>& v, int32_t resolution);
  TSimplehistogram(const std::vector<int64_t>& v, int32_t resolution);
  // Overall range of all elements, every element added, then EndUpdate.
  TSimplehistogram(const TMatrixD& m, int32_t maxpoints);
  TSimplehistogram(const TMatrixS& m, int32_t maxpoints);
  // Range mean +- sigma * sample standard deviation of all elements; only the values inside it
  // (inclusive) are added, then EndUpdate.
  TSimplehistogram(const TMatrixD& m, double sigma, int32_t maxpoints);
  // Range minx..maxx; only values with minx <= v <= maxx are added, then EndUpdate.
  TSimplehistogram(const TMatrixD& m, double minx, double maxx, int32_t maxpoints);
  TSimplehistogram(const std::vector<double>& v, double minx, double maxx, int32_t maxpoints);
  // An empty histogram over vmin..vmax.
  TSimplehistogram(double vmin, double vmax, int32_t npoints);

  virtual ~TSimplehistogram() = default;
  TSimplehistogram(const TSimplehistogram&) = default;
  TSimplehistogram& operator=(const TSimplehistogram&) = default;
  TSimplehistogram(TSimplehistogram&&) = default;
  TSimplehistogram& operator=(TSimplehistogram&&) = default;

  // exp(-1/2 ((x - mean) / sigma)^2) sampled over mean +- nsigma * sigma; MaxY = 1.
  static TSimplehistogram CreateGaussian(double mean, double sigma, double nsigma, int32_t maxpoints);
  // Range from the data; each value's index is kept in its bin's TIndexList.
  static TSimplehistogram CreateWithIndices(const std::vector<double>& v, int32_t maxpoints);
  static TSimplehistogram CreateWithIndices(const std::vector<uint16_t>& v, int32_t maxpoints);

  static int32_t MinBinCount() { return 64; }

  // Resizes to maxpoints empty bins over x_min..x_max (no bins when maxpoints <= 0).
  void CreateXScale(double x_min, double x_max, int32_t maxpoints);
  // Range from the data, then every value added. Degenerate data (no values, all equal) gives fixed
  // bins: single data two empty bins or three around the value, double data one bin at the value.
  void CreateXScale(const std::vector<float>& v, int32_t maxpoints);
  void CreateXScale(const std::vector<double>& v, int32_t maxpoints);

  // Filling. The single overloads round the bin position to single precision.
  void AddValue(float x);
  void AddValue(double x);
  void AddValue(int32_t index, double x);  // also records index in the bin's TIndexList
  void AddValues(const float* x, size_t n);
  void AddValues(const std::vector<float>& x);
  void AddValues(const std::vector<double>& x);
  void AddValues(const std::vector<float>& x, int32_t start, int32_t stop);  // start..stop inclusive
  void AddValues(const std::vector<double>& x, int32_t start, int32_t stop);
  void Reset();
  void EndUpdate();  // YSigma
  void GetStats();   // SumX = sum X*Y, Total = round(sum Y), MaxY = max(0, max Y)
  void CalcDerivative();
  // Moves the contents by n bins against the unshifted copy kept in Shadow.
  void Shift(int32_t n);
  void Assign(const TSimplehistogram& source);
  std::unique_ptr<TSimplehistogram> Clone() const;  // a deep copy owned by the caller

  // Properties.
  double GetMinXValue() const { return xmin; }
  double GetMaxXValue() const { return xmax; }
  int32_t GetFullShift() const { return fFullShift; }
  void SetFullShift(int32_t v);
  float GetAverage() const;
  int32_t GetCount() const { return static_cast<int32_t>(Xvalue.size()); }
  double GetStep() const { return fstep; }

  // Queries.
  int32_t Xindex(double val) const;  // -1 for a histogram without bins
  double GetBinLeft(int32_t i) const;
  double GetBinRight(int32_t i) const;
  double Value(double x) const;
  double ValueX(double x) const;
  double XSigma() const;

  // Interval statistics over the bins with x1 <= Xvalue <= x2.
  double IntervalMax(double x1, double x2, double& x0) const;
  double IntervalAverage(double x1, double x2) const;
  double IntervalAverageAndSigma(double x1, double x2, double& sigma) const;
  double IntervalAverageAndSigma(int32_t n1, int32_t n2, double& sigma) const;
  double IntervalAverageAndSigma1(int32_t n1, int32_t n2, double& sigma) const;
  void IntervalStats(double x1, double x2, double& aCount, double& mean, double& variance) const;
  double CV(double x1, double x2) const;
  double IntervalCount(double x1, double x2) const;
  double IntervalPercent(double x1, double x2) const;
  void GetInterval(double x1, double x2, std::vector<double>& x0, std::vector<double>& y0) const;
  // 1-based: element 0 is 0, then each bin centre repeated round(Y) times.
  std::vector<double> GetSortedValues(double x1, double x2) const;
  double AutoCV(double percent, int32_t& n1, int32_t& n2) const;
  double AutoCV(double percent, double& x1, double& x2) const;
  double AutoCVSimm(double percent, double& x1, double& x2) const;
  std::vector<float> Rescale(int32_t n) const;
  std::vector<double> RescaleD(int32_t n) const;  // throws EAssertionFailed on overflow
  std::vector<double> Equalized() const;
  static std::vector<double> Equalized(const std::vector<double>& yValue);
  double OutcastLocation(double fraction) const;

  // Stream record: every field in declaration order (see simple_histogram.cpp).
  void SaveToStream(TByteWriter& w) const;
  // Replaces this histogram only when the whole record reads; throws EStreamReadError otherwise.
  void LoadFromStream(TByteReader& r);

  bool operator==(const TSimplehistogram&) const = default;

  double scale = 1;     // 1 / fstep (1 when the step is 0)
  double fstep = 0;     // bin width
  double halfstep = 0;  // fstep / 2
  double delta = 0;     // xmax - xmin
  int32_t HistoPoints = 0;
  std::vector<double> Shadow;  // unshifted copy of Yvalue kept by Shift
  int32_t fFullShift = 0;
  std::optional<std::vector<TIndexList>> Indices;  // one list per bin, or none
  double xmax = 0, xmin = 0;
  double SumX = 0;    // sum of added values (sum X*Y after GetStats)
  int32_t Total = 0;  // number of added values (round(sum Y) after GetStats)
  double YSigma = 0;  // noise estimate of the counts
  double MaxY = 0;
  // Xvalue and Yvalue always have the same length (GetCount); code that sets them keeps it so.
  std::vector<double> Xvalue;  // bin centres
  std::vector<double> Yvalue;  // bin contents
  std::vector<double> Derivative;
  int32_t ProbMaxInd = 0;
  double LeftSigma = 0, RightSigma = 0;
  // Free labels for callers (well column and row).
  int32_t Tag = 0;
  std::string StringTag;
  int32_t col = 0, row = 0;

 private:
  int32_t BinOf(double a) const;  // -1 when the value is not counted
  void AddToBin(int32_t bin, double x);
  bool IntervalBins(double x1, double x2, int32_t& n1, int32_t& n2) const;
  void SetDegenerate(const std::vector<double>& centres, const std::vector<double>& counts, double x_min,
                     double x_max, double step);
};

// The run of bins [first, last] with the fewest bins whose counts add up to at least `fraction` of
// all counts (the first such run when several are as short). A histogram without counts gives all
// its bins; one without bins false.
bool ShortestBand(const TSimplehistogram& h, double fraction, int32_t& first, int32_t& last);

}  // namespace quorix
