#include "cluster/pca.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cluster/cluster_test_util.h"
#include "infra/error_list.h"
#include "numeric/symmetric_eigen.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;
using V = std::vector<double>;
using Rows = std::vector<V>;

TMatrix Make(const Rows& rows) {
  TMatrix m(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()));
  for (int r = 0; r < m.Rows(); ++r)
    for (int c = 0; c < m.Cols(); ++c) m(r, c) = rows[r][c];
  return m;
}

TMatrix RandomSymmetric(int n, uint64_t seed) {
  test::TSplitMix rnd(seed);
  TMatrix a(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) a(i, j) = a(j, i) = rnd.Normal();
  return a;
}

using TEigen = bool (*)(const TMatrix&, std::vector<double>&, TMatrix&);
bool QL(const TMatrix& a, std::vector<double>& d, TMatrix& v) { return EigenHouseholderQL(a, d, v); }
bool Jacobi(const TMatrix& a, std::vector<double>& d, TMatrix& v) { return EigenJacobi(a, d, v); }
struct TAlgorithm {
  const char* Name;
  TEigen Run;
  double Tol;
};
const TAlgorithm kAlgorithms[] = {{"Householder + QL", QL, 1e-12}, {"Jacobi", Jacobi, 1e-12}};

// ‖A·v − λ·v‖ and ‖VVᵀ − I‖ (largest entries), relative to the largest entry of A.
void ExpectEigenSystem(const TMatrix& a, const std::vector<double>& d, const TMatrix& v, double tol) {
  const int n = a.Rows();
  double scale = 1;
  for (double x : a.Data()) scale = std::max(scale, std::fabs(x));
  for (int k = 0; k < n; ++k) {
    for (int i = 0; i < n; ++i) {
      double av = 0;
      for (int j = 0; j < n; ++j) av += a(i, j) * v(k, j);
      ASSERT_TRUE(Near(av, d[k] * v(k, i), 0, tol * scale * n)) << "vector " << k << ", row " << i;
    }
    for (int l = 0; l < n; ++l) {
      double dot = 0;
      for (int j = 0; j < n; ++j) dot += v(k, j) * v(l, j);
      ASSERT_TRUE(Near(dot, k == l ? 1.0 : 0.0, 0, tol * n)) << "vectors " << k << ", " << l;
    }
  }
}

TEST(SymmetricEigen, KnownSpectraAndEigenvectors) {
  const double r2 = std::sqrt(2.0);
  struct TCase {
    const char* Name;
    Rows A;
    V Values;  // sorted descending
  };
  const TCase cases[] = {
      {"2×2", {{2, 1}, {1, 2}}, {3, 1}},
      {"second difference", {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, {2 + r2, 2, 2 - r2}},
      {"diagonal", {{3, 0, 0}, {0, -1, 0}, {0, 0, 2}}, {3, 2, -1}},
      {"identity: one eigenvalue four times",
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
       {1, 1, 1, 1}},
      {"zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
      {"one element", {{-7}}, {-7}},
      {"rank one: u·uᵀ, u = (1, 2, 2)", {{1, 2, 2}, {2, 4, 4}, {2, 4, 4}}, {9, 0, 0}},
  };
  for (const auto& alg : kAlgorithms)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(alg.Name) + ": " + c.Name);
      const TMatrix a = Make(c.A);
      std::vector<double> d;
      TMatrix v;
      ASSERT_TRUE(alg.Run(a, d, v));
      std::vector<double> sorted = d;
      std::sort(sorted.rbegin(), sorted.rend());
      for (size_t i = 0; i < sorted.size(); ++i) EXPECT_TRUE(Near(sorted[i], c.Values[i], 0, 1e-14)) << i;
      ExpectEigenSystem(a, d, v, alg.Tol);
    }
}

