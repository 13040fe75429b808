#pragma once
// Polygon tools: draggable vertices (optionally linked so that they follow each other's moves),
// the plain polygon, and the editable polygon the user draws, moves, rotates, scales and reshapes.

#include <map>
#include <memory>
#include <vector>

#include "chart/vp_tools.h"

namespace quorix {

class TVPClusterTool;

struct TSibling {
  bool XLock = false, YLock = false;
};

enum TVPShapeType : uint8_t {
  stRectangle,
  stSquare,
  stRoundRect,
  stRoundSquare,
  stEllipse,
  stCircle,
  stCross
};

// One polygon corner at an axis position.
class TVPVertex {
 public:
  explicit TVPVertex(TVPClusterTool* owner);
  ~TVPVertex();
  TVPVertex(const TVPVertex&) = delete;
  TVPVertex& operator=(const TVPVertex&) = delete;

  TVPClusterTool* Owner;
  TColor32 Color = 0xFF000000;
  bool xmoved = false, ymoved = false;
  double x = 0, y = 0;      // axis units
  double R = 0, Theta = 0;  // polar position about the rotation centre (pixels, radians)
  TVPShapeType Shape = stCross;
  int32_t Size = 10;
  int32_t LastID = 0;
  std::map<TVPVertex*, TSibling> Siblings;

  // Control-pixel position.
  double CalcXPos() const;
  double CalcYPos() const;
  TPointS Point() const { return {static_cast<float>(x), static_cast<float>(y)}; }
  // The half-open square of side 2 * (Size div 2) around the vertex. Without an owner the
  // message "EOB" is shown and the answer is false.
  bool MouseIn(double px, double py) const;
  void Paint(TCanvas& canvas) const;  // a filled square in its colour, on the tool layer
  // A move by the user (first = true starts a new propagation) or a propagated one.
  void MoveBy(double dx, double dy, bool first);
  void MoveBy(int32_t id, double dx, double dy);
  void MoveTo(double px, double py);  // control pixels
  void Link(TVPVertex* v, TSibling master, TSibling slave);
  void UnLink(TVPVertex* v);
  // Moves by pixels in double precision without propagating.
  void Shift(double dx, double dy);

 private:
  void Propagate(int32_t id, double dx, double dy, int depth);
  void MoveByDepth(int32_t id, double dx, double dy, int depth);
};

// The process-wide move counter of linked vertices (wraps below 2147483647).
int32_t NextVertexMoveId();

class TVPClusterTool : public TVPTool {
 public:
  explicit TVPClusterTool(TVPChart* chart);
  ~TVPClusterTool() override;

  std::vector<std::unique_ptr<TVPVertex>> vertices;
  bool Swapped = false;
  std::map<TVPClusterTool*, TSibling> Siblings;  // linked polygons that follow whole moves

  int32_t Count() const { return static_cast<int32_t>(vertices.size()); }
  TVPShapeType GetShape() const { return fShape; }
  void SetShape(TVPShapeType s);
  void SetVertexSize(int32_t s) override;

  TVPVertex* AddVertex(float x, float y);  // control pixels
  TVPVertex* AddVertex(TPointS p) { return AddVertex(p.x, p.y); }
  TVPVertex* AddVertex(float x, float y, TColor32 color);
  void AddVertices(const std::vector<double>& x, const std::vector<double>& y);  // axis units
  void AddVertices(const std::vector<float>& x, const std::vector<float>& y);
  void AddVertices(const std::vector<double>& x, const std::vector<double>& y,
                   const std::vector<TColor32>& colors);
  void AddVertices(const std::vector<TPointF>& pixels);
  std::vector<TPointS> AsPolygon() const;
  // Mean vertex position in bitmap pixels; the top of the extent's middle.
  TPointF Center() const;
  TPointF TopCenter() const;
  void Link(TVPClusterTool* other, TSibling master, TSibling slave);
  void UnLink(TVPClusterTool* other);

  bool IsValueIn(double x, double y) const override;
  bool IsXYIn(float x, float y) const override;
  float MinXVal() const override;
  float MaxXVal() const override;
  float MinYVal() const override;
  float MaxYVal() const override;
  void Paint(TCanvas& canvas) override;
  void MoveBy(float dx, float dy) override;

 protected:
  void MoveByPixels(double dx, double dy);
  TVPShapeType fShape = stCross;
  bool movingLinked_ = false;
};

// The editable polygon.
class TVPSelectTool : public TVPClusterTool {
 public:
  explicit TVPSelectTool(TVPChart* chart);

  bool Moving = false, Rotating = false, MovingCaption = false;
  int32_t MovingVertex = -1;
  double CenterX = 0, CenterY = 0, R = 0, Theta = 0;
  TRectF CaptionRect;  // control pixels
  TPointF CaptionShift;
  // Chosen by the owner (a click): drawn with its corners and a wider outline; the chosen corner
  // (-1: none) as an open square.
  bool Selected = false;
  int32_t SelectedVertex = -1;

  // Removes unfinished polygons, creates a sticky polygon holding the mouse capture.
  static TVPSelectTool* CreateNew(TVPChart* chart);

  void SetColor(TColor32 c) override;
  void SetActive(bool on) override;
  void MoveVertexTo(int32_t index, double x, double y);  // control pixels
  void MoveVertexby(int32_t index, double dx, double dy);
  int32_t VertexUnderMouse(double x, double y) const;
  bool MouseIn(float x, float y) override;
  void MouseDown(TMouseButton button, TShiftState shift, float x, float y) override;
  void MouseMove(TShiftState shift, float x, float y) override;
  void MouseUp(TMouseButton button, TShiftState shift, float x, float y) override;
  void StartRotation(double x, double y);
  void Rotate(double x, double y);
  void Paint(TCanvas& canvas) override;

  // Whole-polygon drag: the offset in pixels while the drag image follows the pointer.
  bool Dragging() const { return dragging_; }
  TPointF DragOffset() const { return dragOffset_; }

 private:
  void EndDrawing(bool dropLast);
  bool dragging_ = false;
  bool changed_ = false;
  TPointF dragOffset_;
};

}  // namespace quorix
