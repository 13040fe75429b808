/*
 * Declares a TCanvas that paints nothing and logs each drawing operation as a Call record. The
 * style setters only change a State of pen, brush and font; Make copies that State into every
 * record, Save pushes it and Restore pops it. A test drives a drawing engine, then reads Calls,
 * CallsOf or Texts, and may Clear the log between runs.
 */
#pragma once
// A canvas that draws nothing and keeps every call, for tests of the drawing engines.

#include <vector>

#include "infra/canvas.h"

namespace quorix {

class TRecordingCanvas : public TCanvas {
 public:
  enum class Op { Line, Polyline, Polygon, Rectangle, FillRect, Ellipse, Text, Image, Clip, ResetClip };
  // One logged operation; fields its op does not use keep their defaults (color 0, empty text,
  // align 0, image size 0).
  struct Call {
    Op op;
    std::vector<TPointF> pts;  // Line: 2 points; Rectangle/FillRect/Ellipse/Image/Clip: top-left, bottom-right
    TPen pen;
    TBrush brush;
    TFontSpec font;
    TColor32 color = 0;  // FillRect colour
    std::string text;
    int align = 0;
    int imageW = 0, imageH = 0;
    std::vector<TColor32> image;
  };

  // Fixed canvas size and resolution; dpi_ also sets the pixel size of the em in TextExtent.
  TRecordingCanvas(double width = 640, double height = 480, double dpi = 96)
      : width_(width), height_(height), dpi_(dpi) {}

  double Width() const override { return width_; }
  double Height() const override { return height_; }
  double Dpi() const override { return dpi_; }

  void SetPen(const TPen& pen) override { state_.pen = pen; }
  void SetBrush(const TBrush& brush) override { state_.brush = brush; }
  void SetFont(const TFontSpec& font) override { state_.font = font; }
  // Antialiasing is neither kept in the state nor logged.
  void SetAntialias(bool) override {}

  void Line(double x1, double y1, double x2, double y2) override;
  void Polyline(const std::vector<TPointF>& pts) override;
  void Polygon(const std::vector<TPointF>& pts) override;
  void Rectangle(const TRectF& r) override;
  void FillRect(const TRectF& r, TColor32 color) override;
  void Ellipse(const TRectF& r) override;
  void Text(double x, double y, std::string_view utf8, int align) override;
  // A fixed-pitch estimate: 0.6 em per character, 1.2 em line height (em = size in pixels).
  TSizeF TextExtent(std::string_view utf8) override;
  void DrawImage(const TRectF& dest, const TColor32* argb, int w, int h) override;
  void SetClip(const TRectF& r) override;
  void ResetClip() override;
  void Save() override { saved_.push_back(state_); }
  void Restore() override;

  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<const Call*> CallsOf(Op op) const;
  std::vector<std::string> Texts() const;  // every text drawn, in order
  // Only the log is emptied; the current style and the Save stack stay as they are.
  void Clear() { calls_.clear(); }

 private:
  // The part of the canvas state that Save and Restore stack and that each Call copies.
  struct State {
    TPen pen;
    TBrush brush;
    TFontSpec font;
  };
  Call Make(Op op) const;
  double width_, height_, dpi_;
  State state_;
  std::vector<State> saved_;
  std::vector<Call> calls_;
};

}  // namespace quorix
