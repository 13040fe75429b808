#include "fitting/band_models.h"

#include <cmath>
#include <limits>

#include "fitting/histogram.h"
#include "fitting/minimi.h"
#include "fitting/probability_functions.h"
#include "fitting/stat_tests.h"
#include "infra/binary_stream.h"
#include "infra/text_utils.h"
#include "numeric/linear_algebra.h"

namespace quorix {

namespace {

constexpr double kLn2 = 0.6931471805599453;

// One decimal, halves to even; 100 (the "no peak" CV) when the value is not finite.
double RoundCV(double v) { return std::isfinite(v) ? std::nearbyint(v * 10) / 10 : 100.0; }

// ln(x + √(x² + 1)) − ln 2: a logarithm that tolerates x ≤ 0 (≈ ln x for large x).
double Lambda(double x) { return std::asinh(x) - kLn2; }

// Minimizes one model alone on (X, Y) with the process-wide minimizer.
bool MinimizeAlone(TEvalFunction& f, std::span<const double> X, std::span<const double> Y) {
  TFunctionList list;
  list.Add(&f);
  TMinimi m;
  return m.Minimize(X, Y, list);
}

size_t FirstMax(std::span<const double> Y, size_t i1, size_t i2) {
  size_t best = i1;
  for (size_t i = i1 + 1; i <= i2; ++i)
    if (Y[i] > Y[best]) best = i;
  return best;
}

}  // namespace

// ---- TBandPars --------------------------------------------------------------------------------

double TBandPars::Eval(double /*x*/, double* /*dPars*/) const { return 0; }

bool TBandPars::GetEnabled() const { return (Allow || (!Ban && !Below)) && TEvalFunction::GetEnabled(); }

double TBandPars::BandCV() const {
  if (!(Average > 0)) return 100;
  return RoundCV(std::sqrt(Variance) * 100 / Average);
}

double TBandPars::ChiSq(const Thistogram& h, double& aMax, double& aMean) const {
  double x0 = 0;
  aMax = h.IntervalMax(Band.Left, Band.Right, x0);
  aMean = h.IntervalAverage(Band.Left, Band.Right);
  const std::vector<double> v = h.GetSortedValues(Band.Left, Band.Right);
  return ShapiroWilkP(v, static_cast<int>(v.size()) - 1);
}

bool TBandPars::BandPoints(std::span<const double> X, double& first, double& last, size_t& i1,
                           size_t& i2) const {
  const double left = Band.Left, right = Band.Right;
  const size_t n = X.size();
  i1 = 0;
  while (i1 < n && !(X[i1] >= left)) ++i1;
  i2 = n;
  while (i2 > 0 && !(X[i2 - 1] <= right)) --i2;
  if (i2 == 0 || i1 >= i2) return false;
  --i2;
  first = X[i1];
  last = X[i2];
  return true;
}

void TBandPars::Start(int k, double value, double lo, double hi) {
  if (k < 0 || k >= fParCount) return;
  if (k < static_cast<int>(ParFixes.size()) && ParFixes[k]) return;
  SetPar(k, value);
  SetAmin(k, lo);
  SetAmax(k, hi);
}

void TBandPars::SaveEvalPart(TByteWriter& w) const {
  const int n = fParCount;
  w.WriteInt32(2);
  w.WriteInt32(n);
  w.WriteInt32(n);
  for (int k = 0; k < n; ++k) w.WriteDouble(GetPar(k));
  w.WriteInt32(n);
  for (int k = 0; k < n; ++k) w.WriteDouble(GetAmin(k));
  w.WriteInt32(n);
  for (int k = 0; k < n; ++k) w.WriteDouble(GetAmax(k));
  w.WriteInt32(n);
  for (int k = 0; k < n; ++k) w.WriteInt32(k < static_cast<int>(ParGroups.size()) ? ParGroups[k] : 0);
  w.WriteInt32(n);
  for (int k = 0; k < n; ++k) w.WriteInt32(k < static_cast<int>(ParInds.size()) ? ParInds[k] : -1);
  w.WriteInt32(n);
  for (int k = 0; k < n; ++k) w.WriteBool(k < static_cast<int>(ParFixes.size()) && ParFixes[k]);
  WriteDoubleVector(w, XValues);
}

void TBandPars::SaveToStream(TByteWriter& w) const {
  w.WriteString(ClassName());
  SaveEvalPart(w);
  w.WriteInt32(1);
  w.WriteDouble(B0);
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
  SaveClassPart(w);
}

void TBandPars::LoadFromStream(TByteReader& r) {
  TEvalFunction::LoadFromStream(r);
  if (!ParCountFits(fParCount)) throw EStreamReadError();
  r.ReadInt32();  // version of the band part: one layout so far
  B0 = r.ReadDouble();
  Band.Left = r.ReadSingle();
  Band.Right = r.ReadSingle();
  Count = r.ReadDouble();
  Average = r.ReadDouble();
  Variance = r.ReadDouble();
  PValue = r.ReadDouble();
  Name = r.ReadString();
  Ban = r.ReadBool();
  Allow = r.ReadBool();
  Below = r.ReadBool();
  LoadClassPart(r);
}

void TBandPars::CopyTo(TEvalFunction& dst) const {
  auto* band = dynamic_cast<TBandPars*>(&dst);
  if (!band || band == this) return;
  TByteWriter w;
  SaveToStream(w);
  TByteReader r(w.Bytes());
  if (SameText(r.ReadString(), band->ClassName())) band->LoadFromStream(r);
}

std::unique_ptr<TBandPars> TBandPars::Clone() const {
  TByteWriter w;
  SaveToStream(w);
  TByteReader r(w.Bytes());
  return CreateFromStream(r);
}

// ---- TGaussBand -------------------------------------------------------------------------------

double TGaussBand::Eval(double x, double* d) const {
  const double A = pars[0], B = pars[1], C = pars[2];
  // The cut-off t² ≥ 25 tested as (x − B)² ≥ 25·C², so that the many points far from the band
  // cost no division; it also gives 0 for C = 0.
  const double dx = x - B;
  if (!(dx * dx < 25 * C * C)) {
    if (d) d[0] = d[1] = d[2] = 0;
    return 0;
  }
  const double ic = 1 / C;
  const double t = dx * ic;
  const double t2 = t * t;
  const double e = std::exp(-t2);
  if (d) {
    const double u = 2 * A * e * ic;
    d[0] = e;
    d[1] = u * t;
    d[2] = u * t2;
  }
  return A * e;
}

void TGaussBand::AddEval(std::span<const double> X, std::span<double> Y, TMatrix* dY) const {
  const double A = pars[0], B = pars[1], C = pars[2];
  const double limit = 25 * C * C;  // the cut-off of Eval: zero value and derivatives beyond it
  int rows[3] = {-1, -1, -1};
  if (dY)
    for (int k = 0; k < 3 && k < static_cast<int>(ParInds.size()); ++k)
      if (ParInds[static_cast<size_t>(k)] < dY->Rows()) rows[k] = ParInds[static_cast<size_t>(k)];
  const double ic = C != 0 ? 1 / C : 0;
  for (size_t i = 0; i < X.size(); ++i) {
    const double dx = X[i] - B;
    if (!(dx * dx < limit)) continue;
    const double t = dx * ic;
    const double t2 = t * t;
    const double e = std::exp(-t2);
    Y[i] += A * e;
    if (dY) {
      const double u = 2 * A * e * ic;
      const double d[3] = {e, u * t, u * t2};
      for (int k = 0; k < 3; ++k)
        if (rows[k] >= 0) (*dY)(rows[k], static_cast<int>(i)) += d[k];
    }
  }
}

double TGaussBand::PeakVariance() const {
  const double s = Sigma();
  return s * s;
}

double TGaussBand::CV() const {
  const double b = GetPar(1);
  return b > 0 ? RoundCV(Sigma() * 100 / b) : 100.0;
}

bool TGaussBand::Fit(std::span<const double> X, std::span<const double> Y) {
  TEvalFunction::Fit(X, Y);
  double first, last;
  size_t i1, i2;
  if (Y.size() != X.size() || !BandPoints(X, first, last, i1, i2)) return false;
  const double n = static_cast<double>(i2 - i1 + 1);
  const size_t im = FirstMax(Y, i1, i2);
  const double a = Y[im];
  Start(0, a, 2 * a * 1e-4, 2 * a);
  Start(1, X[im], Band.Left, Band.Right);
  const double c = std::fabs(static_cast<double>(Band.Right) - Band.Left) / 4;
  Start(2, c, (last - first) / n, 4 * c);
  return true;
}

void TGaussBand::SaveClassPart(TByteWriter& w) const { w.WriteInt32(3); }
void TGaussBand::LoadClassPart(TByteReader& r) { r.ReadInt32(); }

// ---- TLogGaussBand ----------------------------------------------------------------------------

double TLogGaussBand::Eval(double x, double* d) const {
  if (d) d[0] = d[1] = d[2] = 0;
  if (!(x > 0)) return 0;
  const double A = pars[0], B = pars[1], C = pars[2];
  const double t = (std::log(x) - B) / C;
  if (!std::isfinite(t)) return 0;
  const double e = std::exp(-t * t) / x;
  const double f = A * e;
  if (d) {
    d[0] = e;
    d[1] = 2 * f * t / C;
    d[2] = 2 * f * t * t / C;
  }
  return f;
}

double TLogGaussBand::GetPosition() const { return std::exp(GetPar(1)); }

void TLogGaussBand::SetPosition(double v) {
  if (v > 0) SetPar(1, std::log(v));
}

// With μ = B and s² = σ² = C²/2: mode e^(μ − s²), mean e^(μ + s²/2), median e^μ,
// variance (e^(s²) − 1)·e^(2μ + s²).
double TLogGaussBand::Mode() const {
  const double s = Sigma();
  return std::exp(GetPar(1) - s * s);
}

double TLogGaussBand::PeakMean() const {
  const double s = Sigma();
  return std::exp(GetPar(1) + s * s / 2);
}

double TLogGaussBand::PeakMedian() const { return std::exp(GetPar(1)); }

double TLogGaussBand::PeakVariance() const {
  const double s2 = Sigma() * Sigma();
  const double v = std::expm1(s2) * std::exp(2 * GetPar(1) + s2);
  return std::isfinite(v) ? v : 0.0;
}

double TLogGaussBand::CV() const {
  const double s = Sigma();
  return RoundCV(std::sqrt(std::expm1(s * s)) * 100);
}

bool TLogGaussBand::Fit(std::span<const double> X, std::span<const double> Y) {
  TEvalFunction::Fit(X, Y);
  double first, last;
  size_t i1, i2;
  if (Y.size() != X.size() || !BandPoints(X, first, last, i1, i2)) return false;
  const double n = static_cast<double>(i2 - i1 + 1);
  const size_t im = FirstMax(Y, i1, i2);
  const double a = Y[im] * X[im];
  Start(0, a, 2 * a * 1e-4, 2 * a);
  const double lo = Lambda(Band.Left), hi = Lambda(Band.Right);
  Start(1, Lambda(X[im]), lo, hi);
  const double c = std::fabs(hi - lo) / 4;
  Start(2, c, (Lambda(last) - Lambda(first)) / n, 4 * c);
  return true;
}

// ---- TFlatTopBand -----------------------------------------------------------------------------

double TFlatTopBand::Eval(double x, double* d) const {
  const double A = pars[0], B = pars[1], C = pars[2], p = pars[3];
  const double t = (x - B) / C;
  const double s = t * t;
  const double g = std::pow(s, p);
  if (!(g < 25)) {
    if (d) d[0] = d[1] = d[2] = d[3] = 0;
    return 0;
  }
  const double ex = std::exp(-g);
  const double h = A * ex;
  if (d) {
    d[0] = ex;
    d[2] = 2 * h * p * g / C;
    // t·s^(p−1) = g/t; both it and g·ln s vanish at the centre.
    if (s > 0) {
      d[1] = 2 * h * p * g / (t * C);
      d[3] = -h * g * std::log(s);
    } else {
      d[1] = 0;
      d[3] = 0;
    }
  }
  return h;
}

double TFlatTopBand::Area() const {
  // Γ needs a finite positive argument: a flatness of 0, below about 1e-308 or not a number has
  // no area to give.
  const double half = 1 / (2 * GetPar(3));
  if (!(half > 0) || !std::isfinite(half)) return 0;
  const double a = GetPar(0) * GetPar(2) * std::exp(GammaLn(half)) * 2 * half;
  return std::isfinite(a) ? a : 0.0;
}

bool TFlatTopBand::Fit(std::span<const double> X, std::span<const double> Y) {
  TEvalFunction::Fit(X, Y);
  double first, last;
  size_t i1, i2;
  if (Y.size() != X.size() || !BandPoints(X, first, last, i1, i2)) return false;
  const double n = static_cast<double>(i2 - i1 + 1);
  const double a = Y[FirstMax(Y, i1, i2)];
  const double left = Band.Left, right = Band.Right;
  Start(0, a, 0, 2 * a);
  Start(1, (left + right) / 2, left, right);
  const double c = std::fabs(right - left) / 2;
  Start(2, c, (last - first) / n, 2 * c);
  Start(3, 1, 0.5, 10);
  const size_t m = i2 - i1 + 1;
  return MinimizeAlone(*this, X.subspan(i1, m), Y.subspan(i1, m));
}

// ---- TMultiGBand ------------------------------------------------------------------------------

double TMultiGBand::Eval(double x, double* d) const {
  const int G = GCount();
  const double L = pars[0], R = pars[1], w = pars[2];
  if (d) d[0] = d[1] = d[2] = 0;
  double sum = 0;
  for (int k = 0; k < G; ++k) {
    const double f = G > 1 ? static_cast<double>(k) / (G - 1) : 0.0;
    const double t = (x - (L + (R - L) * f)) / w;
    if (!std::isfinite(t)) {
      if (d) d[3 + k] = 0;
      continue;
    }
    const double e = std::exp(-t * t);
    const double H = pars[3 + static_cast<size_t>(k)];
    sum += H * e;
    if (d) {
      const double u = 2 * H * e;
      d[0] -= t * u * (f - 1) / w;
      d[1] += t * u * f / w;
      d[2] += u * t * t / w;
      d[3 + k] = e;
    }
  }
  return sum;
}

double TMultiGBand::GetHeight() const {
  const int G = GCount();
  if (G == 0) return 0;
  double m = GetPar(3);
  for (int k = 1; k < G; ++k) m = std::max(m, GetPar(3 + k));
  return m;
}

void TMultiGBand::SetHeight(double v) {
  for (int k = 0; k < GCount(); ++k) SetPar(3 + k, v);
}

double TMultiGBand::GetPosition() const { return (GetPar(0) + GetPar(1)) / 2; }

void TMultiGBand::SetPosition(double v) {
  const double half = (static_cast<double>(Band.Right) - Band.Left) / 2;
  SetPar(0, v - half);
  SetPar(1, v + half);
}

double TMultiGBand::Mode() const {
  if (XValues.empty()) return GetPosition();
  double best = XValues[0], top = Eval(best);
  for (double x : XValues) {
    const double v = Eval(x);
    if (v > top) {
      top = v;
      best = x;
    }
  }
  return best;
}

double TMultiGBand::Area() const {
  double s = 0;
  for (int k = 0; k < GCount(); ++k) s += GetPar(3 + k);
  return s * GetPar(2) * kSqrtPi;
}

bool TMultiGBand::Fit(std::span<const double> X, std::span<const double> Y) {
  TEvalFunction::Fit(X, Y);
  double first, last;
  size_t i1, i2;
  if (Y.size() != X.size() || !BandPoints(X, first, last, i1, i2)) return false;
  const double n = static_cast<double>(i2 - i1 + 1);
  const double a = Y[FirstMax(Y, i1, i2)];
  const double left = Band.Left, right = Band.Right;
  const int G = GCount();
  for (int k = 0; k < G; ++k) Start(3 + k, a, 0, 2 * a);
  Start(0, left, left, right);
  Start(1, right, left, right);
  const double w = std::fabs(right - left) / G;
  Start(2, w, (last - first) / n, 2 * w);
  const size_t m = i2 - i1 + 1;
  return MinimizeAlone(*this, X.subspan(i1, m), Y.subspan(i1, m));
}

// ---- TBaseLine --------------------------------------------------------------------------------

void TBaseLine::SetOrder(int order) {
  SetParCount(std::max(order + 1, 0));
  for (int k = 0; k < fParCount; ++k) {
    SetAmin(k, -kMaxSingle);
    SetAmax(k, kMaxSingle);
  }
}

double TBaseLine::Eval(double x, double* d) const {
  const int n = fParCount;
  double s = 0;
  for (int m = n - 1; m >= 0; --m) s = s * x + pars[static_cast<size_t>(m)];
  if (d) {
    double xm = 1;
    for (int m = 0; m < n; ++m) {
      d[m] = xm;
      xm *= x;
    }
  }
  return s;
}

void TBaseLine::AddEval(std::span<const double> X, std::span<double> Y, TMatrix* dY) const {
  const int n = fParCount;
  for (size_t i = 0; i < X.size(); ++i) {
    const double x = X[i];
    double s = 0;
    for (int m = n - 1; m >= 0; --m) s = s * x + pars[static_cast<size_t>(m)];
    Y[i] += s;
    if (!dY) continue;
    double xm = 1;
    for (int m = 0; m < n && m < static_cast<int>(ParInds.size()); ++m) {
      const int row = ParInds[static_cast<size_t>(m)];
      if (row >= 0 && row < dY->Rows()) (*dY)(row, static_cast<int>(i)) += xm;
      xm *= x;
    }
  }
}

}  // namespace quorix
