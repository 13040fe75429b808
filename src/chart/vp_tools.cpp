#include "chart/vp_tools.h"

#include <algorithm>
#include <cmath>

#include "chart/vp_chart.h"

namespace quorix {

namespace {

// A value moved by d pixels on the chart (single precision, whole-pixel screen positions).
float MoveX(const TVPChart& c, float v, float d) { return c.XScreenToValue(c.XValueToScreen(v) + d); }

TColor32 Complement(TColor32 c) { return (~c & 0x00FFFFFFu) | 0xFF000000u; }

}  // namespace

TVPTool::TVPTool(TVPChart* chart) : TVPCommon(chart) {}

bool TVPTool::IsValueIn(double, double) const { return false; }
bool TVPTool::IsXYIn(float, float) const { return false; }

// ---------------------------------------------------------------- tool list

TVPTool* TVPToolList::Add(std::unique_ptr<TVPTool> tool) {
  items_.push_back(std::move(tool));
  return items_.back().get();
}

std::unique_ptr<TVPTool> TVPToolList::Extract(const TVPTool* tool) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (it->get() == tool) {
      std::unique_ptr<TVPTool> out = std::move(*it);
      items_.erase(it);
      return out;
    }
  return nullptr;
}

int32_t TVPToolList::IndexOf(const TVPTool* tool) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == tool) return static_cast<int32_t>(i);
  return -1;
}

int32_t TVPToolList::IndexOfObject(const void* object) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->anObject == object) return static_cast<int32_t>(i);
  return -1;
}

void TVPToolList::Clear() {
  if (OnBeforeClear) OnBeforeClear();
  if (release_) release_(items_);
  // Free in reverse order so that linked parts unlink from parts that still exist.
  while (!items_.empty()) items_.pop_back();
}

std::vector<std::unique_ptr<TVPTool>> TVPToolList::TakeAll() {
  std::vector<std::unique_ptr<TVPTool>> out = std::move(items_);
  items_.clear();
  return out;
}

// ---------------------------------------------------------------- cursor line

TVPHorCursorTool::TVPHorCursorTool(TVPChart* chart) : TVPTool(chart) {
  HasX = true;
  Cursors = {crHSplit};
}

void TVPHorCursorTool::SetColor(TColor32 c) {
  TVPTool::SetColor(c);
  if (fChart) fChart->PaintTools();
}

bool TVPHorCursorTool::MouseIn(float x, float y) {
  const TVPChart& c = *fChart;
  // The whole height of the plot panel, in control pixels.
  if (y < c.PanelTop() || y > c.PanelTop() + c.PanelHeight()) return false;
  return std::fabs(x - c.XValueToScreen(XValue)) <= 5;
}

void TVPHorCursorTool::MoveBy(float dx, float) {
  XValue = MoveX(*fChart, XValue, dx);
  if (OnMove) OnMove(static_cast<intptr_t>(fChart->Tag), static_cast<intptr_t>(Tag), XValue, 0);
  fChart->PaintTools();
}

void TVPHorCursorTool::MouseUp(TMouseButton button, TShiftState shift, float x, float y) {
  TVPTool::MouseUp(button, shift, x, y);
  fChart->vpEvents = vpeCursorToolChange;
  if (OnEndMove) OnEndMove(static_cast<intptr_t>(fChart->Tag), static_cast<intptr_t>(Tag), XValue, 0);
  if (OnEndMoveEx) OnEndMoveEx(this);
}

void TVPHorCursorTool::Paint(TCanvas& canvas) {
  const double h = fChart->PanelHeight();
  const double x = fChart->XValueToBitmap(XValue);
  canvas.FillRect({x, 0, x + 1, h}, FColor);
  if (DrawFlag) {
    canvas.FillRect({x - 5, 0, x, 11}, LeftColor);
    canvas.FillRect({x + 1, 0, x + 6, 11}, RightColor);
  }
}

// ---------------------------------------------------------------- band

