#include "gates/custom_gate.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "gates/gate_registrar.h"
#include "infra/atomic_file.h"
#include "infra/parallel_chunks.h"
#include "plate_events/plate_data.h"
#include "plate_layout/nwell_plate.h"

namespace quorix {

namespace {

std::atomic<int64_t> gNextGateID{0};

constexpr int32_t kBaseVersion = 5;
constexpr size_t kZeroChunk = size_t{1} << 18;  // events zeroed per task when arrays are sized
constexpr int32_t kWellGateVersion = 1;

}  // namespace

void AndAcceptance(TAcceptance& a, const TAcceptance& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) a[i] = (a[i] != 0 ? kInside : 0) & (b[i] != 0 ? kInside : 0);
  std::fill(a.begin() + static_cast<std::ptrdiff_t>(n), a.end(), uint8_t{0});
}

void OrAcceptance(TAcceptance& a, const TAcceptance& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) a[i] = (a[i] | b[i]) != 0 ? kInside : 0;
  for (size_t i = n; i < a.size(); ++i) a[i] = a[i] != 0 ? kInside : 0;
}

// ---------------------------------------------------------------------------------------------

TCustomGate::TCustomGate() : ID(gNextGateID.fetch_add(1)) {}

TCustomGate::TCustomGate(int32_t xpar, int32_t ypar) : TCustomGate() {
  xind = xpar;
  yind = ypar;
}

TCustomGate::~TCustomGate() {
  if (OnDestroy) OnDestroy(*this);
  CAT.clear();
  MaskedCells.clear();
}

void TCustomGate::SetCAT(const TAcceptance& Value) {
  if (&Value != &CAT) CAT.assign(Value.begin(), Value.end());
}

uint32_t TCustomGate::CellColor(int32_t) const { return kGateDefaultCellColor; }

Tdata* TCustomGate::GetData() const { return FRegistrar ? FRegistrar->GetPlateData() : nullptr; }

int32_t TCustomGate::EventCount() const {
  const Tdata* d = GetData();
  return d ? std::max(0, d->Getevents()) : 0;
}

void TCustomGate::FillAcceptance(int32_t size, uint8_t fill) {
  const auto n = static_cast<size_t>(std::max(0, size));
  CAT.assign(n, fill);
  MaskedCells.assign(n, fill);
}

void TCustomGate::SetCATSize(int32_t size) {
  const auto n = static_cast<size_t>(std::max(0, size));
  if (CAT.size() == n) return;
  // Sized in place, then zeroed in chunks on the registrar's pool: the first touch of a fresh
  // array is what costs, and it is shared among the workers.
  CAT.resize(n);
  MaskedCells.resize(n);
  ForEachChunk(FRegistrar ? FRegistrar->Pool : nullptr, n, kZeroChunk, [this](size_t, size_t first, size_t last) {
    std::fill(CAT.begin() + static_cast<std::ptrdiff_t>(first), CAT.begin() + static_cast<std::ptrdiff_t>(last),
              uint8_t{0});
    std::fill(MaskedCells.begin() + static_cast<std::ptrdiff_t>(first),
              MaskedCells.begin() + static_cast<std::ptrdiff_t>(last), uint8_t{0});
  });
}

void TCustomGate::ZeroCAT() {
  if (!GetData()) {
    CAT.clear();
    MaskedCells.clear();
    return;
  }
  const int32_t n = EventCount();
  if (!CAT.empty() && CAT.size() == static_cast<size_t>(n)) {
    std::fill(CAT.begin(), CAT.end(), uint8_t{0});
    MaskedCells.assign(CAT.size(), 0);
  } else {
    SetCATSize(n);
  }
}

void TCustomGate::MaskCells(const TAcceptance* Mask) {
  MaskedCells = CAT;
  if (Mask) AndAcceptance(MaskedCells, *Mask);
}

void TCustomGate::Rescale(const std::vector<TScale>&) {}
void TCustomGate::Backscale(const std::vector<TScale>&) {}

void TCustomGate::SetDye(int32_t Ind) {
  Tdata* d = GetData();
  if (!d || Ind < 0) return;
  std::vector<uint32_t>& colors = d->GetColors();
  const auto i = static_cast<size_t>(Ind);
  if (i >= colors.size() || i >= CAT.size()) return;
  uint32_t& c = colors[i];
  if (CAT[i] != 0) {
    if ((c >> 24) < ColorPriority) c = (ColorPriority << 24) | (FColor & 0x00FFFFFFu);
  } else {
    c = (c & 0x00FFFFFFu) | (uint32_t{kOutsideChainAlpha} << 24);
  }
}

