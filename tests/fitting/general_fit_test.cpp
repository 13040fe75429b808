#include "fitting/general_fit.h"
#include "fitting/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

// y = a + b·x with analytic derivatives.
void Line(std::span<const double> x, std::span<const double> P, std::span<double> Yt, TMatrix* dY) {
  for (size_t i = 0; i < x.size(); ++i) {
    Yt[i] = P[0] + P[1] * x[i];
    if (dY) (*dY)(0, static_cast<int>(i)) = 1, (*dY)(1, static_cast<int>(i)) = x[i];
  }
}

// y = a·exp(−b·x).
void Decay(std::span<const double> x, std::span<const double> P, std::span<double> Yt, TMatrix* dY) {
  for (size_t i = 0; i < x.size(); ++i) {
    const double e = std::exp(-P[1] * x[i]);
    Yt[i] = P[0] * e;
    if (dY) (*dY)(0, static_cast<int>(i)) = e, (*dY)(1, static_cast<int>(i)) = -P[0] * x[i] * e;
  }
}

struct TLineData {
  std::vector<double> X, Y;
  double a = 0, b = 0, seA = 0, seB = 0, rss = 0;
  TLineData() {
    const double noise[] = {0.3, -0.5, 0.2, 0.4, -0.1, -0.6, 0.5, 0.1, -0.2, 0.3, -0.4, 0.0};
    for (int i = 0; i < 12; ++i) {
      X.push_back(i);
      Y.push_back(2 + 0.5 * i + noise[i]);
    }
    const double n = 12;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 12; ++i) sx += X[i], sy += Y[i], sxx += X[i] * X[i], sxy += X[i] * Y[i];
    const double den = n * sxx - sx * sx;
    b = (n * sxy - sx * sy) / den;
    a = (sy - b * sx) / n;
    for (int i = 0; i < 12; ++i) rss += (Y[i] - a - b * X[i]) * (Y[i] - a - b * X[i]);
    const double s2 = rss / (n - 2);
    seA = std::sqrt(s2 * sxx / den);
    seB = std::sqrt(s2 * n / den);
  }
};

int Fit(int method, TLeastSquares& ls, const std::vector<double>& X, const std::vector<double>& Y,
        std::vector<double>& P, const std::vector<double>& lo, const std::vector<double>& hi, TMatrix& cov,
        int maxIter = kGeneralFitMaxIter) {
  return GeneralFitWith(method, ls.ObjectiveFunc(), ls.GradientFunc(), X, Y, 0,
                        static_cast<int>(X.size()) - 1, maxIter, kGeneralFitTol, P, lo, hi, cov,
                        ls.HessGradFunc());
}

// Every method finds the closed-form least-squares line: the local methods to their tolerance,
// annealing to its objective tolerance, and the sampler's mean and spread agree with the
// estimate and its standard errors.
TEST(GeneralFit, EveryMethodFindsTheLeastSquaresLine) {
  const TLineData d;
  const std::vector<double> lo{-10, -10}, hi{10, 10};
  for (int method : {gfMarquardt, gfSimplex, gfBFGS, gfSimAnneal, gfMetropolis}) {
    TLeastSquares ls(Line);
    std::vector<double> P{0.5, 1.5};
    TMatrix cov;
    ASSERT_EQ(Fit(method, ls, d.X, d.Y, P, lo, hi, cov), kOptOk) << method;
    ASSERT_EQ(cov.Rows(), 2);
    switch (method) {
      case gfMarquardt:
      case gfBFGS:
        EXPECT_TRUE(Near(P[0], d.a, 1e-7)) << method;
        EXPECT_TRUE(Near(P[1], d.b, 1e-7)) << method;
        break;
      case gfSimplex:
        EXPECT_TRUE(Near(P[0], d.a, 0, 1e-5));
        EXPECT_TRUE(Near(P[1], d.b, 0, 1e-5));
        break;
      case gfSimAnneal:
        EXPECT_LE(ls.Objective(d.X, d.Y, 0, 11, P), d.rss * (1 + 1e-4));
        break;
      default:
        EXPECT_TRUE(Near(P[0], d.a, 0, 0.5 * d.seA));
        EXPECT_TRUE(Near(P[1], d.b, 0, 0.5 * d.seB));
        EXPECT_TRUE(Near(std::sqrt(cov(0, 0)), d.seA, 0.3));
        EXPECT_TRUE(Near(std::sqrt(cov(1, 1)), d.seB, 0.3));
        break;
    }
    if (method == gfMarquardt || method == gfSimplex || method == gfSimAnneal) {
      // The covariance is the inverse Hessian of the sum of squares: (2XᵀX)⁻¹.
      EXPECT_TRUE(Near(cov(1, 1), d.seB * d.seB / (2 * d.rss / 10), 1e-6)) << method;
    }
  }
}

