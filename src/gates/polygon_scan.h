#pragma once
// The polygon test of the contour gates, built once per Apply and run over millions of events.
//
// The verdict is the even-odd walk below in double precision (a point equal to a vertex is inside;
// an edge counts for yi <= y < yj or yj <= y < yi; x < x' flips, x' = (xj - xi)(y - yi)/(yj - yi) + xi),
// inside the bounding box only. To avoid walking every edge per event, the box is cut into
// horizontal rows. A row that holds no vertex height is crossed by a fixed set of edges, and each
// edge's x' stays between its values at the row's two ends (every step of the formula is monotonic
// in y), so most events are settled by comparing x with a certainly-inside and a certainly-outside
// span of their row; the others run the exact formula on the row's edges only, and rows holding a
// vertex height run the whole walk. The verdict is the same as the plain walk, bit for bit.
//
// Events are single-precision values, so every bound is kept as the single that a comparison with
// a single gives the same answer for (x >= b exactly when x >= the smallest single not below b),
// and several events are tested at a time.

#include <cstdint>
#include <vector>

namespace quorix {

// The even-odd walk alone (no bounding box): the reference the scan must agree with.
bool PolygonWalk(const double* xv, const double* yv, int32_t n, double x, double y);

// The smallest single not below v, and the largest single not above v (NaN stays NaN).
float SingleAtOrAbove(double v);
float SingleAtOrBelow(double v);

class TPolygonScan {
 public:
  // Vertices in display units; n >= 3.
  TPolygonScan(const std::vector<double>& xv, const std::vector<double>& yv);

  bool Inside(float x, float y) const;
  // out[i] := 255 when (X[i], Y[i]) is inside, else 0, for i in [0, count); the same into copy
  // when given.
  void Fill(const float* X, const float* Y, uint8_t* out, uint8_t* copy, int64_t count) const;

  // The kernel runs eight events at a time where the processor has AVX2, four with SSE2, else one;
  // all give the same bytes. Tests switch the wider kernel off to check the narrower ones.
  static void UsePortableKernelOnly(bool on);

  double xmin, xmax, ymin, ymax;  // the bounding box of the vertices (values that are no number left out)

 private:
  struct TEdge {
    double xi, yi, dx, dy;  // dx = xj - xi, dy = yj - yi, as the walk computes them
  };
  // x in [inLo, inHi): certainly inside; x < outLo or x >= outHi: certainly outside. NaN bounds
  // (rows holding a vertex height) settle nothing.
  struct alignas(16) TRowSpan {
    float inLo, inHi, outLo, outHi;
  };
  struct TRowEdges {
    int32_t begin, end;  // the row's crossing edges; begin < 0: the whole walk
  };
  int32_t RowOf(float y) const;
  bool Settled(const TRowSpan& s, float x, bool& inside) const;
  bool Resolve(int32_t row, float x, float y) const;
  void BuildRows();
  int64_t FillWide(const float* X, const float* Y, uint8_t* out, uint8_t* copy, int64_t count) const;

  std::vector<double> xv_, yv_;
  std::vector<TEdge> rowEdges_;
  std::vector<TRowSpan> spans_;
  std::vector<TRowEdges> edges_;
  float fxmin_, fxmax_, fymin_, fymax_;  // the box as singles
  float rowOrigin_ = 0;                  // ymin as a single
  float rowScale_ = 0;                   // rows per unit of y
  float lastRow_ = 0;
};

}  // namespace quorix
