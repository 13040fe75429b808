#include "fitting/band_list.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "fitting/general_fit.h"
#include "fitting/stat_tests.h"
#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

std::atomic<bool> gUseBaseLine{false};
std::atomic<int> gBaseLineOrder{0};

// Smallest band record: empty class name (4), TEvalFunction part with empty vectors (32), band
// part with an empty name (59).
constexpr size_t kMinBandRecord = 95;

bool AllFinite(std::span<const double> v) {
  return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

// The stream names of the band classes, in the order of MakeBand; from kFirstDnaClass on they
// need a version-3 list.
constexpr const char* kBandClasses[] = {"TBandPars",      "TGaussBand",  "TLogGaussBand",
                                        "TFlatTopBand",   "TMultiGBand", "TGaussMixture",
                                        "TCellCycleBand", "TDebrisBand", "TAggregateBand"};
constexpr int kBandClassCount = 9;

std::unique_ptr<TBandPars> MakeBand(int kind) {
  switch (kind) {
    case 0:
      return std::make_unique<TBandPars>();
    case 1:
      return std::make_unique<TGaussBand>();
    case 2:
      return std::make_unique<TLogGaussBand>();
    case 3:
      return std::make_unique<TFlatTopBand>();
    case 4:
      return std::make_unique<TMultiGBand>();
    case 5:
      return std::make_unique<TGaussMixture>();
    case 6:
      return std::make_unique<TCellCycleBand>();
    case 7:
      return std::make_unique<TDebrisBand>();
    default:
      return std::make_unique<TAggregateBand>();
  }
}

// Reads one band record. A mixture's own list (nested) holds normal bands only: anything else
// there is a garbled record (it also bounds the nesting of mixtures to one level).
std::unique_ptr<TBandPars> CreateBand(TByteReader& r, bool nested) {
  const std::string name = r.ReadString();
  int kind = -1;
  for (int k = 0; k < kBandClassCount; ++k)
    if (SameText(name, kBandClasses[k])) kind = k;
  if (kind < 0) {
    ReportError("Unknown Class: " + name);
    return nullptr;
  }
  if (nested && kind != 1 && kind != 2) throw EStreamReadError();
  std::unique_ptr<TBandPars> band = MakeBand(kind);
  band->LoadFromStream(r);
  return band;
}

}  // namespace

void SetUseBaseLine(bool on) { gUseBaseLine.store(on); }
bool GetUseBaseLine() { return gUseBaseLine.load(); }
void SetBaseLineOrder(int order) { gBaseLineOrder.store(std::clamp(order, -1, 3)); }
int GetBaseLineOrder() { return gBaseLineOrder.load(); }

std::unique_ptr<TBandPars> TBandPars::CreateFromStream(TByteReader& r) { return CreateBand(r, false); }

// ---- TBandList --------------------------------------------------------------------------------

TBandList::TBandList() : Base(1) {
  Base.SetEnabled(false);
  Debris.SetEnabled(false);
  Aggregates.SetEnabled(false);
}

TBandList::TBandList(const TBandList& other)
    : Base(other.Base),
      Debris(other.Debris),
      Aggregates(other.Aggregates),
      MinimizerKind(other.MinimizerKind),
      PoissonWeights(other.PoissonWeights),
      KeepSingular(other.KeepSingular) {
  for (const auto& b : other.fItems) fItems.push_back(b->Clone());
}

TBandList& TBandList::operator=(const TBandList& other) {
  if (this != &other) {
    TBandList copy(other);
    Base = std::move(copy.Base);
    Debris = std::move(copy.Debris);
    Aggregates = std::move(copy.Aggregates);
    MinimizerKind = copy.MinimizerKind;
    PoissonWeights = copy.PoissonWeights;
    KeepSingular = copy.KeepSingular;
    fItems = std::move(copy.fItems);
  }
  return *this;
}

int TBandList::Add(std::unique_ptr<TBandPars> band) {
  fItems.push_back(std::move(band));
  return Count() - 1;
}

