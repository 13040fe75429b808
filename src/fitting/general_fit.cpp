#include "fitting/general_fit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>

#include "fitting/eval_function.h"

namespace quorix {

namespace {

std::atomic<int> gGeneralFitMethod{gfMarquardt};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kGolden = 1.618033988749895;
constexpr double kCGold = 0.3819660112501051;  // 2 − golden ratio

double Finite(double v) { return std::isfinite(v) ? v : kInf; }

// The box of the free parameters; an empty box clamps nothing.
struct TBox {
  std::span<const double> lo, hi;
  void Clamp(std::span<double> p) const {
    if (lo.empty()) return;
    for (size_t k = 0; k < p.size(); ++k) p[k] = std::max(lo[k], std::min(p[k], hi[k]));
  }
};

// Line minimisation with caller-owned scratch vectors.
double LineMin(const std::function<double(std::span<const double>)>& F, std::vector<double>& P,
               std::vector<double>& D, int maxIter, double tol, double f0, const TBox& box,
               std::vector<double>& x0, std::vector<double>& xt) {
  const size_t np = P.size();
  x0 = P;
  xt.resize(np);
  double bestT = 0, bestF = Finite(f0);
  auto f = [&](double t) {
    for (size_t k = 0; k < np; ++k) xt[k] = x0[k] + t * D[k];
    box.Clamp(xt);
    const double v = Finite(F(xt));
    if (v < bestF) {
      bestF = v;
      bestT = t;
    }
    return v;
  };

  // Bracket: go downhill from a to b, stepping on by the golden ratio while values fall.
  double a = 0, fa = bestF, b = 1, fb = f(1);
  if (fb > fa) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  double c = b + kGolden * (b - a), fc = f(c);
  for (int it = 0; fc < fb && it < maxIter; ++it) {
    a = b;
    fa = fb;
    b = c;
    fb = fc;
    c = b + kGolden * (b - a);
    fc = f(c);
  }

  // Brent's method inside [lo, hi] around b.
  double lo = std::min(a, c), hi = std::max(a, c);
  double x = b, w = b, v = b, fx = fb, fw = fb, fv = fb;
  double d = 0, e = 0;
  for (int it = 0; it < maxIter; ++it) {
    const double xm = 0.5 * (lo + hi);
    const double tol1 = tol * std::fabs(x) + 1e-10;
    const double tol2 = 2 * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5 * (hi - lo)) break;
    bool golden = true;
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2 * (q - r);
      if (q > 0) p = -p;
      q = std::fabs(q);
      const double etemp = e;
      e = d;
      // NaN from infinite values fails these tests and falls back to a golden-section step.
      if (std::fabs(p) < std::fabs(0.5 * q * etemp) && p > q * (lo - x) && p < q * (hi - x)) {
        d = p / q;
        // The parabola through the last three points puts the minimum within the tolerance.
        if (std::fabs(d) < tol1) break;
        const double u = x + d;
        if (u - lo < tol2 || hi - u < tol2) d = std::copysign(tol1, xm - x);
        golden = false;
      }
    }
    if (golden) {
      e = x >= xm ? lo - x : hi - x;
      d = kCGold * e;
    }
    const double u = std::fabs(d) >= tol1 ? x + d : x + std::copysign(tol1, d);
    const double fu = f(u);
    if (fu <= fx) {
      if (u >= x)
        lo = x;
      else
        hi = x;
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      if (u < x)
        lo = u;
      else
        hi = u;
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }

  for (size_t k = 0; k < np; ++k) P[k] = x0[k] + bestT * D[k];
  box.Clamp(P);
  for (size_t k = 0; k < np; ++k) D[k] = P[k] - x0[k];
  return bestF;
}

// One run of the general fitter over the parameters it may move: objective, derivatives
// (given or by central differences) and the scratch space of the methods.
class TFit {
 public:
  TFit(const TObjectiveFunc& obj, const TGradientFunc& grad, const THessGradFunc& hess,
       const TResidualFunc& res, std::span<const double> X, std::span<const double> Y, int first, int last,
       TBox box, size_t np)
      : fObj(obj),
        fGrad(grad),
        fHess(hess),
        fRes(res),
        fX(X),
        fY(Y),
        fFirst(first),
        fLast(last),
        fBox(box),
        fNp(np) {
    fT1.resize(np);
    fT2.resize(np);
    fG1.resize(np);
    fG2.resize(np);
    fLine = [this](std::span<const double> p) { return F(p); };
  }

  double F(std::span<const double> p) { return Finite(fObj(fX, fY, fFirst, fLast, p)); }

  bool HasResiduals() const { return static_cast<bool>(fRes); }
  // The residuals at p (and their model derivatives with J); the result is their sum of squares
  // (infinite when it is not finite).
  double R(std::span<const double> p, std::vector<double>& r, TMatrix* J) {
    r.resize(static_cast<size_t>(std::max(Points(), 0)));
    fRes(fX, fY, fFirst, fLast, p, r, J);
    double s = 0;
    for (double v : r) s += v * v;
    return Finite(s);
  }

