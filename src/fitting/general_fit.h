#pragma once
// The general fitter: minimises a least-squares objective inside a box with one of five
// published methods (Levenberg-Marquardt, Nelder-Mead simplex, BFGS, simulated annealing,
// Metropolis-Hastings sampling), chosen by a process-wide setting; plus the line minimisation
// shared by Marquardt and BFGS.

#include <functional>
#include <span>
#include <vector>

#include "numeric/linear_algebra.h"

namespace quorix {

enum TGeneralFitMethod : int {
  gfMarquardt = 0,
  gfSimplex = 1,
  gfBFGS = 2,
  gfSimAnneal = 3,
  gfMetropolis = 4,
};

// Process-wide method of GeneralFit (default gfMarquardt). Values outside 0..4 are ignored.
void SetGeneralFitMethod(int method);
int GetGeneralFitMethod();

// Result codes of GeneralFit.
inline constexpr int kOptOk = 0;
inline constexpr int kOptSingular = -1;   // singular (Hessian) matrix
inline constexpr int kOptBigLambda = -2;  // Marquardt's parameter too large
inline constexpr int kOptNonConv = -3;    // no convergence (or no finite objective)

inline constexpr int kGeneralFitMaxIter = 1000;
inline constexpr double kGeneralFitTol = 1e-6;

// The objective: sum of squared residuals of points first..last of (X, Y) at P.
using TObjectiveFunc = std::function<double(std::span<const double> X, std::span<const double> Y, int first,
                                            int last, std::span<const double> P)>;
// Its gradient at P into G.
using TGradientFunc = std::function<void(std::span<const double> X, std::span<const double> Y, int first,
                                         int last, std::span<const double> P, std::span<double> G)>;
// Gradient and Hessian at P together.
using THessGradFunc =
    std::function<void(std::span<const double> X, std::span<const double> Y, int first, int last,
                       std::span<const double> P, std::span<double> G, TMatrix& H)>;
// The residuals whose squares the objective sums, r_i = √w_i·(y_i − f_i) for the points first..last
// (R sized to their number), and, when J is given, the derivatives of the model part √w_i·f_i
// (rows = parameters, columns = points).
using TResidualFunc =
    std::function<void(std::span<const double> X, std::span<const double> Y, int first, int last,
                       std::span<const double> P, std::span<double> R, TMatrix* J)>;

// Minimises Objective over P inside [Lower, Upper] with the process-wide method. Gradient and
// HessGrad may be empty: they are then formed by central differences (of the objective and of
// the gradient). Returns kOptOk or a negative code; Covariance receives the inverse Hessian
// (Marquardt, simplex, annealing), the quasi-Newton inverse (BFGS) or the sample covariance
// (Metropolis-Hastings). On a negative code P holds the last point reached.
// Marquardt with Residuals takes geodesically accelerated Levenberg-Marquardt steps on the
// residuals (scaled by the largest curvature met per parameter) instead of line minimisations
// along damped Newton steps, and polishes until the parameters settle to about ten digits; when
// such a fit does not converge from a start whose parameters are all unbounded, it starts again
// from the start scaled by 0.1, 0.01 and 10 and keeps the first that converges. ObjectiveTol > 0
// also ends such a fit once a step lowered the objective, and was predicted to lower it, by less
// than that (for weighted fits whose objective is a chi-square: far inside the errors).
int GeneralFit(const TObjectiveFunc& Objective, const TGradientFunc& Gradient, std::span<const double> X,
               std::span<const double> Y, int first, int last, int MaxIter, double Tol,
               std::vector<double>& P, std::span<const double> Lower, std::span<const double> Upper,
               TMatrix& Covariance, const THessGradFunc& HessGrad = {});
// The same with an explicit method instead of the process-wide one.
int GeneralFitWith(int method, const TObjectiveFunc& Objective, const TGradientFunc& Gradient,
                   std::span<const double> X, std::span<const double> Y, int first, int last, int MaxIter,
                   double Tol, std::vector<double>& P, std::span<const double> Lower,
                   std::span<const double> Upper, TMatrix& Covariance, const THessGradFunc& HessGrad = {},
                   int* Iterations = nullptr, const TResidualFunc& Residuals = {}, double ObjectiveTol = 0);

// Line minimisation of F along P + t·Direction (t bracketed from 0 and 1, then Brent's method
// until the bracket or the parabolic step is within the relative tolerance Tol in t, at most
// MaxIter steps each), every point clamped into the box when
// one is given. On return P is the best point met, Direction the step actually taken, and the
// result F(P). F0 is F at the start point. Non-finite values count as worse than any other.
double LinMin(const std::function<double(std::span<const double>)>& F, std::vector<double>& P,
              std::vector<double>& Direction, int MaxIter, double Tol, double F0,
              std::span<const double> Lower = {}, std::span<const double> Upper = {});

}  // namespace quorix