int TBandList::Add(double aa, double bb, double cc) {
  auto g = std::make_unique<TGaussBand>();
  g->pars = {aa, bb, cc};
  return Add(std::move(g));
}

void TBandList::Add(const TBandList& bl) {
  std::vector<std::unique_ptr<TBandPars>> copies;
  for (const auto& b : bl.fItems) copies.push_back(b->Clone());
  for (auto& c : copies)
    if (c) fItems.push_back(std::move(c));
}

void TBandList::Delete(int i) {
  if (i >= 0 && i < Count()) fItems.erase(fItems.begin() + i);
}

double TBandList::Left() const {
  if (fItems.empty()) return 0;
  double v = fItems[0]->Band.Left;
  for (const auto& b : fItems) v = std::min<double>(v, b->Band.Left);
  if (Debris.GetEnabled()) v = std::min<double>(v, Debris.Band.Left);
  return v;
}

double TBandList::Right() const {
  if (fItems.empty()) return 0;
  double v = fItems[0]->Band.Right;
  for (const auto& b : fItems) v = std::max<double>(v, b->Band.Right);
  return v;
}

void TBandList::SetC(double c) {
  for (const auto& b : fItems)
    if (dynamic_cast<TGaussBand*>(b.get())) b->SetPar(2, c);
}

void TBandList::SetSigma(double s) { SetC(s * kSqrt2); }

bool TBandList::Fit(std::span<const double> X, std::span<const double> Y) {
  if (X.size() != Y.size()) return false;
  const double left = Left(), right = Right();
  std::vector<double> cx, cy;
  for (size_t i = 0; i < X.size(); ++i)
    if (X[i] >= left && X[i] <= right) {
      cx.push_back(X[i]);
      cy.push_back(Y[i]);
    }
  if (!AllFinite(cx) || !AllFinite(cy)) return false;
  for (const auto& b : fItems)
    if (b->GetEnabled() && !b->Fit(cx, cy)) return false;
  TFunctionList list;
  for (const auto& b : fItems)
    if (b->GetEnabled()) list.Add(b.get());
  for (TBandPars* bg : {static_cast<TBandPars*>(&Debris), static_cast<TBandPars*>(&Aggregates)}) {
    if (!bg->GetEnabled()) continue;
    if (!bg->Fit(cx, cy)) return false;
    list.Add(bg);
  }
  fMinimi.Kind = MinimizerKind;
  fMinimi.KeepSingular = KeepSingular;
  // A Poisson-weighted fit's objective is a chi-square: it ends once a step changes it by less
  // than 1e-3, a few hundredths of a standard error in every parameter (the default polishes on to
  // about ten digits).
  fMinimi.Tol = kGeneralFitTol;
  fMinimi.ObjectiveTol = PoissonWeights ? 1e-3 : 0;
  fMinimi.Weights.clear();
  bool ok;
  if (Base.GetEnabled()) {
    Base.SetOrder(GetBaseLineOrder());
    Base.ZeroPars();
  }
  auto weigh = [this](std::span<const double> y) {
    if (!PoissonWeights) return;
    fMinimi.Weights.resize(y.size());
    for (size_t i = 0; i < y.size(); ++i) fMinimi.Weights[i] = 1 / std::max(y[i], 1.0);
  };
  if (Base.GetEnabled() && Base.GetParCount() > 0) {
    if (!AllFinite(X) || !AllFinite(Y)) return false;
    list.Add(&Base);
    weigh(Y);
    ok = fMinimi.Minimize(X, Y, list);
  } else {
    weigh(cy);
    ok = fMinimi.Minimize(cx, cy, list);
  }
  fMinimi.flist = nullptr;  // the function list ends here
  return ok;
}

double TBandList::Eval(double x) const {
  double s = 0;
  for (const auto& b : fItems)
    if (b->GetEnabled()) s += b->Eval(x);
  if (Base.GetEnabled()) s += Base.Eval(x);
  if (Debris.GetEnabled()) s += Debris.Eval(x);
  if (Aggregates.GetEnabled()) s += Aggregates.Eval(x);
  return s;
}

