#pragma once
// Band gates: one interval of the reporter parameter (the lower border excluded, the upper one
// included) per expected peak, kept in display units and, once backscaled, in linear units; the
// kind chooses the band model fitted inside the interval. TBandGateList owns the band gates of a
// multi-band gate and keeps them in the order of their centres.

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "gates/custom_gate.h"

namespace quorix {

class TBandGateList;
class TBandPars;

// One byte in the stream records. Kind 4 has no band model; values the enumeration does not name
// are kept as read.
enum TBandGateKind : uint8_t {
  gkGauss = 0,
  gkFlatTop = 1,
  gkMultiGauss = 2,
  gkGaussMixture = 3,
  gkLorentz = 4,
  gkLogGauss = 5,
  gkCellCycle = 6,  // a population of nuclei: G1, S phase and G2 (TCellCycleBand)
};

inline constexpr const char* kUnregisteredGate = "Using unregistered gate is not allowed";

// A (row, column) pair of a well.
using TWellPair = std::pair<int32_t, int32_t>;

class TBandGate : public TCustomGate {
 public:
  TBandGate() = default;
  explicit TBandGate(TBandGateKind kind) : Kind(kind) {}

  // Fields, in declared order.
  int32_t DefaultThresholdPosition1 = 0;  // stored and restored only
  int32_t DefaultThresholdPosition2 = 0;
  double LinThreshold1 = 0;  // borders in linear units
  double linThreshold2 = 0;

 private:
  double fThreshold1 = 0;  // borders in display units of xind; fThreshold1 <= fThreshold2
  double fThreshold2 = 0;

 public:
  std::vector<TWellPair> Bans;     // wells where the user banned this band
  std::vector<TWellPair> Allows;   // wells where the user allowed this band
  TBandGateList* Owner = nullptr;  // not owned
  TBandGateKind Kind = gkGauss;

  double GetThreshold1() const { return fThreshold1; }
  double GetThreshold2() const { return fThreshold2; }
  double Width() const;
  // Only for ordering: the list orders by Threshold1 + Threshold2.
  double Center() const { return fThreshold1 + fThreshold2; }

  // xind := xpar, then the three-argument form.
  void SetThreshold(int32_t xpar, double t1, double t2, const std::vector<TScale>& scales);
  // Stores the borders ordered, backscales them, and lets the owner list re-sort.
  void SetThreshold(double t1, double t2, const std::vector<TScale>& scales);
  // The borders as they are, without scales or sorting (stream readers, tests).
  void SetRawThresholds(double t1, double t2);

  bool GetBan(int32_t row, int32_t col) const;
  bool GetAllow(int32_t row, int32_t col) const;
  // true adds the pair when absent; false removes it when present.
  void SetBan(int32_t row, int32_t col, bool value);
  void SetAllow(int32_t row, int32_t col, bool value);

  // Threshold1 < v <= Threshold2 on the display values of xind; nothing without plate data; an
  // index beyond the plate's parameters sets OutOfWhack and changes nothing else.
  void Apply() override;
  // The test of one slice of events [first, first + size); without a registrar it raises
  // kUnregisteredGate, with an invalid xind it copies CAT into MaskedCells.
  void ThreadApply(int32_t first, int32_t size);
  void Rescale(const std::vector<TScale>& scales) override;
  void Backscale(const std::vector<TScale>& scales) override;

  // The base record, then int32 version 3; byte Kind; double Threshold1; int32
  // DefaultThresholdPosition1; double LinThreshold1; int32 DefaultThresholdPosition2; double
  // Threshold2; double linThreshold2; Bans and Allows as int32 count + (row, column) int32 pairs.
  // Version 1 has no Kind byte and no lists, version 2 no lists.
  void SaveToStream(TByteWriter& w) const override;
  int32_t LoadFromStream(TByteReader& r) override;

  static constexpr int32_t kStreamVersion = 3;

  // A new band model of the gate's kind; none for kind 4 and unknown kinds.
  std::unique_ptr<TBandPars> NewModel() const;

 private:
  // Whether xind is a parameter of the plate (false without data).
  bool ValidPar() const;
  // The interval test over [first, first + count) of the display values x; with `any`, each
  // verdict is also ORed into it (the union of a multi-band gate).
  void TestRange(const float* x, size_t first, size_t count, uint8_t* any = nullptr);
  friend class TMultiBandGate;
};

class TBandGateList {
 public:
  TBandGateList() = default;
  TBandGateList(const TBandGateList&) = delete;
  TBandGateList& operator=(const TBandGateList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TBandGate* operator[](int32_t i) const { return fItems[static_cast<size_t>(i)].get(); }
  auto begin() const { return fItems.begin(); }
  auto end() const { return fItems.end(); }
  int32_t IndexOf(const TBandGate* gate) const;

  // Takes the gate (Owner := this list, registrar := the list's), appends it and re-sorts;
  // returns the index it was appended at.
  int32_t Add(std::unique_ptr<TBandGate> gate);
  // Frees gate i (nothing outside the list).
  void Delete(int32_t i);
  void Clear() { fItems.clear(); }
  // The first gate whose caption equals `caption` ignoring case, or none.
  TBandGate* FindGate(std::string_view caption) const;
  // Ascending Threshold1 + Threshold2; gates of (nearly) equal centres keep their order.
  void SortByCenter();
  // On: every gkGauss becomes gkLogGauss; off: every gkLogGauss becomes gkGauss.
  void SetGaussType(bool logNormal);

  TGateRegistrarBase* GetRegistrar() const { return fRegistrar; }
  // Passes the registrar on to every gate.
  void SetRegistrar(TGateRegistrarBase* registrar);
  Tdata* Data() const;

 private:
  std::vector<std::unique_ptr<TBandGate>> fItems;
  TGateRegistrarBase* fRegistrar = nullptr;  // not owned
};

}  // namespace quorix
