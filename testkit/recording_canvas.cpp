/*
 * Turns each drawing call into a Call record stamped with the current pen, brush and font, and
 * appends it to calls_ so a test can check what was drawn and in which style. Save and Restore
 * stack only that style state, while SetClip and ResetClip are logged as ordinary calls.
 * TextExtent paints nothing and derives a size from the font size and dpi alone.
 */
#include "testkit/recording_canvas.h"

namespace quorix {

// The style is copied into the record, so a later SetPen, SetBrush or SetFont does not change
// calls already logged.
TRecordingCanvas::Call TRecordingCanvas::Make(Op op) const {
  Call c;
  c.op = op;
  c.pen = state_.pen;
  c.brush = state_.brush;
  c.font = state_.font;
  return c;
}

void TRecordingCanvas::Line(double x1, double y1, double x2, double y2) {
  Call c = Make(Op::Line);
  c.pts = {{x1, y1}, {x2, y2}};
  calls_.push_back(std::move(c));
}

void TRecordingCanvas::Polyline(const std::vector<TPointF>& pts) {
  Call c = Make(Op::Polyline);
  c.pts = pts;
  calls_.push_back(std::move(c));
}

void TRecordingCanvas::Polygon(const std::vector<TPointF>& pts) {
  Call c = Make(Op::Polygon);
  c.pts = pts;
  calls_.push_back(std::move(c));
}

void TRecordingCanvas::Rectangle(const TRectF& r) {
  Call c = Make(Op::Rectangle);
  // Stored as two corner points, top-left then bottom-right, the same layout FillRect, Ellipse,
  // Image and Clip use.
  c.pts = {{r.left, r.top}, {r.right, r.bottom}};
  calls_.push_back(std::move(c));
}

void TRecordingCanvas::FillRect(const TRectF& r, TColor32 color) {
  Call c = Make(Op::FillRect);
  c.pts = {{r.left, r.top}, {r.right, r.bottom}};
  c.color = color;
  calls_.push_back(std::move(c));
}

void TRecordingCanvas::Ellipse(const TRectF& r) {
  Call c = Make(Op::Ellipse);
  c.pts = {{r.left, r.top}, {r.right, r.bottom}};
  calls_.push_back(std::move(c));
}

void TRecordingCanvas::Text(double x, double y, std::string_view utf8, int align) {
  Call c = Make(Op::Text);
  c.pts = {{x, y}};
  c.text = std::string(utf8);
  c.align = align;
  calls_.push_back(std::move(c));
}

TSizeF TRecordingCanvas::TextExtent(std::string_view utf8) {
  // Points to pixels at 72 points per inch; for example 10 pt at 96 dpi gives an em of 13.33 px,
  // so "abc" measures 0.6 * 13.33 * 3 = 24 by 16.
  const double em = state_.font.sizePt * dpi_ / 72.0;
  size_t chars = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so a two-byte character such as "é" adds one
  // to chars.
  for (unsigned char ch : utf8)
    if ((ch & 0xC0) != 0x80) ++chars;  // count code points, not bytes
  return {0.6 * em * static_cast<double>(chars), 1.2 * em};
}

void TRecordingCanvas::DrawImage(const TRectF& dest, const TColor32* argb, int w, int h) {
  Call c = Make(Op::Image);
  c.pts = {{dest.left, dest.top}, {dest.right, dest.bottom}};
  c.imageW = w;
  c.imageH = h;
  // Pixels are copied only when there is data and a positive size; otherwise the record keeps w
  // and h with an empty image. The product is taken in size_t, not int.
  if (argb && w > 0 && h > 0) c.image.assign(argb, argb + static_cast<size_t>(w) * static_cast<size_t>(h));
  calls_.push_back(std::move(c));
}

void TRecordingCanvas::SetClip(const TRectF& r) {
  Call c = Make(Op::Clip);
  c.pts = {{r.left, r.top}, {r.right, r.bottom}};
  calls_.push_back(std::move(c));
}

void TRecordingCanvas::ResetClip() { calls_.push_back(Make(Op::ResetClip)); }

void TRecordingCanvas::Restore() {
  // A Restore without a matching Save leaves the current style unchanged.
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
}

// The pointers point into calls_, so they are invalidated by any later drawing call or Clear.
std::vector<const TRecordingCanvas::Call*> TRecordingCanvas::CallsOf(Op op) const {
  std::vector<const Call*> out;
  for (const auto& c : calls_)
    if (c.op == op) out.push_back(&c);
  return out;
}

std::vector<std::string> TRecordingCanvas::Texts() const {
  std::vector<std::string> out;
  for (const auto& c : calls_)
    if (c.op == Op::Text) out.push_back(c.text);
  return out;
}

}  // namespace quorix