  void G(std::span<const double> p, std::span<double> g) {
    if (fGrad) {
      fGrad(fX, fY, fFirst, fLast, p, g);
      return;
    }
    std::copy(p.begin(), p.end(), fT1.begin());
    for (size_t k = 0; k < fNp; ++k) {
      const double h = Step(p[k], 6.0554544523933395e-06);  // cube root of the machine epsilon
      fT1[k] = p[k] + h;
      const double fp = fObj(fX, fY, fFirst, fLast, fT1);
      fT1[k] = p[k] - h;
      const double fm = fObj(fX, fY, fFirst, fLast, fT1);
      fT1[k] = p[k];
      g[k] = (fp - fm) / (2 * h);
    }
  }

  void HG(std::span<const double> p, std::span<double> g, TMatrix& H) {
    H.Resize(static_cast<int>(fNp), static_cast<int>(fNp));
    if (fHess) {
      fHess(fX, fY, fFirst, fLast, p, g, H);
      return;
    }
    G(p, g);
    std::copy(p.begin(), p.end(), fT2.begin());
    if (fGrad) {
      // Central differences of the analytic gradient, symmetrised.
      for (size_t k = 0; k < fNp; ++k) {
        const double h = Step(p[k], 6.0554544523933395e-06);
        fT2[k] = p[k] + h;
        fGrad(fX, fY, fFirst, fLast, fT2, fG1);
        fT2[k] = p[k] - h;
        fGrad(fX, fY, fFirst, fLast, fT2, fG2);
        fT2[k] = p[k];
        for (size_t l = 0; l < fNp; ++l)
          H(static_cast<int>(l), static_cast<int>(k)) = (fG1[l] - fG2[l]) / (2 * h);
      }
      for (int k = 0; k < static_cast<int>(fNp); ++k)
        for (int l = 0; l < k; ++l) H(k, l) = H(l, k) = 0.5 * (H(k, l) + H(l, k));
      return;
    }
    // Second differences of the objective.
    const double f0 = fObj(fX, fY, fFirst, fLast, p);
    for (size_t k = 0; k < fNp; ++k) {
      const double hk = Step(p[k], 1.220703125e-04);  // fourth root of the machine epsilon
      for (size_t l = k; l < fNp; ++l) {
        const double hl = Step(p[l], 1.220703125e-04);
        double v;
        if (l == k) {
          fT2[k] = p[k] + hk;
          const double fp = fObj(fX, fY, fFirst, fLast, fT2);
          fT2[k] = p[k] - hk;
          const double fm = fObj(fX, fY, fFirst, fLast, fT2);
          v = (fp - 2 * f0 + fm) / (hk * hk);
        } else {
          auto at = [&](double sk, double sl) {
            fT2[k] = p[k] + sk * hk;
            fT2[l] = p[l] + sl * hl;
            return fObj(fX, fY, fFirst, fLast, fT2);
          };
          v = (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4 * hk * hl);
          fT2[l] = p[l];
        }
        fT2[k] = p[k];
        H(static_cast<int>(k), static_cast<int>(l)) = H(static_cast<int>(l), static_cast<int>(k)) = v;
      }
    }
  }

  // Covariance as the inverse Hessian at p; false when it is singular.
  bool InverseHessian(std::span<const double> p, TMatrix& cov) {
    std::vector<double> g(fNp);
    HG(p, g, cov);
    double det;
    return GaussJordan(cov, det, fPerm);
  }

  double LinMin(std::vector<double>& P, std::vector<double>& D, double f0) {
    return LineMin(fLine, P, D, 100, 0.01, f0, fBox, fL0, fL1);
  }

  void Clamp(std::span<double> p) const { fBox.Clamp(p); }
  const TBox& Box() const { return fBox; }
  size_t Np() const { return fNp; }
  int Points() const { return fLast - fFirst + 1; }
  std::vector<int>& Perm() { return fPerm; }

 private:
  static double Step(double p, double rel) { return p != 0 ? rel * std::fabs(p) : rel; }