TEST(GeneralFit, KeepsParametersInsideTheirBounds) {
  const TLineData d;  // slope ≈ 0.5, the box allows at most 0.3
  for (int method : {gfMarquardt, gfSimplex, gfBFGS, gfSimAnneal, gfMetropolis}) {
    TLeastSquares ls(Line);
    std::vector<double> P{1, 0.1};
    TMatrix cov;
    const int code = Fit(method, ls, d.X, d.Y, P, {-10, 0}, {10, 0.3}, cov);
    EXPECT_TRUE(code == kOptOk || code == kOptSingular) << method;
    EXPECT_GE(P[1], 0.0) << method;
    EXPECT_LE(P[1], 0.3) << method;
    if (method != gfMetropolis) {
      EXPECT_TRUE(Near(P[1], 0.3, 0, 1e-3)) << method;
    }
  }
  // A parameter whose lower bound exceeds the upper one is not moved.
  for (int method : {gfMarquardt, gfSimplex, gfBFGS}) {
    TLeastSquares ls(Line);
    std::vector<double> P{1, 0.7};
    TMatrix cov;
    EXPECT_EQ(Fit(method, ls, d.X, d.Y, P, {-10, 1}, {10, 0}, cov), kOptOk) << method;
    EXPECT_EQ(P[1], 0.7) << method;
    EXPECT_NE(P[0], 1.0) << method;
  }
}

TEST(GeneralFit, ReturnsItsCodes) {
  const TLineData d;
  const std::vector<double> lo{-10, -10}, hi{10, 10};
  TMatrix cov;
  {
    // An exact fit from the start: no step can lower a zero objective, so Marquardt's
    // parameter grows 0.01 → 0.1 → … → 10000 after six rejections.
    std::vector<double> Yexact;
    for (double x : d.X) Yexact.push_back(1 + 2 * x);
    TLeastSquares ls(Line);
    std::vector<double> P{1, 2};
    EXPECT_EQ(Fit(gfMarquardt, ls, d.X, Yexact, P, lo, hi, cov), kOptBigLambda);
  }
  {
    // A parameter the model ignores: singular Hessian.
    TLeastSquares ls(
        [](std::span<const double> x, std::span<const double> P, std::span<double> Yt, TMatrix* dY) {
          for (size_t i = 0; i < x.size(); ++i) {
            Yt[i] = P[0] * x[i];
            if (dY) (*dY)(0, static_cast<int>(i)) = x[i], (*dY)(1, static_cast<int>(i)) = 0;
          }
        });
    std::vector<double> P{1, 1};
    EXPECT_EQ(Fit(gfMarquardt, ls, d.X, d.Y, P, lo, hi, cov), kOptSingular);
    P = {1, 1};
    EXPECT_EQ(Fit(gfSimplex, ls, d.X, d.Y, P, lo, hi, cov), kOptSingular);
  }
  {
    // Too few iterations for a curved problem.
    std::vector<double> X, Y;
    for (int i = 0; i < 20; ++i) X.push_back(i * 0.25), Y.push_back(5 * std::exp(-0.7 * i * 0.25));
    for (int method : {gfMarquardt, gfSimplex, gfBFGS, gfSimAnneal}) {
      TLeastSquares ls(Decay);
      std::vector<double> P{1, 0.1};
      EXPECT_EQ(Fit(method, ls, X, Y, P, {0, 0}, {10, 5}, cov, 1), kOptNonConv) << method;
    }
  }
  {
    // Data that give no finite objective are no fit for any method.
    std::vector<double> Y = d.Y;
    Y[3] = NAN;
    for (int method : {gfMarquardt, gfSimplex, gfBFGS, gfSimAnneal, gfMetropolis}) {
      TLeastSquares ls(Line);
      std::vector<double> P{1, 1};
      EXPECT_EQ(Fit(method, ls, d.X, Y, P, lo, hi, cov), kOptNonConv) << method;
      EXPECT_EQ(P, (std::vector<double>{1, 1})) << method;
    }
  }
}

