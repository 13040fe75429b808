#include "numeric/linear_algebra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

TMatrix Make(std::initializer_list<std::initializer_list<double>> rows) {
  TMatrix m(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size()));
  int r = 0;
  for (const auto& row : rows) {
    int c = 0;
    for (double v : row) m(r, c++) = v;
    ++r;
  }
  return m;
}

TEST(GaussJordan, InvertsTheHilbertMatrixWithItsDeterminant) {
  TMatrix h(4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) h(i, j) = 1.0 / (i + j + 1);
  // The inverse of the 4×4 Hilbert matrix has integer entries; its determinant is 1/6048000.
  const TMatrix inv = Make({{16, -120, 240, -140},
                            {-120, 1200, -2700, 1680},
                            {240, -2700, 6480, -4200},
                            {-140, 1680, -4200, 2800}});
  double det = 0;
  ASSERT_TRUE(GaussJordan(h, det));
  EXPECT_TRUE(Near(det, 1.0 / 6048000, 1e-10));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(Near(h(i, j), inv(i, j), 1e-9)) << i << "," << j;
}

TEST(GaussJordan, PivotsPastZerosAndKeepsTheDeterminantSign) {
  // Zero in the first pivot position: a row interchange, so a column interchange of the inverse.
  TMatrix a = Make({{0, 2, 1}, {1, 1, 0}, {3, 0, 1}});
  const TMatrix keep = a;
  double det = 0;
  ASSERT_TRUE(GaussJordan(a, det));
  EXPECT_TRUE(Near(det, 0 * (1 - 0) - 2 * (1 - 0) + 1 * (0 - 3), 1e-14));  // −5
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += keep(i, k) * a(k, j);
      EXPECT_TRUE(Near(s, i == j ? 1.0 : 0.0, 0, 1e-14)) << i << "," << j;
    }
  TMatrix one = Make({{-4}});
  ASSERT_TRUE(GaussJordan(one, det));
  EXPECT_EQ(one(0, 0), -0.25);
  EXPECT_EQ(det, -4);
}

TEST(GaussJordan, RefusesSingularAndBrokenMatrices) {
  double det = 1;
  TMatrix singular = Make({{1, 2, 3}, {2, 4, 6}, {1, 0, 1}});
  EXPECT_FALSE(GaussJordan(singular, det));
  EXPECT_EQ(det, 0);
  TMatrix zero(2, 2);
  EXPECT_FALSE(GaussJordan(zero, det));
  TMatrix nan = Make({{1, 0}, {0, NAN}});
  EXPECT_FALSE(GaussJordan(nan, det));
  TMatrix notSquare(2, 3, 1.0);
  EXPECT_FALSE(GaussJordan(notSquare, det));
  // Nearly dependent rows pass with the exact test and fail against a relative pivot threshold.
  TMatrix near = Make({{1, 1}, {1, 1 + 1e-15}});
  TMatrix near2 = near;
  EXPECT_TRUE(GaussJordan(near, det));
  EXPECT_FALSE(GaussJordan(near2, det, 1e-14));
}

TEST(PolyFit, RecoversExactPolynomialsAndTheLeastSquaresLine) {
  // An exact cubic far from the origin (abscissae around 1e4) comes back to full precision.
  const std::vector<double> c{3.0, -2.0, 0.5, 1e-4};
  std::vector<double> x, y;
  for (int i = 0; i < 12; ++i) {
    const double xi = 10000 + 3 * i;
    x.push_back(xi);
    y.push_back(c[0] + c[1] * xi + c[2] * xi * xi + c[3] * xi * xi * xi);
  }
  std::vector<double> b;
  ASSERT_TRUE(PolyFit(x, y, 3, b));
  ASSERT_EQ(b.size(), 4u);
  for (size_t i = 0; i < x.size(); ++i) {
    const double fit = b[0] + b[1] * x[i] + b[2] * x[i] * x[i] + b[3] * x[i] * x[i] * x[i];
    EXPECT_TRUE(Near(fit, y[i], 1e-9)) << i;
  }
  // Noisy points: the line equals the closed-form regression line.
  const std::vector<double> xs{1, 2, 3, 4, 5, 6}, ys{2.1, 3.9, 6.2, 7.8, 10.1, 12.2};
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < xs.size(); ++i) {
    sx += xs[i], sy += ys[i], sxx += xs[i] * xs[i], sxy += xs[i] * ys[i];
  }
  const double n = static_cast<double>(xs.size());
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  ASSERT_TRUE(PolyFit(xs, ys, 1, b));
  EXPECT_TRUE(Near(b[1], slope, 1e-13));
  EXPECT_TRUE(Near(b[0], (sy - slope * sx) / n, 1e-13));
}

TEST(WPolyFit, WeightsSelectThePointsThatCount) {
  // Zero weights drop the two outliers: the line through the rest is exact.
  const std::vector<double> x{0, 1, 2, 3, 4, 5}, y{1, 3, 50, 7, -40, 11}, w{1, 1, 0, 1, 0, 1};
  std::vector<double> b;
  ASSERT_TRUE(WPolyFit(x, y, w, 1, b));
  EXPECT_TRUE(Near(b[0], 1, 1e-12));
  EXPECT_TRUE(Near(b[1], 2, 1e-12));
  EXPECT_FALSE(WPolyFit(x, y, std::vector<double>{1, 1, -1, 1, 1, 1}, 1, b));
  EXPECT_TRUE(b.empty());
}

TEST(PolyFit, RefusesWhatCannotDetermineThePolynomial) {
  std::vector<double> b;
  EXPECT_FALSE(PolyFit(std::vector<double>{1, 2}, std::vector<double>{1, 2}, 2, b));        // too few points
  EXPECT_FALSE(PolyFit(std::vector<double>{3, 3, 3}, std::vector<double>{1, 2, 3}, 1, b));  // one abscissa
  EXPECT_FALSE(PolyFit(std::vector<double>{1, 2, 3}, std::vector<double>{1, NAN, 3}, 1, b));
  EXPECT_FALSE(PolyFit(std::vector<double>{}, std::vector<double>{}, 0, b));
  EXPECT_FALSE(PolyFit(std::vector<double>{1, 2}, std::vector<double>{1, 2}, -1, b));
  // A constant from equal abscissae is fine.
  ASSERT_TRUE(PolyFit(std::vector<double>{3, 3, 3}, std::vector<double>{1, 2, 3}, 0, b));
  EXPECT_TRUE(Near(b[0], 2, 1e-15));
}

}  // namespace
}  // namespace quorix