  const TObjectiveFunc& fObj;
  const TGradientFunc& fGrad;
  const THessGradFunc& fHess;
  const TResidualFunc& fRes;
  std::span<const double> fX, fY;
  int fFirst, fLast;
  TBox fBox;
  size_t fNp;
  std::vector<double> fT1, fT2, fG1, fG2, fL0, fL1;
  std::vector<int> fPerm;
  std::function<double(std::span<const double>)> fLine;
};

bool Changed(std::span<const double> from, std::span<const double> to, double tol) {
  for (size_t k = 0; k < from.size(); ++k)
    if (std::fabs(to[k] - from[k]) >= std::max(tol, tol * std::fabs(from[k]))) return true;
  return false;
}

// Levenberg-Marquardt with a line minimisation along each damped Newton step (the objective-only
// form). A step the line search had to cut short raises the damping instead of lowering it, and a
// fit ends only once its parameters settle and its objective stops falling.
int MarquardtLineSearch(TFit& fit, int maxIter, double tol, std::vector<double>& P, TMatrix& cov,
                        int& iters) {
  const int np = static_cast<int>(fit.Np());
  std::vector<double> g(np), step(np), trial(np), dir(np);
  TMatrix H, A;
  double lambda = 0.01;
  double f = fit.F(P);
  for (int iter = 1;; ++iter) {
    if (iter > maxIter) return kOptNonConv;
    iters = iter;
    fit.HG(P, g, H);
    double fnew;
    for (;;) {
      A = H;
      for (int k = 0; k < np; ++k) A(k, k) = (1 + lambda) * H(k, k);
      double det;
      if (!GaussJordan(A, det, fit.Perm())) return kOptSingular;
      for (int k = 0; k < np; ++k) {
        double s = 0;
        for (int l = 0; l < np; ++l) s -= A(k, l) * g[l];
        step[k] = s;
      }
      dir = step;
      trial = P;
      fnew = fit.LinMin(trial, step, f);
      if (fnew < f + 1e-10 * f) break;
      lambda *= 10;
      if (lambda > 1000) return kOptBigLambda;
    }
    // How far along the damped step the line search went (step is the one taken).
    double along = 0, len = 0;
    for (int k = 0; k < np; ++k) {
      along += step[k] * dir[k];
      len += dir[k] * dir[k];
    }
    const double t = len > 0 ? along / len : 1;
    if (t < 0.25)
      lambda *= 10;
    else if (t > 0.75)
      lambda /= 10;
    lambda = std::max(lambda, 1e-12);
    const bool changed = Changed(P, trial, tol);
    const bool improved = f - fnew > 1e-15 * f;
    const bool settled = !changed && (!improved || !Changed(P, trial, 1e-4 * tol));
    P = trial;
    f = fnew;
    if (settled) return fit.InverseHessian(P, cov) ? kOptOk : kOptSingular;
  }
}

// Levenberg-Marquardt on the residuals with geodesic acceleration (Transtrum and Sethna): the
// damped Gauss-Newton velocity v plus half the acceleration a that bends the step along the
// curvature of the model, accepted when the objective falls and |a| stays below 3/4 of |v|. The
// damping is scaled by the largest curvature met per parameter (Moré), so the steps do not depend
// on the units of the parameters.
int MarquardtGeodesic(TFit& fit, int maxIter, double tol, double objectiveTol, std::vector<double>& P,
                      TMatrix& cov, int& iters) {
  constexpr double kStartLambda = 1, kMaxLambda = 1e16, kAccelLimit = 0.75, kProbe = 0.1;
  const int np = static_cast<int>(fit.Np());
  const int n = fit.Points();
  std::vector<double> r, rh, rt, g(np), v(np), a(np), trial(np), probe(np), D(np, 0.0), rpp(n), jv(n), jr(np);
  std::vector<char> held(np, 0);
  TMatrix J, JtJ(np, np), A;
  double lambda = kStartLambda, nu = 2;
  double f = fit.R(P, r, &J);
  // Band derivatives vanish away from their band: every product runs over the points where
  // its rows can be non-zero.
  std::vector<int> rowLo(np), rowHi(np);
  auto rowRanges = [&] {
    for (int k = 0; k < np; ++k) {
      const double* jk = J.Row(k);
      int lo = 0, hi = n - 1;
      while (lo < n && jk[lo] == 0) ++lo;
      while (hi >= lo && jk[hi] == 0) --hi;
      rowLo[k] = lo;
      rowHi[k] = hi;
    }
  };
  auto dot = [](const double* a, const double* b, int lo, int hi) {
    double s0 = 0, s1 = 0;
    int i = lo;
    for (; i + 1 <= hi; i += 2) {
      s0 += a[i] * b[i];
      s1 += a[i + 1] * b[i + 1];
    }
    if (i <= hi) s0 += a[i] * b[i];
    return s0 + s1;
  };
  auto normal = [&] {
    rowRanges();
    for (int k = 0; k < np; ++k) {
      const double* jk = J.Row(k);
      g[k] = dot(jk, r.data(), rowLo[k], rowHi[k]);
      for (int l = k; l < np; ++l)
        JtJ(k, l) = JtJ(l, k) = dot(jk, J.Row(l), std::max(rowLo[k], rowLo[l]), std::min(rowHi[k], rowHi[l]));
    }
  };
  // The covariance at the end: the inverse of the Gauss-Newton Hessian 2·JᵀJ of the objective.
  auto finish = [&] {
    normal();
    cov = JtJ;
    for (double& c : cov.Data()) c *= 2;
    double det;
    return GaussJordan(cov, det, fit.Perm()) ? kOptOk : kOptSingular;
  };
  // The acceleration costs one more evaluation per step; a fit whose steps the linear model
  // predicts well goes without it until a step disappoints.
  bool accelerate = true;
  for (int iter = 1;; ++iter) {
    if (iter > maxIter) return kOptNonConv;
    iters = iter;
    normal();
    for (int k = 0; k < np; ++k) {
      D[k] = std::max(D[k], JtJ(k, k));
      // A parameter the residuals do not depend on still gets damping, so the step can be solved
      // for the others; it does not move (its gradient is 0).
      if (!(D[k] > 0)) D[k] = 1;
    }
    // A parameter on a bound that the descent would push further out stays there for this
    // iteration: the step is solved over the others (a clamped step would no longer be the step
    // the damping was chosen for, and the fit would creep).
    const TBox& box = fit.Box();
    for (int k = 0; k < np; ++k)
      held[k] = !box.lo.empty() && ((P[k] <= box.lo[k] && g[k] <= 0) || (P[k] >= box.hi[k] && g[k] >= 0));
    for (int k = 0; k < np; ++k)
      if (held[k]) g[k] = 0;
    double fnew = f;
    for (;;) {
      A = JtJ;
      for (int k = 0; k < np; ++k) A(k, k) += lambda * D[k];
      for (int k = 0; k < np; ++k)
        if (held[k]) {
          for (int l = 0; l < np; ++l) A(k, l) = A(l, k) = 0;
          A(k, k) = 1;
        }
      double det;
      if (!GaussJordan(A, det, fit.Perm())) return kOptSingular;
      double vv = 0;
      for (int k = 0; k < np; ++k) {
        double s = 0;
        for (int l = 0; l < np; ++l) s += A(k, l) * g[l];
        v[k] = s;
        vv += D[k] * s * s;
        trial[k] = P[k] + s;
      }
      // At the minimum no step lowers the objective: a proposed step that no longer moves the
      // parameters ends the fit (it would otherwise only raise the damping without end).
      if (f > 0 && !Changed(P, trial, 1e-4 * tol)) return finish();
      if (!accelerate) {
        fit.Clamp(trial);
        fnew = fit.R(trial, rt, nullptr);
        if (fnew < f) break;
        accelerate = true;
        lambda *= nu;
        nu *= 2;
        if (lambda > kMaxLambda) return kOptBigLambda;
        continue;
      }
      // Second directional derivative of the residuals along v, from one probe step.
      for (int k = 0; k < np; ++k) probe[k] = P[k] + kProbe * v[k];
      fit.Clamp(probe);
      fit.R(probe, rh, nullptr);
      std::fill(jv.begin(), jv.end(), 0.0);
      for (int k = 0; k < np; ++k) {
        const double* jk = J.Row(k);
        const double vk = v[k];
        for (int i = rowLo[k]; i <= rowHi[k]; ++i) jv[i] += jk[i] * vk;
      }
      for (int i = 0; i < n; ++i) rpp[i] = (2 / kProbe) * ((rh[i] - r[i]) / kProbe + jv[i]);
      for (int l = 0; l < np; ++l) jr[l] = dot(J.Row(l), rpp.data(), rowLo[l], rowHi[l]);
      double aa = 0;
      for (int k = 0; k < np; ++k) {
        double s = 0;
        for (int l = 0; l < np; ++l) s += A(k, l) * jr[l];
        a[k] = held[k] ? 0.0 : -0.5 * s;
      }
      for (int k = 0; k < np; ++k) aa += D[k] * a[k] * a[k];
      const bool bent = std::isfinite(aa) && 2 * std::sqrt(aa) <= kAccelLimit * std::sqrt(vv);
      if (bent || vv == 0) {
        for (int k = 0; k < np; ++k) trial[k] = P[k] + v[k] + (bent ? a[k] : 0.0);
        fit.Clamp(trial);
        fnew = fit.R(trial, rt, nullptr);
        if (fnew < f) break;
      }
      lambda *= nu;
      nu *= 2;
      if (lambda > kMaxLambda) return kOptBigLambda;
    }
    // Less damping the better the linear model predicted the decrease (Nielsen).
    double predicted = 0;
    for (int k = 0; k < np; ++k) predicted += v[k] * (g[k] + lambda * D[k] * v[k]);
    const double gain = predicted > 0 ? (f - fnew) / predicted : 0;
    const double t = 2 * gain - 1;
    lambda = std::max(lambda * std::max(1.0 / 3, 1 - t * t * t), 1e-15);
    nu = 2;
    accelerate = gain < 0.75;
    const bool changed = Changed(P, trial, tol);
    const bool improved = f - fnew > 1e-15 * f;
    const bool settled = (!changed && (!improved || !Changed(P, trial, 1e-4 * tol))) ||
                         (objectiveTol > 0 && predicted < objectiveTol && f - fnew < objectiveTol);
    P = trial;
    f = fit.R(P, r, &J);
    if (settled) return finish();
  }
}

int Marquardt(TFit& fit, int maxIter, double tol, double objectiveTol, std::vector<double>& P, TMatrix& cov,
              int& iters) {
  if (!fit.HasResiduals()) return MarquardtLineSearch(fit, maxIter, tol, P, cov, iters);
  const std::vector<double> start = P;
  int code = MarquardtGeodesic(fit, maxIter, tol, objectiveTol, P, cov, iters);
  // Starting values of unbounded parameters may be off by orders of magnitude: a fit that does not
  // converge from the start tries the start scaled by decades.
  const TBox& box = fit.Box();
  bool unbounded = !box.lo.empty();
  for (size_t k = 0; unbounded && k < start.size(); ++k)
    unbounded = box.lo[k] <= -kMaxSingle && box.hi[k] >= kMaxSingle;
  if (code != kOptNonConv || !unbounded) return code;
  const std::vector<double> stuck = P;
  for (double scale : {0.1, 0.01, 10.0}) {
    P = start;
    for (double& p : P) p *= scale;
    int more = 0;
    if (MarquardtGeodesic(fit, maxIter, tol, objectiveTol, P, cov, more) == kOptOk) {
      iters += more;
      return kOptOk;
    }
    iters += more;
  }
  P = stuck;
  return code;
}

// Nelder-Mead simplex.
int Simplex(TFit& fit, int maxIter, double tol, std::vector<double>& P, TMatrix& cov, int& iters) {
  const int np = static_cast<int>(fit.Np());
  const int nv = np + 1;
  std::vector<std::vector<double>> v(nv, P);
  std::vector<double> fv(nv);
  const TBox& box = fit.Box();
  for (int k = 0; k < np; ++k) {
    std::vector<double>& x = v[k + 1];
    // Parameter k times 1.5; a zero start would give a flat simplex, so it moves by a small step.
    x[k] = P[k] != 0 ? 1.5 * P[k] : 0.00025;
    fit.Clamp(x);
    if (x[k] == P[k] && !box.lo.empty()) {
      // Pressed against a bound: step the other way.
      x[k] = P[k] - (P[k] != 0 ? 0.5 * P[k] : 0.00025);
      fit.Clamp(x);
    }
  }
  for (int i = 0; i < nv; ++i) fv[i] = fit.F(v[i]);
  std::vector<double> c(np), xr(np), xe(np), xc(np);
  for (int iter = 0;; ++iter) {
    iters = iter;
    int best = 0, worst = 0;
    for (int i = 1; i < nv; ++i) {
      if (fv[i] < fv[best]) best = i;
      if (fv[i] > fv[worst]) worst = i;
    }
    if (worst == best) worst = best == 0 ? 1 : 0;
    int second = best;
    for (int i = 0; i < nv; ++i)
      if (i != worst && fv[i] >= fv[second]) second = i;
    double spread = 0;
    for (int k = 0; k < np; ++k) spread = std::max(spread, std::fabs(v[worst][k] - v[best][k]));
    if (spread < tol) {
      P = v[best];
      return fit.InverseHessian(P, cov) ? kOptOk : kOptSingular;
    }
    if (iter >= maxIter) {
      P = v[best];
      return kOptNonConv;
    }
    std::fill(c.begin(), c.end(), 0.0);
    for (int i = 0; i < nv; ++i)
      if (i != worst)
        for (int k = 0; k < np; ++k) c[k] += v[i][k];
    for (int k = 0; k < np; ++k) c[k] /= np;
    for (int k = 0; k < np; ++k) xr[k] = 2 * c[k] - v[worst][k];
    fit.Clamp(xr);
    const double fr = fit.F(xr);
    if (fr < fv[best]) {
      for (int k = 0; k < np; ++k) xe[k] = 3 * xr[k] - 2 * c[k];
      fit.Clamp(xe);
      const double fe = fit.F(xe);
      if (fe < fr) {
        v[worst] = xe;
        fv[worst] = fe;
      } else {
        v[worst] = xr;
        fv[worst] = fr;
      }
    } else if (fr < fv[second]) {
      v[worst] = xr;
      fv[worst] = fr;
    } else {
      if (fr <= fv[worst]) {
        v[worst] = xr;
        fv[worst] = fr;
      }
      for (int k = 0; k < np; ++k) xc[k] = 0.5 * (c[k] + v[worst][k]);
      const double fc = fit.F(xc);
      if (fc < fv[worst]) {
        v[worst] = xc;
        fv[worst] = fc;
      } else {
        for (int i = 0; i < nv; ++i) {
          if (i == best) continue;
          for (int k = 0; k < np; ++k) v[i][k] = 0.5 * (v[i][k] + v[best][k]);
          fv[i] = fit.F(v[i]);
        }
      }
    }
  }
}

// Quasi-Newton BFGS on the inverse Hessian, with a line minimisation along each direction.
int Bfgs(TFit& fit, int maxIter, double tol, std::vector<double>& P, TMatrix& cov, int& iters) {
  const int np = static_cast<int>(fit.Np());
  std::vector<double> g(np), gnew(np), d(np), trial(np), y(np), Hy(np), diag(np, 1.0);
  TMatrix Hi(np, np), H;
  // The start matrix is the inverse Hessian at the start point (its diagonal when singular),
  // so the first step is a Newton step; restarts use the inverse diagonal, because the
  // parameters of one fit often differ by orders of magnitude in scale.
  double f = fit.F(P);
  fit.HG(P, g, H);
  for (int k = 0; k < np; ++k)
    if (H(k, k) > 0 && std::isfinite(H(k, k))) diag[k] = 1 / H(k, k);
  auto restart = [&]() {
    Hi.Fill(0);
    for (int k = 0; k < np; ++k) Hi(k, k) = diag[k];
  };
  Hi = H;
  double det;
  if (!GaussJordan(Hi, det, fit.Perm())) restart();
  for (int iter = 1;; ++iter) {
    iters = iter - 1;
    double gnorm = 0;
    for (double v : g) gnorm += v * v;
    if (!(std::sqrt(gnorm) > 2.220446049250313e-16)) break;
    if (iter > maxIter) return kOptNonConv;
    double slope = 0;
    for (int k = 0; k < np; ++k) {
      double s = 0;
      for (int l = 0; l < np; ++l) s -= Hi(k, l) * g[l];
      d[k] = s;
      slope += s * g[k];
    }
    if (!(slope < 0)) {  // lost the descent property: restart from the scaled steepest descent
      restart();
      for (int k = 0; k < np; ++k) d[k] = -g[k];
    }
    trial = P;
    const double fnew = fit.LinMin(trial, d, f);  // d becomes the step s
    const bool changed = Changed(P, trial, tol);
    fit.G(trial, gnew);
    P = trial;
    f = fnew;
    if (!changed) break;
    double sy = 0, yy = 0;
    for (int k = 0; k < np; ++k) {
      y[k] = gnew[k] - g[k];
      sy += d[k] * y[k];
      yy += y[k] * y[k];
    }
    if (sy > 1e-300 && yy > 0 && std::isfinite(sy) && std::isfinite(yy)) {
      // H := H + (1 + yᵀHy/sy)·ssᵀ/sy − (Hy sᵀ + s yᵀH)/sy
      double yHy = 0;
      for (int k = 0; k < np; ++k) {
        double s = 0;
        for (int l = 0; l < np; ++l) s += Hi(k, l) * y[l];
        Hy[k] = s;
        yHy += y[k] * s;
      }
      const double a = (1 + yHy / sy) / sy;
      for (int k = 0; k < np; ++k)
        for (int l = 0; l < np; ++l) Hi(k, l) += a * d[k] * d[l] - (Hy[k] * d[l] + d[k] * Hy[l]) / sy;
    }
    g = gnew;
  }
  cov = Hi;
  return kOptOk;
}

// Simulated annealing after Corana et al. (1987): random moves of one coordinate at a time with
// step lengths adapted to an acceptance ratio near one half, geometric cooling, stop when the
// best value has settled over four temperatures.
int SimAnneal(TFit& fit, int maxIter, double tol, std::vector<double>& P, TMatrix& cov, int& iters) {
  const int np = static_cast<int>(fit.Np());
  const TBox& box = fit.Box();
  std::mt19937_64 rng(0x5EED5EEDull);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  constexpr int kNs = 20, kNt = 5, kNeps = 4;
  constexpr double kRt = 0.85;
  std::vector<double> x = P, xt = P, best = P, vm(np);
  for (int k = 0; k < np; ++k) {
    const double width = box.lo.empty() ? kInf : box.hi[k] - box.lo[k];
    vm[k] = std::isfinite(width) ? 0.5 * width : std::max(std::fabs(P[k]), 1.0);
  }
  double f = fit.F(x), fbest = f;
  double T = f > 0 ? f : 1.0;
  std::vector<double> fstar(kNeps, kInf);
  std::vector<int> nacp(np);
  for (int stage = 0;; ++stage) {
    iters = stage;
    if (stage >= maxIter) {
      P = best;
      return kOptNonConv;
    }
    for (int m = 0; m < kNt; ++m) {
      std::fill(nacp.begin(), nacp.end(), 0);
      for (int j = 0; j < kNs; ++j) {
        for (int h = 0; h < np; ++h) {
          xt = x;
          xt[h] = x[h] + (2 * uni(rng) - 1) * vm[h];
          fit.Clamp(xt);
          const double ft = fit.F(xt);
          if (ft <= f || uni(rng) < std::exp(-(ft - f) / T)) {
            x = xt;
            f = ft;
            ++nacp[h];
            if (f < fbest) {
              fbest = f;
              best = x;
            }
          }
        }
      }
      for (int h = 0; h < np; ++h) {
        const double ratio = static_cast<double>(nacp[h]) / kNs;
        if (ratio > 0.6)
          vm[h] *= 1 + 2 * (ratio - 0.6) / 0.4;
        else if (ratio < 0.4)
          vm[h] /= 1 + 2 * (0.4 - ratio) / 0.4;
        if (!box.lo.empty() && std::isfinite(box.hi[h] - box.lo[h]))
          vm[h] = std::min(vm[h], box.hi[h] - box.lo[h]);
      }
    }
    bool settled = std::fabs(f - fbest) <= tol * std::max(std::fabs(fbest), 1e-300);
    for (double fs : fstar)
      settled = settled && std::fabs(f - fs) <= tol * std::max(std::fabs(fbest), 1e-300);
    if (settled) break;
    std::rotate(fstar.begin(), fstar.begin() + 1, fstar.end());
    fstar.back() = f;
    T *= kRt;
    x = best;
    f = fbest;
  }
  P = best;
  return fit.InverseHessian(P, cov) ? kOptOk : kOptSingular;
}

// Random-walk Metropolis-Hastings within Gibbs over the box (a flat prior) for the likelihood
// exp(−S/(2σ²)): each cycle draws σ² from its conditional S/(2·Gamma(n/2)) (Jeffreys prior), then
// moves one coordinate at a time; step lengths are tuned during the first half. The result is the
// mean and covariance of the second half.
int Metropolis(TFit& fit, int maxIter, std::vector<double>& P, TMatrix& cov, int& iters) {
  const int np = static_cast<int>(fit.Np());
  std::mt19937_64 rng(0x3E7120B0ull);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::gamma_distribution<double> gammaHalfN(0.5 * std::max(1, fit.Points()), 1.0);
  double f = fit.F(P);
  std::vector<double> g(np), step(np);
  TMatrix H;
  fit.HG(P, g, H);
  // Start steps: the conditional standard deviations at the start, σ² from S/(n − p).
  const double s2 = std::max(f, 1e-300) / std::max(1, fit.Points() - np);
  for (int k = 0; k < np; ++k)
    step[k] = H(k, k) > 0 && std::isfinite(H(k, k)) ? std::sqrt(2 * s2 / H(k, k))
                                                    : 0.1 * std::max(std::fabs(P[k]), 1e-6);
  std::vector<double> x = P, xt = P, mean(np, 0.0);
  std::vector<int> acc(np, 0);
  const TBox& box = fit.Box();
  const int cycles = std::max(2, maxIter);
  const int burn = cycles / 2;
  iters = cycles;
  TMatrix sum(np, np);
  int count = 0;
  for (int c = 0; c < cycles; ++c) {
    const double sigma2 = std::max(f, 1e-300) / (2 * gammaHalfN(rng));
    for (int h = 0; h < np; ++h) {
      xt = x;
      xt[h] += step[h] * normal(rng);
      if (!box.lo.empty() && (xt[h] < box.lo[h] || xt[h] > box.hi[h])) continue;
      const double ft = fit.F(xt);
      if (ft <= f || std::log(uni(rng)) < -(ft - f) / (2 * sigma2)) {
        x = xt;
        f = ft;
        ++acc[h];
      }
    }
    if (c < burn) {
      if ((c + 1) % 50 == 0) {  // aim at the acceptance ratio 0.44 of one-dimensional moves
        for (int h = 0; h < np; ++h) {
          step[h] *= acc[h] / 50.0 > 0.44 ? 1.5 : 0.7;
          acc[h] = 0;
        }
      }
      continue;
    }
    ++count;
    for (int k = 0; k < np; ++k) mean[k] += x[k];
    for (int k = 0; k < np; ++k)
      for (int l = 0; l < np; ++l) sum(k, l) += x[k] * x[l];
  }
  for (int k = 0; k < np; ++k) mean[k] /= count;
  cov.Resize(np, np);
  for (int k = 0; k < np; ++k)
    for (int l = 0; l < np; ++l) cov(k, l) = sum(k, l) / count - mean[k] * mean[l];
  P = mean;
  return kOptOk;
}

}  // namespace

