/*
 * Computes, for each well of a plate, the ratio of a chosen peak to the internal standard peak. It
 * finds the reference level from the control wells or, failing that, by repeatedly trimming
 * outliers, and turns ratios into C-values, ploidy levels and chromosome counts. Ratio does the
 * per-well work. WellRatios builds plain records with 95% limits on it, while RefreshHybrid fills
 * THybridState's chart, table, labels and status for display. HybridCellStyle reads the state
 * RefreshHybrid left, so it must run after it.
 */
#include "ploidy/hybrid_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "fitting/dna_bands.h"
#include "fitting/probability_functions.h"
#include "infra/text_utils.h"
#include "ploidy/ploidy_levels.h"

namespace quorix {

namespace {

double Mean(const std::vector<double>& v) {
  return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // The vector is taken by value so sorting leaves the caller's data alone. Even sizes average the
  // two middle values; e.g. {4, 1, 3, 2} gives 2.5.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Divides by n - 1, measured about the given centre rather than the vector's own mean; fewer than
// two values give 0.
double SampleStdDev(const std::vector<double>& v, double centre) {
  if (v.size() < 2) return 0;
  double s = 0;
  for (double x : v) s += (x - centre) * (x - centre);
  return std::sqrt(s / double(v.size() - 1));
}

}  // namespace

// Visits every well with a histogram in row-major order and emits one ratio and one point per
// well, 0 when no ratio can be formed, so Ratios and Points stay aligned. The standard is peak s
// itself. The other peak is the first enabled peak other than s met when walking the peaks in
// position order from peak c onward.
TRatioResult Ratio(const TNWellPlate& plate, int32_t s, int32_t c, const TLinFunction& lin) {
  TRatioResult res;
  double controlSum = 0;
  int32_t controlCount = 0;
  for (int32_t r = 0; r < plate.RowCount(); ++r)
    for (int32_t col = 0; col < plate.ColCount(); ++col) {
      if (!plate.HasHisto(r, col)) continue;
      const TWell& w = *plate.Well(r, col);
      double ratio = 0;
      TPloidyPoint pt{r, col, -1, -1};
      const int32_t n = w.Gauss.Count();
      if (s >= 0 && s < n && c >= 0 && c < n) {
        std::vector<int32_t> order(size_t(n), 0);
        std::iota(order.begin(), order.end(), 0);
        // order lists peak indices by position, with ties in index order. Starting at c's place
        // lets a disabled c fall through to the next higher peak; e.g. peaks at 50, 100, 200 with
        // s = 0 and a disabled c = 1 give g2 = 2.
        std::stable_sort(order.begin(), order.end(), [&w](int32_t a, int32_t b) {
          return w.Gauss[a]->GetPosition() < w.Gauss[b]->GetPosition();
        });
        if (w.Gauss[s]->GetEnabled()) pt.g1 = s;
        const auto from = std::find(order.begin(), order.end(), c);
        for (auto it = from; it != order.end(); ++it)
          if (*it != s && w.Gauss[*it]->GetEnabled()) {
            pt.g2 = *it;
            break;
          }
        if (pt.g1 >= 0 && pt.g2 >= 0) {
          const double std = lin(w.Gauss[pt.g1]->GetPosition());
          // A standard at scale value 0 leaves the ratio 0 instead of dividing by zero; e.g. scale
          // values 40 and 80 give 2.
          if (std != 0) ratio = lin(w.Gauss[pt.g2]->GetPosition()) / std;
        }
      }
      // Only external-standard wells with a positive ratio feed ControlMean, which is 0 when there
      // are none.
      if (w.WellType.Contains(wtExternalStandard) && ratio > 0) {
        controlSum += ratio;
        ++controlCount;
      }
      res.Ratios.push_back(ratio);
      res.Points.push_back(pt);
    }
  res.ControlMean = controlCount > 0 ? controlSum / controlCount : 0;
  return res;
}

// Spreads the overall probability P over n values and takes the two-sided normal quantile of the
// per-value level; e.g. P = 0.05, n = 1 gives p = 0.025 and a limit of about 1.96.
double CriticalZ(double P, int32_t n) {
  if (n < 1) return 0;
  const double p = (1 - std::pow(1 - P, 1.0 / n)) / 2;
  // p of 0 or less gives an infinite limit that keeps every value; p of 1 or more, or NaN, gives
  // 0.
  if (!(p > 0 && p < 1)) return p <= 0 ? std::numeric_limits<double>::infinity() : 0;
  return std::fabs(InvNormal01(p));
}

// The first pass uses the median (the upper middle for even n) and the median absolute deviation;
// later passes use the mean and sample standard deviation of the kept values. A value is kept when
// it lies strictly within z x spread of the centre, or exactly on it. The loop ends with success
// when a pass drops nothing, and fails with the default result when fewer than three values
// remain.
TRobustCenter RobustCenter(const std::vector<double>& values, double P) {
  TRobustCenter res;
  if (values.size() <= 1) {
    res.Success = true;
    return res;
  }
  std::vector<double> current = values;
  bool first = true;
  for (;;) {
    const size_t n = current.size();
    double centre, spread;
    if (first) {
      std::vector<double> sorted = current;
      std::sort(sorted.begin(), sorted.end());
      centre = sorted[n / 2];
      std::vector<double> dev(n);
      for (size_t i = 0; i < n; ++i) dev[i] = std::fabs(current[i] - centre);
      std::sort(dev.begin(), dev.end());
      spread = dev[n / 2];
    } else {
      centre = Mean(current);
      spread = SampleStdDev(current, centre);
    }
    const double z = CriticalZ(P, int32_t(n));
    std::vector<double> kept;
    for (double x : current) {
      const double d = std::fabs(x - centre);
      // The d == 0 test keeps values equal to the centre even when the spread is 0, e.g. when more
      // than half the values are identical.
      if (d == 0 || z * spread > d) kept.push_back(x);
    }
    if (kept.size() == n) return {true, centre, spread};
    if (kept.size() < 3) return res;
    current = std::move(kept);
    first = false;
  }
}

// Writes a count as the nearest multiple of n plus or minus the rest, with flag the sign of the
// difference; e.g. with n 12, v 25 gives "24+1" and flag 1, v 23 gives "24-1" and flag -1, and v
// 24 gives "24" and flag 0.
std::string ChromosomeText(int64_t v, int64_t n, int32_t& flag) {
  flag = 0;
  if (n <= 0 || v % n == 0) return std::to_string(v);
  const int64_t m = RoundHalfEven(double(v) / double(n)) * n;
  if (m < v) {
    flag = 1;
    return std::to_string(m) + "+" + std::to_string(v - m);
  }
  flag = -1;
  return std::to_string(m) + "-" + std::to_string(m - v);
}

double HybridZValue(double P) {
  // erf^-1(y) = InvNormal((y + 1) / 2) / sqrt 2, so 2 erf^-1(1 - P) = sqrt 2 InvNormal(1 - P / 2).
  const double p = 1 - P / 2;
  if (!(p > 0 && p < 1)) return std::numeric_limits<double>::quiet_NaN();
  return std::sqrt(2.0) * InvNormal01(p);
}

void PValueChange(double P, THybridState& st) {
  // e.g. P = 0.05 gives p = 0.975 and HybridMaxDev of about 2.77, which is the square root of 2
  // times 1.96.
  st.HybridMaxDev = HybridZValue(P);
  st.ZLabel = "Z-Value = " + FormatRoundedEven(st.HybridMaxDev, 2);
}

std::vector<TWellRatio> WellRatios(const THybridInputs& in, const TNWellPlate& plate,
                                   const TLinFunction& lin) {
  std::vector<TWellRatio> out;
  // Only wells with a positive ratio and valid peak indices produce a record.
  if (in.InternalStandardPeak < 0 || in.ExternalStandardPeak < 0) return out;
  const TRatioResult ratio = Ratio(plate, in.InternalStandardPeak, in.ExternalStandardPeak, lin);
  std::vector<double> nonzero;
  for (double r : ratio.Ratios)
    if (r != 0) nonzero.push_back(r);
  double control = ratio.ControlMean;
  // When no control well gave a ratio, the control level falls back to the robust centre of all
  // nonzero ratios.
  if (std::fabs(control) <= 1e-12 && nonzero.size() >= 2) {
    const TRobustCenter rc = RobustCenter(nonzero, in.PValue);
    if (rc.Success) control = rc.Center;
  }
  const std::optional<double> cval = ParseDouble(TrimView(in.CValue));
  std::string pstdSource;
  const double pstd = PloidyStdLevel(in.PloidyStd, plate, pstdSource);
  // The relative error of a band's position, in linear units.
  auto relative = [&lin](const TBandPars& b) {
    // Only cell-cycle bands carry a position standard error; other bands count as exact. The error
    // is half the scale width of plus and minus SE, divided by the scale value; e.g. on a linear
    // scale a band at 100 with SE 2 gives 0.02.
    const auto* cc = dynamic_cast<const TCellCycleBand*>(&b);
    const double m = b.GetPosition(), se = cc ? cc->PositionSE : 0, at = lin(m);
    return at != 0 && se > 0 ? (lin(m + se) - lin(m - se)) / 2 / at : 0.0;
  };
  for (size_t i = 0; i < ratio.Points.size() && i < ratio.Ratios.size(); ++i) {
    const TPloidyPoint& p = ratio.Points[i];
    const double r = ratio.Ratios[i];
    const TWell* w = plate.Well(p.r, p.c);
    if (!(r > 0) || !w || p.g1 < 0 || p.g2 < 0 || p.g1 >= w->Gauss.Count() || p.g2 >= w->Gauss.Count())
      continue;
    TWellRatio q;
    q.Row = p.r;
    q.Col = p.c;
    q.Ratio = r;
    // The two relative errors combine in quadrature, and kZ95 makes Low and High a two-sided 95%
    // interval; e.g. errors 0.03 and 0.04 give 0.05, so a ratio of 2 spans about 1.80 to 2.20.
    const double rel = std::hypot(relative(*w->Gauss[p.g1]), relative(*w->Gauss[p.g2]));
    constexpr double kZ95 = 1.959963984540054;
    q.Low = r * (1 - kZ95 * rel);
    q.High = r * (1 + kZ95 * rel);
    if (cval && *cval > 0) q.CValue = r * *cval;
    if (pstd > 0 && control != 0 && in.HaploidSet > 0) {
      int32_t flag = 0;
      // The ratio is scaled by pstd / control to a ploidy level and then by HaploidSet to a count;
      // e.g. r 1.5, pstd 2, control 1 and HaploidSet 12 give 36.
      q.Chromosomes = ChromosomeText(RoundHalfEven(r * pstd / control * in.HaploidSet), in.HaploidSet, flag);
    }
    out.push_back(q);
  }
  return out;
}

// A positive number in text wins. Otherwise the result is the median PloidyNumber of the
// external-standard wells with histograms, or else 0; source records which case applied.
double PloidyStdLevel(const std::string& text, const TNWellPlate& plate, std::string& source) {
  if (const auto given = ParseDouble(TrimView(text)); given && *given > 0) {
    source = kPloidyStdGiven;
    return *given;
  }
  std::vector<double> levels;
  for (int32_t r = 0; r < plate.RowCount(); ++r)
    for (int32_t c = 0; c < plate.ColCount(); ++c) {
      const TWell* w = plate.Well(r, c);
      if (w && plate.HasHisto(r, c) && w->WellType.Contains(wtExternalStandard) && w->PloidyNumber > 0)
        levels.push_back(w->PloidyNumber);
    }
  if (levels.empty()) {
    source = kPloidyStdUnknown;
    return 0;
  }
  source = kPloidyStdControls;
  return Median(levels);
}

void RefreshHybrid(const THybridInputs& in, const TNWellPlate* plate, const TConTable* legend,
                   const TLinFunction& lin, THybridState& st) {
  // The chart, table, points, titles and CV label are cleared first, so an early return leaves
  // them empty with Status giving the reason.
  st.Chart.clear();
  st.Table.clear();
  st.Points.clear();
  st.Mode = in.Mode;
  st.ChartXTitle.clear();
  st.ChartYTitle.clear();
  st.Status = "Status: Ok ";
  st.CvLabel.clear();
  if (!plate) {
    st.Status = "No Data loaded";
    return;
  }
  const int32_t s = in.InternalStandardPeak;
  if (s < 0) {
    st.Status = "Set Internal Standard please. ";
    return;
  }
  const int32_t c = in.ExternalStandardPeak;
  if (c < 0) {
    st.Status = "Set Control Peak. ";
    return;
  }
  // A standard that no well shows stays 0 whatever the scale's value at 0 (a logarithmic scale
  // would make it 1 and a missing control look like a real one).
  const double isRaw = plate->InternalStandard(s);
  const double IS = isRaw == 0 ? 0 : lin(isRaw);
  if (IS == 0 || IS == 1) {
    st.Status = "Internal Standard not Found. ";
    return;
  }
  const double csRaw = plate->ExternalStandard(c);
  double CS = csRaw == 0 ? 0 : lin(csRaw);

  TRatioResult ratio = Ratio(*plate, s, c, lin);
  st.HybridRatios = ratio.Ratios;
  st.Points = ratio.Points;
  double M = ratio.ControlMean;
  std::vector<double> A;
  for (double r : st.HybridRatios)
    if (r != 0) A.push_back(r);
  // With fewer than two nonzero ratios no spread can be computed; the refresh ends with Status
  // still Ok.
  if (A.size() < 2) return;
  st.Aneuploids.assign(st.HybridRatios.size(), 0);

  // A zero control standard or the lack of any control-well ratio triggers autodetection. The
  // robust centre replaces M, and a missing control standard is derived as IS x M.
  if (CS == 0 || std::fabs(M) <= 1e-12) {
    st.Status += "No Controls defined. Trying autodetection. ";
    const TRobustCenter rc = RobustCenter(A, in.PValue);
    if (!rc.Success) {
      st.Status += " Controls not Found. ";
      return;
    }
    M = rc.Center;
    if (CS == 0) CS = IS * M;
    st.Status += " Control autodetected.";
  }
  const std::string cvalText = Trim(in.CValue), pstdText = Trim(in.PloidyStd);
  const double cval = cvalText.empty() ? 0 : StrToFloat(cvalText);
  // A text that is no number raises as before; an empty one is taken from the control wells.
  if (!pstdText.empty()) StrToFloat(pstdText);
  const double pstd = PloidyStdLevel(pstdText, *plate, st.PloidyStdSource);
  st.PloidyStdUsed = pstd;

  double k;
  // In the aneuploidy test the centre is M and k becomes pstd / M. Otherwise k becomes pstd x IS /
  // CS and the centre is the median or mean of all ratios; e.g. pstd 2, IS 50 and CS 100 give k =
  // 1, so a ratio of 2 plots as ploidy 2.
  if (in.Mode == hmAneuploidyTest) {
    st.HybridMedian = M;
    k = M;
  } else {
    st.HybridMedian = in.UseMedian ? Median(A) : Mean(A);
    k = CS / IS;
  }
  if (k != 0) k = pstd / k;

  st.ChartXTitle = "Sample #";
  // The y values follow the same order of preference as the title: ploidy level when k is set,
  // else C-value, else the plain ratio. Zero ratios are left out but keep their well index as x.
  st.ChartYTitle = k != 0 ? "Ploidy Level" : cval != 0 ? "C-Value" : "Sample/Standard";
  for (size_t i = 0; i < st.HybridRatios.size(); ++i) {
    const double r = st.HybridRatios[i];
    if (r == 0) continue;
    st.Chart.emplace_back(double(i), k != 0 ? r * k : cval != 0 ? r * cval : r);
  }

  double sq = 0;
  for (double a : A) sq += (a - st.HybridMedian) * (a - st.HybridMedian);
  // The spread is taken about HybridMedian, which in the aneuploidy test is the control ratio
  // rather than the ratios' own centre.
  st.HybridStdDev = std::sqrt(sq / double(A.size() - 1));
  if (st.HybridMedian != 0)
    st.CvLabel =
        "Coefficient of variation = " + FormatRoundedEven(st.HybridStdDev / st.HybridMedian * 100, 2) + "%";
  const char* centreTitle = in.Mode == hmAneuploidyTest ? "Mean Control Ratio = "
                            : in.UseMedian              ? "Median Ratio = "
                                                        : "Mean Ratio = ";
  st.MeanLabel = centreTitle + FormatRoundedEven(st.HybridMedian, 4);

  const int32_t n = in.HaploidSet;
  st.Table.assign(st.Points.size(), {});
  for (size_t i = 0; i < st.Points.size(); ++i) {
    const TPloidyPoint& p = st.Points[i];
    // The legend is read at column p.c + 1, so the well's column must be at most ColCount - 2;
    // rows outside the legend stay empty.
    if (!legend || p.c > legend->ColCount() - 2 || p.r >= legend->RowCount()) continue;
    const TWell& w = *plate->Well(p.r, p.c);
    auto& row = st.Table[i];
    const double r = st.HybridRatios[i];
    const std::string name = Trim(legend->GetCell(p.c + 1, p.r));
    row[0] = name.empty() ? TPlateGrid::WellName(p.c, p.r) : name;
    if (r == 0) {
      // No ratio is no number: the well is listed as what it is.
      bool peaks = false;
      for (const auto& b : w.Gauss) peaks = peaks || b->GetEnabled();
      // A well with some enabled peak but no ratio is marked failed; one with no enabled peak is
      // marked as having no data.
      row[3] = peaks ? kHybridFailed : kHybridNoData;
      continue;
    }
    auto peakText = [&](int32_t g) {
      return g < 0 || g >= w.Gauss.Count() ? std::string()
                                           : std::to_string(RoundHalfEven(lin(w.Gauss[g]->GetPosition())));
    };
    row[1] = peakText(p.g1);
    row[2] = peakText(p.g2);
    row[3] = FormatRoundedEven(r, 4);
    if (st.HybridMedian != 0)
      row[4] = FormatRoundedEven((r - st.HybridMedian) / st.HybridMedian * 100, 2) + "%";
    if (cval != 0) row[5] = FormatRoundedEven(r * cval, 2);
    if (k != 0) row[6] = FormatRoundedEven(r * k, 2);
    // Aneuploids is set only here, from ChromosomeText's flag, so only rows with a chromosome
    // count can be highlighted as aneuploid.
    if (n > 0 && k != 0) row[7] = ChromosomeText(RoundHalfEven(r * k * n), n, st.Aneuploids[i]);
  }
  // Runs last so HybridMaxDev and its label match the current P value.
  PValueChange(in.PValue, st);
}

// In the aneuploidy test, aneuploid rows are filled in every column. Otherwise a row is high or
// low when its ratio lies more than HybridMaxDev standard deviations from the centre; e.g. centre
// 1, deviation 0.1 and limit factor 2.77 make 1.3 high. Such rows fill columns 3 and 4 in colours
// that tell high from low, and fill column 7 when they are also aneuploid. Rows within the limit
// are bold.
THybridCellStyle HybridCellStyle(const THybridState& st, int32_t row, int32_t col) {
  THybridCellStyle style;
  if (row < 0 || size_t(row) >= st.HybridRatios.size()) return style;
  const bool aneuploid = size_t(row) < st.Aneuploids.size() && st.Aneuploids[size_t(row)] != 0;
  if (st.Mode == hmAneuploidyTest) {
    if (aneuploid) {
      style.Filled = true;
      style.Background = 0xFFFFFF00;
    }
    return style;
  }
  const double d = st.HybridRatios[size_t(row)] - st.HybridMedian;
  const double limit = st.HybridMaxDev * st.HybridStdDev;
  const bool high = d > limit, low = d < -limit;
  style.Bold = !high && !low;
  if ((high || low) && (col == 3 || col == 4)) {
    style.Filled = true;
    style.Background = high ? 0xFFFF0000 : 0xFF0000FF;
    style.Text = high ? 0xFF000000 : 0xFFFFFFFF;
  } else if ((high || low) && col == 7 && aneuploid) {
    style.Filled = true;
    style.Background = 0xFFFFFF00;
  }
  return style;
}

}  // namespace quorix
