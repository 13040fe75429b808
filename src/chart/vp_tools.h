#pragma once
// Interactive overlays of a chart: the base tool with its extent and hit tests, the owning tool
// list, the vertical cursor line and the band between two X values with its labelled top strip.

#include <functional>
#include <memory>
#include <vector>

#include "chart/vp_common.h"

namespace quorix {

class TVPTool : public TVPCommon {
 public:
  explicit TVPTool(TVPChart* chart);

  bool HasX = false, HasY = false;
  bool Marker = false;  // the cursor line stands for an X-axis marker
  float XLeft = 0, XRight = 0;

  int32_t GetVertexSize() const { return fVertexSize; }
  virtual void SetVertexSize(int32_t s) { fVertexSize = s; }
  virtual bool IsValueIn(double x, double y) const;  // axis units
  virtual bool IsXYIn(float x, float y) const;       // control pixels
  virtual float MinXVal() const { return 0; }
  virtual float MaxXVal() const { return 0; }
  virtual float MinYVal() const { return 0; }
  virtual float MaxYVal() const { return 0; }
  TRectF ValRect() const { return {MinXVal(), MinYVal(), MaxXVal(), MaxYVal()}; }

 protected:
  int32_t fVertexSize = 10;
};

// Owning list of tools in paint order (the last is on top).
class TVPToolList {
 public:
  std::function<void()> OnBeforeClear;

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  TVPTool* operator[](size_t i) const { return items_[i].get(); }
  TVPTool* Add(std::unique_ptr<TVPTool> tool);
  // Takes a tool out of the list and hands it over (nothing when it is not in the list).
  std::unique_ptr<TVPTool> Extract(const TVPTool* tool);
  int32_t IndexOf(const TVPTool* tool) const;
  int32_t IndexOfObject(const void* object) const;
  // Raises OnBeforeClear, then frees every tool.
  void Clear();
  std::vector<std::unique_ptr<TVPTool>> TakeAll();

 private:
  friend class TVPChart;
  std::vector<std::unique_ptr<TVPTool>> items_;
  // Set by the chart: before Clear frees the tools, the chart forgets the ones it points at (the
  // tools under the pointer, the capturing one) and keeps them alive while its handler runs.
  std::function<void(std::vector<std::unique_ptr<TVPTool>>&)> release_;
};

class TVPHorCursorTool;
using TOnCursorMove = std::function<void(intptr_t chartTag, intptr_t toolTag, double x, double y)>;
using TOnCursorMoveEx = std::function<void(TVPHorCursorTool* tool)>;

// A vertical line at XValue with two small flags at the top.
class TVPHorCursorTool : public TVPTool {
 public:
  explicit TVPHorCursorTool(TVPChart* chart);

  TColor32 LeftColor = 0xFFFF0000, RightColor = 0xFFFF0000;
  float XValue = 0.5f;
  TOnCursorMove OnMove, OnEndMove;
  TOnCursorMoveEx OnEndMoveEx;
  bool DrawFlag = true;

  void SetColor(TColor32 c) override;
  bool MouseIn(float x, float y) override;
  void MoveBy(float dx, float dy) override;
  void MouseUp(TMouseButton button, TShiftState shift, float x, float y) override;
  void Paint(TCanvas& canvas) override;
  float MinXVal() const override { return XValue; }
  float MaxXVal() const override { return XValue; }
};

class TVPBandTool;
using TOnBandMoveEx = std::function<void(TVPBandTool* tool)>;

// A band between XLeft and XRight with a coloured top strip that carries the caption.
class TVPBandTool : public TVPTool {
 public:
  explicit TVPBandTool(TVPChart* chart);

  static constexpr int kStripHeight = 11;
  TColor32 TopColor = 0xFFFF0000;
  TOnCursorMove OnMove, OnEndMove;  // kept for owners; the tool raises neither
  TOnBandMoveEx OnEndMoveEx;

  void SetColor(TColor32 c) override;
  void SetTopColor(TColor32 c);
  bool MouseIn(float x, float y) override;
  void MouseMove(TShiftState shift, float x, float y) override;
  void MoveBy(float dx, float dy) override;
  void MouseUp(TMouseButton button, TShiftState shift, float x, float y) override;
  void Paint(TCanvas& canvas) override;
  // Both borders report the right border to auto-scaling, the smallest X is taken as XLeft here.
  float MinXVal() const override { return XLeft < XRight ? XLeft : XRight; }
  float MaxXVal() const override { return XLeft < XRight ? XRight : XLeft; }
  // Puts XLeft <= XRight.
  void Normalize();
  // The caption with the statistics when they are shown.
  std::string LabelText() const;
};

}  // namespace quorix