void SetGeneralFitMethod(int method) {
  if (method >= gfMarquardt && method <= gfMetropolis) gGeneralFitMethod.store(method);
}

int GetGeneralFitMethod() { return gGeneralFitMethod.load(); }

double LinMin(const std::function<double(std::span<const double>)>& F, std::vector<double>& P,
              std::vector<double>& Direction, int MaxIter, double Tol, double F0,
              std::span<const double> Lower, std::span<const double> Upper) {
  std::vector<double> x0, xt;
  TBox box;
  if (Lower.size() == P.size() && Upper.size() == P.size()) box = {Lower, Upper};
  return LineMin(F, P, Direction, MaxIter, Tol, F0, box, x0, xt);
}

int GeneralFit(const TObjectiveFunc& Objective, const TGradientFunc& Gradient, std::span<const double> X,
               std::span<const double> Y, int first, int last, int MaxIter, double Tol,
               std::vector<double>& P, std::span<const double> Lower, std::span<const double> Upper,
               TMatrix& Covariance, const THessGradFunc& HessGrad) {
  return GeneralFitWith(GetGeneralFitMethod(), Objective, Gradient, X, Y, first, last, MaxIter, Tol, P, Lower,
                        Upper, Covariance, HessGrad);
}

int GeneralFitWith(int method, const TObjectiveFunc& Objective, const TGradientFunc& Gradient,
                   std::span<const double> X, std::span<const double> Y, int first, int last, int MaxIter,
                   double Tol, std::vector<double>& P, std::span<const double> Lower,
                   std::span<const double> Upper, TMatrix& Covariance, const THessGradFunc& HessGrad,
                   int* Iterations, const TResidualFunc& Residuals, double ObjectiveTol) {
  const size_t np = P.size();
  int iters = 0;
  if (Iterations) *Iterations = 0;
  Covariance.Resize(static_cast<int>(np), static_cast<int>(np));
  if (!Objective || Lower.size() != np || Upper.size() != np || method < gfMarquardt || method > gfMetropolis)
    return kOptNonConv;
  if (last >= first &&
      (first < 0 || last >= static_cast<int>(X.size()) || last >= static_cast<int>(Y.size())))
    return kOptNonConv;
  for (double p : P)
    if (!std::isfinite(p)) return kOptNonConv;

  // Parameters whose lower bound exceeds the upper one stay where they are: the methods work on
  // the others only, through a reduced vector.
  std::vector<size_t> act;
  for (size_t k = 0; k < np; ++k)
    if (Lower[k] <= Upper[k]) act.push_back(k);
  const size_t na = act.size();
  std::vector<double> full = P;
  std::vector<double> p(na), lo(na), hi(na);
  for (size_t a = 0; a < na; ++a) {
    p[a] = std::clamp(P[act[a]], Lower[act[a]], Upper[act[a]]);
    lo[a] = Lower[act[a]];
    hi[a] = Upper[act[a]];
  }
  const bool reduced = na != np;
  std::vector<double> gFull(np);
  TMatrix hFull;
  auto expand = [&](std::span<const double> r) {
    for (size_t a = 0; a < na; ++a) full[act[a]] = r[a];
  };
  TObjectiveFunc obj = Objective;
  TGradientFunc grad = Gradient;
  THessGradFunc hess = HessGrad;
  if (reduced) {
    obj = [&](std::span<const double> x, std::span<const double> y, int f, int l, std::span<const double> r) {
      expand(r);
      return Objective(x, y, f, l, full);
    };
    if (Gradient)
      grad = [&](std::span<const double> x, std::span<const double> y, int f, int l,
                 std::span<const double> r, std::span<double> g) {
        expand(r);
        Gradient(x, y, f, l, full, gFull);
        for (size_t a = 0; a < na; ++a) g[a] = gFull[act[a]];
      };
    if (HessGrad)
      hess = [&](std::span<const double> x, std::span<const double> y, int f, int l,
                 std::span<const double> r, std::span<double> g, TMatrix& H) {
        expand(r);
        hFull.Resize(static_cast<int>(np), static_cast<int>(np));
        HessGrad(x, y, f, l, full, gFull, hFull);
        for (size_t a = 0; a < na; ++a) {
          g[a] = gFull[act[a]];
          for (size_t b = 0; b < na; ++b)
            H(static_cast<int>(a), static_cast<int>(b)) =
                hFull(static_cast<int>(act[a]), static_cast<int>(act[b]));
        }
      };
  }

  TResidualFunc res = Residuals;
  if (reduced && Residuals)
    res = [&](std::span<const double> x, std::span<const double> y, int f, int l, std::span<const double> r,
              std::span<double> R, TMatrix* J) {
      expand(r);
      if (!J) {
        Residuals(x, y, f, l, full, R, nullptr);
        return;
      }
      Residuals(x, y, f, l, full, R, &hFull);
      J->Resize(static_cast<int>(na), hFull.Cols());
      for (size_t a = 0; a < na; ++a) {
        const double* src = hFull.Row(static_cast<int>(act[a]));
        std::copy(src, src + hFull.Cols(), J->Row(static_cast<int>(a)));
      }
    };
  TFit fit(obj, grad, hess, res, X, Y, first, last, TBox{lo, hi}, na);
  // Nothing to fit on is not a fit: a start without a finite objective fails at once.
  if (!std::isfinite(fit.F(p))) return kOptNonConv;
  TMatrix cov;
  int code = kOptOk;
  if (na > 0) {
    switch (method) {
      case gfMarquardt:
        code = Marquardt(fit, MaxIter, Tol, ObjectiveTol, p, cov, iters);
        break;
      case gfSimplex:
        code = Simplex(fit, MaxIter, Tol, p, cov, iters);
        break;
      case gfBFGS:
        code = Bfgs(fit, MaxIter, Tol, p, cov, iters);
        break;
      case gfSimAnneal:
        code = SimAnneal(fit, MaxIter, Tol, p, cov, iters);
        break;
      default:
        code = Metropolis(fit, MaxIter, p, cov, iters);
        break;
    }
  }
  if (Iterations) *Iterations = iters;
  for (size_t a = 0; a < na; ++a) P[act[a]] = p[a];
  if (code == kOptOk) {
    for (double v : P)
      if (!std::isfinite(v)) return kOptNonConv;
    if (!std::isfinite(fit.F(p))) return kOptNonConv;
    for (size_t a = 0; a < na; ++a)
      for (size_t b = 0; b < na; ++b)
        Covariance(static_cast<int>(act[a]), static_cast<int>(act[b])) =
            cov(static_cast<int>(a), static_cast<int>(b));
  }
  return code;
}

}  // namespace quorix