std::vector<double> TBandList::Eval(std::span<const double> X) const {
  std::vector<double> v(X.size());
  for (size_t i = 0; i < X.size(); ++i) v[i] = Eval(X[i]);
  return v;
}

double TBandList::Area() const {
  double s = 0;
  for (const auto& b : fItems) s += b->Area();
  return s;
}

std::vector<double> TBandList::VectorArea(std::span<const double> X) const {
  std::vector<double> v;
  v.reserve(fItems.size());
  for (const auto& b : fItems) v.push_back(b->Area(X));
  return v;
}

double TBandList::AreaPercent(int n) const {
  const double total = Area();
  if (!(total > 0) || n < 0 || n >= Count()) return 0;
  const double p = fItems[static_cast<size_t>(n)]->Area() * 1000 / total;
  return std::isfinite(p) ? std::nearbyint(p) / 10 : 0.0;
}

double TBandList::MeanC() const {
  double s = 0;
  int n = 0;
  for (const auto& b : fItems)
    if (b->GetEnabled() && dynamic_cast<const TGaussBand*>(b.get())) {
      s += b->GetPar(2);
      ++n;
    }
  return n > 0 ? s / n : 0.0;
}

double TBandList::MeanCweighed() const {
  double sa = 0, sac = 0;
  for (const auto& b : fItems)
    if (b->GetEnabled() && dynamic_cast<const TGaussBand*>(b.get())) {
      const double a = std::fabs(b->GetPar(0));
      sa += a;
      sac += a * b->GetPar(2);
    }
  return sa > 0 ? sac / sa : 0.0;
}

void TBandList::SaveToStream(TByteWriter& w) const {
  // A reader of version 2 knows none of the DNA kinds: a list that holds one says so.
  bool dna = Debris.GetEnabled() || Aggregates.GetEnabled();
  for (const auto& b : fItems)
    for (int k = 6; k < kBandClassCount && !dna; ++k) dna = SameText(b->ClassName(), kBandClasses[k]);
  w.WriteInt32(dna ? 3 : 2);
  Base.TEvalFunction::SaveToStream(w);
  w.WriteInt32(Count());
  for (const auto& b : fItems) b->SaveToStream(w);
  if (!dna) return;
  const bool debris = Debris.GetEnabled(), aggregates = Aggregates.GetEnabled();
  w.WriteInt32(int32_t(debris) + int32_t(aggregates));
  if (debris) Debris.SaveToStream(w);
  if (aggregates) Aggregates.SaveToStream(w);
}

void TBandList::LoadFromStream(TByteReader& r) { Load(r, false); }

void TBandList::Load(TByteReader& r, bool nested) {
  const size_t start = r.Position();
  const int32_t version = r.ReadInt32();
  TBaseLine base = Base;
  std::vector<std::unique_ptr<TBandPars>> items;
  if (version == 1) {
    // An older peak list: its records become normal bands.
    r.Seek(start);
    TGaussList gl;
    gl.LoadFromStream(r);
    for (const TGaussPars& g : gl.Items) {
      auto b = std::make_unique<TGaussBand>();
      b->pars = {g.A, g.B, g.C};
      b->B0 = g.B0;
      b->Band = g.Band;
      b->Count = g.Count;
      b->Average = g.Average;
      b->Variance = g.Variance;
      b->PValue = g.PValue;
      b->Name = g.Name;
      b->Ban = g.Ban;
      b->Allow = g.Allow;
      b->Below = g.Below;
      items.push_back(std::move(b));
    }
    if (!gl.Base.empty()) {
      base.SetOrder(static_cast<int>(gl.Base.size()) - 1);
      base.pars = gl.Base;
    }
  } else if (version == 2 || (version == 3 && !nested)) {
    base.TEvalFunction::LoadFromStream(r);
    const int32_t count = r.ReadCount(kMinBandRecord);
    for (int32_t i = 0; i < count; ++i)
      if (auto b = CreateBand(r, nested)) items.push_back(std::move(b));
  } else {
    throw EStreamReadError();
  }
  TDebrisBand debris;
  TAggregateBand aggregates;
  debris.SetEnabled(false);
  aggregates.SetEnabled(false);
  if (version == 3) {
    const int32_t count = r.ReadCount(kMinBandRecord);
    if (count > 2) throw EStreamReadError();
    for (int32_t i = 0; i < count; ++i) {
      std::unique_ptr<TBandPars> b = CreateBand(r, false);
      if (auto* d = dynamic_cast<TDebrisBand*>(b.get()); d && !debris.GetEnabled())
        debris = *d;
      else if (auto* a = dynamic_cast<TAggregateBand*>(b.get()); a && !aggregates.GetEnabled())
        aggregates = *a;
      else
        throw EStreamReadError();
      if (!b->TEvalFunction::GetEnabled()) throw EStreamReadError();
    }
  }
  Base = std::move(base);
  Debris = std::move(debris);
  Aggregates = std::move(aggregates);
  fItems = std::move(items);
}