void TCustomGate::SetDye(uint32_t TestResult, uint32_t& Dye) const {
  if ((TestResult & 2u) == 0) {
    Dye = (Dye & 0x00FFFFFFu) | (uint32_t{kOutsideChainAlpha} << 24);
  } else if ((TestResult & 1u) != 0) {
    if ((Dye >> 24) < ColorPriority) Dye = (ColorPriority << 24) | (FColor & 0x00FFFFFFu);
  } else {
    Dye = 0;
  }
}

void TCustomGate::UpdateColors() {
  Tdata* d = GetData();
  if (!d) return;
  const auto n = static_cast<int32_t>(std::min<size_t>(d->GetColors().size(), CAT.size()));
  for (int32_t i = 0; i < n; ++i) SetDye(i);
}

void TCustomGate::SaveToStream(TByteWriter& w) const {
  w.WriteInt32(kBaseVersion);
  w.WriteString(Caption);
  w.WriteInt32(xind);
  w.WriteInt32(yind);
  w.WriteBool(Backscaled);
  w.WriteUInt32(FColor);
  w.WriteUInt32(ColorPriority);
}

int32_t TCustomGate::LoadFromStream(TByteReader& r) {
  const int32_t version = ReadGateInt32(r);
  if (version > 2) Caption = ReadGateString(r);
  xind = ReadGateInt32(r);
  yind = ReadGateInt32(r);
  if (version > 1) Backscaled = r.ReadBool();
  FColor = ReadGateUInt32(r);
  ColorPriority = ReadGateUInt32(r);
  if (version == 3) r.ReadUInt8();
  return version;
}

void TCustomGate::SaveToFile(const std::filesystem::path& FileName) const {
  TByteWriter w;
  SaveToStream(w);
  const auto& b = w.Bytes();
  WriteFileAtomic(FileName, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

int32_t TCustomGate::LoadFromFile(const std::filesystem::path& FileName) {
  const std::string bytes = ReadFileBytes(FileName);
  TByteReader r(bytes);
  return LoadFromStream(r);
}

// ---------------------------------------------------------------------------------------------

void TCustomWellGate::SetSize(int32_t col, int32_t row) {
  Wells.assign(static_cast<size_t>(std::max(0, row)),
               std::vector<bool>(static_cast<size_t>(std::max(0, col))));
}

void TCustomWellGate::AddWell(int32_t col, int32_t row) {
  if (row < 0 || row >= GetRowCount()) return;
  auto& r = Wells[static_cast<size_t>(row)];
  if (col < 0 || static_cast<size_t>(col) >= r.size()) return;
  r[static_cast<size_t>(col)] = true;
}

int32_t TCustomWellGate::SetWells(const TNWellPlate& plate) {
  int32_t selected = 0;
  Wells.assign(static_cast<size_t>(plate.RowCount()), {});
  for (int32_t r = 0; r < plate.RowCount(); ++r) {
    auto& row = Wells[static_cast<size_t>(r)];
    row.assign(plate.Wells[static_cast<size_t>(r)].size(), false);
    for (size_t c = 0; c < row.size(); ++c) {
      const TGridCell* cell = plate.Wells[static_cast<size_t>(r)][c].get();
      row[c] = cell && cell->GetSelected();
      selected += row[c] ? 1 : 0;
    }
  }
  return selected;
}

void TCustomWellGate::SaveToStream(TByteWriter& w) const {
  TCustomGate::SaveToStream(w);
  w.WriteInt32(kWellGateVersion);
  WriteBoolMatrix(w, Wells);
}

int32_t TCustomWellGate::LoadFromStream(TByteReader& r) {
  TCustomGate::LoadFromStream(r);
  const int32_t version = ReadGateInt32(r);
  Wells = ReadBoolMatrix(r);
  return version;
}

void TWellGate::Apply() {
  Tdata* d = GetData();
  if (!d) return;
  ZeroCAT();
  const auto events = static_cast<int64_t>(CAT.size());
  const int32_t rows = std::min(d->GetMaxWellRow(), GetRowCount() - 1);
  for (int32_t r = 0; r <= rows; ++r) {
    const auto& row = Wells[static_cast<size_t>(r)];
    const int32_t cols = std::min(d->GetMaxWellCol(), static_cast<int32_t>(row.size()) - 1);
    for (int32_t c = 0; c <= cols; ++c) {
      if (!row[static_cast<size_t>(c)]) continue;
      const TVial& v = d->Wells.GetWell(r, c);
      const int64_t first = std::clamp<int64_t>(v.Offset, 0, events);
      const int64_t last = std::clamp<int64_t>(int64_t{v.Offset} + std::max(0, v.Count), first, events);
      std::fill(CAT.begin() + first, CAT.begin() + last, kInside);
      std::fill(MaskedCells.begin() + first, MaskedCells.begin() + last, kInside);
    }
  }
}

}  // namespace quorix