TVPBandTool::TVPBandTool(TVPChart* chart) : TVPTool(chart) {
  HasX = true;
  XLeft = 0.25f;
  XRight = 0.75f;
  Cursors = {crSizeNESW, crSizeAll, crSizeNWSE, crHandPoint, crDrag};
}

void TVPBandTool::SetColor(TColor32 c) {
  TVPTool::SetColor(c);
  if (fChart) fChart->PaintTools();
}

void TVPBandTool::SetTopColor(TColor32 c) {
  TopColor = c;
  if (fChart) fChart->PaintTools();
}

// While a border is dragged past the other, the pointer keeps the border it holds.
void TVPBandTool::Normalize() {
  if (!(XLeft > XRight)) return;
  std::swap(XLeft, XRight);
  if (CursorInd == 0)
    CursorInd = 2;
  else if (CursorInd == 2)
    CursorInd = 0;
}

std::string TVPBandTool::LabelText() const {
  if (ShowStat && !Stat.empty()) return Caption.empty() ? Stat : Caption + " " + Stat;
  return Caption;
}

bool TVPBandTool::MouseIn(float x, float y) {
  const TVPChart& c = *fChart;
  const double T = c.PanelTop(), H = c.PanelHeight();
  if (y < T || y > T + H) return false;
  const double l = c.XValueToScreen(XLeft), r = c.XValueToScreen(XRight);
  bool hit = false;
  if (std::fabs(x - l) <= 5) {
    CursorInd = 0;
    hit = true;
  }
  if (l + 5 <= x && x <= r - 5) {
    CursorInd = (T <= y && y <= T + kStripHeight) ? 3 : 1;
    hit = true;
  }
  if (std::fabs(x - r) <= 5) {
    CursorInd = 2;
    hit = true;
  }
  return hit;
}

void TVPBandTool::MouseMove(TShiftState shift, float x, float y) {
  if (!MouseIsDown) {
    MouseIn(x, y);
    fChart->SetCursor(CurrentCursor());
    return;
  }
  TVPTool::MouseMove(shift, x, y);
}

void TVPBandTool::MoveBy(float dx, float) {
  switch (CursorInd) {
    case 0:
      XLeft = MoveX(*fChart, XLeft, dx);
      break;
    case 1:
    case 3:
      XLeft = MoveX(*fChart, XLeft, dx);
      XRight = MoveX(*fChart, XRight, dx);
      break;
    case 2:
      XRight = MoveX(*fChart, XRight, dx);
      break;
    default:
      break;
  }
  fChart->PaintTools();
}

void TVPBandTool::MouseUp(TMouseButton button, TShiftState shift, float x, float y) {
  TVPTool::MouseUp(button, shift, x, y);
  Normalize();
  const double T = fChart->PanelTop();
  const bool inStrip = T <= y && y <= T + kStripHeight;
  fChart->vpEvents = (button == mbRight && inStrip) ? vpeBandToolClick : vpeBandToolChange;
  if (OnEndMoveEx) OnEndMoveEx(this);
}

void TVPBandTool::Paint(TCanvas& canvas) {
  Normalize();
  const double h = fChart->PanelHeight();
  const double l = fChart->XValueToBitmap(XLeft), r = fChart->XValueToBitmap(XRight);
  canvas.FillRect({l, 0, l + 1, h}, FColor);
  canvas.FillRect({r, 0, r + 1, h}, FColor);
  canvas.FillRect({l, 0, r + 1, double(kStripHeight)}, TopColor);
  const std::string text = LabelText();
  if (text.empty()) return;
  canvas.SetFont(fChart->Font);
  const TSizeF e = canvas.TextExtent(text);
  const double cx = (l + r + 1) / 2, cy = 5.5;
  const TColor32 back = fChart->GetBackColor() | 0xFF000000u;
  canvas.FillRect({cx - e.width / 2 - 2, cy - e.height / 2, cx + e.width / 2 + 2, cy + e.height / 2}, back);
  TFontSpec f = fChart->Font;
  f.color = Complement(back);
  canvas.SetFont(f);
  canvas.Text(cx, cy, text, taHCenter | taVCenter);
}

}  // namespace quorix
