#pragma once
// The least-squares objective of the general fitter built from a model callback (the form the
// chi-square fitter takes), with its analytic gradient and Gauss-Newton Hessian.

#include <span>
#include <utility>
#include <vector>

#include "fitting/chi_square_fit.h"
#include "fitting/general_fit.h"

namespace quorix {

// Least-squares objective, gradient and Gauss-Newton Hessian of a model callback: Σ w·(y − f)²
// (w = 1 without weights), −2 Σ w·r·∂f, 2 Σ w·∂f·∂fᵀ; and the residuals √w·(y − f) themselves. Its buffers
// are sized on first use, so repeated calls of one fit do not allocate.
class TLeastSquares {
 public:
  explicit TLeastSquares(TModelFunc model, std::vector<double> weights = {});
  double Objective(std::span<const double> X, std::span<const double> Y, int first, int last,
                   std::span<const double> P);
  void Gradient(std::span<const double> X, std::span<const double> Y, int first, int last,
                std::span<const double> P, std::span<double> G);
  void HessGrad(std::span<const double> X, std::span<const double> Y, int first, int last,
                std::span<const double> P, std::span<double> G, TMatrix& H);
  // √w·(y − f) of the points first..last, and with J the derivatives of √w·f.
  void Residuals(std::span<const double> X, std::span<const double> Y, int first, int last,
                 std::span<const double> P, std::span<double> R, TMatrix* J);
  // The four as callbacks bound to this object (which must outlive them).
  TObjectiveFunc ObjectiveFunc();
  TGradientFunc GradientFunc();
  THessGradFunc HessGradFunc();
  TResidualFunc ResidualFunc();

 private:
  void Evaluate(std::span<const double> X, int first, int last, std::span<const double> P, bool derivs);
  TModelFunc fModel;
  std::vector<double> fWeights, fRootWeights;
  std::vector<double> fYt, fR;
  std::vector<int> fLo, fHi;  // per derivative row: the first and last non-zero column
  TMatrix fD;
};

}  // namespace quorix
