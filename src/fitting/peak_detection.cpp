/*
 * Models count histograms as sums of Gaussians A·exp(−((x − B)/C)²) plus a base polynomial whose
 * order is a process-wide atomic setting. TGaussPars and TGaussList hold peaks with their band
 * statistics, evaluate and sort them, flatten them to a parameter vector and store them as binary
 * records. DetectPeaks repeatedly lets FindBestWindow pick the best 11-point log-parabola window
 * of a working copy of the counts. Refine sharpens that window with ChiSquareFit on the counts
 * near its centre, and the peak is subtracted from the copy before the next search. TEval supplies
 * the fit models, while FitGaussWithBase and FindMaxAndWidth serve bands chosen by hand.
 * GetVector, SetVector and TEval::Eval read the base order at call time, so changing it between
 * building and using a vector shifts the split between peaks and base.
 */
#include "fitting/peak_detection.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "fitting/chi_square_fit.h"
#include "fitting/eval_function.h"
#include "fitting/probability_functions.h"
#include "infra/binary_stream.h"

namespace quorix {

namespace {

// Stored non-negative by SetBaseOrder; order k means k + 1 coefficients.
std::atomic<int> gBaseOrder{0};

// round(v)/10 with halves to even: a value in tenths of a percent shown with one decimal.
double RoundTenths(double v) { return std::fabs(v) < 1e15 ? std::nearbyint(v) / 10 : v / 10; }

// Ascending with NaN last, so that sorting garbled records stays a valid ordering.
bool Less(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

bool AllFinite(std::span<const double> v) {
  return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

// Σ b[m]·x^m.
double Poly(std::span<const double> b, double x) {
  double s = 0;
  // Horner's scheme: b = {1, 2, 3}, x = 2 gives s = 3, then 3·2 + 2 = 8, then 8·2 + 1 = 17 = 1 +
  // 2·2 + 3·4.
  for (size_t m = b.size(); m-- > 0;) s = s * x + b[m];
  return s;
}

// Least-squares parabola a0 + a1·u + a2·u² through (u, L) by the normal equations (u scaled to
// about ±1, so they are well conditioned); false when the points cannot determine it.
bool FitParabola(const double* u, const double* L, int n, double& a0, double& a1, double& a2, double& rss) {
  // Power sums of u, and of L weighted by powers of u, are the entries and right side of the
  // normal equations.
  double s0 = n, s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
  for (int j = 0; j < n; ++j) {
    const double x = u[j], x2 = x * x;
    s1 += x;
    s2 += x2;
    s3 += x2 * x;
    s4 += x2 * x2;
    t0 += L[j];
    t1 += L[j] * x;
    t2 += L[j] * x2;
  }
  // Cramer's rule on [[s0 s1 s2] [s1 s2 s3] [s2 s3 s4]] · a = t.
  const double det = s0 * (s2 * s4 - s3 * s3) - s1 * (s1 * s4 - s3 * s2) + s2 * (s1 * s3 - s2 * s2);
  // The threshold scales with s4², so the test does not depend on the size of u; a NaN determinant
  // fails the negated comparison.
  if (!(std::fabs(det) > 1e-12 * s4 * s4) || !std::isfinite(det)) return false;
  a0 = (t0 * (s2 * s4 - s3 * s3) - s1 * (t1 * s4 - s3 * t2) + s2 * (t1 * s3 - s2 * t2)) / det;
  a1 = (s0 * (t1 * s4 - t2 * s3) - t0 * (s1 * s4 - s3 * s2) + s2 * (s1 * t2 - t1 * s2)) / det;
  a2 = (s0 * (s2 * t2 - s3 * t1) - s1 * (s1 * t2 - s3 * t0) + t0 * (s1 * s3 - s2 * s2)) / det;
  rss = 0;
  for (int j = 0; j < n; ++j) {
    const double r = L[j] - (a0 + u[j] * (a1 + u[j] * a2));
    rss += r * r;
  }
  // rss is the sum of squared log residuals, by which FindBestWindow ranks windows.
  return std::isfinite(a0) && std::isfinite(a1) && std::isfinite(a2) && std::isfinite(rss);
}

// The first `triples` Gaussians (A, B, C) of P added to Yt and dY; each contributes within
// ten widths of its centre.
void EvalTriples(std::span<const double> X, std::span<const double> P, int triples, std::span<double> Yt,
                 TMatrix* dY) {
  const int n = static_cast<int>(X.size());
  for (int p = 0; p < triples; ++p) {
    const double A = P[3 * p], B = P[3 * p + 1], C = P[3 * p + 2];
    double* dA = dY ? dY->Row(3 * p) : nullptr;
    double* dB = dY ? dY->Row(3 * p + 1) : nullptr;
    double* dC = dY ? dY->Row(3 * p + 2) : nullptr;
    for (int i = 0; i < n; ++i) {
      const double x = X[i];
      // The negated test also skips every point when C is negative and any point where x, B or C
      // is NaN.
      if (!(std::fabs(x - B) <= 10 * C)) continue;
      const double t = (x - B) / C;
      const double e = std::exp(-t * t);
      // Entries outside the ten-width reach, or where exp underflows, keep the zeros the callers'
      // Fill left in dY.
      if (e == 0) continue;
      Yt[i] += A * e;
      if (dY) {
        dA[i] = e;
        // With t = (x − B)/C, ∂/∂B of A·e^(−t²) is 2A·e·t/C and ∂/∂C is 2A·e·t²/C.
        dB[i] = 2 * A * e * t / C;
        dC[i] = 2 * A * e * t * t / C;
      }
    }
  }
}

}  // namespace

void SetBaseOrder(int order) { gBaseOrder.store(std::max(order, 0)); }
int GetBaseOrder() { return gBaseOrder.load(); }

// ---- TGaussPars -------------------------------------------------------------------------------

double TGaussPars::GaussValue(double x) const {
  const double r = std::fabs(x - B) / C;
  // The negated test also gives 0 for NaN r, e.g. C = 0 at x = B; the cutoff is five widths,
  // narrower than EvalTriples' ten.
  if (!(r < 5)) return 0;
  const double v = A * std::exp(-r * r);
  return std::isfinite(v) ? v : 0.0;
}

double TGaussPars::GaussCV() const {
  if (!(B > 0)) return 100;
  // σ·1000/B is in tenths of a percent: σ = 2.5 and B = 40 give 62.5, rounded to even 62, returned
  // as 6.2.
  const double cv = GaussSigma() * 1000 / B;
  return std::isfinite(cv) ? RoundTenths(cv) : 100.0;
}

double TGaussPars::MeanLeftP(double a, double v) const {
  if (!(v > 0) || !(Count > 0)) return 0;
  const double s = std::sqrt(2 * v / Count);
  const double z = (Average - a) / s;
  // A NaN ratio, e.g. infinite Average and a, yields 0 like the guarded cases.
  if (std::isnan(z)) return 0;
  return (Erf(z) + 1) / 2;
}

double TGaussPars::MeanRightP(double a, double v) const {
  if (!(v > 0) || !(Count > 0)) return 0;
  // The guard is repeated so that these cases give 0, not 1 − 0 = 1.
  return 1 - MeanLeftP(a, v);
}

double TGaussPars::MeanBothP(double a, double v) const {
  // Doubles the tail on the side of Average away from a; a = Average takes the right tail, 2·0.5 =
  // 1.
  return a > Average ? 2 * MeanLeftP(a, v) : 2 * MeanRightP(a, v);
}

void TGaussPars::SaveToStream(TByteWriter& w) const {
  // Version 2 is written, so Allow and Below follow, matching LoadFromStream's version branch.
  w.WriteInt32(2);
  w.WriteDouble(B0);
  w.WriteDouble(A);
  w.WriteDouble(B);
  w.WriteDouble(C);
  w.WriteSingle(Band.Left);
  w.WriteSingle(Band.Right);
  w.WriteDouble(Count);
  w.WriteDouble(Average);
  w.WriteDouble(Variance);
  w.WriteDouble(PValue);
  w.WriteString(Name);
  w.WriteBool(Ban);
  w.WriteBool(Allow);
  w.WriteBool(Below);
}

void TGaussPars::LoadFromStream(TByteReader& r) {
  // Fields are read into a fresh record and moved in at the end, so *this stays unchanged if a
  // read throws; a version-1 record leaves Allow and Below false.
  TGaussPars g;
  const int32_t version = r.ReadInt32();
  g.B0 = r.ReadDouble();
  g.A = r.ReadDouble();
  g.B = r.ReadDouble();
  g.C = r.ReadDouble();
  g.Band.Left = r.ReadSingle();
  g.Band.Right = r.ReadSingle();
  g.Count = r.ReadDouble();
  g.Average = r.ReadDouble();
  g.Variance = r.ReadDouble();
  g.PValue = r.ReadDouble();
  g.Name = r.ReadString();
  g.Ban = r.ReadBool();
  if (version > 1) {
    g.Allow = r.ReadBool();
    g.Below = r.ReadBool();
  }
  *this = std::move(g);
}

// ---- TGaussList -------------------------------------------------------------------------------

int TGaussList::Add(double aa, double bb, double cc) {
  TGaussPars g;
  g.A = aa;
  g.B = bb;
  g.C = cc;
  Items.push_back(std::move(g));
  return Count() - 1;
}

double TGaussList::Area() const {
  double s = 0;
  for (const TGaussPars& g : Items) s += g.GaussArea();
  return s;
}

std::vector<double> TGaussList::VectorArea() const {
  std::vector<double> v;
  v.reserve(Items.size());
  for (const TGaussPars& g : Items) v.push_back(g.GaussArea());
  return v;
}

double TGaussList::AreaPercent(int n) const {
  const double total = Area();
  // The negated test also rejects a NaN total.
  if (!(total > 0) || n < 0 || n >= Count()) return 0;
  // In tenths: areas 1 and 3 give 1·1000/4 = 250 for record 0, returned as 25.0.
  const double p = Items[static_cast<size_t>(n)].GaussArea() * 1000 / total;
  return std::isfinite(p) ? RoundTenths(p) : 0.0;
}

double TGaussList::G(double x) const {
  double s = 0;
  for (const TGaussPars& g : Items)
    if (g.IsEnabled()) s += g.GaussValue(x);
  // Disabled records are skipped; the base polynomial is added once, not per record.
  return s + Poly(Base, x);
}

std::vector<double> TGaussList::G(std::span<const double> X) const {
  std::vector<double> v(X.size());
  for (size_t i = 0; i < X.size(); ++i) v[i] = G(X[i]);
  return v;
}

void TGaussList::SortByA() {
  // Stable, so records with equal keys keep their order; NaN keys go last.
  std::stable_sort(Items.begin(), Items.end(),
                   [](const TGaussPars& a, const TGaussPars& b) { return Less(a.A, b.A); });
}
void TGaussList::SortByB() {
  std::stable_sort(Items.begin(), Items.end(),
                   [](const TGaussPars& a, const TGaussPars& b) { return Less(a.B, b.B); });
}
void TGaussList::SortByC() {
  std::stable_sort(Items.begin(), Items.end(),
                   [](const TGaussPars& a, const TGaussPars& b) { return Less(a.C, b.C); });
}

double TGaussList::MeanC() const {
  double s = 0;
  for (const TGaussPars& g : Items) s += g.C;
  // An empty list returns s, which is 0.
  return Items.empty() ? s : s / static_cast<double>(Items.size());
}

double TGaussList::MeanCweighed() const {
  double sa = 0, sac = 0;
  for (const TGaussPars& g : Items) {
    sa += g.A;
    sac += g.A * g.C;
  }
  // sa > 0 also excludes a NaN sum or heights that sum to at most 0.
  return !Items.empty() && sa > 0 ? sac / sa : 0.0;
}

void TGaussList::SetC(double c) {
  for (TGaussPars& g : Items) g.C = c;
}

void TGaussList::SetSigma(double s) {
  for (TGaussPars& g : Items) g.SetGaussSigma(s);
}

std::vector<double> TGaussList::GetVector() const {
  const size_t nb = static_cast<size_t>(GetBaseOrder()) + 1;
  std::vector<double> v;
  v.reserve(3 * Items.size() + nb);
  for (const TGaussPars& g : Items) {
    v.push_back(g.A);
    v.push_back(g.B);
    v.push_back(g.C);
  }
  // Missing coefficients become 0 and extra ones are dropped, so the length is always 3·Count +
  // order + 1.
  for (size_t m = 0; m < nb; ++m) v.push_back(m < Base.size() ? Base[m] : 0.0);
  return v;
}

void TGaussList::SetVector(std::span<const double> v) {
  const size_t nb = static_cast<size_t>(GetBaseOrder()) + 1;
  // E.g. order 1 (nb = 2) and 8 values give (8 − 2)/3 = 2 records; a vector no longer than nb
  // gives none and all its values go to Base.
  const size_t n = v.size() > nb ? (v.size() - nb) / 3 : 0;
  // Surviving records keep their fields other than A, B and C; added records start at defaults.
  Items.resize(n);
  for (size_t i = 0; i < n; ++i) {
    Items[i].A = v[3 * i];
    Items[i].B = v[3 * i + 1];
    Items[i].C = v[3 * i + 2];
  }
  Base.assign(nb, 0.0);
  for (size_t m = 0; m < nb && 3 * n + m < v.size(); ++m) Base[m] = v[3 * n + m];
  // Records are reordered by centre, so indices no longer follow the vector order.
  SortByB();
}

void TGaussList::SaveToStream(TByteWriter& w) const {
  w.WriteInt32(1);
  w.WriteInt32(static_cast<int32_t>(Items.size()));
  for (const TGaussPars& g : Items) g.SaveToStream(w);
}

void TGaussList::LoadFromStream(TByteReader& r) {
  r.ReadInt32();  // version: one layout so far
  // A record holds at least 81 bytes (version 1 without the last two flags).
  const int32_t count = r.ReadCount(81);
  std::vector<TGaussPars> items(static_cast<size_t>(count));
  for (TGaussPars& g : items) g.LoadFromStream(r);
  // Items is replaced only after every record has been read.
  Items = std::move(items);
}

// ---- TEval ------------------------------------------------------------------------------------

void TEval::Eval(std::span<const double> X, std::span<const double> P, std::span<double> Yt, TMatrix* dY) {
  std::fill(Yt.begin(), Yt.end(), 0.0);
  if (dY) dY->Fill(0.0);
  // The base is the last nb entries of P, capped at P.size(); e.g. order 1 and 8 values give nb =
  // 2 and 2 triples.
  const size_t nb = std::min(P.size(), static_cast<size_t>(GetBaseOrder()) + 1);
  const int triples = static_cast<int>((P.size() - nb) / 3);
  EvalTriples(X, P, triples, Yt, dY);
  const size_t first = P.size() - nb;
  for (size_t i = 0; i < X.size(); ++i) {
    double xm = 1;
    for (size_t m = 0; m < nb; ++m) {
      Yt[i] += P[first + m] * xm;
      // The derivative in base coefficient m is x^m.
      if (dY) (*dY)(static_cast<int>(first + m), static_cast<int>(i)) = xm;
      xm *= X[i];
    }
  }
}

void TEval::EvalNoBase(std::span<const double> X, std::span<const double> P, std::span<double> Yt,
                       TMatrix* dY) {
  std::fill(Yt.begin(), Yt.end(), 0.0);
  if (dY) dY->Fill(0.0);
  // All of P is taken as triples; one or two leftover values are ignored.
  EvalTriples(X, P, static_cast<int>(P.size() / 3), Yt, dY);
}

// ---- Detection --------------------------------------------------------------------------------

double NoiseSigma(std::span<const double> Y) {
  const size_t n = Y.size();
  // Fewer than two counts give 0.
  if (n <= 1) return 0;
  if (n <= 7) {
    double s = 0;
    for (size_t i = 1; i < n; ++i) s += (Y[i] - Y[i - 1]) * (Y[i] - Y[i - 1]);
    // Each difference of white noise has variance 2σ², hence the halving; Y = 1, 3, 1 gives s = 8
    // and √(8·0.5/2) = √2.
    return std::sqrt(s * 0.5 / static_cast<double>(n - 1));
  }
  double r[8];
  for (size_t d = 0; d < 8; ++d) {
    double s = 0;
    // The lag wraps around by modulo, making the autocorrelation circular.
    for (size_t i = 0; i < n; ++i) s += Y[i] * Y[(i + d) % n];
    r[d] = s / static_cast<double>(n);
  }
  const double lags[7] = {1, 2, 3, 4, 5, 6, 7};
  std::vector<double> b;
  // The cubic fitted through lags 1 … 7 gives its value at lag 0 as b[0], and the excess of r[0]
  // over it is the noise variance; a failed fit gives 0.
  if (!PolyFit(lags, std::span<const double>(r + 1, 7), 3, b)) return 0;
  // fabs keeps a negative excess from producing NaN.
  return std::sqrt(std::fabs(r[0] - b[0]));
}

namespace {

// The window search of FindBestGauss. strict: only windows whose seven middle counts are positive
// and whose Gaussian is higher than minHeight.
bool FindBestWindow(std::span<const double> X, std::span<const double> Y, bool strict, double minHeight,
                    double& A, double& B, double& C) {
  // These are the outputs when no window qualifies.
  A = 0;
  B = 0;
  C = 1;
  const int n = static_cast<int>(std::min(X.size(), Y.size()));
  std::vector<double> L(static_cast<size_t>(n));
  int positive = 0;
  for (int j = 0; j < n; ++j) {
    // Counts of 0 or below keep L = 0.
    if (Y[j] > 0) {
      L[j] = std::log(Y[j]);
      ++positive;
    }
  }
  if (positive <= 10) return false;
  bool found = false;
  double bestR = std::numeric_limits<double>::infinity();
  double u[11];
  // k runs so that k ± 11 stays inside the data: the parabola uses k − 5..k + 5 and the checks use
  // k − 11..k + 11, so at least 23 points are needed; n = 30 gives k = 11..18.
  for (int k = 11; k <= n - 12; ++k) {
    // Y[k − 3] … Y[k + 3] are the seven middle counts.
    if (strict && !std::all_of(&Y[k - 3], &Y[k + 4], [](double y) { return y > 0; })) continue;
    // Abscissae centred on the window and scaled to about ±1.
    const double h = (X[k + 5] - X[k - 5]) / 2;
    if (!(h > 0) || !std::isfinite(h)) continue;
    // u runs from −1 at k − 5 to +1 at k + 5, evenly between them only for evenly spaced X.
    for (int j = 0; j < 11; ++j) u[j] = (X[k - 5 + j] - X[k]) / h;
    double a0, a1, a2, R;
    if (!FitParabola(u, &L[k - 5], 11, a0, a1, a2, R)) continue;
    // Only a parabola that opens downward (a2 < 0) is a Gaussian's logarithm; among those the
    // lowest residual wins.
    if (!(R < bestR) || !(a2 < 0)) continue;
    // ln of the Gaussian is ln A − ((x − B)/C)². Completing the square on a0 + a1·u + a2·u² gives
    // the vertex u = −a1/(2a2), the height exp(a0 − a1²/(4a2)), and C = h/√(−a2) from the u²
    // coefficient scaled back to x.
    const double Ap = std::exp(a0 - a1 * a1 / (4 * a2));
    const double Bp = X[k] - h * a1 / (2 * a2);
    const double Cp = h / std::sqrt(-a2);
    if (!(Ap > 0) || !std::isfinite(Ap)) continue;
    if (strict && !(Ap > minHeight)) continue;
    // The centre must lie within 11 bins of k.
    if (!(X[k - 11] <= Bp && Bp <= X[k + 11])) continue;
    // The width must be narrower than the 22-bin span around k.
    if (!(Cp < std::fabs(X[k - 11] - X[k + 11]))) continue;
    // bestR changes only for an accepted window, so a better-fitting but rejected window does not
    // block later ones.
    bestR = R;
    A = Ap;
    B = Bp;
    C = Cp;
    found = true;
  }
  return found;
}

// The window's Gaussian fitted to the counts within two widths of its centre (a least-squares
// fit in counts, where the window's parabola was fitted to logarithms of a few bins).
void Refine(std::span<const double> X, std::span<const double> W, TGaussPars& g) {
  size_t i1 = 0, i2 = X.size();
  // Only points within two widths of the centre enter the refit.
  const double lo = g.B - 2 * g.C, hi = g.B + 2 * g.C;
  while (i1 < X.size() && X[i1] < lo) ++i1;
  while (i2 > i1 && X[i2 - 1] > hi) --i2;
  // With fewer than 5 points the window's estimate is kept.
  if (i2 - i1 < 5) return;
  std::vector<double> P = {g.A, g.B, g.C};
  // Bounds: A in [0, 2A], B within one width of its start, C within a factor of 3.
  const std::vector<double> L = {0, g.B - g.C, g.C / 3}, U = {2 * g.A, g.B + g.C, 3 * g.C};
  std::vector<bool> free(3, true);
  int iter = 0;
  // A negative result (failure) leaves g as the window gave it.
  if (ChiSquareFit(X.subspan(i1, i2 - i1), W.subspan(i1, i2 - i1), P, L, U, free, TEval::EvalNoBase, {},
                   iter) < 0)
    return;
  g.A = P[0];
  g.B = P[1];
  g.C = P[2];
}

}  // namespace

bool FindBestGauss(std::span<const double> X, std::span<const double> Y, double& A, double& B, double& C) {
  // The non-strict search requires neither positive middle counts nor a minimum height.
  return FindBestWindow(X, Y, false, 0, A, B, C);
}

TGaussList DetectPeaks(std::span<const double> X, std::span<const double> Y, double threshold, int maxPeaks) {
  TGaussList list;
  if (X.size() != Y.size() || !AllFinite(X) || !AllFinite(Y)) return list;
  // W is the working copy from which each found peak is subtracted.
  std::vector<double> W(Y.begin(), Y.end());
  const int limit = maxPeaks > 0 ? std::min(maxPeaks, kMaxDetectedPeaks) : kMaxDetectedPeaks;
  while (list.Count() < limit) {
    TGaussPars g;
    // The noise level is recomputed from what is left each round.
    if (!FindBestWindow(X, W, true, threshold * NoiseSigma(W), g.A, g.B, g.C)) break;
    Refine(X, W, g);
    // Subtraction uses GaussValue, which cuts off at five widths.
    for (size_t i = 0; i < W.size(); ++i) W[i] -= g.GaussValue(X[i]);
    list.Items.push_back(std::move(g));
  }
  return list;
}

void FindMaxAndWidth(std::span<const double> Y, int& centre, int& halfWidth) {
  const int n = static_cast<int>(Y.size());
  int a = 0;
  for (int i = 1; i < n; ++i)
    if (Y[i] > Y[a]) a = i;
  if (n > 0) {
    const double level = 0.60653 * Y[a];
    int i = a - 1;
    while (i >= 0 && !(Y[i] <= level)) --i;
    int j = a + 1;
    while (j <= n - 2 && !(Y[j] <= level)) ++j;
    // j stops at n − 2, so the last bin never serves as the right edge. E.g. n = 10, maximum at 4
    // and edges at bins 2 and 7 give halfWidth min(5, 5, 4) = 4.
    if (i >= 0 && j <= n - 2) {
      centre = a;
      halfWidth = std::min({j - i, n - a - 1, a});
      return;
    }
  }
  // E.g. n = 10 gives centre 4 and halfWidth 2.
  centre = (n - 1) / 2;
  halfWidth = (n - 1) / 4;
}

bool FitGaussWithBase(std::span<const double> X, std::span<const double> Y, TGaussPars& peak,
                      std::vector<double>& base) {
  const size_t n = X.size();
  if (n == 0 || Y.size() != n) return false;
  const size_t nb = static_cast<size_t>(GetBaseOrder()) + 1;
  const double left = peak.Band.Left, right = peak.Band.Right;
  // Y is non-empty here, so max_element can be dereferenced.
  const double a = *std::max_element(Y.begin(), Y.end());
  const double c = std::fabs(right - left) / 4;
  std::vector<double> P = {a, (left + right) / 2, c};
  // The lowest allowed C is the span of X divided by the point count.
  std::vector<double> lo = {0, left, (X[n - 1] - X[0]) / static_cast<double>(n)};
  std::vector<double> hi = {2 * a, right, 2 * c};
  P.resize(3 + nb, 0.0);
  // Base coefficients start at 0 and are bounded only by ±kMaxSingle.
  lo.resize(3 + nb, -kMaxSingle);
  hi.resize(3 + nb, kMaxSingle);
  std::vector<bool> free(P.size(), true);
  int iter = 0;
  if (ChiSquareFit(X, Y, P, lo, hi, free, TEval::Eval, {}, iter) < 0) return false;
  peak.A = P[0];
  peak.B = P[1];
  peak.C = P[2];
  // base receives the nb coefficients that follow the triple.
  base.assign(P.begin() + 3, P.end());
  return true;
}

}  // namespace quorix
