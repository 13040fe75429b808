#include "numeric/symmetric_eigen.h"

#include <algorithm>
#include <cfloat>

namespace quorix {

namespace {

void Identity(TMatrix& m, int n) {
  m.Resize(n, n, 0.0);
  for (int i = 0; i < n; ++i) m(i, i) = 1;
}

// Rows i and j of m become c·row_i − s·row_j and s·row_i + c·row_j.
void RotateRows(TMatrix& m, int i, int j, double c, double s) {
  double* ri = m.Row(i);
  double* rj = m.Row(j);
  for (int k = 0; k < m.Cols(); ++k) {
    const double x = ri[k], y = rj[k];
    ri[k] = c * x - s * y;
    rj[k] = s * x + c * y;
  }
}

}  // namespace

bool EigenHouseholderQL(const TMatrix& a, std::vector<double>& d, TMatrix& vectors, int maxIterations) {
  const int m = a.Rows();
  TMatrix A = a;
  // vectors holds Qᵀ of A = Q·T·Qᵀ, later the rotations of the QL steps: its rows end as the
  // eigenvectors.
  Identity(vectors, m);
  std::vector<double> v(m), u(m), w(m), y(m);

  // Householder reflections H = I − 2·v·vᵀ clear column k below the subdiagonal.
  for (int k = 0; k + 2 < m; ++k) {
    const int len = m - k - 1;
    double scale = 0;
    for (int i = 0; i < len; ++i) scale = std::max(scale, std::fabs(A(k + 1 + i, k)));
    if (scale == 0) continue;
    double norm2 = 0;
    for (int i = 0; i < len; ++i) {
      v[i] = A(k + 1 + i, k) / scale;
      norm2 += v[i] * v[i];
    }
    // Sign opposite to the first element, so that v[0] − alpha does not cancel.
    const double alpha = -std::copysign(std::sqrt(norm2), v[0]);
    v[0] -= alpha;
    double vn = 0;
    for (int i = 0; i < len; ++i) vn += v[i] * v[i];
    vn = std::sqrt(vn);
    if (vn == 0) continue;
    for (int i = 0; i < len; ++i) v[i] /= vn;

    // Trailing block B ← H·B·H = B − v·wᵀ − w·vᵀ with u = B·v and w = 2·u − 2·(vᵀu)·v.
    double K = 0;
    for (int i = 0; i < len; ++i) {
      const double* row = A.Row(k + 1 + i) + k + 1;
      double s = 0;
      for (int j = 0; j < len; ++j) s += row[j] * v[j];
      u[i] = s;
      K += v[i] * s;
    }
    for (int i = 0; i < len; ++i) w[i] = 2 * u[i] - 2 * K * v[i];
    for (int i = 0; i < len; ++i) {
      double* row = A.Row(k + 1 + i) + k + 1;
      for (int j = 0; j < len; ++j) row[j] -= v[i] * w[j] + w[i] * v[j];
    }
    A(k + 1, k) = A(k, k + 1) = alpha * scale;
    for (int i = 1; i < len; ++i) A(k + 1 + i, k) = A(k, k + 1 + i) = 0;

    // Qᵀ ← H·Qᵀ on rows k+1 … m−1.
    std::fill(y.begin(), y.end(), 0.0);
    for (int i = 0; i < len; ++i) {
      const double* row = vectors.Row(k + 1 + i);
      for (int c = 0; c < m; ++c) y[c] += v[i] * row[c];
    }
    for (int i = 0; i < len; ++i) {
      double* row = vectors.Row(k + 1 + i);
      const double f = 2 * v[i];
      for (int c = 0; c < m; ++c) row[c] -= f * y[c];
    }
  }

  // Tridiagonal T: diagonal d, e[i] couples i and i+1.
  d.resize(m);
  std::vector<double> e(m, 0.0);
  for (int i = 0; i < m; ++i) {
    d[i] = A(i, i);
    if (i + 1 < m) e[i] = A(i + 1, i);
  }

  // Implicit QL with a shift from the leading 2×2 block, chased by plane rotations.
  for (int l = 0; l < m; ++l) {
    int iter = 0;
    int mm;
    do {
      for (mm = l; mm < m - 1; ++mm) {
        const double dd = std::fabs(d[mm]) + std::fabs(d[mm + 1]);
        if (std::fabs(e[mm]) <= DBL_EPSILON * dd) break;
      }
      if (mm == l) break;
      if (iter++ == maxIterations) return false;
      double g = (d[l + 1] - d[l]) / (2 * e[l]);
      double r = std::hypot(g, 1.0);
      g = d[mm] - d[l] + e[l] / (g + std::copysign(r, g));
      double s = 1, c = 1, p = 0;
      int i;
      for (i = mm - 1; i >= l; --i) {
        const double f = s * e[i], b = c * e[i];
        r = std::hypot(f, g);
        e[i + 1] = r;
        if (r == 0) {
          // Underflow: the split is found; restart from the new small element.
          d[i + 1] -= p;
          e[mm] = 0;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        RotateRows(vectors, i, i + 1, c, s);
      }
      if (r == 0 && i >= l) continue;
      d[l] -= p;
      e[l] = g;
      e[mm] = 0;
    } while (true);
  }
  return true;
}

bool EigenJacobi(const TMatrix& a, std::vector<double>& d, TMatrix& vectors, int maxSweeps,
                 double tolerance) {
  const int m = a.Rows();
  TMatrix A = a;
  Identity(vectors, m);
  d.resize(m);
  for (int sweep = 0; sweep < maxSweeps; ++sweep) {
    double off = 0, total = 0;
    for (int p = 0; p < m; ++p)
      for (int q = 0; q < m; ++q) {
        const double x = A(p, q) * A(p, q);
        total += x;
        if (p != q) off += x;
      }
    const bool last = off <= tolerance * tolerance * total;
    if (off > 0) {
      for (int p = 0; p + 1 < m; ++p)
        for (int q = p + 1; q < m; ++q) {
          const double apq = A(p, q);
          if (apq == 0) continue;
          // The rotation angle φ that zeroes A(p, q): t = tan φ, the smaller root of
          // t² + 2θt − 1 = 0 with θ = (A(q,q) − A(p,p)) / (2·A(p,q)).
          const double theta = (A(q, q) - A(p, p)) / (2 * apq);
          double t;
          if (std::fabs(theta) > 1e150)
            t = 0.5 / theta;
          else
            t = std::copysign(1.0, theta) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
          const double c = 1 / std::sqrt(t * t + 1), s = t * c;
          for (int k = 0; k < m; ++k) {
            if (k == p || k == q) continue;
            const double akp = A(k, p), akq = A(k, q);
            A(k, p) = A(p, k) = c * akp - s * akq;
            A(k, q) = A(q, k) = s * akp + c * akq;
          }
          A(p, p) -= t * apq;
          A(q, q) += t * apq;
          A(p, q) = A(q, p) = 0;
          RotateRows(vectors, p, q, c, s);
        }
    }
    if (last || off == 0) {
      for (int i = 0; i < m; ++i) d[i] = A(i, i);
      return true;
    }
  }
  for (int i = 0; i < m; ++i) d[i] = A(i, i);
  return false;
}

}  // namespace quorix
