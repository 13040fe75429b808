#pragma once
// The widget the plate map paints into, as the core sees it: besides painting on request it
// reports pointer presses, moves and releases in its own pixel coordinates and shows a pointer
// shape. The desktop program implements it on a Qt widget; tests drive it with synthetic events.
// The names differ from the chart's pointer types, so a file may use the plate map and a chart.

#include <cstdint>
#include <functional>

#include "scales/color_scale.h"

namespace quorix {

enum TPlateButton : uint8_t { pbLeft, pbRight, pbMiddle };

// Modifier keys held during a pointer event.
struct TPlateShiftState {
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
};

enum TCursorKind : uint8_t { pcDefault, pcHandPoint };

using TPlateButtonEvent =
    std::function<void(TPlateButton button, TPlateShiftState shift, double x, double y)>;
using TPlateMoveEvent = std::function<void(TPlateShiftState shift, double x, double y)>;

class TMousePaintArea : public TPaintArea {
 public:
  // The area's position inside its parent, in pixels.
  virtual double Left() const { return 0; }
  virtual double Top() const { return 0; }
  virtual void SetCursor(TCursorKind) {}

  // Raised by the widget; whoever installs a handler keeps the previous one and calls it first.
  TPlateButtonEvent OnMouseDown, OnMouseUp;
  TPlateMoveEvent OnMouseMove;
  std::function<void()> OnMouseEnter, OnMouseLeave;
};

}  // namespace quorix
