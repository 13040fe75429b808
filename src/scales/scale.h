#pragma once
// Display scales: one TScale per parameter maps data values to display values (Scale) and back
// (Unscale): linear, logarithmic and the log-like kinds that also show zero and negative values.
// Transform arithmetic is done in double; the fields are singles (except the logicle part), so
// stored intermediate results are rounded to single.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorix {

class TByteReader;
class TByteWriter;

// Read error of a short or garbled scale record (raised as EStreamReadError).
inline constexpr const char* kTruncatedScalesStream = "Truncated Scales stream";
// A logicle record written by a newer program (raised as std::runtime_error).
inline constexpr const char* kNewerLogicleFormat = "Newer stream format TLogicle";

enum TScaleType : uint8_t {
  stLin = 0,
  stLog = 1,
  stLogPlusOne = 2,
  stLinLog = 3,
  stExpLog = 4,
  stSqrLN = 5,
  stHyperlog = 6,
  stBiExp = 7,
};

// Display name of a kind ("Linear", "Log", ...); empty for values outside 0..7.
std::string ScaleKindName(int kind);

// Biexponential (logicle) parameters: T, W, M, A, NegRange are inputs, the rest derived by Recompute.
struct TLogicle {
  double T = 0;         // top data value
  double W = 0;         // linear width in decades
  double M = 0;         // display width in decades
  double A = 0;         // additional negative decades
  double NegRange = 0;  // most negative data value shown (<= 0; 0 = none)
  double P = 0;         // derived shape constant
  double Ca = 0, Cc = 0, Cf = 0;
  double X0 = 0, X1 = 0;

  void SetBiExp(double t, double m, double negRange, double a);
  void SetW(double w);
  void Recompute();
  bool IsValid() const { return Ca > 0; }
  double Scale(double x) const;    // data -> display decades
  double Unscale(double y) const;  // display decades -> data
  static double SolveP(double w);

  // Version 2 record; reading accepts version 1 (no A, two legacy blocks) and recomputes.
  void SaveToStream(TByteWriter& w) const;
  void LoadFromStream(TByteReader& r);
};

// Range record used to set a scale up.
struct TMinMax {
  float Minimum = 0;
  float Maximum = 0;
  float NP = 0;     // negative limit (a low percentile of the negative data, <= 0)
  float Width = 0;  // linear width
  float PosD = 0;   // positive decades
  float NegD = 0;   // negative decades
};

// What a user interface needs to offer a kind's adjustable parameter.
struct TLinearRangeInfo {
  bool Available = false;
  std::string Name, ShortName, Units;
  float Value = 0, Min = 0, Max = 0;
  bool Logarithmic = false;
};

struct TScale {
  TLogicle Logicle;
  float Minimum = 0;
  float Reserved1 = 0;
  float Maximum = 0;
  float NegLimit = 0;
  float Reserved2 = 0;
  float NegDecades = 0;
  TScaleType Kind = stLin;
  float Width = 0;
  int32_t LinearBelow = 0;
  float Coef1 = 0, Coef2 = 0, Coef3 = 0, Coef4 = 0, Coef5 = 0;

  void SetScale(const TMinMax& range, TScaleType kind);
  void InitFromData(const std::vector<float>& values, float negDecades, float decades, TScaleType kind);
  void ChangeKind(TScaleType kind);
  void SetLinearBelow(int32_t flag);

  // Data -> display. Never throws: a failing computation gives x, a result of -inf gives 0.
  float Scale(float x) const;
  float Scale(double x) const;  // clamps to the single range first
  // out[i] = Scale(in[i]) for n values (in and out may be the same), the same results; hyperlog
  // scales take a vectorised path (scale_values.cpp).
  void ScaleValues(const float* in, float* out, size_t n) const;
  // Display -> data. Never throws: division by zero and overflow give sign(y) * largest single,
  // an invalid operation gives 0.
  float Unscale(float y) const;

  std::vector<float> ScaleArray(const std::vector<float>& v) const;
  std::vector<double> ScaleArray(const std::vector<double>& v) const;
  std::vector<std::vector<float>> ScaleArray(const std::vector<std::vector<float>>& m) const;
  std::vector<std::vector<double>> ScaleArray(const std::vector<std::vector<double>>& m) const;
  std::vector<float> UnscaleArray(const std::vector<float>& v) const;
  std::vector<double> UnscaleArray(const std::vector<double>& v) const;
  std::vector<std::vector<float>> UnscaleArray(const std::vector<std::vector<float>>& m) const;
  std::vector<std::vector<double>> UnscaleArray(const std::vector<std::vector<double>>& m) const;
  // other.Scale(this->Unscale(v)) for each value: moves display values to another scale.
  std::vector<float> Rescale(const std::vector<float>& v, const TScale& other) const;
  std::vector<double> Rescale(const std::vector<double>& v, const TScale& other) const;

  bool ParamRange(float& lo, float& hi) const;
  float GetParam() const;
  void SetParam(float v);
  float ParamPosition() const;  // 0..1000
  int32_t ParamPositionInt() const;
  void SetParamPosition(float pos);
  TLinearRangeInfo GetLinearRangeInfo() const;

  // The value at rank round((n - 1) * p / 100) of the sorted negative values; 0 without any.
  static float NegativePercentile(const std::vector<float>& values, double p);
  static bool SameScale(const TScale& a, const TScale& b);

  // Version 7 record. Reading accepts versions 3, 5 and 6 (older kind numbering) and leaves the
  // record unchanged for versions up to 2 and 4; on a read error the record is left unchanged.
  void SaveToStream(TByteWriter& w) const;
  void LoadFromStream(TByteReader& r);
};

// Parameter short name -> scale: the stored form of per-parameter default scales.
class TScaleSet {
 public:
  std::map<std::string, TScale>& Items() { return items_; }
  const std::map<std::string, TScale>& Items() const { return items_; }
  void SaveToStream(TByteWriter& w) const;
  // Clears, then reads entries; any error ends the load silently keeping the entries read so far.
  void LoadFromStream(TByteReader& r);

 private:
  std::map<std::string, TScale> items_;
};

}  // namespace quorix
