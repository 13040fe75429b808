#pragma once
// The histogram handed around by the plate, the band gates and the main window: a TSimplehistogram
// with smoothing, percentiles, the threshold guess, drawing-rectangle fitting and averaging.

#include <cstdint>
#include <memory>
#include <vector>

#include "scales/simple_histogram.h"

namespace quorix {

class TGaussList;

// A rectangle in whole screen pixels (right and bottom exclusive).
struct TPixelRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Gaussian smoothing with a standard deviation of `sigma` bins: kernel half width round(5 sigma),
// edges padded by reflection without repeating the edge value. sigma <= 0 (or not finite) returns
// the values unchanged.
std::vector<double> SmoothGauss(const std::vector<double>& values, double sigma);

// Fractional bin index below which the fraction p of the total lies (bin i spans i - 0.5 .. i + 0.5);
// 0 when no bin qualifies.
double QuantileIndex(const std::vector<double>& values, double p);

class Thistogram : public TSimplehistogram {
 public:
  using TSimplehistogram::TSimplehistogram;
  Thistogram() = default;
  explicit Thistogram(const TSimplehistogram& h) : TSimplehistogram(h) {}

  std::unique_ptr<Thistogram> Clone() const { return std::make_unique<Thistogram>(*this); }

  void Smooth();
  // xmin + (q + 0.5) * fstep with q = QuantileIndex(Yvalue, p); *index receives round(q).
  float Percentile(double p, int32_t* index = nullptr) const;
  float GuessThreshold() const;
  // Two Gaussian peaks fitted to the whole histogram by the chi-square fitter, without a base
  // line: started at a quarter and three quarters of the range R = last centre − first centre
  // with height 1 and width R/4, bounded by A in [0, 2·MaxY], B in [xmin, xmax], C in [R/10, R].
  // True on success; peaks then holds the two peaks sorted by position.
  bool FitTwoGauss(TGaussList& peaks) const;

  // One screen y per pixel column of rect for drawing `values` as a curve (empty when there is
  // nothing to draw). maxY <= 0 takes the largest column average.
  static std::vector<int32_t> PutInRect(const TPixelRect& rect, const std::vector<double>& values,
                                        double maxY);
  static std::vector<int32_t> PutInRect(const TPixelRect& rect, const std::vector<double>& values);
  std::vector<int32_t> PutInRect(const TPixelRect& rect) const;

  // Bin-wise mean of the Yvalue arrays, with the bin count of the first histogram. Null entries are
  // left out; a histogram with fewer bins adds nothing to the bins it lacks, extra bins are ignored.
  static std::vector<double> MeanHistogram(const std::vector<const TSimplehistogram*>& list);
};

}  // namespace quorix
