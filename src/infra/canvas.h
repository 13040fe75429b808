#pragma once
// The abstract 2-D canvas every drawing engine of the core paints on (charts, plate map, colour
// bar, report pages). The desktop program implements it with QPainter (widgets, printers, PDF,
// images); core tests use TRecordingCanvas, which keeps the calls. Coordinates are device pixels
// (doubles, origin top-left, y downwards); colours are 32-bit ARGB.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

using TColor32 = uint32_t;  // 0xAARRGGBB

inline constexpr TColor32 ArgbColor(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
inline constexpr TColor32 RgbColor(uint8_t r, uint8_t g, uint8_t b) { return ArgbColor(0xFF, r, g, b); }
inline constexpr uint8_t AlphaOf(TColor32 c) { return uint8_t(c >> 24); }
inline constexpr uint8_t RedOf(TColor32 c) { return uint8_t(c >> 16); }
inline constexpr uint8_t GreenOf(TColor32 c) { return uint8_t(c >> 8); }
inline constexpr uint8_t BlueOf(TColor32 c) { return uint8_t(c); }

struct TPointF {
  double x = 0, y = 0;
  bool operator==(const TPointF&) const = default;
};

// A point in single precision (chart values, the mouse position over a gate).
struct TPointS {
  float x = 0, y = 0;
  bool operator==(const TPointS&) const = default;
};

struct TSizeF {
  double width = 0, height = 0;
};

struct TRectF {
  double left = 0, top = 0, right = 0, bottom = 0;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  bool Contains(double x, double y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const TRectF&) const = default;
};

enum class TPenStyle { Solid, Dash, Dot, DashDot, None };

struct TPen {
  TColor32 color = 0xFF000000;
  double width = 1;  // pixels; 0 = one device pixel
  TPenStyle style = TPenStyle::Solid;
};

struct TBrush {
  TColor32 color = 0xFFFFFFFF;
  bool clear = false;  // no fill
};

struct TFontSpec {
  std::string family = "Sans";
  double sizePt = 9;
  bool bold = false;
  bool italic = false;
  TColor32 color = 0xFF000000;
};

// Text anchor: which point of the text's box lies at (x, y).
enum TTextAlign : int {
  taLeft = 0,
  taHCenter = 1,
  taRight = 2,
  taTop = 0,
  taVCenter = 4,
  taBottom = 8,
  taBaseline = 16,
};

class TCanvas {
 public:
  virtual ~TCanvas() = default;

  virtual double Width() const = 0;
  virtual double Height() const = 0;
  // Device pixels per inch (96 on a screen; a printer's resolution when printing).
  virtual double Dpi() const { return 96; }

  virtual void SetPen(const TPen& pen) = 0;
  virtual void SetBrush(const TBrush& brush) = 0;
  virtual void SetFont(const TFontSpec& font) = 0;
  virtual void SetAntialias(bool on) = 0;

  virtual void Line(double x1, double y1, double x2, double y2) = 0;
  virtual void Polyline(const std::vector<TPointF>& pts) = 0;
  virtual void Polygon(const std::vector<TPointF>& pts) = 0;  // filled with the brush, outlined with the pen
  virtual void Rectangle(const TRectF& r) = 0;                // filled with the brush, outlined with the pen
  virtual void FillRect(const TRectF& r, TColor32 color) = 0;  // no outline
  virtual void Ellipse(const TRectF& r) = 0;
  virtual void Text(double x, double y, std::string_view utf8, int align = taLeft | taTop) = 0;
  virtual TSizeF TextExtent(std::string_view utf8) = 0;
  // Text turned counter-clockwise by `degrees` about (x, y), anchored there as Text anchors it.
  // A canvas that cannot turn text writes it unturned.
  virtual void TextAngle(double x, double y, std::string_view utf8, double degrees, int align = taLeft | taTop) {
    (void)degrees;
    Text(x, y, utf8, align);
  }
  // Draws a w x h ARGB image (row-major, top row first) scaled into dest.
  virtual void DrawImage(const TRectF& dest, const TColor32* argb, int w, int h) = 0;

  virtual void SetClip(const TRectF& r) = 0;
  virtual void ResetClip() = 0;
  virtual void Save() = 0;     // pen, brush, font, clip
  virtual void Restore() = 0;
};

}  // namespace quorix