TEST(SymmetricEigen, BothAlgorithmsAgreeOnRandomMatrices) {
  for (int n : {5, 30, 64}) {
    const TMatrix a = RandomSymmetric(n, 100 + n);
    std::vector<std::vector<double>> values;
    for (const auto& alg : kAlgorithms) {
      SCOPED_TRACE(std::string(alg.Name) + ", n = " + std::to_string(n));
      std::vector<double> d;
      TMatrix v;
      ASSERT_TRUE(alg.Run(a, d, v));
      ExpectEigenSystem(a, d, v, alg.Tol);
      std::sort(d.begin(), d.end());
      values.push_back(d);
    }
    for (int i = 0; i < n; ++i) EXPECT_TRUE(Near(values[0][i], values[1][i], 1e-11, 1e-12)) << n << ": " << i;
  }
}

TEST(SymmetricEigen, IterationLimitsReportFailure) {
  const TMatrix a = RandomSymmetric(6, 5);
  std::vector<double> d;
  TMatrix v;
  EXPECT_FALSE(EigenHouseholderQL(a, d, v, 0));
  EXPECT_FALSE(EigenJacobi(a, d, v, 1));
  // An already diagonal matrix needs no iteration at all.
  EXPECT_TRUE(EigenHouseholderQL(Make({{2, 0}, {0, 5}}), d, v, 0));
}

// --- TPcamy ---

TEST(Pcamy, CorrelationOfTwoVariablesWithKnownR) {
  // x = 1 … 5 and y = 100 + 10·(1, 3, 2, 5, 4): deviations give Σxy = 8, Σx² = Σy² = 10 (in y/10),
  // so r = 0.8 whatever the scales: eigenvalues 1 ± r, first axis (1, 1)/√2.
  const Rows data = {{1, 110}, {2, 130}, {3, 120}, {4, 150}, {5, 140}};
  for (int32_t algorithm : {0, 1}) {
    SCOPED_TRACE(algorithm);
    const TPcamy pca(data, 0, algorithm);
    ASSERT_EQ(pca.GetCount(), 2);
    EXPECT_TRUE(Near(pca.evals[0], 1.8, 1e-14));
    EXPECT_TRUE(Near(pca.evals[1], 0.2, 1e-13));
    EXPECT_TRUE(Near(pca.mean[0], 3, 1e-15));
    EXPECT_TRUE(Near(pca.mean[1], 130, 1e-15));
    EXPECT_TRUE(Near(pca.StdDev[0], std::sqrt(2.5), 1e-15));
    EXPECT_TRUE(Near(pca.StdDev[1], 10 * std::sqrt(2.5), 1e-15));
    EXPECT_EQ(pca.cormat(0, 0), 1.0);
    EXPECT_TRUE(Near(pca.cormat(0, 1), 0.8, 1e-15));
    EXPECT_EQ(pca.cormat(1, 0), pca.cormat(0, 1));
    const double h = std::sqrt(0.5);
    EXPECT_TRUE(Near(pca.evects(0, 0), h, 1e-14));
    EXPECT_TRUE(Near(pca.evects(0, 1), h, 1e-14));
    // The second axis sums to 0, so either sign obeys the rule.
    EXPECT_TRUE(Near(std::fabs(pca.evects(1, 0)), h, 1e-14));
    EXPECT_TRUE(Near(pca.evects(1, 1), -pca.evects(1, 0), 1e-14));
  }
}

