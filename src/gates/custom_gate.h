#pragma once
// The gate family's base: a gate keeps one verdict byte per event of the loaded plate (0 outside,
// 255 inside; any non-zero byte reads as inside), so gates of any kind combine by element-wise AND
// and OR. Gates read the plate through the registrar they are registered with; without one, or
// while it holds no plate, they have no data and their operations do nothing.
//
// Also the well gates: all events of the chosen wells.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gates/gate_stream.h"
#include "infra/default_init_allocator.h"

namespace quorix {

class Tdata;
class TGateRegistrarBase;
class TNWellPlate;
struct TScale;

// One byte per event (kInside or 0). Sized without zeroing: whoever sizes it writes every byte.
using TAcceptance = std::vector<uint8_t, TDefaultInitAllocator<uint8_t>>;

inline constexpr uint8_t kInside = 255;
inline constexpr uint32_t kGateDefaultCellColor = 0xBF000000u;  // no gate coloured the event
inline constexpr uint8_t kOutsideChainAlpha = 0xBE;             // outside a gate of the chain
inline constexpr const char* kGateNotRegistered = "Gate is not registered";

// a := a AND b / a := a OR b, element by element; the result keeps a's length and holds 255 or 0.
// Bytes that b lacks count as 0.
void AndAcceptance(TAcceptance& a, const TAcceptance& b);
void OrAcceptance(TAcceptance& a, const TAcceptance& b);

class TCustomGate {
 public:
  using TOnDestroy = std::function<void(TCustomGate&)>;

  TCustomGate();
  TCustomGate(int32_t xpar, int32_t ypar);
  // Calls OnDestroy first (the registrar uses it to forget the gate).
  virtual ~TCustomGate();
  TCustomGate(const TCustomGate&) = delete;
  TCustomGate& operator=(const TCustomGate&) = delete;

  // Fields, in declared order.
  TAcceptance CAT;  // the gate's own verdict per event
 protected:
  TGateRegistrarBase* FRegistrar = nullptr;  // not owned
  uint32_t FColor = 0;                       // ARGB
 public:
  bool Applyed = false;
  bool Backscaled = false;  // the linear copy of the geometry is valid
  int64_t ID = 0;           // unique in the process
  bool NewBorn = true;
  TAcceptance MaskedCells;  // CAT AND the last mask given
  bool OutOfWhack = false;  // a parameter index lies beyond the loaded plate
  std::string Caption;
  uint32_t ColorPriority = 0;  // alpha byte of the events this gate colours
  int32_t xind = 0;
  int32_t yind = 0;
  TOnDestroy OnDestroy;
  void* anobject = nullptr;  // free for the owner; not owned

  // Virtual operations.
  virtual void SetCAT(const TAcceptance& Value);
  virtual int32_t GetCount() const { return 0; }
  virtual void SetCount(int32_t) {}
  virtual void SetRegistrar(TGateRegistrarBase* Value) { FRegistrar = Value; }
  virtual void SetColor(uint32_t Value) { FColor = Value; }
  // The colour of event Ind when this gate is the registrar's main gate.
  virtual uint32_t CellColor(int32_t Ind) const;
  virtual void SaveToStream(TByteWriter& w) const;
  // Returns the version of the record read (derived records: their own version).
  virtual int32_t LoadFromStream(TByteReader& r);
  // Writes SaveToStream's bytes through WriteFileAtomic.
  virtual void SaveToFile(const std::filesystem::path& FileName) const;
  virtual int32_t LoadFromFile(const std::filesystem::path& FileName);
  // Zero-filled arrays of `size` bytes when the length differs; else nothing.
  virtual void SetCATSize(int32_t size);
  virtual void ZeroCAT();
  // MaskedCells := CAT AND *Mask, or a copy of CAT without a mask (bytes Mask lacks count as 0).
  virtual void MaskCells(const TAcceptance* Mask);
  virtual void Rescale(const std::vector<TScale>& scales);
  virtual void Backscale(const std::vector<TScale>& scales);
  virtual void Apply() = 0;

  TGateRegistrarBase* GetRegistrar() const { return FRegistrar; }
  uint32_t GetColor() const { return FColor; }
  const TAcceptance& GetCAT() const { return CAT; }
  // The registrar's plate, or nothing.
  Tdata* GetData() const;

  // Colours event Ind of the plate by this gate's verdict; nothing without data.
  void SetDye(int32_t Ind);
  // The same rule on a colour passed in, driven by bit 2 (tested) and bit 1 (inside).
  void SetDye(uint32_t TestResult, uint32_t& Dye) const;
  // SetDye for every event of the plate, in order.
  void UpdateColors();

 protected:
  // The plate's event count, 0 without data.
  int32_t EventCount() const;
  // Both arrays hold `size` bytes of `fill`, reusing their storage.
  void FillAcceptance(int32_t size, uint8_t fill);
};

class TCustomWellGate : public TCustomGate {
 public:
  using TCustomGate::TCustomGate;

  TBoolMatrix Wells;  // [row][column]

  int32_t GetRowCount() const { return static_cast<int32_t>(Wells.size()); }
  int32_t GetColCount() const { return Wells.empty() ? 0 : static_cast<int32_t>(Wells[0].size()); }
  // An all-false matrix of `row` rows by `col` columns.
  void SetSize(int32_t col, int32_t row);
  // Ignored outside the matrix.
  void AddWell(int32_t col, int32_t row);
  // Wells sized like the plate's well matrix with each well's selection; returns the selected count.
  virtual int32_t SetWells(const TNWellPlate& plate);

  void SaveToStream(TByteWriter& w) const override;
  int32_t LoadFromStream(TByteReader& r) override;
};

class TWellGate : public TCustomWellGate {
 public:
  using TCustomWellGate::TCustomWellGate;
  // Every event of the chosen wells is inside.
  void Apply() override;
};

}  // namespace quorix
