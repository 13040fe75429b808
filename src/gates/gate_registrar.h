#pragma once
// The gate registrar binds the gates to the one loaded plate: it owns the plate's event data, keeps
// the registered gates (names, colours, drawing priorities, acceptance sizes), rescales and
// re-applies them when the data change, decides which events belong to enabled wells (DataMask),
// builds the per-parameter histograms over the enabled wells, colours the events from the main
// gate and exports the raw events as text.
//
// TGateRegistrarBase is the form every gate refers to (its main gate is any TCustomGate);
// TGateRegistrar<TMainGate> is the form an owner holds, with its main gate typed.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gates/custom_gate.h"

namespace quorix {

class Tdata;
class TGateChain;
class TIniFile;
class TMultiThread;
class TNWellPlate;
class Thistogram;
struct TScale;

inline constexpr uint32_t kTopPriority = 255;
inline constexpr uint32_t kLowestSinkingPriority = 192;  // registered gates sink down to this one
inline constexpr int32_t kRegistrarHistoBins = 256;
inline constexpr int32_t kRegistrarScaleBins = 128;
inline constexpr const char* kCheckedParsSection = "CheckedPars";

// The caption of the n-th registered gate: 0 "A" ... 25 "Z", 26 "AA", 27 "BB", 52 "AAA".
std::string alpha(int32_t n);

// A colour far from the ten issued last (one generator for the whole process), alpha 0xFF.
uint32_t NextDistinctColor();

// First event and event count of a well.
struct TEventRange {
  int32_t Offset = 0;
  int32_t Count = 0;
};

class TGateRegistrarBase {
 public:
  // Reads section "CheckedPars" of `settings` (the program's settings file by default; none: no
  // parameter names are kept between runs).
  explicit TGateRegistrarBase(TIniFile* settings);
  TGateRegistrarBase();
  // Writes "CheckedPars" back, frees the plate, and detaches the gates still registered (they
  // keep working without data).
  virtual ~TGateRegistrarBase();
  TGateRegistrarBase(const TGateRegistrarBase&) = delete;
  TGateRegistrarBase& operator=(const TGateRegistrarBase&) = delete;

  // Fields, in declared order.
 private:
  std::unique_ptr<Tdata> fData;

 public:
  bool UpdatingGates = false;  // while set, UnRegister leaves the event colours alone
  std::vector<std::string> CheckedPars;

 private:
  TCustomGate* fMainGate = nullptr;  // not owned
 public:
  TNWellPlate* Plate = nullptr;  // not owned
  double PercentileValue = 0;
  TGateChain* Pregate = nullptr;  // not owned
  bool ApplyPregate = false;
  std::vector<std::vector<double>> Spillover;
  std::vector<float> ParMin, ParMax;
  std::vector<std::unique_ptr<Thistogram>> Histos;  // 256 bins per parameter, enabled wells, smoothed
  std::vector<std::unique_ptr<Thistogram>> Scales;  // 128 bins per parameter, empty
  std::vector<TEventRange> EnabledWells;            // enabled wells with events, row by row
  std::vector<TCustomGate*> Gates;                  // registered, in order; not owned
  TMultiThread* Pool = nullptr;  // shares long event loops when set (results are the same); not owned

  Tdata* GetPlateData() const { return fData.get(); }
  // Frees the plate held so far, takes `Value` (or none), rebuilds the enabled-well data, sizes,
  // rescales and applies every registered gate; empties Spillover.
  void SetPlateData(std::unique_ptr<Tdata> Value);
  TCustomGate* GetMainGate() const { return fMainGate; }
  // The plate data set's display scales (none without a plate or data set).
  const std::vector<TScale>& GetScales() const;

  void DoRegister(TCustomGate* gate);
  void UnRegister(TCustomGate* gate);
  void BringOnTop(TCustomGate* gate);
  int32_t IndexOf(const TCustomGate* gate) const;
  // The registered gate at `index`; std::out_of_range outside the list.
  TCustomGate* GetGate(int32_t index) const;

  void RescaleAndApplyGates();
  // Ranges, enabled wells, DataMask, histograms and thresholds from the plate and its enabled wells.
  void NewData();
  // A fresh display matrix from the data set (compensated as the plate says), then gates and NewData.
  void ApplySpillover();
  void ColorPoints();
  void ColorPoints(const TCustomGate& gate);

  // The first parameter whose display name contains s (ignoring case); 0 when none or no plate.
  int32_t ParIndex(std::string_view s) const;
  bool InCheckedPars(std::string_view s) const;
  // One byte per event: bit k set when the parameter chosen by names[k] is at least its Threshold1.
  std::vector<uint8_t> Barcode(const std::vector<std::string>& names);
  // The raw display values of every event of the rows that hold events, as "Row, Col" text.
  void ExportCSV(const std::filesystem::path& FileName) const;

 protected:
  void SetMainGateBase(TCustomGate* gate) { fMainGate = gate; }

 private:
  void ReadCheckedPars();
  void WriteCheckedPars() noexcept;
  TIniFile* settings_ = nullptr;
};

template <class TMainGate = TCustomGate>
class TGateRegistrar final : public TGateRegistrarBase {
 public:
  using TGateRegistrarBase::TGateRegistrarBase;
  // The gate whose CellColor colours the events; set and freed by the owner.
  TMainGate* GetMainGate() const { return static_cast<TMainGate*>(TGateRegistrarBase::GetMainGate()); }
  void SetMainGate(TMainGate* gate) { SetMainGateBase(gate); }
};

}  // namespace quorix
