#include "fitting/dna_bands.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "infra/binary_stream.h"
#include "numeric/linear_algebra.h"

namespace quorix {

namespace {

constexpr double kInvSqrt2Pi = 0.3989422804014327;
constexpr double kInvSqrt2 = 0.7071067811865476;
constexpr double kPi = 3.141592653589793;
constexpr double kTail = 7;  // standard deviations beyond which a normal part counts as 0 (Φ(−7) ≈ 1e−12)

double RoundCV(double v) { return std::isfinite(v) ? std::nearbyint(v * 10) / 10 : 100.0; }

// ψ(u) = u·Φ(u) + φ(u), the integral of Φ: the S phase's bin integrals use it.
double Psi(double u) {
  if (u < -kTail) return 0;
  if (u > kTail) return u;
  return u * NormalCdf(u) + NormalPdf(u);
}

// The bin [x, x + w] of a normal part (mean m, σ s): its share of the part's events and the
// derivatives of that share with respect to m and s; the same for the integral of Φ over the bin
// (the S phase's edge), with its derivatives.
struct TBinPart {
  double share = 0, dShareM = 0, dShareS = 0;
  double edge = 0, dEdgeM = 0, dEdgeS = 0;
};

TBinPart BinPart(double lo, double hi, double m, double s, bool withEdge) {
  TBinPart p;
  const double w = hi - lo;
  if (!(w > 0)) return p;
  const double a = (lo - m) / s, b = (hi - m) / s;
  if (a > kTail) {  // wholly above the part: Φ = 1 over the bin
    if (withEdge) {
      p.edge = w;
    }
    return p;
  }
  if (b < -kTail) return p;
  const double Fa = NormalCdf(a), Fb = NormalCdf(b), fa = NormalPdf(a), fb = NormalPdf(b);
  p.share = Fb - Fa;
  p.dShareM = -(fb - fa) / s;
  p.dShareS = -(b * fb - a * fa) / s;
  if (withEdge) {
    p.edge = s * (Psi(b) - Psi(a));
    p.dEdgeM = -(Fb - Fa);
    p.dEdgeS = fb - fa;
  }
  return p;
}

// Row of parameter k in dY, −1 when it has none.
int RowOf(const TEvalFunction& f, int k, const TMatrix* dY) {
  if (!dY || k >= static_cast<int>(f.ParInds.size())) return -1;
  const int idx = f.ParInds[static_cast<size_t>(k)];
  return idx >= 0 && idx < dY->Rows() ? idx : -1;
}

// The points of the ascending X inside [lo, hi].
void IndexRange(std::span<const double> X, double lo, double hi, size_t& i1, size_t& i2) {
  i1 = static_cast<size_t>(std::lower_bound(X.begin(), X.end(), lo) - X.begin());
  i2 = static_cast<size_t>(std::upper_bound(X.begin(), X.end(), hi) - X.begin());
}

// Adds Eval over the points of X inside [lo, hi], with the derivatives into their rows.
void AddPointwise(const TEvalFunction& f, std::span<const double> X, std::span<double> Y, TMatrix* dY,
                  double lo, double hi) {
  size_t i1, i2;
  IndexRange(X, lo, hi, i1, i2);
  const int pc = f.GetParCount();
  std::vector<double> d(static_cast<size_t>(pc));
  std::vector<int> rows(static_cast<size_t>(pc));
  for (int k = 0; k < pc; ++k) rows[static_cast<size_t>(k)] = RowOf(f, k, dY);
  for (size_t i = i1; i < i2; ++i) {
    std::fill(d.begin(), d.end(), 0.0);
    Y[i] += f.Eval(X[i], dY ? d.data() : nullptr);
    if (!dY) continue;
    for (int k = 0; k < pc; ++k)
      if (rows[static_cast<size_t>(k)] >= 0) (*dY)(rows[static_cast<size_t>(k)], static_cast<int>(i)) += d[k];
  }
}

bool Finite(std::span<const double> v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

void DnaBinEdges(double x, double w, double grain, double& lower, double& upper) {
  if (!(grain > 0)) {
    lower = x;
    upper = x + w;
    return;
  }
  lower = std::ceil(x / grain) * grain - grain / 2;
  upper = std::ceil((x + w) / grain) * grain - grain / 2;
}

namespace {

// Φ(u) and φ(u) with one exponential: erfc by Abramowitz and Stegun 7.1.26 (absolute error below
// 1.5e-7, smooth), whose factor exp(−x²) is φ's own. The fits evaluate the normal parts at every
// bin edge of every iteration; the error is far below a count.
void NormalCdfPdf(double u, double& F, double& f) {
  if (u < -kTail) {
    F = f = 0;
    return;
  }
  if (u > kTail) {
    F = 1;
    f = 0;
    return;
  }
  f = kInvSqrt2Pi * std::exp(-0.5 * u * u);
  const double x = std::fabs(u) * kInvSqrt2;
  const double t = 1 / (1 + 0.3275911 * x);
  const double poly =
      t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
  const double tail = 0.5 * poly * f / kInvSqrt2Pi;  // ½·erfc(x)
  F = u < 0 ? tail : 1 - tail;
}

}  // namespace

double NormalCdf(double u) {
  double F, f;
  NormalCdfPdf(u, F, f);
  return F;
}

double NormalPdf(double u) {
  if (std::fabs(u) > kTail) return 0;
  return kInvSqrt2Pi * std::exp(-0.5 * u * u);
}

// ---- TBinnedCurveBand -------------------------------------------------------------------------

bool TBinnedCurveBand::TakeBins(std::span<const double> X) {
  XValues.assign(X.begin(), X.end());
  Shape.assign(X.size(), 0.0);
  BinWidth = X.size() >= 2 ? X[1] - X[0] : 0;
  return X.size() >= 2 && BinWidth > 0 && Finite(X);
}

int TBinnedCurveBand::BinOf(double x) const {
  const size_t n = std::min(XValues.size(), Shape.size());
  if (n == 0 || !(BinWidth > 0)) return -1;
  const double q = (x - XValues[0]) / BinWidth + 0.5;
  if (!(q >= 0 && q < static_cast<double>(n))) return -1;
  return static_cast<int>(q);
}

double TBinnedCurveBand::Eval(double x, double* dPars) const {
  const int i = BinOf(x);
  if (i < 0) return 0;
  const double s = Shape[static_cast<size_t>(i)];
  if (dPars && fParCount > 0) dPars[0] = s;
  return GetPar(0) * s;
}

void TBinnedCurveBand::AddEval(std::span<const double> X, std::span<double> Y, TMatrix* dY) const {
  const int row = RowOf(*this, 0, dY);
  const double a = GetPar(0);
  for (size_t i = 0; i < X.size(); ++i) {
    const int b = BinOf(X[i]);
    if (b < 0) continue;
    const double s = Shape[static_cast<size_t>(b)];
    Y[i] += a * s;
    if (row >= 0) (*dY)(row, static_cast<int>(i)) += s;
  }
}

void TBinnedCurveBand::SaveClassPart(TByteWriter& w) const {
  w.WriteInt32(1);
  w.WriteDouble(BinWidth);
  w.WriteDouble(Grain);
  WriteDoubleVector(w, Shape);
}

void TBinnedCurveBand::LoadClassPart(TByteReader& r) {
  if (r.ReadInt32() != 1) throw EStreamReadError();
  BinWidth = r.ReadDouble();
  Grain = r.ReadDouble();
  Shape = ReadDoubleVector(r);
}

// ---- TDebrisBand ------------------------------------------------------------------------------

double TDebrisBand::Eval(double x, double* dPars) const {
  if (!(x >= Band.Left)) return 0;
  double v = 0;
  if (Model != dmExponential) v += TBinnedCurveBand::Eval(x, dPars);
  if (Model == dmSingleCut) return v;
  double lo, hi;
  DnaBinEdges(x, BinWidth > 0 ? BinWidth : 1, Grain, lo, hi);
  const double k = GetPar(1), t1 = std::max(lo - Band.Left, 0.0), t2 = std::max(hi - Band.Left, 0.0);
  const double e1 = std::exp(-k * t1), e2 = std::exp(-k * t2);
  const double share = e1 - e2;
  if (dPars) {
    dPars[1] = GetPar(2) * (-t1 * e1 + t2 * e2);
    dPars[2] = share;
  }
  return v + GetPar(2) * share;
}

void TDebrisBand::AddEval(std::span<const double> X, std::span<double> Y, TMatrix* dY) const {
  if (Model == dmSingleCut) {
    TBinnedCurveBand::AddEval(X, Y, dY);
    return;
  }
  AddPointwise(*this, X, Y, dY, Band.Left, std::numeric_limits<double>::infinity());
}

double TDebrisBand::Area() const {
  return (Model != dmExponential ? GetPar(0) : 0.0) + (Model != dmSingleCut ? GetPar(2) : 0.0);
}

bool TDebrisBand::Fit(std::span<const double> X, std::span<const double> Y) {
  if (X.size() != Y.size() || !TakeBins(X) || !Finite(Y)) return false;
  const size_t n = X.size();
  const double w = BinWidth;
  if (Model != dmExponential) {
    // Fragments of the events of bin j (content m_j) in bin i: the arc-sine law, with the factor
    // 1/√t taken at the middle of bin i and 1/√(m − t) integrated over it exactly. Every event
    // counts as cut once, the debris too (fragments of fragments: nuclei cut more than once).
    std::vector<double> K(n);
    for (size_t k = 1; k < n; ++k)
      K[k] = 2 * std::sqrt(w) *
             (std::sqrt(static_cast<double>(k) + 0.5) - std::sqrt(static_cast<double>(k) - 0.5));
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
      double lo, hi;
      DnaBinEdges(X[i], w, Grain, lo, hi);
      const double m = (lo + hi) / 2;
      if (!(X[i] >= Band.Left) || !(m > 0) || !(hi > lo)) continue;
      double s = 0;
      for (size_t k = 1; i + k < n; ++k) s += Y[i + k] * K[k];
      Shape[i] = s / (kPi * std::sqrt(m)) * (hi - lo) / w;
      sum += Shape[i];
    }
    if (sum > 0)
      for (double& s : Shape) s /= sum;
  }
  // Start: the counts below the band's upper end, shared by the curves the model has.
  double below = 0;
  for (size_t i = 0; i < n; ++i)
    if (X[i] >= Band.Left && X[i] <= Band.Right) below += Y[i];
  below = std::max(below, 1.0);
  const double share = Model == dmSingleCutExponential ? 0.5 : 1.0;
  if (!(GetPar(0) > 0) && Model != dmExponential) SetPar(0, share * below);
  if (!(GetPar(2) > 0) && Model != dmSingleCut) SetPar(2, share * below);
  const double span = std::max(X[n - 1] + w - Band.Left, w);
  if (!(GetPar(1) > 0)) SetPar(1, 1 / std::max<double>(Band.Right - Band.Left, w));
  for (int k = 0; k < 3 && k < static_cast<int>(ParFixes.size()); ++k) ParFixes[k] = false;
  Start(0, Model != dmExponential ? GetPar(0) : 0.0, 0, kMaxSingle);
  Start(1, std::clamp(GetPar(1), 1 / (100 * span), 10 / w), 1 / (100 * span), 10 / w);
  Start(2, Model != dmSingleCut ? GetPar(2) : 0.0, 0, kMaxSingle);
  // The curves the model does not have are held at 0 (and the decay rate with the exponential).
  if (ParFixes.size() > 2) {
    ParFixes[0] = Model == dmExponential;
    ParFixes[1] = ParFixes[2] = Model == dmSingleCut;
  }
  return true;
}

void TDebrisBand::SaveClassPart(TByteWriter& w) const {
  TBinnedCurveBand::SaveClassPart(w);
  w.WriteInt32(Model);
}

void TDebrisBand::LoadClassPart(TByteReader& r) {
  TBinnedCurveBand::LoadClassPart(r);
  const int32_t m = r.ReadInt32();
  if (m != dmSingleCut && m != dmExponential && m != dmSingleCutExponential) throw EStreamReadError();
  Model = static_cast<TDebrisModel>(m);
}

// ---- TAggregateBand ---------------------------------------------------------------------------

bool TAggregateBand::Fit(std::span<const double> X, std::span<const double> Y) {
  if (X.size() != Y.size() || !TakeBins(X) || !Finite(Y)) return false;
  const size_t n = X.size();
  // Two events of bins i and j make one at X_i + X_j + w, the middle of their bins added: bin
  // i + j + ⌊X_0/w + 1⌋ (the bins are equally spaced).
  const double c = std::floor(X[0] / BinWidth + 1);
  if (!(std::fabs(c) < static_cast<double>(n) * 4)) return true;
  const long offset = static_cast<long>(c);
  size_t first = 0;
  while (first < n && !(X[first] >= Band.Left)) ++first;
  double total = 0, sum = 0;
  for (size_t i = first; i < n; ++i) {
    total += Y[i];
    if (!(Y[i] > 0)) continue;
    for (size_t j = i; j < n; ++j) {
      const long k = static_cast<long>(i + j) + offset;
      if (k >= static_cast<long>(n)) break;
      if (k < 0) continue;
      const double v = (i == j ? 1.0 : 2.0) * Y[i] * Y[j];
      Shape[static_cast<size_t>(k)] += v;
      sum += v;
    }
  }
  if (sum > 0)
    for (double& s : Shape) s /= sum;
  if (!(GetPar(0) > 0)) SetPar(0, 0.01 * std::max(total, 1.0));
  Start(0, GetPar(0), 0, kMaxSingle);
  return true;
}

// ---- TCellCycleBand ---------------------------------------------------------------------------

void TCellCycleBand::Support(double& lo, double& hi) const {
  const double m = GetPar(1), s = std::fabs(GetPar(2));
  const double m2 = G2Position(), s2 = std::fabs(G2Sigma());
  const double w = BinWidth > 0 ? BinWidth : 0;
  lo = m - kTail * s - w;
  hi = std::max(m + kTail * s, m2 + kTail * s2);
}

double TCellCycleBand::Eval(double x, double* d) const {
  const double n1 = GetPar(0), m = GetPar(1), s = GetPar(2), n2 = GetPar(3), r = GetPar(4), c = GetPar(5),
               sp = GetPar(6);
  if (!(s > 0) || !(m > 0) || !(r > 1) || !(c > 0)) return 0;
  const double m2 = r * m, s2 = c * r * s, len = (r - 1) * m, h = sp / len;
  if (!(BinWidth > 0)) {
    // No bins known: the densities.
    const double g1 = n1 * NormalPdf((x - m) / s) / s, g2 = n2 * NormalPdf((x - m2) / s2) / s2;
    return g1 + g2 + h * (NormalCdf((x - m) / s) - NormalCdf((x - m2) / s2));
  }
  double lo, hi;
  DnaBinEdges(x, BinWidth, Grain, lo, hi);
  const TBinPart p1 = BinPart(lo, hi, m, s, true), p2 = BinPart(lo, hi, m2, s2, true);
  const double sEdge = p1.edge - p2.edge;  // the S phase's share of the bin, in units of x
  if (d) {
    d[0] = p1.share;
    d[3] = p2.share;
    d[6] = sEdge / len;
    d[1] = n1 * p1.dShareM + n2 * p2.dShareM * r + h * (p1.dEdgeM - p2.dEdgeM * r) - sEdge * h / m;
    d[2] = n1 * p1.dShareS + n2 * p2.dShareS * c * r + h * (p1.dEdgeS - p2.dEdgeS * c * r);
    d[4] = n2 * (p2.dShareM * m + p2.dShareS * c * s) - h * (p2.dEdgeM * m + p2.dEdgeS * c * s) -
           sEdge * h / (r - 1);
    d[5] = (n2 * p2.dShareS - h * p2.dEdgeS) * r * s;
  }
  return n1 * p1.share + n2 * p2.share + h * sEdge;
}

void TCellCycleBand::AddEval(std::span<const double> X, std::span<double> Y, TMatrix* dY) const {
  const double n1 = GetPar(0), m = GetPar(1), s = GetPar(2), n2 = GetPar(3), r = GetPar(4), c = GetPar(5),
               sp = GetPar(6);
  if (!(s > 0) || !(m > 0) || !(r > 1) || !(c > 0) || !(BinWidth > 0)) {
    double lo, hi;
    Support(lo, hi);
    if (std::isfinite(lo) && std::isfinite(hi)) AddPointwise(*this, X, Y, dY, lo, hi);
    return;
  }
  double lo, hi;
  Support(lo, hi);
  size_t i1, i2;
  IndexRange(X, lo, hi, i1, i2);
  const double m2 = r * m, s2 = c * r * s, len = (r - 1) * m, h = sp / len;
  int rows[7];
  for (int k = 0; k < 7; ++k) rows[k] = RowOf(*this, k, dY);
  // Φ, φ and u of both peaks at one bin edge; adjacent bins share an edge, so each is computed once.
  struct TEdge {
    double x = 0, u1 = 0, F1 = 0, f1 = 0, u2 = 0, F2 = 0, f2 = 0;
  };
  auto edge = [&](double x) {
    TEdge e;
    e.x = x;
    e.u1 = (x - m) / s;
    NormalCdfPdf(e.u1, e.F1, e.f1);
    e.u2 = (x - m2) / s2;
    NormalCdfPdf(e.u2, e.F2, e.f2);
    return e;
  };
  // ψ(u) = u·Φ(u) + φ(u) from values already known.
  auto psi = [](double u, double F, double f) { return u > kTail ? u : u < -kTail ? 0.0 : u * F + f; };
  TEdge low;
  bool haveLow = false;
  for (size_t i = i1; i < i2; ++i) {
    double L, U;
    DnaBinEdges(X[i], BinWidth, Grain, L, U);
    if (!(U > L)) continue;
    if (!haveLow || low.x != L) low = edge(L);
    const TEdge up = edge(U);
    const double share1 = up.F1 - low.F1, share2 = up.F2 - low.F2;
    const double edge1 = s * (psi(up.u1, up.F1, up.f1) - psi(low.u1, low.F1, low.f1));
    const double edge2 = s2 * (psi(up.u2, up.F2, up.f2) - psi(low.u2, low.F2, low.f2));
    const double sEdge = edge1 - edge2;
    Y[i] += n1 * share1 + n2 * share2 + h * sEdge;
    if (dY) {
      const double dShareM1 = -(up.f1 - low.f1) / s, dShareS1 = -(up.u1 * up.f1 - low.u1 * low.f1) / s;
      const double dShareM2 = -(up.f2 - low.f2) / s2, dShareS2 = -(up.u2 * up.f2 - low.u2 * low.f2) / s2;
      const double dEdgeM1 = -share1, dEdgeS1 = up.f1 - low.f1;
      const double dEdgeM2 = -share2, dEdgeS2 = up.f2 - low.f2;
      const double d[7] = {
          share1,
          n1 * dShareM1 + n2 * dShareM2 * r + h * (dEdgeM1 - dEdgeM2 * r) - sEdge * h / m,
          n1 * dShareS1 + n2 * dShareS2 * c * r + h * (dEdgeS1 - dEdgeS2 * c * r),
          share2,
          n2 * (dShareM2 * m + dShareS2 * c * s) - h * (dEdgeM2 * m + dEdgeS2 * c * s) - sEdge * h / (r - 1),
          (n2 * dShareS2 - h * dEdgeS2) * r * s,
          sEdge / len};
      for (int k = 0; k < 7; ++k)
        if (rows[k] >= 0) (*dY)(rows[k], static_cast<int>(i)) += d[k];
    }
    low = up;
    haveLow = true;
  }
}

double TCellCycleBand::CV() const {
  const double m = GetPar(1);
  return m > 0 ? RoundCV(GetPar(2) * 100 / m) : 100.0;
}

double TCellCycleBand::GetHeight() const {
  const double s = GetPar(2), w = Grain > 0 ? std::max(std::round(BinWidth / Grain), 1.0) * Grain : BinWidth;
  if (!(s > 0)) return 0;
  if (!(w > 0)) return GetPar(0) * NormalPdf(0) / s;
  return GetPar(0) * (NormalCdf(w / (2 * s)) - NormalCdf(-w / (2 * s)));
}

void TCellCycleBand::SetHeight(double v) {
  const double s = GetPar(2), w = Grain > 0 ? std::max(std::round(BinWidth / Grain), 1.0) * Grain : BinWidth;
  double share = 0;
  if (s > 0) share = w > 0 ? NormalCdf(w / (2 * s)) - NormalCdf(-w / (2 * s)) : NormalPdf(0) / s;
  SetPar(0, share > 0 ? v / share : v);
}

bool TCellCycleBand::Fit(std::span<const double> X, std::span<const double> Y) {
  XValues.assign(X.begin(), X.end());
  if (X.size() != Y.size() || X.size() < 2 || !Finite(X) || !Finite(Y)) return false;
  BinWidth = X[1] - X[0];
  if (!(BinWidth > 0)) return false;
  double first, last;
  size_t i1, i2;
  if (!BandPoints(X, first, last, i1, i2)) return false;
  if (!(GetPar(0) > 0) || !(GetPar(1) > 0) || !(GetPar(2) > 0)) {
    size_t top = i1;
    for (size_t i = i1; i <= i2; ++i)
      if (Y[i] > Y[top]) top = i;
    const double m = X[top] + BinWidth / 2;
    const double s = std::max(BinWidth / 2, 0.03 * m);
    SetPar(1, m);
    SetPar(2, s);
    SetHeight(Y[top]);
    SetPar(3, 0.1 * GetPar(0));
    SetPar(4, 2);
    SetPar(5, 1);
    SetPar(6, 0.05 * GetPar(0));
  }
  const double m = GetPar(1);
  Start(0, GetPar(0), 0, kMaxSingle);
  Start(1, m, std::max<double>(Band.Left, 0.85 * m), std::min<double>(Band.Right, 1.15 * m));
  Start(2, std::clamp(GetPar(2), BinWidth / 10, 0.3 * m), BinWidth / 10, 0.3 * m);
  Start(3, std::max(GetPar(3), 0.0), 0, kMaxSingle);
  const double lo = std::clamp(std::min(RatioLow, RatioHigh), kMinRatio, kMaxRatio);
  const double hi = std::clamp(std::max(RatioLow, RatioHigh), kMinRatio, kMaxRatio);
  Start(4, std::clamp(GetPar(4), lo, hi), lo, hi);
  Start(5, std::clamp(GetPar(5), 0.5, 1.6), 0.5, 1.6);
  Start(6, std::max(GetPar(6), 0.0), 0, kMaxSingle);
  return true;
}

void TCellCycleBand::SaveClassPart(TByteWriter& w) const {
  // Version 2 adds the endopolyploid mark; bands without it stay version 1.
  w.WriteInt32(Endo ? 2 : 1);
  w.WriteDouble(BinWidth);
  w.WriteDouble(Grain);
  w.WriteDouble(PositionSE);
  if (Endo) w.WriteInt32(1);
}

void TCellCycleBand::LoadClassPart(TByteReader& r) {
  const int32_t version = r.ReadInt32();
  if (version != 1 && version != 2) throw EStreamReadError();
  BinWidth = r.ReadDouble();
  Grain = r.ReadDouble();
  PositionSE = r.ReadDouble();
  Endo = version == 2 && r.ReadInt32() != 0;
}

}  // namespace quorix