// ---- TGaussMixture ----------------------------------------------------------------------------

TEvalFunction* TGaussMixture::Sub(int i) const {
  if (i < 0 || i >= fParCount) return nullptr;
  const int b = i / 3;
  return b < List.Count() ? List[b] : nullptr;
}

double TGaussMixture::GetPar(int i) const {
  const TEvalFunction* s = Sub(i);
  return s ? s->GetPar(i % 3) : 0.0;
}
void TGaussMixture::SetPar(int i, double v) {
  if (TEvalFunction* s = Sub(i)) s->SetPar(i % 3, v);
}
double TGaussMixture::GetAmin(int i) const {
  const TEvalFunction* s = Sub(i);
  return s ? s->GetAmin(i % 3) : 0.0;
}
double TGaussMixture::GetAmax(int i) const {
  const TEvalFunction* s = Sub(i);
  return s ? s->GetAmax(i % 3) : 0.0;
}
void TGaussMixture::SetAmin(int i, double v) {
  if (TEvalFunction* s = Sub(i)) s->SetAmin(i % 3, v);
}
void TGaussMixture::SetAmax(int i, double v) {
  if (TEvalFunction* s = Sub(i)) s->SetAmax(i % 3, v);
}

double TGaussMixture::Eval(double x, double* d) const {
  double s = 0;
  const int withDerivs = std::min(List.Count(), fParCount / 3);
  for (int i = 0; i < List.Count(); ++i) {
    const TBandPars* b = List[i];
    if (!b->GetEnabled()) continue;
    s += b->Eval(x, d && i < withDerivs ? d + 3 * i : nullptr);
  }
  return s;
}

