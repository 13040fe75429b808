#include "gates/contour_gate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/vp_polygon.h"
#include "gates/gate_registrar.h"
#include "gates/polygon_scan.h"
#include "infra/error_list.h"
#include "infra/parallel_chunks.h"
#include "plate_events/plate_data.h"
#include "scales/scale.h"

namespace quorix {

namespace {

// Events per chunk: the bytes of every acceptance array of a chain for one chunk stay in the cache.
constexpr size_t kEventChunk = 1 << 14;

float ClampToSingle(double v) {
  constexpr double kMax = 3.4028234663852886e38;
  return static_cast<float>(v > kMax ? kMax : (v < -kMax ? -kMax : v));
}

bool ValidScale(const std::vector<TScale>& scales, int32_t ind) {
  return ind >= 0 && static_cast<size_t>(ind) < scales.size();
}

// Runs fn(first, count) over [0, n) in chunks, on the registrar's pool when it has one.
template <class Fn>
void ForEvents(const TGateRegistrarBase* reg, size_t n, Fn fn) {
  ForEachChunk(reg ? reg->Pool : nullptr, n, kEventChunk,
               [&fn](size_t, size_t first, size_t last) { fn(first, last - first); });
}

// Smallest and largest value; values that are no number take no part (as in the polygon's box).
void Extent(const std::vector<double>& v, double& lo, double& hi) {
  lo = std::numeric_limits<double>::infinity();
  hi = -lo;
  for (double d : v) {
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
}

void FillBytes(TAcceptance& a, size_t first, size_t count, uint8_t v) {
  std::fill(a.begin() + static_cast<std::ptrdiff_t>(first),
            a.begin() + static_cast<std::ptrdiff_t>(first + count), v);
}

void CopyBytes(const TAcceptance& from, TAcceptance& to, size_t first, size_t count) {
  std::copy(from.begin() + static_cast<std::ptrdiff_t>(first),
            from.begin() + static_cast<std::ptrdiff_t>(first + count),
            to.begin() + static_cast<std::ptrdiff_t>(first));
}

// a := a OR b / a := a AND b over the range; bytes b lacks count as 0.
void OrRange(TAcceptance& a, const TAcceptance& b, size_t first, size_t count) {
  const size_t stop = first + count, have = std::min(stop, b.size());
  uint8_t* pa = a.data();
  const uint8_t* pb = b.data();
  for (size_t k = first; k < have; ++k) pa[k] = (pa[k] | pb[k]) != 0 ? kInside : 0;
  for (size_t k = std::max(first, have); k < stop; ++k) pa[k] = pa[k] != 0 ? kInside : 0;
}

void AndRange(TAcceptance& a, const TAcceptance& b, size_t first, size_t count) {
  const size_t stop = first + count, have = std::min(stop, b.size());
  uint8_t* pa = a.data();
  const uint8_t* pb = b.data();
  for (size_t k = first; k < have; ++k) pa[k] = (pa[k] != 0 ? kInside : 0) & (pb[k] != 0 ? kInside : 0);
  for (size_t k = std::max(first, have); k < stop; ++k) pa[k] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TContourgate

TContourgate::TContourgate() = default;
TContourgate::TContourgate(int32_t xpar, int32_t ypar) : TCustomGate(xpar, ypar) {}
TContourgate::~TContourgate() = default;

std::unique_ptr<TContourgate> TContourgate::CreateFromStream(TByteReader& r) {
  auto g = std::make_unique<TContourgate>();
  g->LoadFromStream(r);
  return g;
}

void TContourgate::SetCount(int32_t Value) {
  const auto n = static_cast<size_t>(std::max(0, Value));
  Linxv.resize(n);
  linyv.resize(n);
  xv.resize(n);
  yv.resize(n);
}

TPointF TContourgate::GetVertex(int32_t n) const {
  const auto i = static_cast<size_t>(n);
  return {static_cast<float>(xv.at(i)), static_cast<float>(yv.at(i))};
}

void TContourgate::SetVertex(int32_t n, TPointF p) {
  const auto i = static_cast<size_t>(n);
  xv.at(i) = static_cast<float>(p.x);
  yv.at(i) = static_cast<float>(p.y);
}

void TContourgate::SetContour(int32_t xpar, int32_t ypar, const std::vector<double>& X,
                              const std::vector<double>& Y, const std::vector<TScale>& scales) {
  SetCount(static_cast<int32_t>(X.size()));
  xv = X;
  for (size_t i = 0; i < yv.size(); ++i) yv[i] = i < Y.size() ? Y[i] : 0.0;
  xind = xpar;
  yind = ypar;
  Backscale(scales);
}

void TContourgate::SetContour(int32_t xpar, int32_t ypar, const std::vector<TScale>& scales,
                              TVPClusterTool& tool) {
  SetCount(tool.Count());
  for (int32_t i = 0; i < tool.Count(); ++i) {
    xv[static_cast<size_t>(i)] = tool.vertices[static_cast<size_t>(i)]->x;
    yv[static_cast<size_t>(i)] = tool.vertices[static_cast<size_t>(i)]->y;
  }
  tool.Tag = ID;
  xind = xpar;
  yind = ypar;
  SetColor(tool.GetColor());
  Backscale(scales);
}

void TContourgate::Clear() {
  SetCount(0);
  Apply();
}

bool TContourgate::Contains(TPointF point) const {
  const auto px = static_cast<float>(point.x), py = static_cast<float>(point.y);
  const int32_t n = GetCount();
  bool inside = false;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) {
    const auto xi = static_cast<float>(xv[size_t(i)]), yi = static_cast<float>(yv[size_t(i)]);
    const auto xj = static_cast<float>(xv[size_t(j)]), yj = static_cast<float>(yv[size_t(j)]);
    if ((yi <= py && py < yj) || (yj <= py && py < yi)) {
      const auto xp = static_cast<float>((double{xj} - xi) * (double{py} - yi) / (double{yj} - yi) + xi);
      if (xp == px) return true;
      if (xp > px) inside = !inside;
    } else if (yi == py && yj == py) {
      if (std::min(xi, xj) <= px && px <= std::max(xi, xj)) return true;
    } else if (xi == px && yi == py) {
      return true;
    }
  }
  return inside;
}

bool TContourgate::Intersects(const TContourgate& b) const {
  for (int32_t i = 0; i < b.GetCount(); ++i)
    if (Contains(b.GetVertex(i))) return true;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (b.Contains(GetVertex(i))) return true;
  return false;
}

TPointF TContourgate::Center() const {
  const int32_t n = GetCount();
  if (n == 0) return {0, 0};
  if (n == 1) return GetVertex(0);
  double sx = 0, sy = 0;
  for (int32_t i = 0; i < n; ++i) {
    const TPointF p = GetVertex(i);
    sx += p.x;
    sy += p.y;
  }
  return {static_cast<float>(sx / n), static_cast<float>(sy / n)};
}

TRectF TContourgate::BoundRect() const {
  if (xv.empty()) return {};
  TRectF r{xv[0], yv[0], xv[0], yv[0]};
  for (size_t i = 1; i < xv.size(); ++i) {
    r.left = std::min(r.left, xv[i]);
    r.right = std::max(r.right, xv[i]);
    r.top = std::min(r.top, yv[i]);
    r.bottom = std::max(r.bottom, yv[i]);
  }
  return r;
}

void TContourgate::Inflate(double coeff) {
  const TPointF c = Center();
  for (size_t i = 0; i < xv.size(); ++i) {
    xv[i] = c.x + (xv[i] - c.x) * coeff;
    yv[i] = c.y + (yv[i] - c.y) * coeff;
  }
}

void TContourgate::SwapXY() {
  std::swap(xind, yind);
  std::swap(xv, yv);
  std::swap(Linxv, linyv);
}

void TContourgate::PrepareFill(bool inUnion) {
  fill_ = inUnion ? TGateFill::Zero : TGateFill::None;
  Tdata* d = GetData();
  if (!d) return;
  const int32_t pars = std::min(d->GetCaseSize(), d->data.ParCount());
  if (xind < 0 || yind < 0 || xind >= pars || yind >= pars) {
    OutOfWhack = true;
    return;
  }
  OutOfWhack = false;
  const auto events = static_cast<size_t>(EventCount());
  const int32_t n = GetCount();
  if (n >= 2 && !inUnion && CAT.empty() && events > 0) {
    ShowMessage(kGateNotRegistered);
    return;
  }
  CAT.resize(events);
  // A gate of a union that cannot apply writes only CAT (FillRange); its MaskedCells stay zeros.
  MaskedCells.resize(events, 0);
  if (n < 2) {
    fill_ = TGateFill::All;
    return;
  }
  if (n == 2) {
    fill_ = TGateFill::Empty;
    return;
  }
  const std::vector<float>& X = d->data[static_cast<size_t>(xind)];
  const std::vector<float>& Y = d->data[static_cast<size_t>(yind)];
  fillX_ = X.data();
  fillY_ = Y.data();
  fillValues_ = std::min({events, X.size(), Y.size()});
  double ylo, yhi;
  Extent(yv, ylo, yhi);
  if (ylo == 0 && yhi == 0) {
    // An interval on X: xmin <= x <= xmax, tested on singles with the same answers.
    double xlo, xhi;
    Extent(xv, xlo, xhi);
    fillLo_ = SingleAtOrAbove(xlo);
    fillHi_ = SingleAtOrBelow(xhi);
    fill_ = TGateFill::Interval;
  } else {
    scan_ = std::make_unique<TPolygonScan>(xv, yv);
    fill_ = TGateFill::Polygon;
  }
}

void TContourgate::FillRange(size_t first, size_t count) {
  switch (fill_) {
    case TGateFill::None:
    case TGateFill::Union:
      return;
    case TGateFill::Zero:
      FillBytes(CAT, first, count, 0);
      return;
    case TGateFill::All:
    case TGateFill::Empty: {
      const uint8_t v = fill_ == TGateFill::All ? kInside : 0;
      FillBytes(CAT, first, count, v);
      FillBytes(MaskedCells, first, count, v);
      return;
    }
    case TGateFill::Interval:
    case TGateFill::Polygon: {
      const size_t stop = first + count, have = std::clamp(fillValues_, first, stop);
      uint8_t* out = CAT.data();
      uint8_t* copy = MaskedCells.data();
      if (fill_ == TGateFill::Interval) {
        const float lo = fillLo_, hi = fillHi_;
        const float* x = fillX_;
        for (size_t k = first; k < have; ++k) out[k] = copy[k] = lo <= x[k] && x[k] <= hi ? kInside : 0;
      } else {
        scan_->Fill(fillX_ + first, fillY_ + first, out + first, copy + first,
                    static_cast<int64_t>(have - first));
      }
      FillBytes(CAT, have, stop - have, 0);
      FillBytes(MaskedCells, have, stop - have, 0);
      return;
    }
  }
}

void TContourgate::Apply() {
  PrepareFill(false);
  if (fill_ != TGateFill::None)
    ForEvents(GetRegistrar(), CAT.size(), [this](size_t first, size_t count) { FillRange(first, count); });
  scan_.reset();
}

void TContourgate::Backscale(const std::vector<TScale>& scales) {
  if (!ValidScale(scales, xind) || !ValidScale(scales, yind)) return;
  const TScale& sx = scales[static_cast<size_t>(xind)];
  const TScale& sy = scales[static_cast<size_t>(yind)];
  const size_t n = xv.size();
  Linxv.resize(n);
  linyv.resize(n);
  for (size_t i = 0; i < n; ++i) {
    Linxv[i] = sx.Unscale(ClampToSingle(xv[i]));
    linyv[i] = sy.Unscale(ClampToSingle(yv[i]));
  }
  Backscaled = true;
}

void TContourgate::Rescale(const std::vector<TScale>& scales) {
  if (!ValidScale(scales, xind) || !ValidScale(scales, yind) || !Backscaled) return;
  const TScale& sx = scales[static_cast<size_t>(xind)];
  const TScale& sy = scales[static_cast<size_t>(yind)];
  const size_t n = xv.size();
  for (size_t i = 0; i < n; ++i) {
    xv[i] = sx.Scale(ClampToSingle(i < Linxv.size() ? Linxv[i] : 0.0));
    yv[i] = sy.Scale(ClampToSingle(i < linyv.size() ? linyv[i] : 0.0));
  }
}

void TContourgate::SaveToStream(TByteWriter& w) const {
  TCustomGate::SaveToStream(w);
  w.WriteInt32(kStreamVersion);
  WriteDoubleArray(w, xv);
  WriteDoubleArray(w, yv);
  WriteDoubleArray(w, Linxv);
  WriteDoubleArray(w, linyv);
  w.WriteBool(Userdefined);
}

int32_t TContourgate::LoadFromStream(TByteReader& r) {
  TCustomGate::LoadFromStream(r);
  const int32_t version = ReadGateInt32(r);
  xv = ReadDoubleArray(r);
  yv = ReadDoubleArray(r);
  if (version > 1) {
    Linxv = ReadDoubleArray(r);
    linyv = ReadDoubleArray(r);
  }
  if (version > 2) Userdefined = r.ReadBool();
  // Count is the length of xv; the other arrays follow it.
  SetCount(static_cast<int32_t>(xv.size()));
  return version;
}

// ---------------------------------------------------------------------------------------------
// TMultiContourGate

std::unique_ptr<TMultiContourGate> TMultiContourGate::CreateFromStream(TByteReader& r) {
  auto g = std::make_unique<TMultiContourGate>();
  g->LoadFromStream(r);
  return g;
}

void TMultiContourGate::Clear() { Gates.clear(); }

TContourgate* TMultiContourGate::Add(std::unique_ptr<TContourgate> cg) {
  if (!cg) return nullptr;
  cg->SetRegistrar(GetRegistrar());
  if (Gates.empty() || cg->xind != xind || cg->yind != yind) {
    Gates.clear();
    xind = cg->xind;
    yind = cg->yind;
  }
  Gates.push_back(std::move(cg));
  return Gates.back().get();
}

TContourgate* TMultiContourGate::SetContour(int32_t xpar, int32_t ypar, const std::vector<TScale>& scales,
                                            TVPClusterTool& tool) {
  TContourgate* cg = nullptr;
  if (xpar == xind && ypar == yind) {
    const int32_t i = IndexOf(tool.Tag);
    if (i >= 0) cg = Gates[static_cast<size_t>(i)].get();
  } else {
    xind = xpar;
    yind = ypar;
    Gates.clear();
  }
  if (!cg) {
    cg = Add(std::make_unique<TContourgate>(xpar, ypar));
    tool.Tag = cg->ID;
  }
  cg->SetContour(xpar, ypar, scales, tool);
  return cg;
}

void TMultiContourGate::Delete(const TContourgate* cg) {
  const auto it = std::find_if(Gates.begin(), Gates.end(), [cg](const auto& g) { return g.get() == cg; });
  if (it != Gates.end()) Gates.erase(it);
}

void TMultiContourGate::Delete(const TVPClusterTool& tool) {
  const int32_t i = IndexOf(tool.Tag);
  if (i >= 0) Gates.erase(Gates.begin() + i);
}

int32_t TMultiContourGate::IndexOf(int64_t aID) const {
  for (size_t i = 0; i < Gates.size(); ++i)
    if (Gates[i]->ID == aID) return static_cast<int32_t>(i);
  return -1;
}

void TMultiContourGate::SetColor(uint32_t Value) {
  TCustomGate::SetColor(Value);
  for (auto& g : Gates) g->SetColor(Value);
}

void TMultiContourGate::SetCAT(const TAcceptance& Value) {
  TCustomGate::SetCAT(Value);
  for (auto& g : Gates) g->SetCAT(Value);
}

void TMultiContourGate::SetRegistrar(TGateRegistrarBase* Value) {
  TCustomGate::SetRegistrar(Value);
  for (auto& g : Gates) g->SetRegistrar(Value);
}

void TMultiContourGate::MaskCells(const TAcceptance* Mask) {
  TCustomGate::MaskCells(Mask);
  for (auto& g : Gates) g->MaskCells(Mask);
}

void TMultiContourGate::Rescale(const std::vector<TScale>& scales) {
  for (auto& g : Gates) g->Rescale(scales);
}

void TMultiContourGate::Backscale(const std::vector<TScale>& scales) {
  for (auto& g : Gates) g->Backscale(scales);
}

void TMultiContourGate::PrepareFill() {
  fill_ = TGateFill::None;
  if (!GetData()) return;
  const auto events = static_cast<size_t>(EventCount());
  CAT.resize(events);
  MaskedCells.resize(events);
  if (Gates.empty()) {
    fill_ = TGateFill::All;
    return;
  }
  // Every contour gate starts from no event (CAT := zeros, handed down), so one that cannot apply
  // adds nothing to the union.
  fill_ = TGateFill::Union;
  for (auto& g : Gates) {
    g->CAT.resize(events);
    g->PrepareFill(true);
  }
}

void TMultiContourGate::FillRange(size_t first, size_t count) {
  if (fill_ == TGateFill::All) {
    FillBytes(CAT, first, count, kInside);
  } else if (fill_ == TGateFill::Union) {
    FillBytes(CAT, first, count, 0);
    for (auto& g : Gates) {
      g->FillRange(first, count);
      OrRange(CAT, g->CAT, first, count);
    }
  } else {
    return;
  }
  CopyBytes(CAT, MaskedCells, first, count);
}

void TMultiContourGate::EndFill() {
  for (auto& g : Gates) g->scan_.reset();
}

void TMultiContourGate::Apply() {
  PrepareFill();
  if (fill_ != TGateFill::None)
    ForEvents(GetRegistrar(), CAT.size(), [this](size_t first, size_t count) { FillRange(first, count); });
  EndFill();
}

void TMultiContourGate::SaveToStream(TByteWriter& w) const {
  TCustomGate::SaveToStream(w);
  w.WriteInt32(kStreamVersion);
  w.WriteInt32(static_cast<int32_t>(Gates.size()));
  for (const auto& g : Gates) g->SaveToStream(w);
}

int32_t TMultiContourGate::LoadFromStream(TByteReader& r) {
  TCustomGate::LoadFromStream(r);
  const int32_t version = ReadGateInt32(r);
  const int32_t count = ReadGateInt32(r);
  Gates.clear();
  // One gate at a time: a count the stream cannot hold ends in a read error, not an allocation.
  for (int32_t i = 0; i < count; ++i) {
    auto cg = TContourgate::CreateFromStream(r);
    cg->SetRegistrar(GetRegistrar());
    Gates.push_back(std::move(cg));
  }
  return version;
}

// ---------------------------------------------------------------------------------------------
// TGateChain

TMultiContourGate* TGateChain::Add(std::unique_ptr<TMultiContourGate> Gate) {
  if (!Gate) return nullptr;
  Gate->SetRegistrar(GetRegistrar());
  Chain.push_back(std::move(Gate));
  TMultiContourGate* added = Chain.back().get();
  Apply();
  return added;
}

void TGateChain::Delete(const TMultiContourGate* Gate) {
  const auto it = std::find_if(Chain.begin(), Chain.end(), [Gate](const auto& g) { return g.get() == Gate; });
  if (it != Chain.end()) Chain.erase(it);
}

int32_t TGateChain::IndexOf(int64_t aID) const {
  for (size_t i = 0; i < Chain.size(); ++i)
    if (Chain[i]->ID == aID) return static_cast<int32_t>(i);
  return -1;
}

void TGateChain::SetCAT(const TAcceptance& Value) {
  TCustomGate::SetCAT(Value);
  for (auto& g : Chain) g->SetCAT(Value);
}

void TGateChain::SetRegistrar(TGateRegistrarBase* Value) {
  TCustomGate::SetRegistrar(Value);
  for (auto& g : Chain) g->SetRegistrar(Value);
}

void TGateChain::MaskCells(const TAcceptance* Mask) {
  TCustomGate::MaskCells(Mask);
  for (auto& g : Chain) g->MaskCells(Mask);
}

void TGateChain::Rescale(const std::vector<TScale>& scales) {
  for (auto& g : Chain) g->Rescale(scales);
}

void TGateChain::Backscale(const std::vector<TScale>& scales) {
  for (auto& g : Chain) g->Backscale(scales);
}

void TGateChain::Apply() {
  if (!GetData()) return;
  const auto events = static_cast<size_t>(EventCount());
  CAT.resize(events);
  MaskedCells.resize(events);
  for (auto& g : Chain) g->PrepareFill();
  ForEvents(GetRegistrar(), events, [this](size_t first, size_t count) {
    FillBytes(CAT, first, count, kInside);
    for (auto& g : Chain) {
      g->FillRange(first, count);
      AndRange(CAT, g->CAT, first, count);
    }
    CopyBytes(CAT, MaskedCells, first, count);
  });
  for (auto& g : Chain) g->EndFill();
}

void TGateChain::SaveToStream(TByteWriter& w) const {
  TCustomGate::SaveToStream(w);
  w.WriteInt32(kStreamVersion);
  w.WriteInt32(static_cast<int32_t>(Chain.size()));
  for (const auto& g : Chain) g->SaveToStream(w);
}

int32_t TGateChain::LoadFromStream(TByteReader& r) {
  Chain.clear();
  const size_t start = r.Position();
  const int32_t baseVersion = TCustomGate::LoadFromStream(r);
  if (baseVersion > 4) {
    const int32_t version = ReadGateInt32(r);
    const int32_t count = ReadGateInt32(r);
    for (int32_t i = 0; i < count; ++i) Add(TMultiContourGate::CreateFromStream(r));
    return version;
  }
  // The older form: the pre-gate was one contour gate.
  r.Seek(start);
  auto cg = std::make_unique<TContourgate>();
  const int32_t version = cg->LoadFromStream(r);
  auto mg = std::make_unique<TMultiContourGate>();
  mg->Add(std::move(cg));
  Add(std::move(mg));
  return version;
}

}  // namespace quorix
