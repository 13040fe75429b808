/*
 * Implements band gates, each testing one parameter against an interval, and the list that owns
 * them. Setting borders orders them, converts them to linear units through the parameter's scale
 * and has the owning list re-sort by centre; Rescale later turns the linear borders back into
 * display units. Apply zeroes CAT and then runs ThreadApply over chunks of events on the
 * registrar's pool; each chunk's TestRange writes the same verdict into CAT and MaskedCells.
 * Stream records carry a version, so records without a kind byte or well lists still load.
 */
#include "gates/band_gate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "fitting/band_list.h"
#include "gates/gate_registrar.h"
#include "gates/polygon_scan.h"
#include "infra/parallel_chunks.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"
#include "scales/scale.h"

namespace quorix {

namespace {

// Events per chunk handed to one worker in Apply (16384).
constexpr size_t kEventChunk = 1 << 14;
// The largest finite single value; clamping a double to it keeps the float conversions in
// Backscale within range.
constexpr double kMaxSingleValue = 3.4028234663852886e38;

double ClampSingleRange(double v) { return std::clamp(v, -kMaxSingleValue, kMaxSingleValue); }

// Linear search; the lists hold each pair at most once.
bool HasPair(const std::vector<TWellPair>& list, int32_t row, int32_t col) {
  return std::find(list.begin(), list.end(), TWellPair{row, col}) != list.end();
}

// Adding an existing pair or removing an absent one does nothing, so the lists never hold
// duplicates.
void SetPair(std::vector<TWellPair>& list, int32_t row, int32_t col, bool value) {
  const auto it = std::find(list.begin(), list.end(), TWellPair{row, col});
  if (value && it == list.end()) list.emplace_back(row, col);
  if (!value && it != list.end()) list.erase(it);
}

// Layout: int32 count, then each pair as int32 row and int32 column.
void WritePairs(TByteWriter& w, const std::vector<TWellPair>& list) {
  w.WriteInt32(static_cast<int32_t>(list.size()));
  for (const auto& [row, col] : list) {
    w.WriteInt32(row);
    w.WriteInt32(col);
  }
}

std::vector<TWellPair> ReadPairs(TByteReader& r) {
  const int32_t n = ReadGateInt32(r);
  // Each pair needs 8 bytes, so a negative count or one larger than the remaining bytes allow is
  // rejected before anything is allocated.
  if (n < 0 || static_cast<size_t>(n) > r.Remaining() / 8) throw EStreamReadError(kStreamReadError);
  std::vector<TWellPair> list(static_cast<size_t>(n));
  for (auto& [row, col] : list) {
    row = r.ReadInt32();
    col = r.ReadInt32();
  }
  return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBandGate

double TBandGate::Width() const { return std::fabs(fThreshold2 - fThreshold1); }

void TBandGate::SetThreshold(int32_t xpar, double t1, double t2, const std::vector<TScale>& scales) {
  xind = xpar;
  SetThreshold(t1, t2, scales);
}

// The order matters: Backscale reads the ordered borders, and the owner sorts on Center, which
// uses them.
void TBandGate::SetThreshold(double t1, double t2, const std::vector<TScale>& scales) {
  SetRawThresholds(t1, t2);
  Backscale(scales);
  if (Owner) Owner->SortByCenter();
}

void TBandGate::SetRawThresholds(double t1, double t2) {
  // Reversed input is swapped, e.g. (5, 2) stores 2 and 5.
  fThreshold1 = std::min(t1, t2);
  fThreshold2 = std::max(t1, t2);
}

bool TBandGate::GetBan(int32_t row, int32_t col) const { return HasPair(Bans, row, col); }
bool TBandGate::GetAllow(int32_t row, int32_t col) const { return HasPair(Allows, row, col); }
void TBandGate::SetBan(int32_t row, int32_t col, bool value) { SetPair(Bans, row, col, value); }
void TBandGate::SetAllow(int32_t row, int32_t col, bool value) { SetPair(Allows, row, col, value); }

bool TBandGate::ValidPar() const {
  const Tdata* d = GetData();
  // xind must be below both the case size and the number of stored columns.
  return d && xind >= 0 && xind < std::min(d->GetCaseSize(), d->data.ParCount());
}

void TBandGate::TestRange(const float* x, size_t first, size_t count, uint8_t* any) {
  // Threshold1 < v <= Threshold2 in double equals lo <= v <= hi in single precision with lo the
  // smallest single above Threshold1 and hi the largest single not above Threshold2; the loop on
  // singles vectorises.
  float lo = SingleAtOrAbove(fThreshold1);
  // When the lower border is exactly representable, the border itself must stay outside, so lo
  // moves one float up (border 2.0 gives lo just above 2.0f). Above +inf there is no float, so NaN
  // makes every comparison false and no event is inside.
  if (static_cast<double>(lo) == fThreshold1)
    lo = std::isinf(lo) && lo > 0 ? std::numeric_limits<float>::quiet_NaN()
                                  : std::nextafter(lo, std::numeric_limits<float>::infinity());
  const float hi = SingleAtOrBelow(fThreshold2);
  uint8_t* cat = CAT.data();
  uint8_t* masked = MaskedCells.data();
  const size_t stop = first + count;
  // Two separate loops keep the `any` branch out of the per-event loop.
  if (any) {
    for (size_t k = first; k < stop; ++k) {
      const float v = x[k];
      const uint8_t in = ((lo <= v) & (v <= hi)) ? kInside : 0;
      cat[k] = masked[k] = in;
      any[k] |= in;
    }
    return;
  }
  for (size_t k = first; k < stop; ++k) {
    const float v = x[k];
    cat[k] = masked[k] = ((lo <= v) & (v <= hi)) ? kInside : 0;
  }
}

void TBandGate::ThreadApply(int32_t first, int32_t size) {
  if (!FRegistrar) throw std::runtime_error(kUnregisteredGate);
  // The slice is clipped to both arrays: with n = 100, first = 90 and size = 20, the slice covers
  // 90..99; a negative first starts at 0.
  const size_t n = std::min(CAT.size(), MaskedCells.size());
  const size_t a = static_cast<size_t>(std::max(0, first));
  const size_t b = std::min(n, a + static_cast<size_t>(std::max(0, size)));
  if (a >= b) return;
  // With no valid parameter, MaskedCells simply takes the current CAT values for the slice.
  if (!ValidPar()) {
    std::copy(CAT.begin() + static_cast<std::ptrdiff_t>(a), CAT.begin() + static_cast<std::ptrdiff_t>(b),
              MaskedCells.begin() + static_cast<std::ptrdiff_t>(a));
    return;
  }
  const std::vector<float>& x = GetData()->data[static_cast<size_t>(xind)];
  // The column may hold fewer values than CAT; the test covers only the part it has.
  const size_t stop = std::min(b, x.size());
  if (a < stop) TestRange(x.data(), a, stop - a);
  // Events the column lacks are outside.
  for (size_t k = std::max(a, stop); k < b; ++k) CAT[k] = MaskedCells[k] = 0;
}

void TBandGate::Apply() {
  Tdata* d = GetData();
  if (!d) return;
  // Apply reaches ThreadApply only with a valid parameter; an invalid one leaves CAT and
  // MaskedCells as they were.
  if (!ValidPar()) {
    OutOfWhack = true;
    return;
  }
  OutOfWhack = false;
  ZeroCAT();
  const size_t n = CAT.size();
  // Each chunk arrives as [first, last) and is passed to ThreadApply as a start and a length.
  ForEachChunk(FRegistrar->Pool, n, kEventChunk, [this](size_t, size_t first, size_t last) {
    ThreadApply(static_cast<int32_t>(first), static_cast<int32_t>(last - first));
  });
}

void TBandGate::Backscale(const std::vector<TScale>& scales) {
  // An xind without a scale leaves the linear borders and Backscaled unchanged.
  if (xind < 0 || static_cast<size_t>(xind) >= scales.size()) return;
  const TScale& s = scales[static_cast<size_t>(xind)];
  LinThreshold1 = s.Unscale(static_cast<float>(ClampSingleRange(fThreshold1)));
  linThreshold2 = s.Unscale(static_cast<float>(ClampSingleRange(fThreshold2)));
  Backscaled = true;
}

void TBandGate::Rescale(const std::vector<TScale>& scales) {
  // Works only once Backscale has set linear borders; SetRawThresholds reorders them in case the
  // scale reverses their order.
  if (!Backscaled || xind < 0 || static_cast<size_t>(xind) >= scales.size()) return;
  const TScale& s = scales[static_cast<size_t>(xind)];
  SetRawThresholds(s.Scale(LinThreshold1), s.Scale(linThreshold2));
}

void TBandGate::SaveToStream(TByteWriter& w) const {
  TCustomGate::SaveToStream(w);
  // The fields interleave borders and default positions; LoadFromStream reads them in exactly this
  // order.
  w.WriteInt32(kStreamVersion);
  w.WriteUInt8(Kind);
  w.WriteDouble(fThreshold1);
  w.WriteInt32(DefaultThresholdPosition1);
  w.WriteDouble(LinThreshold1);
  w.WriteInt32(DefaultThresholdPosition2);
  w.WriteDouble(fThreshold2);
  w.WriteDouble(linThreshold2);
  WritePairs(w, Bans);
  WritePairs(w, Allows);
}

int32_t TBandGate::LoadFromStream(TByteReader& r) {
  TCustomGate::LoadFromStream(r);
  const int32_t version = ReadGateInt32(r);
  // A version-1 record keeps the Kind the gate already has.
  if (version > 1) Kind = static_cast<TBandGateKind>(r.ReadUInt8());
  // Stored borders are taken as they are: a damaged record must not reorder or rescale them.
  fThreshold1 = r.ReadDouble();
  DefaultThresholdPosition1 = ReadGateInt32(r);
  LinThreshold1 = r.ReadDouble();
  DefaultThresholdPosition2 = ReadGateInt32(r);
  fThreshold2 = r.ReadDouble();
  linThreshold2 = r.ReadDouble();
  // Versions 1 and 2 leave Bans and Allows as they were.
  if (version > 2) {
    Bans = ReadPairs(r);
    Allows = ReadPairs(r);
  }
  // The version goes back to the caller, which can tell which fields the record held.
  return version;
}

std::unique_ptr<TBandPars> TBandGate::NewModel() const {
  switch (Kind) {
    case gkGauss:
      return std::make_unique<TGaussBand>();
    case gkFlatTop:
      return std::make_unique<TFlatTopBand>();
    case gkMultiGauss:
      return std::make_unique<TMultiGBand>();
    case gkGaussMixture:
      return std::make_unique<TGaussMixture>();
    case gkLogGauss:
      return std::make_unique<TLogGaussBand>();
    case gkCellCycle:
      return std::make_unique<TCellCycleBand>();
    case gkLorentz:
      // gkLorentz and any value the switch does not name produce no model.
      break;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TBandGateList

int32_t TBandGateList::IndexOf(const TBandGate* gate) const {
  for (size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i].get() == gate) return static_cast<int32_t>(i);
  return -1;
}

int32_t TBandGateList::Add(std::unique_ptr<TBandGate> gate) {
  gate->Owner = this;
  gate->SetRegistrar(fRegistrar);
  fItems.push_back(std::move(gate));
  // The index is the append position, taken before sorting; after SortByCenter the gate may sit
  // elsewhere, so IndexOf gives its current place.
  const auto index = static_cast<int32_t>(fItems.size()) - 1;
  SortByCenter();
  return index;
}

void TBandGateList::Delete(int32_t i) {
  // Out-of-range indices are ignored.
  if (i < 0 || i >= Count()) return;
  fItems.erase(fItems.begin() + i);
}

TBandGate* TBandGateList::FindGate(std::string_view caption) const {
  for (const auto& g : fItems)
    if (SameText(g->Caption, caption)) return g.get();
  return nullptr;
}

void TBandGateList::SortByCenter() {
  // Because the sort is stable, gates of equal centre keep their insertion order.
  std::stable_sort(fItems.begin(), fItems.end(),
                   [](const auto& a, const auto& b) { return a->Center() < b->Center(); });
}

void TBandGateList::SetGaussType(bool logNormal) {
  for (const auto& g : fItems) {
    // Kinds other than these two are left alone.
    if (logNormal && g->Kind == gkGauss) g->Kind = gkLogGauss;
    if (!logNormal && g->Kind == gkLogGauss) g->Kind = gkGauss;
  }
}

void TBandGateList::SetRegistrar(TGateRegistrarBase* registrar) {
  fRegistrar = registrar;
  for (const auto& g : fItems) g->SetRegistrar(registrar);
}

Tdata* TBandGateList::Data() const { return fRegistrar ? fRegistrar->GetPlateData() : nullptr; }

}  // namespace quorix