// The position of a mixture is the top of its highest peak: a band that also holds debris or a
// shoulder is read where its nuclei peak, not at the mean of everything inside it. The highest
// sub-band centre inside the band starts a golden-section search within that sub-band's width.
double TGaussMixture::GetPosition() const {
  const double lo = Band.Left, hi = Band.Right;
  const TBandPars* top = nullptr;
  double best = 0, topValue = -std::numeric_limits<double>::infinity();
  for (const auto& b : List) {
    const double p = b->GetPosition();
    if (!b->GetEnabled() || !(p >= lo && p <= hi)) continue;
    const double v = Eval(p);
    if (v > topValue) {
      topValue = v;
      best = p;
      top = b.get();
    }
  }
  if (!top) {
    // No centre inside the band (a fit that wandered off, or only a neighbour's tail): the
    // highest point of the curve inside the band; a curve that is 0 there gives the
    // area-weighted mean of the sub-bands.
    constexpr int kPoints = 1024;
    double xTop = lo, fTop = 0;
    for (int j = 0; j < kPoints && hi > lo; ++j) {
      const double x = lo + (hi - lo) * j / (kPoints - 1), f = Eval(x);
      if (f > fTop) {
        fTop = f;
        xTop = x;
      }
    }
    if (fTop > 0) return xTop;
    double sa = 0, sp = 0;
    for (const auto& b : List) {
      const double a = b->Area();
      sa += a;
      sp += a * b->GetPosition();
    }
    const double p = sp / sa;
    return sa != 0 && std::isfinite(p) ? p : 0.0;
  }
  const double w = std::fabs(top->GetWidth());
  double a = std::max(lo, best - w), c = std::min(hi, best + w);
  constexpr double kInvPhi = 0.6180339887498949;
  double x1 = c - kInvPhi * (c - a), x2 = a + kInvPhi * (c - a);
  double f1 = Eval(x1), f2 = Eval(x2);
  for (int k = 0; k < 100 && c - a > 1e-13 * std::max(1.0, std::fabs(best)); ++k) {
    if (f1 < f2) {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + kInvPhi * (c - a);
      f2 = Eval(x2);
    } else {
      c = x2;
      x2 = x1;
      f2 = f1;
      x1 = c - kInvPhi * (c - a);
      f1 = Eval(x1);
    }
  }
  const double m = (a + c) / 2;
  return std::isfinite(m) && Eval(m) >= topValue ? m : best;
}

void TGaussMixture::SetPosition(double v) {
  const double shift = v - GetPosition();
  if (!std::isfinite(shift)) return;
  for (const auto& b : List) b->SetPosition(b->GetPosition() + shift);
}

void TGaussMixture::Grid(std::vector<double>& x, std::vector<double>& f) const {
  constexpr int kPoints = 1024;
  const double lo = List.Left(), hi = List.Right();
  x.resize(kPoints);
  f.resize(kPoints);
  for (int j = 0; j < kPoints; ++j) {
    x[j] = lo + (hi - lo) * j / (kPoints - 1);
    f[j] = Eval(x[j]);
  }
}

double TGaussMixture::Mode() const { return GetPosition(); }

double TGaussMixture::PeakMean() const {
  std::vector<double> x, f;
  Grid(x, f);
  double sf = 0, sxf = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    sf += f[j];
    sxf += x[j] * f[j];
  }
  const double m = sxf / sf;
  return sf > 0 && std::isfinite(m) ? m : 0.0;
}

double TGaussMixture::PeakMedian() const {
  std::vector<double> x, f;
  Grid(x, f);
  double total = 0;
  for (double v : f) total += v;
  if (!(total > 0) || !std::isfinite(total)) return 0;
  double run = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    run += f[j];
    if (run >= total / 2) return x[j];
  }
  return 0;
}

double TGaussMixture::PeakVariance() const {
  std::vector<double> x, f;
  Grid(x, f);
  double sf = 0, sxf = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    sf += f[j];
    sxf += x[j] * f[j];
  }
  if (!(sf > 0) || !std::isfinite(sxf)) return 0;
  const double m = sxf / sf;
  double s = 0;
  for (size_t j = 0; j < x.size(); ++j) s += (x[j] - m) * (x[j] - m) * f[j];
  const double v = s / sf;
  return std::isfinite(v) ? v : 0.0;
}

bool TGaussMixture::Fit(std::span<const double> X, std::span<const double> Y) { return PreFit(X, Y); }