TEST(Pcamy, CovarianceFindsKnownAxesTurnedToANonNegativeSum) {
  // Points at mean ± 3·u1, ± 2·u2, ± 1·u3 of an orthonormal basis: covariance (2·9·u1u1ᵀ +
  // 2·4·u2u2ᵀ + 2·u3u3ᵀ) / 5. u2 sums to −1/7, so it must come out negated.
  const V u[3] = {{2 / 7., 3 / 7., 6 / 7.}, {3 / 7., -6 / 7., 2 / 7.}, {6 / 7., 2 / 7., -3 / 7.}};
  const V mean = {10, -20, 5};
  const double spread[3] = {3, 2, 1};
  Rows data;
  for (int k = 0; k < 3; ++k)
    for (double sign : {1.0, -1.0}) {
      V row = mean;
      for (int i = 0; i < 3; ++i) row[i] += sign * spread[k] * u[k][i];
      data.push_back(row);
    }
  const V want[3] = {u[0], {-u[1][0], -u[1][1], -u[1][2]}, u[2]};
  for (int32_t algorithm : {0, 1}) {
    SCOPED_TRACE(algorithm);
    const TPcamy pca(data, 1, algorithm);
    ASSERT_EQ(pca.GetCount(), 3);
    EXPECT_TRUE(Near(pca.evals[0], 3.6, 1e-13));
    EXPECT_TRUE(Near(pca.evals[1], 1.6, 1e-13));
    EXPECT_TRUE(Near(pca.evals[2], 0.4, 1e-13));
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(Near(pca.mean[i], mean[i], 1e-14));
      EXPECT_EQ(pca.StdDev[i], 1.0);
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(Near(pca.evects(k, i), want[k][i], 1e-12, 1e-14)) << k << "," << i;
    }
    // inv is the inverse of the transposed eigenvector matrix.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += pca.inv(i, k) * pca.evects(j, k);
        EXPECT_TRUE(Near(s, i == j ? 1.0 : 0.0, 0, 1e-13)) << i << "," << j;
      }
  }
}

TEST(Pcamy, CrossProductsAreTakenFromTheRawRows) {
  const TPcamy pca(Rows{{1, 0}, {0, 2}}, 2, 0);
  EXPECT_EQ(pca.cormat(0, 0), 1.0);
  EXPECT_EQ(pca.cormat(1, 1), 4.0);
  EXPECT_EQ(pca.cormat(0, 1), 0.0);
  EXPECT_TRUE(Near(pca.evals[0], 4, 1e-15));
  EXPECT_TRUE(Near(pca.evals[1], 1, 1e-15));
  EXPECT_TRUE(Near(pca.evects(0, 1), 1, 1e-15));
  EXPECT_TRUE(Near(pca.evects(1, 0), 1, 1e-15));
}

TEST(Pcamy, ConstantAndBarelyVaryingColumnsKeepScaleOne) {
  // Columns: varying, constant 5, always 0, 1000 ± 0.5 (σ = 0.5 ≤ 0.001·mean), varying.
  const Rows data = {{1, 5, 0, 1000.5, 2}, {4, 5, 0, 999.5, 1}, {2, 5, 0, 1000, 7}, {6, 5, 0, 1000, 3}};
  const TPcamy pca(data, 0, 0);
  ASSERT_EQ(pca.GetCount(), 5);
  EXPECT_EQ(pca.StdDev[1], 1.0);
  EXPECT_EQ(pca.StdDev[2], 1.0);
  EXPECT_EQ(pca.StdDev[3], 1.0);
  EXPECT_GT(pca.StdDev[0], 1.0);
  for (int j : {1, 2}) {
    EXPECT_EQ(pca.cormat(j, j), 1.0);
    for (int k = 0; k < 5; ++k)
      if (k != j) {
        EXPECT_EQ(pca.cormat(j, k), 0.0) << j << "," << k;
        EXPECT_EQ(pca.cormat(k, j), 0.0) << j << "," << k;
      }
  }
  // Column 3 is centred but not scaled: its "correlation" is a covariance.
  EXPECT_TRUE(Near(pca.cormat(3, 3), 1.0, 0));
  // Deviations of column 0: −2.25, 0.75, −1.25, 2.75; of column 3: 0.5, −0.5, 0, 0.
  EXPECT_TRUE(Near(pca.cormat(0, 3), (-2.25 * 0.5 + 0.75 * -0.5) / 3 / pca.StdDev[0], 1e-14));
}

