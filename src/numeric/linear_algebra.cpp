#include "numeric/linear_algebra.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorix {

bool GaussJordan(TMatrix& a, double& det, std::vector<int>& perm, double pivotTol) {
  const int n = a.Rows();
  det = 0;
  if (n != a.Cols()) return false;
  perm.resize(n);
  double maxAbs = 0;
  for (double v : a.Data()) {
    if (!std::isfinite(v)) return false;
    maxAbs = std::max(maxAbs, std::fabs(v));
  }
  const double tiny = pivotTol * maxAbs;
  double d = 1;
  for (int k = 0; k < n; ++k) {
    int p = k;
    double best = std::fabs(a(k, k));
    for (int i = k + 1; i < n; ++i) {
      const double v = std::fabs(a(i, k));
      if (v > best) {
        best = v;
        p = i;
      }
    }
    if (!(best > tiny) || best == 0 || !std::isfinite(best)) return false;
    perm[k] = p;
    if (p != k) {
      std::swap_ranges(a.Row(p), a.Row(p) + n, a.Row(k));
      d = -d;
    }
    double* rk = a.Row(k);
    const double piv = rk[k];
    d *= piv;
    // The pivot column becomes the inverse's column k: store 1 and divide the whole row.
    rk[k] = 1;
    const double inv = 1 / piv;
    for (int j = 0; j < n; ++j) rk[j] *= inv;
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      double* ri = a.Row(i);
      const double f = ri[k];
      if (f == 0) continue;
      ri[k] = 0;
      for (int j = 0; j < n; ++j) ri[j] -= f * rk[j];
    }
  }
  // Row interchanges of the matrix become column interchanges of its inverse, undone in reverse.
  for (int k = n - 1; k >= 0; --k) {
    if (perm[k] == k) continue;
    for (int i = 0; i < n; ++i) std::swap(a(i, k), a(i, perm[k]));
  }
  for (double v : a.Data())
    if (!std::isfinite(v)) return false;
  det = d;
  return true;
}

bool GaussJordan(TMatrix& a, double& det, double pivotTol) {
  std::vector<int> perm;
  return GaussJordan(a, det, perm, pivotTol);
}

bool WPolyFit(std::span<const double> X, std::span<const double> Y, std::span<const double> W, int deg,
              std::vector<double>& b) {
  b.clear();
  const int n = static_cast<int>(X.size());
  if (deg < 0 || Y.size() != X.size() || (!W.empty() && W.size() != X.size())) return false;
  const int m = deg + 1;
  if (n < m) return false;
  double c = 0;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) return false;
    if (!W.empty() && !(W[i] >= 0 && std::isfinite(W[i]))) return false;
    c += X[i];
  }
  c /= n;
  double s = 0;
  for (int i = 0; i < n; ++i) s = std::max(s, std::fabs(X[i] - c));
  if (s == 0) s = 1;  // all abscissae equal: only a constant can be determined (checked by the rank)

  // Design matrix in the centred variable t = (x - c)/s, columns t^0 … t^deg, rows scaled by √w.
  TMatrix A(n, m);
  std::vector<double> r(n);
  for (int i = 0; i < n; ++i) {
    const double sw = W.empty() ? 1.0 : std::sqrt(W[i]);
    const double t = (X[i] - c) / s;
    double p = sw;
    for (int j = 0; j < m; ++j) {
      A(i, j) = p;
      p *= t;
    }
    r[i] = sw * Y[i];
  }
  // Householder QR: A = QR, r := Qᵀr.
  std::vector<double> diag(m);
  double maxDiag = 0;
  for (int j = 0; j < m; ++j) {
    double norm = 0;
    for (int i = j; i < n; ++i) norm += A(i, j) * A(i, j);
    norm = std::sqrt(norm);
    const double alpha = A(j, j) > 0 ? -norm : norm;
    diag[j] = alpha;
    maxDiag = std::max(maxDiag, std::fabs(alpha));
    if (norm == 0) continue;
    // v = a_j - alpha e_j stored in place; H = I - 2vvᵀ/(vᵀv).
    A(j, j) -= alpha;
    double vv = 0;
    for (int i = j; i < n; ++i) vv += A(i, j) * A(i, j);
    if (vv == 0) continue;
    for (int k = j + 1; k < m; ++k) {
      double dot = 0;
      for (int i = j; i < n; ++i) dot += A(i, j) * A(i, k);
      const double f = 2 * dot / vv;
      for (int i = j; i < n; ++i) A(i, k) -= f * A(i, j);
    }
    double dot = 0;
    for (int i = j; i < n; ++i) dot += A(i, j) * r[i];
    const double f = 2 * dot / vv;
    for (int i = j; i < n; ++i) r[i] -= f * A(i, j);
  }
  if (maxDiag == 0) return false;
  for (int j = 0; j < m; ++j)
    if (std::fabs(diag[j]) <= 1e-13 * maxDiag) return false;
  // Back substitution: R d = (Qᵀr)[0..m), R's diagonal in diag, above it in A.
  std::vector<double> d(m);
  for (int j = m - 1; j >= 0; --j) {
    double v = r[j];
    for (int k = j + 1; k < m; ++k) v -= A(j, k) * d[k];
    d[j] = v / diag[j];
  }
  // Back to powers of x: Σ_j d_j ((x - c)/s)^j = Σ_k b_k x^k.
  b.assign(m, 0.0);
  double sj = 1;  // s^-j
  for (int j = 0; j < m; ++j) {
    double binom = 1;  // C(j, k), built upwards in k
    for (int k = 0; k <= j; ++k) {
      b[k] += d[j] * sj * binom * std::pow(-c, j - k);
      binom = binom * (j - k) / (k + 1);
    }
    sj /= s;
  }
  for (double v : b)
    if (!std::isfinite(v)) {
      b.clear();
      return false;
    }
  return true;
}

bool PolyFit(std::span<const double> X, std::span<const double> Y, int deg, std::vector<double>& b) {
  return WPolyFit(X, Y, {}, deg, b);
}

}  // namespace quorix
