#include "cluster/pca.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "cluster/histogram_distance.h"
#include "numeric/symmetric_eigen.h"

namespace quorix {

namespace {

TPcamy::TMatrixD ToDouble(const TPcamy::TMatrixS& data) {
  TPcamy::TMatrixD out(data.size());
  for (size_t r = 0; r < data.size(); ++r) out[r].assign(data[r].begin(), data[r].end());
  return out;
}

bool AllFinite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

TPcamy::TPcamy(const TMatrixD& data, int32_t option, int32_t Algorithm) { Analyse(data, option, Algorithm); }

TPcamy::TPcamy(const TMatrixS& data, int32_t option, int32_t Algorithm) {
  Analyse(ToDouble(data), option, Algorithm);
}

void TPcamy::Analyse(const TMatrixD& data, int32_t option, int32_t Algorithm) {
  const int n = static_cast<int>(data.size());
  size_t longest = 0;
  for (const auto& row : data) longest = std::max(longest, row.size());
  const int m = static_cast<int>(longest);
  if (n < 2 || m == 0) return;
  for (const auto& row : data)
    if (!AllFinite(row)) throw EPcaError("PCA data hold values that are not finite numbers.");

  // Columns stored contiguously: z[j][r].
  std::vector<std::vector<double>> z(m, std::vector<double>(n, 0.0));
  for (int r = 0; r < n; ++r)
    for (size_t j = 0; j < data[r].size(); ++j) z[j][r] = data[r][j];
  mean.assign(m, 0.0);
  StdDev.assign(m, 1.0);
  for (int j = 0; j < m; ++j) mean[j] = std::accumulate(z[j].begin(), z[j].end(), 0.0) / n;
  if (option != 2) {
    for (int j = 0; j < m; ++j)
      for (double& x : z[j]) x -= mean[j];
  }
  if (option != 1 && option != 2) {
    for (int j = 0; j < m; ++j) {
      double ss = 0;
      for (double x : z[j]) ss += x * x;
      double sd = std::sqrt(ss / (n - 1));
      // A column that hardly varies against its size is left unscaled (a constant one stays 0).
      if (sd <= 0.001 * std::fabs(mean[j])) sd = 1;
      StdDev[j] = sd;
      for (double& x : z[j]) x /= sd;
    }
  }
  cormat.Resize(m, m, 0.0);
  const double divisor = option == 2 ? 1.0 : n - 1.0;
  for (int j = 0; j < m; ++j)
    for (int k = j; k < m; ++k) {
      if (j == k && option != 1 && option != 2) {
        cormat(j, j) = 1;
        continue;
      }
      const double* a = z[j].data();
      const double* b = z[k].data();
      double s0 = 0, s1 = 0;
      int r = 0;
      for (; r + 2 <= n; r += 2) {
        s0 += a[r] * b[r];
        s1 += a[r + 1] * b[r + 1];
      }
      if (r < n) s0 += a[r] * b[r];
      cormat(j, k) = cormat(k, j) = (s0 + s1) / divisor;
    }
  if (!AllFinite(cormat.Data())) throw EPcaError("Mat not OK");

  std::vector<double> d;
  TMatrix vectors;
  if (Algorithm == 1) {
    if (!EigenJacobi(cormat, d, vectors)) throw EPcaError("Too many iterations!");
  } else if (!EigenHouseholderQL(cormat, d, vectors)) {
    throw EPcaError("No convergence in TLQI.");
  }

  std::vector<int> order(m);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return d[x] > d[y]; });
  evals.resize(m);
  evects.Resize(m, m);
  for (int k = 0; k < m; ++k) {
    evals[k] = d[order[k]];
    const double* src = vectors.Row(order[k]);
    const double sum = std::accumulate(src, src + m, 0.0);
    const double sign = sum < 0 ? -1.0 : 1.0;
    for (int i = 0; i < m; ++i) evects(k, i) = sign * src[i];
  }

  inv.Resize(m, m);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < m; ++k) inv(i, k) = evects(k, i);
  double det = 0;
  if (!GaussJordan(inv, det, 1e-10)) throw EPcaError("Mat not OK");
}

double TPcamy::Projection(int32_t EVectorNumber, std::span<const double> Data) const {
  if (EVectorNumber < 0 || EVectorNumber >= GetCount()) return 0;
  const size_t len = std::min(Data.size(), static_cast<size_t>(GetCount()));
  const double* e = evects.Row(EVectorNumber);
  double s = 0;
  for (size_t i = 0; i < len; ++i) s += Data[i] * e[i];
  return s;
}

void TPcamy::Projection(TMatrixD& Data) const {
  std::vector<double> scores(GetCount());
  for (auto& row : Data) {
    for (int32_t k = 0; k < GetCount(); ++k) scores[k] = Projection(k, row);
    row = scores;
  }
}

void TPcamy::Projection(TMatrixS& Data) const {
  std::vector<double> values;
  for (auto& row : Data) {
    values.assign(row.begin(), row.end());
    row.resize(GetCount());
    for (int32_t k = 0; k < GetCount(); ++k) row[k] = static_cast<float>(Projection(k, values));
  }
}

std::vector<double> DownsizeBins(std::span<const double> bins, int32_t downsize) {
  if (downsize <= 0) return {bins.begin(), bins.end()};
  const size_t group = downsize >= 31 ? std::max<size_t>(bins.size(), 1) : size_t{1} << downsize;
  std::vector<double> out((bins.size() + group - 1) / group, 0.0);
  for (size_t i = 0; i < bins.size(); ++i) out[i / group] += bins[i];
  return out;
}

THistogramPca HistogramPca(const std::vector<std::vector<double>>& histograms, int32_t downsize) {
  THistogramPca result;
  result.Scores.reserve(histograms.size());
  int nonFinite = 0;
  for (const auto& h : histograms) {
    std::vector<double> row = h;
    nonFinite += ClearNonFinite(row);
    row = DownsizeBins(row, downsize);
    NormaliseToUnitSum(row);
    result.Scores.push_back(std::move(row));
  }
  ReportClearedBins("PCA", nonFinite);
  result.Pca = TPcamy(result.Scores, 0, 0);
  result.Pca.Projection(result.Scores);
  return result;
}

}  // namespace quorix