TEST(Pcamy, SignRuleAndProjections) {
  test::TSplitMix rnd(3);
  Rows data(12, V(6));
  for (auto& row : data)
    for (auto& v : row) v = rnd.Normal();
  data[7] = data[2];
  const TPcamy ql(data, 0, 0), jacobi(data, 0, 1);
  ASSERT_EQ(ql.GetCount(), 6);
  for (int k = 0; k < 6; ++k) {
    double sum = 0;
    for (int i = 0; i < 6; ++i) sum += ql.evects(k, i);
    EXPECT_GE(sum, 0) << k;
    // With the signs fixed, both algorithms give the same axes.
    EXPECT_TRUE(Near(jacobi.evals[k], ql.evals[k], 1e-10)) << k;
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near(jacobi.evects(k, i), ql.evects(k, i), 1e-7, 1e-9)) << k;
    if (k > 0) {
      EXPECT_GE(ql.evals[k - 1], ql.evals[k]);
    }
  }
  Rows scores = data;
  ql.Projection(scores);
  ASSERT_EQ(scores.size(), data.size());
  EXPECT_EQ(scores[7], scores[2]);
  for (size_t r = 0; r < data.size(); ++r) {
    ASSERT_EQ(scores[r].size(), 6u);
    for (int k = 0; k < 6; ++k) {
      double s = 0;
      for (int i = 0; i < 6; ++i) s += data[r][i] * ql.evects(k, i);
      EXPECT_EQ(scores[r][k], s);
      EXPECT_EQ(ql.Projection(k, data[r]), s);
    }
  }
  // Single-precision rows give the same scores to single precision.
  TPcamy::TMatrixS single(data.size());
  for (size_t r = 0; r < data.size(); ++r) single[r].assign(data[r].begin(), data[r].end());
  const TPcamy fromSingle(single, 0, 0);
  fromSingle.Projection(single);
  for (size_t r = 0; r < data.size(); ++r)
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(Near(single[r][k], scores[r][k], 1e-4, 1e-5)) << r << "," << k;
  // A short row counts as 0 where it ends; an eigenvector that does not exist scores 0.
  EXPECT_EQ(ql.Projection(0, V{2.0}), 2.0 * ql.evects(0, 0));
  EXPECT_EQ(ql.Projection(6, data[0]), 0.0);
  EXPECT_EQ(ql.Projection(-1, data[0]), 0.0);
}

TEST(Pcamy, FewerThanTwoRowsLeaveEverythingEmpty) {
  for (const Rows& data : {Rows{}, Rows{{1, 2, 3}}}) {
    const TPcamy pca(data, 0, 0);
    EXPECT_EQ(pca.GetCount(), 0);
    EXPECT_TRUE(pca.evals.empty());
    EXPECT_TRUE(pca.mean.empty());
    EXPECT_TRUE(pca.StdDev.empty());
    EXPECT_EQ(pca.evects.Rows(), 0);
    EXPECT_EQ(pca.cormat.Rows(), 0);
    EXPECT_EQ(pca.inv.Rows(), 0);
    Rows rows = data;
    pca.Projection(rows);
    for (const auto& r : rows) EXPECT_TRUE(r.empty());
  }
}

TEST(Pcamy, DataThatCannotBeAnalysedRaiseErrors) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* Name;
    Rows Data;
    int32_t Option;
    const char* Message;
  };
  const TCase cases[] = {
      {"not a number", {{1, 2}, {nan, 3}, {2, 2}}, 0, "PCA data hold values that are not finite numbers."},
      {"infinite",
       {{1, 2}, {std::numeric_limits<double>::infinity(), 3}},
       0,
       "PCA data hold values that are not finite numbers."},
      {"covariance beyond the double range", {{1e200, 0}, {-1e200, 1}}, 1, "Mat not OK"},
  };
  for (const auto& c : cases) {
    try {
      TPcamy pca(c.Data, c.Option, 0);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EPcaError& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Name;
    }
  }
}

// --- The PCA view's data ---

