#include "fitting/eval_function.h"

#include <cmath>
#include <map>

#include "infra/binary_stream.h"
#include "numeric/linear_algebra.h"

namespace quorix {

namespace {

bool InRange(int i, int n) { return i >= 0 && i < n; }

// One decimal, halves to even; values too large to carry a decimal stay as they are.
double RoundOneDecimal(double v) { return std::fabs(v) < 1e15 ? std::nearbyint(v * 10) / 10 : v; }

}  // namespace

void TEvalFunction::SetParCount(int n) {
  if (n < 0) n = 0;
  fParCount = n;
  const size_t sz = static_cast<size_t>(n);
  pars.resize(sz, 0.0);
  amins.resize(sz, -kMaxSingle);
  amaxs.resize(sz, kMaxSingle);
  ParGroups.resize(sz, 0);
  ParInds.resize(sz, -1);
  ParFixes.resize(sz, false);
}

double TEvalFunction::GetHeight() const { return Eval(Mode()); }
void TEvalFunction::SetHeight(double v) { SetPar(0, v); }
double TEvalFunction::GetPosition() const { return GetPar(1); }
void TEvalFunction::SetPosition(double v) { SetPar(1, v); }
void TEvalFunction::SetWidth(double v) { SetPar(2, v); }
double TEvalFunction::GetWidth() const { return GetPar(2); }
double TEvalFunction::Mode() const { return GetPar(1); }

double TEvalFunction::GetAmax(int i) const {
  return InRange(i, static_cast<int>(amaxs.size())) ? amaxs[i] : 0.0;
}
double TEvalFunction::GetAmin(int i) const {
  return InRange(i, static_cast<int>(amins.size())) ? amins[i] : 0.0;
}
void TEvalFunction::SetAmax(int i, double v) {
  if (InRange(i, static_cast<int>(amaxs.size()))) amaxs[i] = v;
}
void TEvalFunction::SetAmin(int i, double v) {
  if (InRange(i, static_cast<int>(amins.size()))) amins[i] = v;
}
double TEvalFunction::GetPar(int i) const {
  return InRange(i, static_cast<int>(pars.size())) ? pars[i] : 0.0;
}
void TEvalFunction::SetPar(int i, double v) {
  if (InRange(i, static_cast<int>(pars.size()))) pars[i] = v;
}

void TEvalFunction::ZeroPars() {
  for (int i = 0; i < fParCount; ++i) SetPar(i, 0.0);
}

double TEvalFunction::Area(std::span<const double> X) const {
  double s = 0;
  for (double x : X) s += Eval(x);
  return s;
}

bool TEvalFunction::Fit(std::span<const double> X, std::span<const double> /*Y*/) {
  XValues.assign(X.begin(), X.end());
  return true;
}

void TEvalFunction::CopyTo(TEvalFunction& dst) const {
  if (&dst == this) return;
  dst.SetParCount(fParCount);
  dst.SetEnabled(fEnabled);
  dst.pars = pars;
  dst.amins = amins;
  dst.amaxs = amaxs;
  dst.ParGroups = ParGroups;
  dst.ParFixes = ParFixes;
  dst.SetParCount(fParCount);  // keeps every vector at the count even if this one's were off
}

TEvalFunction::TMoments TEvalFunction::Moments() const {
  TMoments m;
  for (double x : XValues) {
    const double f = Eval(x);
    m.sf += f;
    m.sxf += x * f;
  }
  return m;
}

double TEvalFunction::PeakMean() const {
  const TMoments m = Moments();
  return m.sf > 0 && std::isfinite(m.sxf) ? m.sxf / m.sf : 0.0;
}

double TEvalFunction::PeakMedian() const {
  double total = 0;
  for (double x : XValues) total += Eval(x);
  if (!std::isfinite(total)) return 0;
  const double half = total / 2;
  double run = 0;
  for (double x : XValues) {
    run += Eval(x);
    if (run >= half) return x;
  }
  return 0;
}

double TEvalFunction::PeakVariance() const {
  const TMoments m = Moments();
  if (!(m.sf > 0) || !std::isfinite(m.sxf)) return 0;
  const double mean = m.sxf / m.sf;
  double s = 0;
  for (double x : XValues) s += (x - mean) * (x - mean) * Eval(x);
  const double v = s / m.sf;
  return std::isfinite(v) ? v : 0.0;
}

double TEvalFunction::Sigma() const {
  const double v = PeakVariance();
  return v > 0 ? std::sqrt(v) : 0.0;
}

double TEvalFunction::CV() const {
  const TMoments m = Moments();
  if (!(m.sf > 1) || !std::isfinite(m.sxf)) return 100;
  const double mean = m.sxf / m.sf;
  if (!(mean > 0)) return 100;
  double s = 0;
  for (double x : XValues) s += Eval(x) * (x - mean) * (x - mean);
  const double cv = std::sqrt(s / (m.sf - 1)) * 100 / mean;
  return std::isfinite(cv) ? RoundOneDecimal(cv) : 100.0;
}

void TEvalFunction::SaveToStream(TByteWriter& w) const {
  w.WriteInt32(2);
  w.WriteInt32(fParCount);
  WriteDoubleVector(w, pars);
  WriteDoubleVector(w, amins);
  WriteDoubleVector(w, amaxs);
  WriteIntVector(w, ParGroups);
  WriteIntVector(w, ParInds);
  WriteBoolVector(w, ParFixes);
  WriteDoubleVector(w, XValues);
}

void TEvalFunction::LoadFromStream(TByteReader& r) {
  const int32_t version = r.ReadInt32();
  if (version < 1 || version > 2) throw EStreamReadError();
  const int32_t count = r.ReadInt32();
  if (count < 0) throw EStreamReadError(kStreamReadErrorInteger);
  auto p = ReadDoubleVector(r);
  auto lo = ReadDoubleVector(r);
  auto hi = ReadDoubleVector(r);
  auto groups = ReadIntVector(r);
  auto inds = ReadIntVector(r);
  auto fixes = ReadBoolVector(r);
  std::vector<double> xv;
  if (version > 1) xv = ReadDoubleVector(r);
  // Every per-parameter vector carries ParCount entries; anything else is a garbled record.
  const size_t n = static_cast<size_t>(count);
  if (p.size() != n || lo.size() != n || hi.size() != n || groups.size() != n || inds.size() != n ||
      fixes.size() != n)
    throw EStreamReadError();
  fParCount = count;
  pars = std::move(p);
  amins = std::move(lo);
  amaxs = std::move(hi);
  ParGroups = std::move(groups);
  ParInds = std::move(inds);
  ParFixes = std::move(fixes);
  XValues = std::move(xv);
}

int TFunctionList::Parnum() const {
  int n = 0;
  for (const TEvalFunction* f : fItems) n += f->GetParCount();
  return n;
}

std::vector<double> TFunctionList::GetPars(std::vector<double>& mins, std::vector<double>& maxs) const {
  std::vector<double> out;
  mins.clear();
  maxs.clear();
  std::map<int32_t, int32_t> groupIndex;
  int32_t next = 0;
  for (TEvalFunction* f : fItems) {
    const int pc = f->GetParCount();
    f->ParInds.assign(static_cast<size_t>(pc), -1);
    if (!f->GetEnabled()) continue;
    for (int k = 0; k < pc; ++k) {
      const bool fixed = k < static_cast<int>(f->ParFixes.size()) && f->ParFixes[k];
      if (fixed) continue;
      const int32_t g = k < static_cast<int>(f->ParGroups.size()) ? f->ParGroups[k] : 0;
      int32_t idx;
      if (g != 0) {
        auto it = groupIndex.find(g);
        if (it != groupIndex.end()) {
          idx = it->second;
        } else {
          idx = next++;
          groupIndex.emplace(g, idx);
        }
      } else {
        idx = next++;
      }
      f->ParInds[k] = idx;
      if (static_cast<size_t>(idx) >= out.size()) {
        out.resize(idx + 1);
        mins.resize(idx + 1);
        maxs.resize(idx + 1);
      }
      out[idx] = f->GetPar(k);
      mins[idx] = f->GetAmin(k);
      maxs[idx] = f->GetAmax(k);
    }
  }
  return out;
}

void WriteDoubleVector(TByteWriter& w, std::span<const double> v) {
  w.WriteInt32(static_cast<int32_t>(v.size()));
  for (double d : v) w.WriteDouble(d);
}

void WriteIntVector(TByteWriter& w, std::span<const int32_t> v) {
  w.WriteInt32(static_cast<int32_t>(v.size()));
  for (int32_t d : v) w.WriteInt32(d);
}

void WriteBoolVector(TByteWriter& w, const std::vector<bool>& v) {
  w.WriteInt32(static_cast<int32_t>(v.size()));
  for (bool b : v) w.WriteBool(b);
}

std::vector<double> ReadDoubleVector(TByteReader& r) {
  const int32_t n = r.ReadCount(8);
  std::vector<double> v(static_cast<size_t>(n));
  for (double& d : v) d = r.ReadDouble();
  return v;
}

std::vector<int32_t> ReadIntVector(TByteReader& r) {
  const int32_t n = r.ReadCount(4);
  std::vector<int32_t> v(static_cast<size_t>(n));
  for (int32_t& d : v) d = r.ReadInt32();
  return v;
}

std::vector<bool> ReadBoolVector(TByteReader& r) {
  const int32_t n = r.ReadCount(1);
  std::vector<bool> v(static_cast<size_t>(n));
  for (size_t i = 0; i < v.size(); ++i) v[i] = r.ReadBool();
  return v;
}

void TEvalFunction::AddEval(std::span<const double> X, std::span<double> Y, TMatrix* dY) const {
  const size_t n = X.size();
  if (!dY) {
    for (size_t i = 0; i < n; ++i) Y[i] += Eval(X[i]);
    return;
  }
  thread_local std::vector<double> local;
  const int pc = fParCount;
  if (static_cast<int>(local.size()) < pc) local.resize(static_cast<size_t>(pc));
  double* d = local.data();
  const int pcInds = std::min(pc, static_cast<int>(ParInds.size()));
  for (size_t i = 0; i < n; ++i) {
    std::fill_n(d, pc, 0.0);
    Y[i] += Eval(X[i], d);
    for (int k = 0; k < pcInds; ++k) {
      const int idx = ParInds[static_cast<size_t>(k)];
      // Members of a group share one row: their derivatives add up.
      if (idx >= 0 && idx < dY->Rows()) (*dY)(idx, static_cast<int>(i)) += d[k];
    }
  }
}

}  // namespace quorix
