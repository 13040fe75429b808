/*
 * Computes the least-squares objective Σ w·(y − f)², its gradient, its Gauss-Newton Hessian, and
 * the √w-scaled residuals with their Jacobian, for a model callback over the inclusive point range
 * first..last. Every public method goes through Evaluate, which fills the shared model values fYt
 * and, when derivatives are wanted, the np×n derivative matrix fD (one row per parameter, one
 * column per point of the range). The methods then read these members, so each call overwrites the
 * previous call's results. HessGrad calls Gradient first and reuses the fD it filled. The ...Func
 * methods wrap the methods as callbacks that capture this.
 */
#include "fitting/least_squares.h"

#include <algorithm>
#include <cmath>

namespace quorix {

TLeastSquares::TLeastSquares(TModelFunc model, std::vector<double> weights)
    : fModel(std::move(model)), fWeights(std::move(weights)) {
  // The square roots are taken once so that Residuals can scale by √w without recomputing them;
  // weights are indexed by absolute point index, so when given they must cover every index a fit
  // passes.
  fRootWeights.reserve(fWeights.size());
  for (double w : fWeights) fRootWeights.push_back(std::sqrt(w));
}

void TLeastSquares::Evaluate(std::span<const double> X, int first, int last, std::span<const double> P,
                             bool derivs) {
  // n counts the points of the inclusive range, e.g. first 2 and last 5 give 4; fD is only
  // reshaped when P.size()×n changes, so repeated calls of one fit reuse it.
  const int n = last - first + 1;
  fYt.resize(n);
  if (derivs && (fD.Rows() != static_cast<int>(P.size()) || fD.Cols() != n))
    fD.Resize(static_cast<int>(P.size()), n);
  // The model sees only the subspan of X and writes range-relative columns 0..n−1; a null
  // derivative pointer asks for values only.
  fModel(X.subspan(first, n), P, fYt, derivs ? &fD : nullptr);
}

double TLeastSquares::Objective(std::span<const double> X, std::span<const double> Y, int first, int last,
                                std::span<const double> P) {
  // An empty range contributes nothing and the model is not called.
  if (last < first) return 0;
  Evaluate(X, first, last, P, false);
  double s = 0;
  for (int i = first; i <= last; ++i) {
    // Y and fWeights are indexed absolutely, fYt relative to first.
    const double r = Y[i] - fYt[i - first];
    s += fWeights.empty() ? r * r : fWeights[i] * r * r;
  }
  return s;
}

void TLeastSquares::Gradient(std::span<const double> X, std::span<const double> Y, int first, int last,
                             std::span<const double> P, std::span<double> G) {
  // G is zeroed first, so an empty range yields a zero gradient.
  std::fill(G.begin(), G.end(), 0.0);
  if (last < first) return;
  Evaluate(X, first, last, P, true);
  const int n = last - first + 1;
  // Weighted residuals w·r, once for all parameters.
  fR.resize(n);
  for (int i = 0; i < n; ++i) {
    const double r = Y[first + i] - fYt[i];
    fR[i] = fWeights.empty() ? r : fWeights[first + i] * r;
  }
  for (size_t k = 0; k < P.size(); ++k) {
    const double* d = fD.Row(static_cast<int>(k));
    double s = 0;
    for (int i = 0; i < n; ++i) s += fR[i] * d[i];
    // ∂/∂p_k of Σ w·(y − f)² is −2 Σ w·r·∂f/∂p_k, with fD row k holding ∂f/∂p_k per point.
    G[k] = -2 * s;
  }
}

void TLeastSquares::HessGrad(std::span<const double> X, std::span<const double> Y, int first, int last,
                             std::span<const double> P, std::span<double> G, TMatrix& H) {
  const int np = static_cast<int>(P.size());
  // H is sized np×np before the empty-range return.
  H.Resize(np, np);
  // Gradient fills G and leaves fD holding the derivatives at P, which the Hessian loops below
  // read without a second model call.
  Gradient(X, Y, first, last, P, G);
  if (last < first) return;
  const int n = last - first + 1;
  // Band derivatives vanish away from their band: each product runs over the columns where both
  // rows can be non-zero.
  fLo.resize(static_cast<size_t>(np));
  fHi.resize(static_cast<size_t>(np));
  // lo..hi brackets the non-zero columns of each row; an all-zero row ends with lo = n and hi = n
  // − 1, so every product with it runs over an empty range and stays 0.
  for (int k = 0; k < np; ++k) {
    const double* dk = fD.Row(k);
    int lo = 0, hi = n - 1;
    while (lo < n && dk[lo] == 0) ++lo;
    while (hi >= lo && dk[hi] == 0) --hi;
    fLo[static_cast<size_t>(k)] = lo;
    fHi[static_cast<size_t>(k)] = hi;
  }
  for (int k = 0; k < np; ++k) {
    const double* dk = fD.Row(k);
    // Only l ≥ k is computed and mirrored, since 2 Σ w·∂f_k·∂f_l is symmetric.
    for (int l = k; l < np; ++l) {
      const double* dl = fD.Row(l);
      const int lo = std::max(fLo[static_cast<size_t>(k)], fLo[static_cast<size_t>(l)]);
      const int hi = std::min(fHi[static_cast<size_t>(k)], fHi[static_cast<size_t>(l)]);
      double s = 0;
      if (fWeights.empty()) {
        for (int i = lo; i <= hi; ++i) s += dk[i] * dl[i];
      } else {
        // The pointer is offset by first so that range-relative column i meets the weight of point
        // first + i.
        const double* w = fWeights.data() + first;
        for (int i = lo; i <= hi; ++i) s += w[i] * dk[i] * dl[i];
      }
      H(k, l) = H(l, k) = 2 * s;
    }
  }
}

void TLeastSquares::Residuals(std::span<const double> X, std::span<const double> Y, int first, int last,
                              std::span<const double> P, std::span<double> R, TMatrix* J) {
  // On an empty range R and J are left untouched.
  if (last < first) return;
  const int n = last - first + 1;
  Evaluate(X, first, last, P, J != nullptr);
  for (int i = 0; i < n; ++i) {
    const double r = Y[first + i] - fYt[i];
    // Scaling by √w makes the sum of squared residuals equal Objective's Σ w·r².
    R[i] = fWeights.empty() ? r : fRootWeights[first + i] * r;
  }
  if (!J) return;
  const int np = static_cast<int>(P.size());
  // J has fD's shape, parameters by points.
  J->Resize(np, n);
  for (int k = 0; k < np; ++k) {
    const double* d = fD.Row(k);
    double* out = J->Row(k);
    if (fWeights.empty())
      std::copy(d, d + n, out);
    else
      for (int i = 0; i < n; ++i) out[i] = fRootWeights[first + i] * d[i];
  }
}

TObjectiveFunc TLeastSquares::ObjectiveFunc() {
  // The lambda captures this, so the callback uses and overwrites this object's buffers.
  return [this](std::span<const double> X, std::span<const double> Y, int first, int last,
                std::span<const double> P) { return Objective(X, Y, first, last, P); };
}

TGradientFunc TLeastSquares::GradientFunc() {
  return [this](std::span<const double> X, std::span<const double> Y, int first, int last,
                std::span<const double> P, std::span<double> G) { Gradient(X, Y, first, last, P, G); };
}

TResidualFunc TLeastSquares::ResidualFunc() {
  return [this](std::span<const double> X, std::span<const double> Y, int first, int last,
                std::span<const double> P, std::span<double> R,
                TMatrix* J) { Residuals(X, Y, first, last, P, R, J); };
}

THessGradFunc TLeastSquares::HessGradFunc() {
  return [this](std::span<const double> X, std::span<const double> Y, int first, int last,
                std::span<const double> P, std::span<double> G,
                TMatrix& H) { HessGrad(X, Y, first, last, P, G, H); };
}

}  // namespace quorix