TEST(GeneralFit, NumericalDerivativesReachTheAnalyticResult) {
  std::vector<double> X, Y;
  const double noise[] = {0.02, -0.01, 0.03, -0.02, 0.0, 0.01, -0.03, 0.02, -0.01, 0.01};
  for (int i = 0; i < 10; ++i) X.push_back(i * 0.5), Y.push_back(3 * std::exp(-0.4 * i * 0.5) + noise[i]);
  TLeastSquares ls(Decay);
  std::vector<double> ref{1, 1}, P{1, 1};
  TMatrix cov, cov2;
  ASSERT_EQ(Fit(gfMarquardt, ls, X, Y, ref, {0, 0}, {10, 5}, cov), kOptOk);
  for (bool withGradient : {false, true}) {
    P = {1, 1};
    ASSERT_EQ(
        GeneralFitWith(gfMarquardt, ls.ObjectiveFunc(), withGradient ? ls.GradientFunc() : TGradientFunc{}, X,
                       Y, 0, 9, kGeneralFitMaxIter, kGeneralFitTol, P, std::vector<double>{0, 0},
                       std::vector<double>{10, 5}, cov2),
        kOptOk);
    EXPECT_TRUE(Near(P[0], ref[0], 1e-5)) << withGradient;
    EXPECT_TRUE(Near(P[1], ref[1], 1e-5)) << withGradient;
    // The differenced Hessian is the full one, close to Gauss-Newton at a small residual.
    EXPECT_TRUE(Near(cov2(0, 0), cov(0, 0), 0.05)) << withGradient;
  }
}

// Marquardt on the residuals (the form the band fits use): the same least-squares line and
// covariance as the line-search form, weights taken as given, bounds held, an exact start still
// ends with "Too high Marquardt's parameter" (no step can lower a zero objective), and a curved
// fit converges to ten digits of the line-search result.
TEST(GeneralFit, MarquardtOnResidualsMatchesTheLineSearchForm) {
  const TLineData d;
  const std::vector<double> lo{-10, -10}, hi{10, 10};
  auto fitResiduals = [](TLeastSquares& ls, const std::vector<double>& X, const std::vector<double>& Y,
                         std::vector<double>& P, const std::vector<double>& l, const std::vector<double>& h,
                         TMatrix& cov) {
    return GeneralFitWith(gfMarquardt, ls.ObjectiveFunc(), ls.GradientFunc(), X, Y, 0,
                          static_cast<int>(X.size()) - 1, kGeneralFitMaxIter, kGeneralFitTol, P, l, h, cov,
                          ls.HessGradFunc(), nullptr, ls.ResidualFunc());
  };
  {
    TLeastSquares ls(Line);
    std::vector<double> P{0.5, 1.5};
    TMatrix cov;
    ASSERT_EQ(fitResiduals(ls, d.X, d.Y, P, lo, hi, cov), kOptOk);
    EXPECT_TRUE(Near(P[0], d.a, 1e-10));
    EXPECT_TRUE(Near(P[1], d.b, 1e-10));
    EXPECT_TRUE(Near(cov(1, 1), d.seB * d.seB / (2 * d.rss / 10), 1e-6));
  }
  {
    // Weight 4 on every point: the same line, a quarter of the covariance.
    TLeastSquares ls(Line, std::vector<double>(d.X.size(), 4.0));
    std::vector<double> P{0.5, 1.5};
    TMatrix cov;
    ASSERT_EQ(fitResiduals(ls, d.X, d.Y, P, lo, hi, cov), kOptOk);
    EXPECT_TRUE(Near(P[1], d.b, 1e-10));
    EXPECT_TRUE(Near(cov(1, 1), d.seB * d.seB / (2 * d.rss / 10) / 4, 1e-6));
  }
  {
    TLeastSquares ls(Line);
    std::vector<double> P{1, 0.1};
    TMatrix cov;
    const int code = fitResiduals(ls, d.X, d.Y, P, {-10, 0}, {10, 0.3}, cov);
    EXPECT_TRUE(code == kOptOk || code == kOptSingular);
    EXPECT_EQ(P[1], 0.3);
  }
  {
    std::vector<double> Yexact;
    for (double x : d.X) Yexact.push_back(1 + 2 * x);
    TLeastSquares ls(Line);
    std::vector<double> P{1, 2};
    TMatrix cov;
    EXPECT_EQ(fitResiduals(ls, d.X, Yexact, P, lo, hi, cov), kOptBigLambda);
  }
  {
    std::vector<double> X, Y;
    const double noise[] = {0.02, -0.01, 0.03, -0.02, 0.0, 0.01, -0.03, 0.02, -0.01, 0.01};
    for (int i = 0; i < 10; ++i) X.push_back(i * 0.5), Y.push_back(3 * std::exp(-0.4 * i * 0.5) + noise[i]);
    TLeastSquares ls(Decay);
    std::vector<double> ref{1, 1}, P{1, 1};
    TMatrix cov;
    ASSERT_EQ(Fit(gfMarquardt, ls, X, Y, ref, {0, 0}, {10, 5}, cov), kOptOk);
    ASSERT_EQ(fitResiduals(ls, X, Y, P, {0, 0}, {10, 5}, cov), kOptOk);
    EXPECT_TRUE(Near(P[0], ref[0], 1e-8));
    EXPECT_TRUE(Near(P[1], ref[1], 1e-8));
  }
}