TEST(HistogramPca, DownsizeSumsGroupsOfTwoToThePower) {
  const V bins = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct TCase {
    int32_t Downsize;
    V Expected;
  };
  const TCase cases[] = {
      {-1, bins},        {0, bins}, {1, {3, 7, 11, 15, 19}},
      {2, {10, 26, 19}},  // the last group is shorter
      {3, {36, 19}},     {4, {55}}, {40, {55}},
  };
  for (const auto& c : cases) EXPECT_EQ(DownsizeBins(bins, c.Downsize), c.Expected) << c.Downsize;
  EXPECT_TRUE(DownsizeBins(V{}, 3).empty());
}

TEST(HistogramPca, TheTwoBinChoiceLeavesTwoAnticorrelatedVariables) {
  // 1024-bin histograms in groups of 512: each row becomes (share left, share right), which sum to
  // 1, so the two columns correlate at −1: eigenvalues 2 and 0.
  const test::TDnaPlate plate = test::MakeDnaPlate({2, 4}, 5, 9);
  Rows wide;
  for (const auto& h : plate.Histograms) {
    V w(1024, 0.0);
    std::copy(h.begin(), h.end(), w.begin() + 400);
    wide.push_back(w);
  }
  const THistogramPca r = HistogramPca(wide, 9);
  ASSERT_EQ(r.Pca.GetCount(), 2);
  EXPECT_TRUE(Near(r.Pca.evals[0], 2, 1e-12));
  EXPECT_TRUE(Near(r.Pca.evals[1], 0, 0, 1e-12));
  EXPECT_TRUE(Near(r.Pca.cormat(0, 1), -1, 1e-12));
  ASSERT_EQ(r.Scores.size(), wide.size());
  for (const auto& s : r.Scores) EXPECT_EQ(s.size(), 2u);
}

TEST(HistogramPca, PlateOfDnaProfiles) {
  TErrorList::TakeAll();
  TErrorList::SetShowWarning(true);
  test::TDnaPlate plate = test::MakeDnaPlate({2, 3, 4, 6}, 12, 77);
  plate.Histograms[5][100] = std::numeric_limits<double>::quiet_NaN();
  plate.Histograms[9] = plate.Histograms[8];
  const THistogramPca r = HistogramPca(plate.Histograms, 2);  // 256 bins in groups of 4
  TErrorList::SetShowWarning(false);
  EXPECT_EQ(TErrorList::TakeAll(),
            (std::vector<std::string>{
                "WARNING: PCA: histogram values that are not numbers were counted as 0 (1)."}));
  ASSERT_EQ(r.Pca.GetCount(), 64);
  // The trace of a correlation matrix is the number of variables.
  double trace = 0;
  for (double e : r.Pca.evals) trace += e;
  EXPECT_TRUE(Near(trace, 64, 1e-10));
  ASSERT_EQ(r.Scores.size(), plate.Histograms.size());
  for (const auto& s : r.Scores)
    for (double v : s) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(r.Scores[9], r.Scores[8]);
  // The families sit apart along the first two components: all but a stray well or two are
  // nearer to their own family's mean score than to another's (axes of no use would place about
  // three in four wrongly).
  std::vector<V> centre(4, V(2, 0.0));
  for (size_t w = 0; w < r.Scores.size(); ++w)
    for (int k = 0; k < 2; ++k) centre[plate.Family[w]][k] += r.Scores[w][k] / 12;
  int misplaced = 0;
  for (size_t w = 0; w < r.Scores.size(); ++w) {
    int nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (int f = 0; f < 4; ++f) {
      const double d = std::hypot(r.Scores[w][0] - centre[f][0], r.Scores[w][1] - centre[f][1]);
      if (d < best) {
        best = d;
        nearest = f;
      }
    }
    misplaced += nearest != plate.Family[w];
  }
  EXPECT_LE(misplaced, 2);
}

}  // namespace
}  // namespace quorix
