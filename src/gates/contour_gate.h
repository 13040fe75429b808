#pragma once
// Geometric gates: the contour gate (a polygon, or an interval on X when every vertex has Y = 0,
// on a pair of parameters), the multi-contour gate (the union of contour gates on one pair) and
// the gate chain (the intersection of multi-contour gates; the pre-gate of the main window).
// Geometry is kept in display units and, once backscaled, in linear units too, so that it can
// follow a change of the display scales.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gates/custom_gate.h"
#include "infra/canvas.h"

namespace quorix {

class TMultiContourGate;
class TGateChain;
class TPolygonScan;
class TVPClusterTool;

// How an Apply fills a range of events; Apply prepares once and then fills the event range in
// chunks (on the registrar's worker pool when it has one), and a multi-contour gate or a chain
// fills its children chunk by chunk with it, so the acceptance arrays are walked while they are
// in the cache.
enum class TGateFill : uint8_t {
  None,      // nothing changes
  Zero,      // CAT 0 (a contour gate of a union that cannot apply); MaskedCells kept
  All,       // both arrays 255
  Empty,     // both arrays 0
  Interval,  // xmin <= x <= xmax
  Polygon,   // the polygon test
  Union,     // the children's CAT ORed
};

class TContourgate : public TCustomGate {
 public:
  TContourgate();
  TContourgate(int32_t xpar, int32_t ypar);
  ~TContourgate() override;
  static std::unique_ptr<TContourgate> CreateFromStream(TByteReader& r);

  // Fields, in declared order.
  std::vector<double> Linxv, linyv;  // vertices in linear units
  std::vector<double> xv, yv;        // vertices in display units
  bool Userdefined = false;          // stored
  bool Checked = false;              // not stored

  // The number of vertices; setting it sizes all four arrays.
  int32_t GetCount() const override { return static_cast<int32_t>(xv.size()); }
  void SetCount(int32_t Value) override;
  // Vertex n as a single-precision point (values rounded to single); writing touches xv and yv
  // only. n must be below Count.
  TPointF GetVertex(int32_t n) const;
  void SetVertex(int32_t n, TPointF p);

  // Count := length of X; X into xv, Y into yv (missing Y values are 0); then Backscale.
  void SetContour(int32_t xpar, int32_t ypar, const std::vector<double>& X, const std::vector<double>& Y,
                  const std::vector<TScale>& scales);
  // From a polygon of a chart: its vertices, its colour; the tool's Tag becomes this gate's ID.
  void SetContour(int32_t xpar, int32_t ypar, const std::vector<TScale>& scales, TVPClusterTool& tool);
  // No vertices, then Apply: the gate accepts every event.
  void Clear();

  // Point in polygon with points on the border counted as inside (tools, Intersects). The point
  // is taken in single precision.
  bool Contains(TPointF p) const;
  // A vertex of either gate lies in the other one.
  bool Intersects(const TContourgate& b) const;
  TPointF Center() const;  // in single precision
  TRectF BoundRect() const;
  // Display vertices move away from (coeff > 1) or towards the centre; the linear copy stays.
  void Inflate(double coeff);
  void SwapXY();

  void Apply() override;
  void Rescale(const std::vector<TScale>& scales) override;
  void Backscale(const std::vector<TScale>& scales) override;
  void SaveToStream(TByteWriter& w) const override;
  int32_t LoadFromStream(TByteReader& r) override;

  static constexpr int32_t kStreamVersion = 3;

 private:
  friend class TMultiContourGate;
  // Decides the fill and sizes the arrays; inUnion: CAT was just set to zeros by the union.
  void PrepareFill(bool inUnion);
  void FillRange(size_t first, size_t count);

  TGateFill fill_ = TGateFill::None;
  std::unique_ptr<TPolygonScan> scan_;
  const float* fillX_ = nullptr;
  const float* fillY_ = nullptr;
  size_t fillValues_ = 0;  // events with both values
  float fillLo_ = 0, fillHi_ = 0;
};

class TMultiContourGate : public TCustomGate {
 public:
  using TCustomGate::TCustomGate;
  static std::unique_ptr<TMultiContourGate> CreateFromStream(TByteReader& r);

  std::vector<std::unique_ptr<TContourgate>> Gates;  // all on this gate's xind and yind

  int32_t GetCount() const override { return static_cast<int32_t>(Gates.size()); }
  void SetCount(int32_t) override {}
  void Clear();
  // Takes cg over (with this gate's registrar). A first gate, or one on another parameter pair,
  // sets the pair and drops the gates held so far. Returns cg.
  TContourgate* Add(std::unique_ptr<TContourgate> cg);
  // The contour gate of the tool (its Tag holds the gate's ID), created when there is none; on
  // another parameter pair, the only one after the others are dropped.
  TContourgate* SetContour(int32_t xpar, int32_t ypar, const std::vector<TScale>& scales,
                           TVPClusterTool& tool);
  void Delete(const TContourgate* cg);
  void Delete(const TVPClusterTool& tool);
  int32_t IndexOf(int64_t aID) const;
  void Deleting() {}

  void SetColor(uint32_t Value) override;
  void SetCAT(const TAcceptance& Value) override;
  void SetRegistrar(TGateRegistrarBase* Value) override;
  void MaskCells(const TAcceptance* Mask) override;
  void Rescale(const std::vector<TScale>& scales) override;
  void Backscale(const std::vector<TScale>& scales) override;
  // The union of the contour gates; everything without any.
  void Apply() override;
  void SaveToStream(TByteWriter& w) const override;
  int32_t LoadFromStream(TByteReader& r) override;

  static constexpr int32_t kStreamVersion = 1;

 private:
  friend class TGateChain;
  void PrepareFill();
  void FillRange(size_t first, size_t count);
  void EndFill();

  TGateFill fill_ = TGateFill::None;
};

class TGateChain : public TCustomGate {
 public:
  using TCustomGate::TCustomGate;

  std::vector<std::unique_ptr<TMultiContourGate>> Chain;

  int32_t GetCount() const override { return static_cast<int32_t>(Chain.size()); }
  void SetCount(int32_t) override {}
  // Takes the gate over (with this chain's registrar) and applies the chain. Returns the gate.
  TMultiContourGate* Add(std::unique_ptr<TMultiContourGate> Gate);
  void Delete(const TMultiContourGate* Gate);
  int32_t IndexOf(int64_t aID) const;

  void SetCAT(const TAcceptance& Value) override;
  void SetRegistrar(TGateRegistrarBase* Value) override;
  void MaskCells(const TAcceptance* Mask) override;
  void Rescale(const std::vector<TScale>& scales) override;
  void Backscale(const std::vector<TScale>& scales) override;
  // The intersection of the multi-contour gates; everything for an empty chain.
  void Apply() override;
  void SaveToStream(TByteWriter& w) const override;
  // Also reads the older form that held one contour gate (base record version 4 or less).
  int32_t LoadFromStream(TByteReader& r) override;

  static constexpr int32_t kStreamVersion = 1;
};

}  // namespace quorix