TEST(GeneralFit, SimplexMovesParametersThatStartAtZero) {
  const TLineData d;
  TLeastSquares ls(Line);
  std::vector<double> P{0, 0};
  TMatrix cov;
  ASSERT_EQ(Fit(gfSimplex, ls, d.X, d.Y, P, {-10, -10}, {10, 10}, cov), kOptOk);
  EXPECT_TRUE(Near(P[0], d.a, 0, 1e-5));
  EXPECT_TRUE(Near(P[1], d.b, 0, 1e-5));
}

TEST(GeneralFit, UsesTheProcessWideMethod) {
  const int saved = GetGeneralFitMethod();
  EXPECT_EQ(saved, gfMarquardt);
  const TLineData d;
  SetGeneralFitMethod(gfSimplex);
  SetGeneralFitMethod(7);  // not a method: ignored
  EXPECT_EQ(GetGeneralFitMethod(), gfSimplex);
  TLeastSquares ls(Line);
  std::vector<double> P{0.5, 1.5}, Q{0.5, 1.5};
  TMatrix cov;
  EXPECT_EQ(
      GeneralFit(ls.ObjectiveFunc(), ls.GradientFunc(), d.X, d.Y, 0, 11, kGeneralFitMaxIter, kGeneralFitTol,
                 P, std::vector<double>{-10, -10}, std::vector<double>{10, 10}, cov, ls.HessGradFunc()),
      kOptOk);
  SetGeneralFitMethod(saved);
  EXPECT_EQ(Fit(gfSimplex, ls, d.X, d.Y, Q, {-10, -10}, {10, 10}, cov), kOptOk);
  EXPECT_EQ(P, Q);
}

// f(p) = (p0 − 3)² + 10·(p1 + 1)²: along (1, −1/3) from the origin the minimum is at t = 3.
double Bowl(std::span<const double> p) { return (p[0] - 3) * (p[0] - 3) + 10 * (p[1] + 1) * (p[1] + 1); }

TEST(LinMin, FindsTheMinimumAlongTheDirection) {
  std::vector<double> P{0, 0}, D{1, -1.0 / 3};
  double f = LinMin(Bowl, P, D, 100, 0.01, Bowl(std::vector<double>{0, 0}));
  EXPECT_TRUE(Near(P[0], 3, 0.01));
  EXPECT_TRUE(Near(P[1], -1, 0.01));
  EXPECT_TRUE(Near(D[0], P[0], 1e-12));  // the direction becomes the step taken
  EXPECT_EQ(f, Bowl(P));
  // Pointing uphill: the minimum lies behind, at t = −3.
  P = {0, 0};
  D = {-1, 1.0 / 3};
  LinMin(Bowl, P, D, 100, 0.01, Bowl(std::vector<double>{0, 0}));
  EXPECT_TRUE(Near(P[0], 3, 0.01));
  // Inside a box the line ends at the bound.
  P = {0, 0};
  D = {1, -1.0 / 3};
  LinMin(Bowl, P, D, 100, 0.01, Bowl(std::vector<double>{0, 0}), std::vector<double>{0, -5},
         std::vector<double>{2, 5});
  EXPECT_TRUE(Near(P[0], 2, 0, 1e-3));
  // Values that are not finite count as worse than any finite one.
  auto holed = [](std::span<const double> p) { return p[0] > 1 ? NAN : Bowl(p); };
  P = {0, 0};
  D = {1, -1.0 / 3};
  f = LinMin(holed, P, D, 100, 0.01, Bowl(std::vector<double>{0, 0}));
  EXPECT_TRUE(std::isfinite(f));
  EXPECT_LE(P[0], 1.0);
  EXPECT_GT(P[0], 0.9);
}

}  // namespace
}  // namespace quorix
