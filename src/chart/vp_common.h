#pragma once
// The base of every part of a chart (series, tools, axes): pointer bookkeeping, colour, caption,
// visibility and the mouse hooks the chart calls. Pointer positions are control pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "infra/canvas.h"

namespace quorix {

class TVPChart;

enum TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// Keys and buttons held during a pointer event.
enum TShiftFlag : uint32_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64,
};
using TShiftState = uint32_t;

// Pointer shapes a part may ask for; the host maps them to its own.
enum TCursorShape : uint8_t {
  crDefault = 0,
  crHSplit,     // cursor line
  crSizeNESW,   // band left edge
  crSizeAll,    // band body
  crSizeNWSE,   // band right edge
  crHandPoint,  // band top strip
  crDrag,
  crCross,
};

// Pending tool events, raised as owner events when the mouse is released.
enum TVPEvent : uint32_t {
  vpeSelectToolChange = 1,
  vpeSelectToolCreate = 2,
  vpeEndCapture = 4,
  vpeSelectToolClick = 8,
  vpeCursorToolChange = 16,
  vpeBandToolChange = 32,
  vpeBandToolClick = 64,
};
using TVPEvents = uint32_t;

class TVPCommon {
 public:
  explicit TVPCommon(TVPChart* chart);
  virtual ~TVPCommon() = default;
  TVPCommon(const TVPCommon&) = delete;
  TVPCommon& operator=(const TVPCommon&) = delete;

  float LastX = 0, LastY = 0, DownX = 0, DownY = 0;
  bool MouseIsDown = false;
  TColor32 ShadowColor = 0;
  TPointS Pickup;
  bool UnderConstruction = false;
  std::string Caption;  // also the title
  std::string Stat;
  bool ShowStat = false;
  bool BlackMarked = false;  // scheduled for deletion by the chart's DeleteBlackMarked
  const void* Owner = nullptr;
  int64_t Tag = 0;
  const void* anObject = nullptr;
  std::vector<TCursorShape> Cursors{crDefault};
  int32_t CursorInd = 0;
  bool Visible = true;
  bool Sticky = false;    // keeps the mouse capture after release
  bool AutoScale = true;  // a tool's extent takes part in auto-scaling

  TVPChart* Chart() const { return fChart; }
  TColor32 GetColor() const { return FColor; }
  bool GetActive() const { return fActive; }
  const std::string& Title() const { return Caption; }
  void SetTitle(const std::string& t) { Caption = t; }
  TCursorShape CurrentCursor() const;

  virtual void SetColor(TColor32 c) { FColor = c; }
  virtual void SetActive(bool on) { fActive = on; }
  // Is the pointer (control pixels) over the part?
  virtual bool MouseIn(float x, float y);
  virtual void Paint(TCanvas& canvas) = 0;
  virtual void MouseDown(TMouseButton button, TShiftState shift, float x, float y);
  virtual void MouseMove(TShiftState shift, float x, float y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, float x, float y);
  virtual void MoveBy(float dx, float dy);
  virtual void MoveTo(TPointS p);
  void CaptureMouse();

 protected:
  TColor32 FColor = 0xFF000000;
  bool fActive = false;
  TVPChart* fChart;
};

}  // namespace quorix
