#pragma once
// Helpers of the plate-model tests: a paint area driven by synthetic pointer events, stream
// helpers and the UTF-16 string form of the byte fixtures.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "infra/binary_stream.h"
#include "plate_layout/paint_area.h"
#include "support/test_support.h"
#include "testkit/recording_canvas.h"

namespace quorix::test {

// A paint area that counts repaint requests, keeps the pointer shape and paints on request.
class TTestArea : public TMousePaintArea {
 public:
  void SetOnPaint(std::function<void(TCanvas&)> handler) override { paint = std::move(handler); }
  void Invalidate() override { ++invalidations; }
  void SetCursor(TCursorKind c) override { cursor = c; }
  double Top() const override { return 30; }
  double Left() const override { return 10; }

  void PaintOn(TCanvas& canvas) {
    if (paint) paint(canvas);
  }
  void Down(double x, double y, TPlateShiftState s = {}, TPlateButton b = pbLeft) {
    if (OnMouseDown) OnMouseDown(b, s, x, y);
  }
  void Move(double x, double y, TPlateShiftState s = {}) {
    if (OnMouseMove) OnMouseMove(s, x, y);
  }
  void Up(double x, double y, TPlateShiftState s = {}, TPlateButton b = pbLeft) {
    if (OnMouseUp) OnMouseUp(b, s, x, y);
  }

  std::function<void(TCanvas&)> paint;
  int invalidations = 0;
  TCursorKind cursor = pcDefault;
};

inline std::string AsString(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// A stream string: int32 count of UTF-16 units, then the units (ASCII text only).
inline Bytes& Str(Bytes& b, std::string_view ascii) {
  b.UInt(ascii.size(), 4);
  for (char c : ascii) b.UInt(static_cast<unsigned char>(c), 2);
  return b;
}

// Every proper prefix of `bytes` (every `stride`-th one for long records) must make `load` throw
// the stream error.
template <typename Load>
void ExpectEveryTruncationFails(const std::string& bytes, Load load, size_t stride = 1) {
  for (size_t n = 0; n < bytes.size(); n += stride) {
    TByteReader r(bytes.data(), n);
    try {
      load(r);
      ADD_FAILURE() << "a stream cut at " << n << " of " << bytes.size() << " bytes was accepted";
      return;
    } catch (const EStreamReadError& e) {
      const std::string what = e.what();
      if (what != kStreamReadError && what != kStreamReadErrorInteger) {
        ADD_FAILURE() << "unexpected message '" << what << "' at " << n;
        return;
      }
    }
  }
}

}  // namespace quorix::test
