/*
 * Combines one-dimensional band gates on one parameter: each band accepts events whose value lies
 * between its two thresholds, and the composite's CAT is the union of the bands. The bands of each
 * parameter are kept in the plate data as cell-cycle peaks. SetParIndex stores the current bands
 * under the old parameter and loads those of the new one, running Apply unless a
 * BeginUpdate/EndUpdate pair defers it. Apply sizes every per-event array and fills it in chunks
 * of events on the registrar's pool. Loading from a stream reads every band record before anything
 * changes.
 */
#include "gates/multi_band_gate.h"

#include <algorithm>
#include <cmath>

#include "gates/gate_registrar.h"
#include "infra/error_list.h"
#include "infra/parallel_chunks.h"
#include "plate_events/plate_data.h"

namespace quorix {

namespace {

constexpr size_t kEventChunk = 1 << 14;
// The shortest band gate record: a version-1 base record and a version-1 band part.
constexpr size_t kMinBandRecord = 64;

// Gauss-like kinds use the caller's prefix and the multi-Gauss and mixture kinds use "S"; any
// other kind gets an empty base, so its caption is a bare number.
std::string CaptionBase(TBandGateKind kind, std::string_view prefix) {
  switch (kind) {
    case gkGauss:
    case gkLogGauss:
    case gkCellCycle:
      return std::string(prefix);
    case gkMultiGauss:
    case gkGaussMixture:
      return "S";
    default:
      return {};
  }
}

}  // namespace

TMultiBandGate::TMultiBandGate() = default;
TMultiBandGate::~TMultiBandGate() = default;

void TMultiBandGate::SetCount(int32_t) { ShowMessage(kReadonlyCountMessage); }

TNWellPlate* TMultiBandGate::Plate() const { return FRegistrar ? FRegistrar->Plate : nullptr; }

TWell* TMultiBandGate::PlateWell(int32_t col, int32_t row) const {
  const TNWellPlate* p = Plate();
  return p ? p->Well(row, col) : nullptr;
}

bool TMultiBandGate::ValidPar(int32_t par) const {
  const Tdata* d = GetData();
  return d && par >= 0 && par < std::min(d->GetCaseSize(), d->data.ParCount());
}

bool TMultiBandGate::IsLogPar(int32_t par) const {
  const Tdata* d = GetData();
  return d && d->dataset && par >= 0 && static_cast<size_t>(par) < d->dataset->logpar.size() &&
         d->dataset->logpar[static_cast<size_t>(par)];
}

int32_t TMultiBandGate::Add(std::unique_ptr<TBandGate> gate, std::string_view prefix) {
  if (gate->Caption.empty()) {
    const std::string base = CaptionBase(gate->Kind, prefix);
    int32_t n = 1;
    while (Gates.FindGate(base + std::to_string(n))) ++n;
    gate->Caption = base + std::to_string(n);
  }
  gate->ColorPriority = ColorPriority;
  gate->SetRegistrar(FRegistrar);
  // The band's per-event arrays are sized and written by the next Apply, on the pool.
  xind = gate->xind;
  return Gates.Add(std::move(gate));
}

void TMultiBandGate::Clear() {
  Gates.Clear();
  GaussList.reset();
  fPlateFitKey = 0;
  // With no bands, Apply leaves the union empty over every event; the selection is reset after the
  // arrays are rebuilt.
  Apply();
  SetItemIndex(-1);
  ClusterHistos.clear();
  ClusterAmt = 0;
}

void TMultiBandGate::BeginUpdate() {
  // While Updating is set, SetParIndex only sets NeedUpdate, and EndUpdate then runs a single
  // Apply.
  NeedUpdate = false;
  Updating = true;
}

void TMultiBandGate::EndUpdate() {
  Updating = false;
  if (NeedUpdate) Apply();
}

void TMultiBandGate::SetItemIndex(int32_t value) {
  if (value == fItemindex) return;
  fItemindex = value;
  // An index out of range is stored but changes no band. A valid index gives the composite's
  // ColorPriority to that band alone.
  if (value < 0 || value >= Gates.Count()) return;
  for (const auto& g : Gates) g->ColorPriority = 0;
  Gates[value]->ColorPriority = ColorPriority;
  if (OnMultiGateChangeIndex) OnMultiGateChangeIndex(Gates[value]);
}

void TMultiBandGate::SetParIndex(int32_t value) {
  if (value == fParIndex) return;
  Tdata* d = GetData();
  if (!d) {
    // Nothing to remember bands in yet; the index itself must not be lost (stream loading).
    fParIndex = value;
    return;
  }
  // The bands are saved under the old parameter before fParIndex changes, so switching back to
  // that parameter brings them back.
  if (ValidPar(fParIndex)) d->SetCellCyclePeaks(fParIndex, AsPeakArray());
  fParIndex = value;
  if (ValidPar(value)) SetGates(d->GetCellCyclePeaks(value), FRegistrar->GetScales());
  if (Updating)
    NeedUpdate = true;
  else
    Apply();
}

uint32_t TMultiBandGate::GetColors(int32_t i) const {
  const TBandGate* g = Gate(i);
  return g ? g->GetColor() : 0xFF000000u;
}

void TMultiBandGate::SetColors(int32_t i, uint32_t color) {
  if (TBandGate* g = Gate(i)) g->SetColor(color);
}

void TMultiBandGate::SetSelectedColor(uint32_t color) { SetColors(fItemindex, color); }

// For n bands this gives n+1 borders: i ≤ 0 and every i below n give band i's left threshold, and
// i ≥ n gives the last band's right threshold. For example, with 3 bands, GetBorder(3) is band 2's
// right threshold.
double TMultiBandGate::GetBorder(int32_t i) const {
  if (Gates.Count() == 0) return 0;
  if (i >= Gates.Count()) return Gates[Gates.Count() - 1]->GetThreshold2();
  return Gates[std::max(i, 0)]->GetThreshold1();
}

double TMultiBandGate::MinX() const {
  if (Gates.Count() == 0) return 0;
  double m = Gates[0]->GetThreshold1();
  for (const auto& g : Gates) m = std::min(m, g->GetThreshold1());
  return m;
}

double TMultiBandGate::MaxX() const {
  if (Gates.Count() == 0) return 0;
  double m = Gates[0]->GetThreshold2();
  for (const auto& g : Gates) m = std::max(m, g->GetThreshold2());
  return m;
}

// No Apply happens here; SetParIndex applies after calling this.
void TMultiBandGate::SetGates(const std::vector<TCellCyclePeak>& peaks, const std::vector<TScale>& scales) {
  Gates.Clear();
  for (const auto& p : peaks) {
    auto g = std::make_unique<TBandGate>(static_cast<TBandGateKind>(p.Kind));
    g->Caption = p.Title;
    g->SetRegistrar(FRegistrar);
    g->SetThreshold(fParIndex, p.Left, p.Right, scales);
    Gates.Add(std::move(g));
  }
}

std::vector<TCellCyclePeak> TMultiBandGate::AsPeakArray() const {
  std::vector<TCellCyclePeak> peaks;
  for (const auto& g : Gates) peaks.push_back({g->Caption, g->GetThreshold1(), g->GetThreshold2(), g->Kind});
  return peaks;
}

void TMultiBandGate::NameGates(const std::vector<std::string>& names) {
  // Any extra names, or any bands without a name, are left as they are.
  const size_t n = std::min(names.size(), static_cast<size_t>(Gates.Count()));
  for (size_t i = 0; i < n; ++i) Gates[static_cast<int32_t>(i)]->Caption = names[i];
}

void TMultiBandGate::SliceXY(const std::vector<double>& xin, const std::vector<double>& yin,
                             std::vector<double>& xout, std::vector<double>& yout) const {
  xout.clear();
  yout.clear();
  // Both thresholds are inclusive, and only as many pairs as the shorter input holds are tested.
  const size_t n = std::min(xin.size(), yin.size());
  for (size_t i = 0; i < n; ++i) {
    const double x = xin[i];
    const bool inside = std::any_of(Gates.begin(), Gates.end(), [x](const auto& g) {
      return g->GetThreshold1() <= x && x <= g->GetThreshold2();
    });
    if (inside) {
      xout.push_back(x);
      yout.push_back(yin[i]);
    }
  }
}

// This and the next four methods run on the composite first and then on every band.
void TMultiBandGate::SetCATSize(int32_t size) {
  TStatGate::SetCATSize(size);
  for (const auto& g : Gates) g->SetCATSize(size);
}

void TMultiBandGate::ZeroCAT() {
  TStatGate::ZeroCAT();
  for (const auto& g : Gates) g->ZeroCAT();
}

void TMultiBandGate::MaskCells(const TAcceptance* Mask) {
  TStatGate::MaskCells(Mask);
  for (const auto& g : Gates) g->MaskCells(Mask);
}

void TMultiBandGate::Rescale(const std::vector<TScale>& scales) {
  TStatGate::Rescale(scales);
  for (const auto& g : Gates) g->Rescale(scales);
}

void TMultiBandGate::Backscale(const std::vector<TScale>& scales) {
  TStatGate::Backscale(scales);
  for (const auto& g : Gates) g->Backscale(scales);
}

void TMultiBandGate::SetRegistrar(TGateRegistrarBase* Value) {
  TStatGate::SetRegistrar(Value);
  Gates.SetRegistrar(Value);
}

void TMultiBandGate::Apply() {
  Tdata* d = GetData();
  // Without data, the composite's arrays are only zeroed and MaskedCells is set equal to CAT.
  if (!d) {
    ZeroCAT();
    MaskedCells = CAT;
    if (OnApply) OnApply(*this);
    return;
  }
  // Every byte of every array is written below, so the arrays are only sized, not cleared first
  // (their pages are first touched by the workers); each chunk of events is tested against all
  // bands while it is in the cache.
  const auto n = static_cast<size_t>(EventCount());
  CAT.resize(n);
  MaskedCells.resize(n);
  std::vector<TBandGate*> bands;
  for (const auto& g : Gates) {
    g->CAT.resize(n);
    g->MaskedCells.resize(n);
    // OutOfWhack is set before the parallel part, so the workers only read it.
    g->OutOfWhack = !g->ValidPar();
    bands.push_back(g.get());
  }
  ForEachChunk(FRegistrar->Pool, n, kEventChunk, [&](size_t, size_t first, size_t last) {
    const size_t count = last - first;
    // Each chunk clears its own part of the union before the bands test into it; the chunks do not
    // overlap, so no locking is needed.
    std::fill_n(CAT.begin() + static_cast<std::ptrdiff_t>(first), count, uint8_t{0});
    uint8_t* cat = CAT.data();
    for (TBandGate* g : bands) {
      if (g->OutOfWhack) {
        std::fill_n(g->CAT.begin() + static_cast<std::ptrdiff_t>(first), count, uint8_t{0});
        std::fill_n(g->MaskedCells.begin() + static_cast<std::ptrdiff_t>(first), count, uint8_t{0});
        continue;
      }
      // The slice test of ThreadApply, with the union taken in the same loop.
      const std::vector<float>& x = d->data[static_cast<size_t>(g->xind)];
      // Events past the end of the parameter's column fall outside the band. For example, with a
      // column of 20000 events, the chunk from 16384 to 32768 tests up to 20000 and zeroes the
      // band's arrays from 20000 on; a chunk that starts past 20000 tests nothing.
      const size_t stop = std::clamp(x.size(), first, last);
      g->TestRange(x.data(), first, stop - first, cat);
      std::fill(g->CAT.begin() + static_cast<std::ptrdiff_t>(stop),
                g->CAT.begin() + static_cast<std::ptrdiff_t>(last), uint8_t{0});
      std::fill(g->MaskedCells.begin() + static_cast<std::ptrdiff_t>(stop),
                g->MaskedCells.begin() + static_cast<std::ptrdiff_t>(last), uint8_t{0});
    }
    // The composite's MaskedCells is a copy of its union, with no mask applied here.
    std::copy_n(CAT.begin() + static_cast<std::ptrdiff_t>(first), count,
                MaskedCells.begin() + static_cast<std::ptrdiff_t>(first));
  });
  if (OnApply) OnApply(*this);
}

// Written in this order: base record, version, parameter, cluster distance, metric, expected
// amount, band count, then each band.
void TMultiBandGate::SaveToStream(TByteWriter& w) const {
  TCustomWellGate::SaveToStream(w);
  w.WriteInt32(kStreamVersion);
  w.WriteInt32(fParIndex);
  w.WriteInt32(ClusterDistance);
  w.WriteInt32(ClusterMetric);
  w.WriteInt32(ClusterAmtExpected);
  w.WriteInt32(Gates.Count());
  for (const auto& g : Gates) g->SaveToStream(w);
}

int32_t TMultiBandGate::LoadFromStream(TByteReader& r) {
  TCustomWellGate::LoadFromStream(r);
  const int32_t version = r.ReadInt32();
  const int32_t par = r.ReadInt32();
  int32_t distance = ClusterDistance, metric = ClusterMetric, amount = ClusterAmtExpected;
  // Version 1 streams have no cluster fields, so the current values are kept.
  if (version > 1) {
    distance = r.ReadInt32();
    metric = r.ReadInt32();
    amount = r.ReadInt32();
  }
  const int32_t count = r.ReadInt32();
  // Each band record takes at least 64 bytes, so 640 bytes left allow at most 10 bands; a larger
  // count is rejected before anything is allocated.
  if (count < 0 || static_cast<size_t>(count) > r.Remaining() / kMinBandRecord)
    throw EStreamReadError(kStreamReadError);
  // Every record is read before anything changes, so a damaged stream leaves the bands as they were.
  std::vector<std::unique_ptr<TBandGate>> loaded;
  for (int32_t i = 0; i < count; ++i) {
    auto g = std::make_unique<TBandGate>();
    g->LoadFromStream(r);
    loaded.push_back(std::move(g));
  }
  // SetParIndex can still save the current bands under the old parameter and load the new
  // parameter's bands. Clear then drops them and applies, leaving only the loaded bands.
  SetParIndex(par);
  ClusterDistance = distance;
  ClusterMetric = metric;
  ClusterAmtExpected = amount;
  Clear();
  for (auto& g : loaded) {
    g->ColorPriority = ColorPriority;
    g->SetRegistrar(FRegistrar);
    // The loaded bands' arrays are only sized here; the next Apply fills them.
    g->SetCATSize(EventCount());
    Gates.Add(std::move(g));
  }
  Gates.SortByCenter();
  return version;
}

}  // namespace quorix
