#pragma once
// The damped Gauss-Newton chi-square fitter: bound-constrained least squares on a model callback
// that gives the model values and their derivatives. The default optimizer of the band fits and
// the fitter of the peak-detection start values.

#include <functional>
#include <span>
#include <vector>

#include "numeric/linear_algebra.h"

namespace quorix {

// Model callback of the least-squares fitters. Fills Yt[i] with the model at X[i] for the
// parameters P and, when dY is given (rows = P.size(), columns = X.size()), dY(k, i) with the
// derivative of the model at X[i] with respect to P[k]. The callback writes every entry.
using TModelFunc = std::function<void(std::span<const double> X, std::span<const double> P,
                                      std::span<double> Yt, TMatrix* dY)>;
// Progress callback: (iteration, χ², number of points − 1).
using TFitDemoFunc = std::function<void(int iteration, double chi2, int pointsMinus1)>;

inline constexpr int kChiSquareFailed = -10;
inline constexpr const char* kChiSquareSingular = "HISQ : THE MATRIX IS SINGULAR";

// Fits P (free where Free[k]) to (X, Y) inside [Lower, Upper]. A parameter whose lower bound
// exceeds its upper bound is made fixed (Free[k] := false). Returns the number of iterations
// (0 when nothing is free) or kChiSquareFailed; Iter receives the same value. On failure, and on
// stopping, P holds the best parameters met. Errors (optional) receives the error estimate of
// each parameter (0 for fixed ones).
int ChiSquareFit(std::span<const double> X, std::span<const double> Y, std::vector<double>& P,
                 std::span<const double> Lower, std::span<const double> Upper, std::vector<bool>& Free,
                 const TModelFunc& Model, const TFitDemoFunc& Demo, int& Iter,
                 std::vector<double>* Errors = nullptr);

}  // namespace quorix