bool TGaussMixture::PreFit(std::span<const double> X, std::span<const double> Y) {
  XValues.assign(X.begin(), X.end());
  List.Clear();
  SetParCount(0);
  double first, last;
  size_t i1, i2;
  if (Y.size() != X.size() || !BandPoints(X, first, last, i1, i2)) return false;
  const std::span<const double> bx = X.subspan(i1, i2 - i1 + 1), by = Y.subspan(i1, i2 - i1 + 1);
  const double left = Band.Left, right = Band.Right;
  TBandList good;  // the last mixture that fitted
  bool fitted = false;
  std::vector<double> residuals(bx.size());
  for (;;) {
    List.Add(std::make_unique<TGaussBand>());
    const int m = List.Count();
    for (int i = 0; i < m; ++i) {
      TBandPars* b = List[i];
      const double l = left + i * (right - left) / m, r = left + (i + 1) * (right - left) / m;
      b->Band = {static_cast<float>(l), static_cast<float>(r)};
      size_t best = bx.size();
      for (size_t j = 0; j < bx.size(); ++j)
        if (bx[j] >= l && bx[j] <= r && (best == bx.size() || by[j] > by[best])) best = j;
      if (best < bx.size()) b->pars = {by[best], bx[best], (r - l) / 4};
    }
    SetParCount(3 * m);
    if (!List.Fit(bx, by)) {
      ReportError("Fitting Error");
      List = std::move(good);
      break;
    }
    good = List;
    fitted = true;
    for (size_t j = 0; j < bx.size(); ++j) residuals[j] = by[j] - List.Eval(bx[j]);
    if (RunsSignP(residuals) > 0.05 || m >= MaxGaussNumber) break;
  }
  SetParCount(3 * List.Count());
  return fitted;
}

TBandList TGaussMixture::Split(std::span<const double> X) const {
  TBandList parts;
  double first, last;
  size_t i1, i2;
  if (!BandPoints(X, first, last, i1, i2)) return parts;
  const std::span<const double> xs = X.subspan(i1, i2 - i1 + 1);
  const size_t n = xs.size();
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = Eval(xs[i]);
  auto close = [&](double a, double b) {
    auto part = std::make_unique<TGaussMixture>();
    part->Band = {static_cast<float>(a), static_cast<float>(b)};
    for (const auto& s : List) {
      const double p = s->GetPosition();
      if (p >= a && p <= b) part->List.Add(s->Clone());
    }
    part->SetParCount(3 * part->List.Count());
    part->XValues.assign(X.begin(), X.end());
    parts.Add(std::move(part));
  };
  // Runs of equal values: the curve of cut-off Gaussians is exactly 0 in a wide valley, and a
  // peak centred between two points has two equal highest values. A run higher than the runs on
  // both sides is a maximum; between two maxima the lowest run is the valley, cut in its middle.
  std::vector<size_t> runStart;
  for (size_t i = 0; i < n; ++i)
    if (i == 0 || v[i] != v[i - 1]) runStart.push_back(i);
  const size_t runs = runStart.size();
  auto runEnd = [&](size_t r) { return r + 1 < runs ? runStart[r + 1] - 1 : n - 1; };
  std::vector<size_t> maxima;
  // A curve that falls from the band's first point (debris below the G1 peak) has its maximum
  // there; without it the debris and the next peak became one part placed between both.
  if (runs > 1 && v[runStart[0]] > v[runStart[1]]) maxima.push_back(0);
  for (size_t r = 1; r + 1 < runs; ++r)
    if (v[runStart[r]] > v[runStart[r - 1]] && v[runStart[r]] > v[runStart[r + 1]]) maxima.push_back(r);
  size_t start = 0;
  for (size_t j = 0; j + 1 < maxima.size(); ++j) {
    size_t low = maxima[j] + 1;
    for (size_t r = low + 1; r < maxima[j + 1]; ++r)
      if (v[runStart[r]] < v[runStart[low]]) low = r;
    const size_t cut = (runStart[low] + runEnd(low)) / 2;
    close(xs[start], xs[cut]);
    start = cut + 1;
  }
  if (start + 1 < n) close(xs[start], xs[n - 1]);
  return parts;
}

void TGaussMixture::SaveClassPart(TByteWriter& w) const {
  w.WriteInt32(2);
  w.WriteInt32(MaxGaussNumber);
  List.SaveToStream(w);
}

void TGaussMixture::LoadClassPart(TByteReader& r) {
  const int32_t version = r.ReadInt32();
  if (version > 1) MaxGaussNumber = r.ReadInt32();
  List.Load(r, true);
  if (fParCount != 3 * List.Count()) SetParCount(3 * List.Count());
}

}  // namespace quorix
