#include "fitting/chi_square_fit.h"

#include <algorithm>
#include <cmath>

#include "infra/error_list.h"

namespace quorix {

namespace {
// The normal matrix is inverted scaled to a unit diagonal; a pivot below this is rounding noise
// of a rank-deficient matrix (parameters the data cannot tell apart).
constexpr double kSingularPivot = 1e-14;
}  // namespace

int ChiSquareFit(std::span<const double> X, std::span<const double> Y, std::vector<double>& P,
                 std::span<const double> Lower, std::span<const double> Upper, std::vector<bool>& Free,
                 const TModelFunc& Model, const TFitDemoFunc& Demo, int& Iter, std::vector<double>* Errors) {
  const int n = static_cast<int>(X.size());
  const int np = static_cast<int>(P.size());
  if (Errors) Errors->assign(np, 0.0);
  if (Y.size() != X.size() || Lower.size() != P.size() || Upper.size() != P.size() ||
      Free.size() != P.size() || !Model) {
    Iter = kChiSquareFailed;
    return Iter;
  }
  for (int k = 0; k < np; ++k)
    if (Lower[k] > Upper[k]) Free[k] = false;
  std::vector<int> idx;
  for (int k = 0; k < np; ++k)
    if (Free[k]) idx.push_back(k);
  const int nf = static_cast<int>(idx.size());
  if (nf == 0) {
    Iter = 0;
    return Iter;
  }

  // Everything an iteration needs is allocated here, once per fit.
  std::vector<double> Yt(n), r(n), g(nf), scale(nf), step(nf), err(np, 0.0);
  TMatrix dY(np, n), N(nf, nf);
  std::vector<int> perm(nf);
  std::vector<double> savedP = P, savedErr = err;
  std::vector<bool> savedFree = Free;

  auto fail = [&]() {
    P = savedP;
    Free = savedFree;
    if (Errors) *Errors = savedErr;
    Iter = kChiSquareFailed;
    return Iter;
  };

  std::vector<int> lo(static_cast<size_t>(nf)), hi(static_cast<size_t>(nf));
  double best = 1e38, prev = 1e38;
  int worse = 0, noBest = 0;
  bool finish = false, allAtBound = false;
  for (int i = 0;; ++i) {
    // a. Residuals, χ², gradient and normal matrix over the free parameters.
    Model(X, P, Yt, &dY);
    double chi2 = 0;
    for (int j = 0; j < n; ++j) {
      r[j] = Y[j] - Yt[j];
      chi2 += r[j] * r[j];
    }
    if (!std::isfinite(chi2)) return fail();
    // Band derivatives vanish away from their band: each product runs over the points where
    // both rows can be non-zero (the skipped terms are exact zeros).
    for (int a = 0; a < nf; ++a) {
      const double* da = dY.Row(idx[a]);
      int l = 0, h = n - 1;
      while (l < n && da[l] == 0) ++l;
      while (h >= l && da[h] == 0) --h;
      lo[a] = l;
      hi[a] = h;
    }
    for (int a = 0; a < nf; ++a) {
      const double* da = dY.Row(idx[a]);
      double s = 0;
      for (int j = lo[a]; j <= hi[a]; ++j) s += da[j] * r[j];
      g[a] = s;
      for (int b = a; b < nf; ++b) {
        const double* db = dY.Row(idx[b]);
        double t = 0;
        const int l = std::max(lo[a], lo[b]), h = std::min(hi[a], hi[b]);
        for (int j = l; j <= h; ++j) t += da[j] * db[j];
        N(a, b) = t;
        N(b, a) = t;
      }
    }
    // b. Damping that grows with the predicted improvement Σ g²/N_kk relative to χ².
    if (i > 0) {
      if (chi2 == 0) return fail();
      double s = 0;
      for (int a = 0; a < nf; ++a) {
        if (N(a, a) == 0) return fail();
        s += g[a] * g[a] / N(a, a);
      }
      const double damp = 2 * s / chi2 + 1;
      for (int a = 0; a < nf; ++a) N(a, a) *= damp;
    }
    // c. Solve on the diagonally scaled matrix, then unscale; Δ = N⁻¹g.
    for (int a = 0; a < nf; ++a) {
      scale[a] = std::sqrt(N(a, a));
      if (scale[a] == 0 || !std::isfinite(scale[a])) return fail();
    }
    for (int a = 0; a < nf; ++a)
      for (int b = 0; b < nf; ++b) N(a, b) /= scale[a] * scale[b];
    double det;
    if (!GaussJordan(N, det, perm, kSingularPivot)) {
      ReportError(kChiSquareSingular);
      return fail();
    }
    for (int a = 0; a < nf; ++a)
      for (int b = 0; b < nf; ++b) N(a, b) /= scale[a] * scale[b];
    const double rho = n > nf ? chi2 / (n - nf) : 0.0;
    const double errScale = rho >= 1 ? std::sqrt(rho) : 1.0;
    for (int a = 0; a < nf; ++a) {
      double s = 0;
      for (int b = 0; b < nf; ++b) s += N(a, b) * g[b];
      step[a] = s;
      err[idx[a]] = std::sqrt(std::fabs(N(a, a))) * errScale;
    }
    for (int a = 0; a < nf; ++a)
      if (!std::isfinite(step[a])) return fail();

    // d. Bookkeeping of the best χ² met so far.
    if (chi2 >= prev) {
      ++worse;
      ++noBest;
    } else {
      worse = 0;
      if (chi2 >= best) {
        ++noBest;
        if (chi2 == best) finish = true;
      } else {
        best = chi2;
        noBest = 0;
        savedP = P;
        savedErr = err;
        savedFree = Free;
      }
    }
    if (Demo) Demo(i, chi2, n - 1);

    // e. Stop rules; the best parameters met are the result.
    if (std::fabs(chi2 - prev) <= 0.001 * prev || noBest > 49 || worse > 4 || i > 99 || finish ||
        allAtBound) {
      P = savedP;
      Free = savedFree;
      if (Errors) *Errors = savedErr;
      Iter = i;
      return Iter;
    }
    prev = chi2;

    // f. Step; a step across a bound lands halfway between the old value and that bound.
    allAtBound = true;
    for (int a = 0; a < nf; ++a) {
      const int k = idx[a];
      double v = P[k] + step[a];
      if (v < Lower[k]) v = (P[k] + Lower[k]) / 2;
      if (v > Upper[k]) v = (P[k] + Upper[k]) / 2;
      v = std::clamp(v, Lower[k], Upper[k]);
      P[k] = v;
      if (v != Lower[k] && v != Upper[k]) allAtBound = false;
    }
  }
}

}  // namespace quorix
